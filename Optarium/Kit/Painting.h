#pragma once

#include <QColor>
#include <QObject>
#include <QRectF>

class QPainter;
class QWidget;

namespace Optarium::Kit {

// A rounded rectangle with an optional fill and an optional 1-point border drawn inside the
// shape (an invalid or fully clear colour draws nothing). Antialiased; restores the painter.
void paintRoundedBox(QPainter &painter, const QRectF &rect, qreal radius, const QColor &fill,
                     const QColor &border);

// The same shape as a path, for hit testing (a chip's hover area) and clipping.
bool roundedRectContains(const QRectF &rect, qreal radius, const QPointF &point);

// Whether a control should show its focus ring: only after focus came from the keyboard
// (clicks on our controls do not take focus anyway); a window turning active again keeps
// what was shown before. Watches the widget it is created on.
class FocusRing final : public QObject
{
public:
    explicit FocusRing(QWidget *widget);
    bool isVisible() const;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QWidget *m_widget;
    bool m_keyboard = false;
};

} // namespace Optarium::Kit
