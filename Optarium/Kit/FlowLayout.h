#pragma once

#include <QLayout>
#include <QList>
#include <QRect>
#include <QSize>

#include <optional>

namespace Optarium::Kit {

// A wrapping layout: children at their size hints, left to right, wrapping onto a new row
// when the next one would pass the right edge; `spacing` between items and between rows.
// The first child of a row never wraps, so a child wider than the bounds sits alone on its
// row and overflows to the right (never shrunk). Hidden children take no place.
class FlowLayout final : public QLayout
{
    Q_OBJECT
public:
    explicit FlowLayout(int spacing = 6, QWidget *parent = nullptr);
    ~FlowLayout() override;

    // Measuring: the size asked for when offered `width` (open when absent). An open width
    // lays every child on one row.
    static QSize measure(const QList<QSize> &sizes, std::optional<int> width, int spacing);
    // Placing within `bounds`: each child's rectangle, at its own size.
    static QList<QRect> place(const QList<QSize> &sizes, const QRect &bounds, int spacing);

    void setSpacing(int spacing) override;
    int spacing() const override;

    void addItem(QLayoutItem *item) override;
    QLayoutItem *itemAt(int index) const override;
    QLayoutItem *takeAt(int index) override;
    int count() const override;

    Qt::Orientations expandingDirections() const override;
    bool hasHeightForWidth() const override;
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSize() const override;
    void setGeometry(const QRect &rect) override;

private:
    QList<QSize> visibleSizes() const;

    QList<QLayoutItem *> m_items;
    int m_spacing;
};

} // namespace Optarium::Kit
