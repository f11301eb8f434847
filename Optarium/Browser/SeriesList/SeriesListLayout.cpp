/*
 * Holds the list as one flat run of items, with two vectors beside it: the index of each item's
 * section header and each item's top. rebuild() lays the items out from the groups, setCards()
 * adds or drops card rows without starting over, and measure() fills in heights and sums them into
 * tops. The position queries read those tops, so they mean something only after a measure() has
 * followed the rebuild, which leaves heights and tops at zero.
 */
#include "Optarium/Browser/SeriesList/SeriesListLayout.h"

#include <algorithm>

namespace Optarium {

using namespace Qt::Literals::StringLiterals;
using LensCore::BrandGroup;

QSet<QString> SeriesListLayout::rebuild(const QList<BrandGroup> &groups,
                                        const std::optional<QString> &prominent, bool empty,
                                        const QSet<QString> &withCard)
{
    m_items.clear();
    m_items.reserve(size_t(groups.size()) * 2 + 4);
    QSet<QString> carded;
    if (prominent)
        m_items.push_back({Kind::Prominent, 0, -1, 0, u"header:"_s + *prominent});
    m_items.push_back({Kind::Bars, -1, -1, 0, u"bars"_s});
    if (empty)
        m_items.push_back({Kind::Empty, -1, -1, 0, u"empty"_s});
    for (int g = 0; g < groups.size(); ++g) {
        const BrandGroup &brand = groups.at(g);
        if (!prominent || *prominent != brand.id)
            m_items.push_back({Kind::Brand, g, -1, 0, u"brand:"_s + brand.id});
        for (int s = 0; s < brand.series.size(); ++s) {
            const QString &key = brand.series.at(s).id;
            m_items.push_back({Kind::Series, g, s, 0, key});
            // Most publications have no card open: no lookup per series then.
            if (withCard.isEmpty() || !withCard.contains(key))
                continue;
            carded.insert(key);
            m_items.push_back({Kind::Card, g, s, 0, u"card:"_s + key});
        }
    }
    // The prominent brand's series get -1, as that brand has no Brand row to pin. For Prominent,
    // Bars, Series, Brand, Series the result is -1, -1, -1, 3, 3.
    m_headerOf.assign(m_items.size(), -1);
    int header = -1;
    for (size_t i = 0; i < m_items.size(); ++i) {
        const Item &item = m_items[i];
        if (item.kind == Kind::Brand)
            header = int(i);
        else if (item.kind == Kind::Prominent || item.kind == Kind::Bars)
            header = -1;
        else if (item.kind == Kind::Series && prominent && groups.at(item.group).id == *prominent)
            header = -1;
        m_headerOf[i] = header;
    }
    m_tops.assign(m_items.size() + 1, 0);
    return carded;
}

QSet<QString> SeriesListLayout::setCards(const QSet<QString> &withCard)
{
    // A card row always follows its series row.
    QSet<QString> present;
    for (size_t i = 1; i < m_items.size(); ++i) {
        if (m_items[i].kind == Kind::Card)
            present.insert(m_items[i - 1].key);
    }
    QSet<QString> adds = withCard;
    adds.subtract(present);
    // Nothing to add means each wanted card is present; if each present card is also wanted, the
    // sets are equal and items, heights and tops can stay.
    if (adds.isEmpty() && withCard.contains(present))
        return present;
    // Most changes open one card: the series gaining one are found by comparing with those
    // few keys rather than by hashing every series key.
    const QStringList added = adds.values();
    const auto isAdded = [&](const QString &key) {
        return added.size() <= 8 ? added.contains(key) : adds.contains(key);
    };
    QSet<QString> carded;
    std::vector<Item> items;
    std::vector<int> headerOf;
    items.reserve(m_items.size() + size_t(adds.size()));
    headerOf.reserve(items.capacity());
    // Headers are indexes: those of the rows after an added or removed card move.
    std::vector<int> moved(m_items.size(), -1);
    for (size_t i = 0; i < m_items.size(); ++i) {
        Item &item = m_items[i];
        if (item.kind == Kind::Card) {
            // The series row was moved just before.
            const QString &series = items.back().key;
            if (!withCard.contains(series))
                continue;
            carded.insert(series);
        }
        // A header comes before the rows of its section (and is its own header).
        moved[i] = int(items.size());
        // The header's new index is already known because it precedes its rows. When a card at 2
        // is dropped, a brand at 3 moves to 2 and its series now point to 2.
        const int header = m_headerOf[i] < 0 ? -1 : moved[size_t(m_headerOf[i])];
        items.push_back(std::move(item));
        headerOf.push_back(header);
        const Item &pushed = items.back();
        if (pushed.kind == Kind::Series && !added.isEmpty() && isAdded(pushed.key)) {
            carded.insert(pushed.key);
            // The new card has height 0 until the next measure(); the other rows keep the heights
            // they had.
            items.push_back({Kind::Card, pushed.group, pushed.series, 0, u"card:"_s + pushed.key});
            headerOf.push_back(header);
        }
    }
    m_items = std::move(items);
    m_headerOf = std::move(headerOf);
    sumTops();
    return carded;
}

// With cardsOnly the other rows keep their stored heights, so a full measure must have come first
// after a rebuild.
int SeriesListLayout::measure(const std::function<int(const Item &)> &heightOf, bool cardsOnly)
{
    for (Item &item : m_items) {
        if (!cardsOnly || item.kind == Kind::Card)
            item.height = heightOf(item);
    }
    return sumTops();
}

int SeriesListLayout::sumTops()
{
    m_tops.assign(m_items.size() + 1, 0);
    int y = 0;
    for (size_t i = 0; i < m_items.size(); ++i) {
        m_tops[i] = y;
        y += m_items[i].height;
    }
    m_tops[m_items.size()] = y;
    return y;
}

int SeriesListLayout::itemAt(int docY) const
{
    if (m_items.empty())
        return -1;
    // Finds the first top beyond docY and steps back one; the closing total is left out of the
    // search. With tops 0, 40, 100, position 39 gives item 0 and 40 gives item 1. Of items sharing
    // a top, the last wins, which passes over those of zero height. Positions outside the list
    // clamp to its ends.
    const auto it = std::upper_bound(m_tops.begin(), m_tops.end() - 1, docY);
    return std::clamp(int(it - m_tops.begin()) - 1, 0, int(m_items.size()) - 1);
}

std::optional<SeriesListLayout::Pinned> SeriesListLayout::pinnedHeader(int scrollY) const
{
    const int y = scrollY;
    const int top = itemAt(y);
    if (top < 0 || m_headerOf[top] < 0)
        return std::nullopt;
    const int header = m_headerOf[top];
    if (m_tops[header] >= y && header == top)
        return std::nullopt; // sitting in its own place
    const int h = m_items[header].height;
    int push = 0;
    for (size_t i = top + 1; i < m_items.size(); ++i) {
        if (m_tops[i] - y >= h)
            break;
        if (m_items[i].kind == Kind::Brand) {
            // The next brand pushes the pinned header up as it arrives: with a header 30 high and
            // the next one 20 below the scroll position, push is -10.
            push = std::min(0, m_tops[i] - y - h);
            break;
        }
    }
    return Pinned{header, push};
}

std::vector<int> SeriesListLayout::onScreen(int y0, int y1) const
{
    std::vector<int> out;
    if (m_items.empty() || y1 <= y0)
        return out;
    for (int i = itemAt(y0); i < int(m_items.size()) && m_tops[i] < y1; ++i) {
        const Item &item = m_items[i];
        if (item.kind != Kind::Brand && item.kind != Kind::Series && item.kind != Kind::Card)
            continue;
        // A card that has just begun to open can have no height, and the share below divides by
        // it.
        if (item.height <= 0)
            continue;
        const int shown = std::min(y1, m_tops[i] + item.height) - std::max(y0, m_tops[i]);
        // A sliver does not count: a card 200 high needs more than 10 points in view.
        if (double(shown) / item.height > 0.05)
            out.push_back(i);
    }
    return out;
}

} // namespace Optarium
