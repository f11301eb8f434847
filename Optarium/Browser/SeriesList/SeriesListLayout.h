#pragma once

#include "core/SeriesGroup.h"

#include <QList>
#include <QSet>
#include <QString>

#include <functional>
#include <optional>
#include <vector>

namespace Optarium {

// The rows of the series list and where they lie: which rows a publication lists, the
// running sums of their heights, which row a y falls in, which brand header is pinned over
// the top and which rows count as on screen. Pure arithmetic over the groups and the row
// heights the view measures, kept apart from the widget so that it is tested without one.
// Coordinates are document points, y downwards from the list's top.
class SeriesListLayout
{
public:
    enum class Kind { Prominent, Bars, Empty, Brand, Series, Card };

    struct Item
    {
        Kind kind = Kind::Bars;
        int group = -1;  // index into the groups of the last rebuild
        int series = -1; // index into that group's series
        int height = 0;
        QString
            key; // "header:<brand>", "bars", "empty", "brand:<brand>", series key, "card:<series>"
    };

    // The header pinned over the list's top, and how far the next section's header pushes
    // it up (zero or negative).
    struct Pinned
    {
        int item = -1;
        int offset = 0;
    };

    // Lists the rows of `groups`: the large header of `prominent` when it is the one brand,
    // the share bars, the empty text when `empty`, then each brand's header and series, with
    // a card row under every series in `withCard`. Heights are zero until `measure`.
    // Returns the series keys that got a card row.
    QSet<QString> rebuild(const QList<LensCore::BrandGroup> &groups,
                          const std::optional<QString> &prominent, bool empty,
                          const QSet<QString> &withCard);

    // Adds and removes card rows so that the listed series in `withCard`, and only they,
    // carry one; every other row keeps its place in the order and its height, so a card
    // that opens or closes costs no pass over the groups. New cards have no height until
    // `measure`. Returns the series keys that carry a card row, as `rebuild` does.
    QSet<QString> setCards(const QSet<QString> &withCard);

    // Sets every row's height from `heightOf` (with `cardsOnly`, only the cards' heights; the
    // others keep theirs) and the running sums; returns the total height.
    int measure(const std::function<int(const Item &)> &heightOf, bool cardsOnly = false);

    const std::vector<Item> &items() const { return m_items; }
    bool isEmpty() const { return m_items.empty(); }
    int size() const { return int(m_items.size()); }
    const Item &at(int index) const { return m_items[size_t(index)]; }
    int top(int index) const { return m_tops[size_t(index)]; }
    int total() const { return m_tops.empty() ? 0 : m_tops.back(); }
    // The brand header of the row's section, or -1 (the prominent brand's rows have none).
    int headerOf(int index) const { return m_headerOf[size_t(index)]; }

    // The row at `docY`, clamped to the first and last rows; -1 with no rows.
    int itemAt(int docY) const;
    std::optional<Pinned> pinnedHeader(int scrollY) const;
    // Brand headers, series rows and cards of which more than a twentieth lies in [y0, y1).
    std::vector<int> onScreen(int y0, int y1) const;

private:
    // The running sums of the current heights; returns the total.
    int sumTops();

    std::vector<Item> m_items;
    std::vector<int> m_tops{0}; // m_tops[i] is row i's top, m_tops.back() the total
    std::vector<int> m_headerOf;
};

} // namespace Optarium
