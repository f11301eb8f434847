#pragma once

#include <QAbstractButton>

namespace Optarium::Kit {
class EaseAnimation;
}

namespace Optarium {

// A highlighted list row: the content padded 8 left and right and 5 top and bottom, on a
// rounded rectangle (radius 7) filled "qvPrimary" when selected, "qvMuted" while hovered,
// clear otherwise. The whole padded rectangle takes clicks. Subclasses paint the content
// into contentRect(); the row never recolours it.
class HoverRow : public QAbstractButton
{
    Q_OBJECT
public:
    explicit HoverRow(QWidget *parent = nullptr);

    bool isSelected() const { return m_selected; }
    void setSelected(bool selected);

    static constexpr int horizontalPadding = 8;
    static constexpr int verticalPadding = 5;
    QRectF contentRect() const;

protected:
    virtual void paintContent(QPainter &painter, const QRectF &rect) = 0;
    void paintEvent(QPaintEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void animate(Kit::EaseAnimation *&animation, int ms, qreal &value, qreal target);

    bool m_selected = false;
    qreal m_hover = 0;
    qreal m_selection = 0;
    Kit::EaseAnimation *m_hoverAnimation = nullptr;
    Kit::EaseAnimation *m_selectionAnimation = nullptr;
};

} // namespace Optarium
