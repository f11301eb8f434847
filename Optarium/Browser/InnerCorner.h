#pragma once

#include <QPainterPath>
#include <QWidget>

namespace Optarium {

// A concave corner for the top-leading corner of a content area: the region outside a
// quarter circle filled with the toolbar's colour, with a hairline along the curve, so the
// content below looks rounded there. (radius + 1) square; takes no clicks.
class InnerCorner final : public QWidget
{
    Q_OBJECT
public:
    explicit InnerCorner(qreal radius, QWidget *parent = nullptr);

    qreal radius() const { return m_radius; }
    QSize sizeHint() const override;

    // The filled region and the arc, in the canvas's coordinates (origin top left).
    static QPainterPath fillPath(qreal radius);
    static QPainterPath arcPath(qreal radius);

protected:
    void paintEvent(QPaintEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    qreal m_radius;
};

} // namespace Optarium
