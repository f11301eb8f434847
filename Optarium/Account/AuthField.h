#pragma once

#include <QLineEdit>

namespace Optarium::Account {

// The account screens' single-line field: 40 high, 15-point text inset 12 on each side, on
// a qvCard rounded rectangle with a qvBorder hairline; no frame of the style's own.
class AuthField : public QLineEdit
{
    Q_OBJECT

public:
    static constexpr int fieldHeight = 40;

    explicit AuthField(QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;
};

} // namespace Optarium::Account
