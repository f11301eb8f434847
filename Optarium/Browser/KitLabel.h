#pragma once

#include "Optarium/Kit/Palette.h"

#include <QLabel>

namespace Optarium {

// A plain-text label in one of the kit's colours that follows the appearance. Catalog
// and server text never renders as markup here.
class KitLabel : public QLabel
{
    Q_OBJECT
public:
    KitLabel(const QString &text, Kit::Color color, const QFont &font,
             QWidget *parent = nullptr);

    Kit::Color kitColor() const { return m_color; }
    void setKitColor(Kit::Color color, qreal opacity = 1.0);

protected:
    void changeEvent(QEvent *event) override;

private:
    void restyle();

    Kit::Color m_color;
    qreal m_opacity = 1.0;
    bool m_restyling = false;
};

} // namespace Optarium
