/*
 * Checks how far a list scrolls to bring a row and the card under it into view. The table covers
 * ListReveal::target(), a calculation on plain geometry that returns a scroll value, or nothing
 * when the list should stay put. A further test runs a ListReveal on a real scroll area, with a
 * lookup that turns row keys into rects.
 */
#include "Optarium/Browser/SeriesList/ListReveal.h"

#include <gtest/gtest.h>

#include <QScrollArea>
#include <QScrollBar>
#include <QWidget>

using namespace Qt::Literals::StringLiterals;
using Optarium::ListReveal;

namespace {

struct RevealCase
{
    const char *name;
    ListReveal::Geometry g;
    std::optional<int> target;
};

class RevealTarget : public testing::TestWithParam<RevealCase>
{};

TEST_P(RevealTarget, scrollsJustEnough)
{
    EXPECT_EQ(ListReveal::target(GetParam().g), GetParam().target);
}

// The visible area is 400 by 400 and starts at the scroll value, so a card bottom of 600 at scroll
// 0 is 200 out of view.
ListReveal::Geometry geo(int scroll, QRect row, std::optional<int> bottom, int header = 0,
                         int maxScroll = 10000, int inset = 0)
{
    return {QRect(0, scroll, 400, 400), inset, row, bottom, header, maxScroll};
}

// The row's top limits the scroll: in tallCard the bottom asks for 1200 - 400 = 800, but the row
// at 300 less the header of 30 allows 270, and an inset of 20 makes that 250. In neverUp that
// limit is 100, above the current 500, so nothing moves.
INSTANTIATE_TEST_SUITE_P(
    Cases, RevealTarget,
    testing::Values(
        // The card's bottom meets the bottom of the visible area.
        RevealCase{"cardBelow", geo(0, {0, 300, 400, 50}, 600), 200},
        RevealCase{"alreadyVisible", geo(0, {0, 300, 400, 50}, 400), std::nullopt},
        RevealCase{"withinOnePoint", geo(0, {0, 300, 400, 50}, 401), std::nullopt},
        RevealCase{"twoPointsOut", geo(0, {0, 300, 400, 50}, 402), 2},
        // A card taller than the view: the row stops just under the sticky header.
        RevealCase{"tallCard", geo(0, {0, 300, 400, 50}, 1200, 30), 270},
        RevealCase{"tallCardUnderChrome", geo(0, {0, 300, 400, 50}, 1200, 30, 10000, 20), 250},
        RevealCase{"endOfList", geo(0, {0, 300, 400, 50}, 600, 0, 150), 150},
        RevealCase{"neverUp", geo(500, {0, 100, 400, 50}, 950), std::nullopt},
        RevealCase{"noFurtherContent", geo(0, {0, 300, 400, 50}, std::nullopt, 30), 270}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(ListReveal, unknownKeysDoNothingAndKnownOnesScroll)
{
    QScrollArea area;
    auto *content = new QWidget;
    content->setFixedSize(300, 2000);
    area.setWidget(content);
    area.resize(320, 400);
    area.show();
    QHash<QString, QRect> rows{{u"row"_s, QRect(0, 900, 300, 40)},
                               {u"card:row"_s, QRect(0, 940, 300, 200)}};
    ListReveal reveal(&area, [&](const QString &key) -> std::optional<QRect> {
        if (!rows.contains(key))
            return std::nullopt;
        return rows.value(key);
    });
    QScrollBar *bar = area.verticalScrollBar();
    reveal.reveal(u"gone"_s, {u"card:gone"_s});
    EXPECT_EQ(bar->value(), 0);

    reveal.reveal(u"row"_s, {u"card:row"_s});
    // The card ends at 940 + 200 = 1140, and that edge meets the viewport's bottom. No events are
    // processed in between, so the move has to be complete when reveal() returns.
    EXPECT_EQ(bar->value(), 1140 - area.viewport()->height());
    EXPECT_FALSE(reveal.isAnimating());
}

TEST(ListReveal, theSharedSpring)
{
    EXPECT_EQ(Optarium::revealSpring(), (Optarium::Kit::Spring{0.25, 0.85}));
}

} // namespace
