#include "Optarium/Browser/SeriesList/SeriesListLayout.h"

#include <gtest/gtest.h>

#include <optional>
#include <vector>

using namespace Qt::Literals::StringLiterals;
using LensCore::BrandGroup;
using Optarium::SeriesListLayout;
using Kind = SeriesListLayout::Kind;

namespace {

BrandGroup brand(const QString &id, const QStringList &series)
{
    BrandGroup g;
    g.id = id;
    g.name = id;
    for (const QString &key : series) {
        LensCore::SeriesGroup s;
        s.id = key;
        g.series.append(s);
    }
    return g;
}

const QList<BrandGroup> twoBrands{brand(u"A"_s, {u"a1"_s, u"a2"_s}), brand(u"B"_s, {u"b1"_s})};

// Heights by kind, so every top below is a sum a reader can check by hand.
int heightOf(const SeriesListLayout::Item &item)
{
    switch (item.kind) {
    case Kind::Prominent:
        return 40;
    case Kind::Bars:
        return 50;
    case Kind::Empty:
        return 30;
    case Kind::Brand:
        return 20;
    case Kind::Series:
        return 30;
    case Kind::Card:
        return 100;
    }
    return 0;
}

QStringList keysOf(const SeriesListLayout &layout)
{
    QStringList keys;
    for (const auto &item : layout.items())
        keys.append(item.key);
    return keys;
}

struct RebuildCase
{
    const char *name;
    QList<BrandGroup> groups;
    std::optional<QString> prominent;
    bool empty;
    QSet<QString> withCard;
    QStringList keys;
    std::vector<int> tops; // one per row, then the total
    std::vector<int> headerOf;
    QSet<QString> carded;
};

class SeriesListRows : public testing::TestWithParam<RebuildCase>
{};

TEST_P(SeriesListRows, listRowsWithRunningSumsAndTheirSectionHeaders)
{
    const RebuildCase &c = GetParam();
    SeriesListLayout layout;
    EXPECT_EQ(layout.rebuild(c.groups, c.prominent, c.empty, c.withCard), c.carded);
    EXPECT_EQ(keysOf(layout), c.keys);
    EXPECT_EQ(layout.measure(heightOf), c.tops.back());
    std::vector<int> tops;
    std::vector<int> headers;
    for (int i = 0; i < layout.size(); ++i) {
        tops.push_back(layout.top(i));
        headers.push_back(layout.headerOf(i));
    }
    tops.push_back(layout.total());
    EXPECT_EQ(tops, c.tops);
    EXPECT_EQ(headers, c.headerOf);

    // The same cards reached by opening and closing from other ones: the same rows, and only
    // the cards need measuring (the others keep their heights).
    SeriesListLayout toggled;
    toggled.rebuild(c.groups, c.prominent, c.empty, {u"a2"_s, u"b1"_s});
    toggled.measure(heightOf);
    EXPECT_EQ(toggled.setCards(c.withCard), c.carded);
    EXPECT_EQ(keysOf(toggled), c.keys);
    EXPECT_EQ(toggled.measure(heightOf, true), c.tops.back());
    for (int i = 0; i < toggled.size(); ++i) {
        EXPECT_EQ(toggled.top(i), c.tops[size_t(i)]) << i;
        EXPECT_EQ(toggled.headerOf(i), c.headerOf[size_t(i)]) << i;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Layouts, SeriesListRows,
    testing::Values(RebuildCase{"noCard",
                                twoBrands,
                                std::nullopt,
                                false,
                                {},
                                {u"bars"_s, u"brand:A"_s, u"a1"_s, u"a2"_s, u"brand:B"_s, u"b1"_s},
                                {0, 50, 70, 100, 130, 150, 180},
                                {-1, 1, 1, 1, 4, 4},
                                {}},
                    // A card key whose series is not listed gets no row.
                    RebuildCase{"cardsUnderTheirSeries",
                                twoBrands,
                                std::nullopt,
                                false,
                                {u"a1"_s, u"b1"_s, u"gone"_s},
                                {u"bars"_s, u"brand:A"_s, u"a1"_s, u"card:a1"_s, u"a2"_s,
                                 u"brand:B"_s, u"b1"_s, u"card:b1"_s},
                                {0, 50, 70, 100, 200, 230, 250, 280, 380},
                                {-1, 1, 1, 1, 1, 5, 5, 5},
                                {u"a1"_s, u"b1"_s}},
                    // The one brand's large header scrolls away with the list: nothing is pinned.
                    RebuildCase{"prominentBrand",
                                {brand(u"A"_s, {u"a1"_s, u"a2"_s})},
                                u"A"_s,
                                false,
                                {u"a2"_s},
                                {u"header:A"_s, u"bars"_s, u"a1"_s, u"a2"_s, u"card:a2"_s},
                                {0, 40, 90, 120, 150, 250},
                                {-1, -1, -1, -1, -1},
                                {u"a2"_s}},
                    RebuildCase{"emptyResult",
                                {},
                                std::nullopt,
                                true,
                                {},
                                {u"bars"_s, u"empty"_s},
                                {0, 50, 80},
                                {-1, -1},
                                {}}),
    [](const auto &info) { return std::string(info.param.name); });

// One brand's card open under a1:
//   0 bars | 50 brand:A | 70 a1 | 100 card:a1 | 200 a2 | 230 brand:B | 250 b1 | 280 end
SeriesListLayout openCardLayout()
{
    SeriesListLayout layout;
    layout.rebuild(twoBrands, std::nullopt, false, {u"a1"_s});
    layout.measure(heightOf);
    return layout;
}

TEST(SeriesListLayout, findsTheRowAtAYClampedToTheList)
{
    const SeriesListLayout layout = openCardLayout();
    const std::vector<std::pair<int, int>> cases{{-5, 0},  {0, 0},   {49, 0},  {50, 1},  {99, 2},
                                                 {100, 3}, {199, 3}, {200, 4}, {279, 6}, {1000, 6}};
    for (const auto &[y, row] : cases)
        EXPECT_EQ(layout.itemAt(y), row) << "y " << y;
    EXPECT_EQ(SeriesListLayout().itemAt(0), -1);
}

TEST(SeriesListLayout, pinsTheSectionHeaderUntilTheNextOnePushesItUp)
{
    const SeriesListLayout layout = openCardLayout();
    struct Case
    {
        int scrollY;
        std::optional<int> header;
        int offset;
    };
    const std::vector<Case> cases{
        {0, std::nullopt, 0},  // the share bars have no section
        {50, std::nullopt, 0}, // the header sits in its own place
        {60, 1, 0},
        {150, 1, 0},
        {220, 1, -10}, // brand:B, 10 below the top, pushes A's 20-point header up by 10
        {240, 5, 0},
    };
    for (const Case &c : cases) {
        const auto pinned = layout.pinnedHeader(c.scrollY);
        ASSERT_EQ(pinned.has_value(), c.header.has_value()) << "scrolled to " << c.scrollY;
        if (pinned) {
            EXPECT_EQ(pinned->item, *c.header) << "scrolled to " << c.scrollY;
            EXPECT_EQ(pinned->offset, c.offset) << "scrolled to " << c.scrollY;
        }
    }
}

TEST(SeriesListLayout, countsRowsOnScreenWhenMoreThanATwentiethShows)
{
    const SeriesListLayout layout = openCardLayout();
    struct Case
    {
        int y0, y1;
        std::vector<int> rows;
    };
    const std::vector<Case> cases{
        {0, 100, {1, 2}},     // the share bars are not a brand's row
        {95, 205, {2, 3, 4}}, // 5 of a1's 30 and of a2's 30 show
        {99, 201, {3}},       // 1 of 30 does not
        {300, 400, {}},       // below the end
        {100, 100, {}},       // an empty viewport
    };
    for (const Case &c : cases)
        EXPECT_EQ(layout.onScreen(c.y0, c.y1), c.rows) << c.y0 << ".." << c.y1;
}

// While a card moves only the cards are measured again; the other rows keep their heights
// and the running sums follow the card's.
TEST(SeriesListLayout, measuringCardsOnlyKeepsTheOtherHeights)
{
    SeriesListLayout layout = openCardLayout();
    const auto halfOpen = [](const SeriesListLayout::Item &item) {
        return item.kind == Kind::Card ? 40 : 1;
    };
    EXPECT_EQ(layout.measure(halfOpen, true), 220);
    EXPECT_EQ(layout.at(2).height, 30);
    EXPECT_EQ(layout.top(4), 140);
    EXPECT_EQ(layout.onScreen(100, 140), (std::vector<int>{3}));
    // A closed card (no height) is never on screen.
    layout.measure([](const auto &item) { return item.kind == Kind::Card ? 0 : 1; }, true);
    EXPECT_EQ(layout.onScreen(0, 1000), (std::vector<int>{1, 2, 4, 5, 6}));
}

} // namespace
