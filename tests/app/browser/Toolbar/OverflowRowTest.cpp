/*
 * Tests how a toolbar row shares out its width when its chips do not all fit. The placement is
 * first checked as a pure function from bounds, children and spacing to rectangles, then through a
 * real layout with widgets that are hidden and resized. Normal children are parked from the end,
 * and the "More" child appears only when at least one of them is parked.
 */
#include "Optarium/Browser/Toolbar/OverflowRow.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QWidget>

using namespace Optarium;
using Role = OverflowRole;

namespace {

// Ideal widths measured on the toolbar's chips: format 60, three normal chips 50, 50 and 40,
// "More" 36, reset 24 (pinned), spacing 6. Pinned and normal together need
// 224 + 4 × 6 = 248.
const QList<OverflowRow::Child> chips{
    {{60, 32}, Role::pinned}, {{50, 32}, Role::normal}, {{50, 32}, Role::normal},
    {{40, 32}, Role::normal}, {{36, 32}, Role::more},   {{24, 32}, Role::pinned},
};

// The x values are relative to the row's left edge and listed in child order, so a parked child
// still has an entry.
struct PlaceCase
{
    const char *name;
    int width;
    QList<int> xs; // -1 = parked
};

void PrintTo(const PlaceCase &c, std::ostream *os)
{
    *os << c.name;
}

class OverflowPlacement : public ::testing::TestWithParam<PlaceCase>
{};

TEST_P(OverflowPlacement, ShownChildrenKeepTheirOrderParkedOnesGoFarAway)
{
    const auto &c = GetParam();
    // The row starts at x = 10, so a placement that forgot the left edge would fail. Chips 32 high
    // in a row 34 high sit at y = 1.
    const QList<QRect> frames = OverflowRow::place(QRect(10, 0, c.width, 34), chips, 6);
    ASSERT_EQ(frames.size(), chips.size());
    for (int i = 0; i < frames.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(frames.at(i).size(), chips.at(i).ideal) << "always the ideal size";
        if (c.xs.at(i) < 0) {
            EXPECT_EQ(frames.at(i).topLeft(), OverflowRow::parkedAt);
        } else {
            EXPECT_EQ(frames.at(i).x(), 10 + c.xs.at(i));
            EXPECT_EQ(frames.at(i).y(), 1) << "centred on the row's middle";
        }
    }
}

// Worked through for 243: with one chip parked the row needs 244, so a second goes. What is left
// is 60 + 50 + 36 + 24 + 3 × 6 = 188, which puts "More" at 122 and reset at 122 + 36 + 6 = 164.
// Spare width is not spread out: at 400 the places equal those at 248.
INSTANTIATE_TEST_SUITE_P(
    OverflowRow, OverflowPlacement,
    ::testing::Values(PlaceCase{"WideRoom", 400, {0, 66, 122, 178, -1, 224}},
                      // Equal counts as fitting: no "More".
                      PlaceCase{"ExactFit248", 248, {0, 66, 122, 178, -1, 224}},
                      // One short: "More" shows and the last normal chip is parked, which is enough
                      // (60 + 50 + 50 + 36 + 24 + 4 × 6 = 244).
                      PlaceCase{"OneShort247", 247, {0, 66, 122, -1, 178, 220}},
                      PlaceCase{"Just244", 244, {0, 66, 122, -1, 178, 220}},
                      PlaceCase{"TwoParked243", 243, {0, 66, -1, -1, 122, 164}},
                      PlaceCase{"OnlyPinnedAndMore", 140, {0, -1, -1, -1, 66, 108}},
                      // Pinned and "More" are never dropped: they run past the bounds.
                      PlaceCase{"Overflowing", 20, {0, -1, -1, -1, 66, 108}}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(OverflowRow, MeasuresAllChildrenWithoutAProposal)
{
    // With no width proposed, "More" is counted too: 224 + 36 = 260 plus five gaps gives 290. A
    // proposed width is taken as it is, and the height is that of the tallest child.
    EXPECT_EQ(OverflowRow::measure(std::nullopt, chips, 6), QSize(260 + 5 * 6, 32));
    EXPECT_EQ(OverflowRow::measure(500, chips, 6), QSize(500, 32));
    EXPECT_EQ(OverflowRow::measure(std::nullopt, {}, 6), QSize(0, 0));
    EXPECT_EQ(OverflowRow::measure(120, {}, 6), QSize(120, 0));
    EXPECT_EQ(OverflowRow::measure(std::nullopt, {{{30, 20}, Role::more}}, 6), QSize(30, 20))
        << "no spacing for one child";
}

TEST(OverflowRow, CentresChildrenOfDifferentHeightsAndTreatsUnroledAsNormal)
{
    const QList<QRect> frames =
        OverflowRow::place(QRect(0, 0, 200, 34), {{{40, 32}, Role::pinned}, {{30, 20}, {}}}, 6);
    // Each child is centred by its own height: (34 - 32) / 2 = 1 and (34 - 20) / 2 = 7. The second
    // starts at 40 + 6 = 46.
    EXPECT_EQ(frames.at(0), QRect(0, 1, 40, 32));
    EXPECT_EQ(frames.at(1), QRect(46, 7, 30, 20));
    EXPECT_TRUE(OverflowRow::place(QRect(0, 0, 100, 34), {}, 6).isEmpty());
}

// Sized children with a fixed ideal size.
class Box final : public QWidget
{
public:
    Box(QSize size, QWidget *parent) : QWidget(parent), m_size(size) {}
    QSize sizeHint() const override { return m_size; }
    void setIdeal(QSize size)
    {
        m_size = size;
        // Tells the parent layout that the size hint changed; without it the layout would keep the
        // old placement.
        updateGeometry();
    }

private:
    QSize m_size;
};

TEST(OverflowRow, ParksWidgetsAliveAndSkipsHiddenOnes)
{
    QWidget row;
    auto *layout = new OverflowRow(6, &row);
    QList<Box *> boxes;
    for (const auto &c : chips) {
        boxes.append(new Box(c.ideal, &row));
        layout->addWidget(boxes.last(), c.role);
    }
    // One short of the 248 needed, so the last normal chip, boxes[3], is parked and "More",
    // boxes[4], is shown.
    row.resize(247, 34);
    row.show();
    QCoreApplication::processEvents();
    EXPECT_FALSE(layout->isPlaced(boxes[3]));
    EXPECT_EQ(boxes[3]->geometry(), QRect(OverflowRow::parkedAt, QSize(40, 32)))
        << "set on the widget itself: a layout item would clip it";
    EXPECT_TRUE(boxes[3]->isHidden()) << "parked out of sight is hidden: no Tab stop, no "
                                         "screen-reader element";
    EXPECT_TRUE(layout->isPlaced(boxes[4]));

    // A hidden reset chip takes no room: everything normal fits again.
    boxes[5]->hide();
    QCoreApplication::processEvents();
    // Without reset the row needs 200 + 3 × 6 = 218 of 247. The layout must tell a chip it hid
    // itself, which comes back, from one hidden by the caller, which is left out.
    EXPECT_TRUE(layout->isPlaced(boxes[3]));
    EXPECT_TRUE(boxes[3]->isVisible()) << "shown again with room";
    EXPECT_FALSE(layout->isPlaced(boxes[4]));

    // A child growing re-runs the placement.
    boxes[1]->setIdeal(QSize(80, 32));
    QCoreApplication::processEvents();
    // 60 + 80 + 50 + 40 + 3 × 6 = 248 is again one more than 247, so the last normal chip gives
    // way to "More".
    EXPECT_FALSE(layout->isPlaced(boxes[3]));
    EXPECT_TRUE(layout->isPlaced(boxes[4]));
    EXPECT_EQ(layout->role(boxes[4]), Role::more);
}

} // namespace
