/*
 * Pins down a layout that sets children side by side and starts a new row when the next one would
 * pass the width. Two tables drive the static functions, one for the size asked for and one for
 * the rectangles, without any widget. The widget tests then go through a live layout, which adds
 * margins, hidden children, the removal of items and a parent layout that asks for a height by
 * width. The first of them reuses the sizes of the tables, so its numbers can be compared with
 * theirs.
 */
#include "Optarium/Kit/FlowLayout.h"

#include <gtest/gtest.h>

#include <QVBoxLayout>
#include <QWidget>

#include <optional>

using Optarium::Kit::FlowLayout;

namespace {

struct MeasureCase
{
    const char *name;
    QList<QSize> sizes;
    // No value means an open width: one row, and a result as wide as that row. With a value, the
    // expected width is the offered one, even where a child is wider.
    std::optional<int> width;
    int spacing;
    QSize expected;
};

// GoogleTest finds this by argument-dependent lookup and prints the case's name instead of the
// struct's bytes.
void PrintTo(const MeasureCase &c, std::ostream *os)
{
    *os << c.name;
}

class FlowMeasure : public ::testing::TestWithParam<MeasureCase>
{};

TEST_P(FlowMeasure, AsksForTheSizeOfItsRows)
{
    const MeasureCase &c = GetParam();
    EXPECT_EQ(FlowLayout::measure(c.sizes, c.width, c.spacing), c.expected);
}

// On one row with spacing 6 these take 30 + 6 + 40 + 6 + 50 = 132, and the tallest is 20.
const QList<QSize> three{{30, 10}, {40, 20}, {50, 15}};

// At width 100 the first two of three end at 76 and the third would end at 132, so it wraps. The
// limit is inclusive: 50 + 6 + 44 = 100 stays, while 45 makes 101 and wraps. A child too wide for
// the line gets no empty row above it when it comes first, so both orders give 10 + 6 + 30 = 46.
INSTANTIATE_TEST_SUITE_P(
    Table, FlowMeasure,
    ::testing::Values(
        MeasureCase{"empty_takes_the_offered_width", {}, 100, 6, {100, 0}},
        MeasureCase{"empty_open_width_is_zero", {}, std::nullopt, 6, {0, 0}},
        MeasureCase{
            "open_width_is_one_row_of_widths_and_spacings", three, std::nullopt, 6, {132, 20}},
        MeasureCase{
            "single_child_open_has_no_trailing_spacing", {{30, 10}}, std::nullopt, 6, {30, 10}},
        MeasureCase{"wraps_when_the_next_passes_the_width", three, 100, 6, {100, 20 + 6 + 15}},
        MeasureCase{"exact_fit_stays_on_the_row", {{50, 10}, {44, 12}}, 100, 6, {100, 12}},
        MeasureCase{"one_point_over_wraps", {{50, 10}, {45, 12}}, 100, 6, {100, 10 + 6 + 12}},
        MeasureCase{
            "wide_child_after_others_starts_a_row", {{20, 10}, {200, 30}}, 100, 6, {100, 46}},
        MeasureCase{"wide_child_first_stays_alone_on_the_first_row",
                    {{200, 30}, {20, 10}},
                    100,
                    6,
                    {100, 46}},
        MeasureCase{
            "zero_width_puts_each_child_on_its_own_row", {{10, 10}, {10, 10}}, 0, 4, {0, 24}},
        MeasureCase{"row_height_is_the_tallest_child",
                    {{10, 5}, {10, 25}, {10, 8}},
                    std::nullopt,
                    0,
                    {30, 25}}),
    [](const auto &info) { return std::string(info.param.name); });

struct PlaceCase
{
    const char *name;
    QList<QSize> sizes;
    QRect bounds;
    int spacing;
    QList<QRect> expected;
};

void PrintTo(const PlaceCase &c, std::ostream *os)
{
    *os << c.name;
}

class FlowPlace : public ::testing::TestWithParam<PlaceCase>
{};

TEST_P(FlowPlace, PlacesChildrenAtTheirOwnSizeWithinTheLine)
{
    const PlaceCase &c = GetParam();
    EXPECT_EQ(FlowLayout::place(c.sizes, c.bounds, c.spacing), c.expected);
}

// In the first case the second child starts at 10 + 30 + 6 = 46, and the third would end at 142,
// past the right edge at 110, so it returns to x 10 at y 20 + 20 + 6 = 46. Narrowing changes the
// width alone: 200 by 30 becomes 100 by 30.
INSTANTIATE_TEST_SUITE_P(
    Table, FlowPlace,
    ::testing::Values(PlaceCase{"walks_from_the_bounds_origin_and_wraps_at_its_right_edge",
                                three,
                                {10, 20, 100, 50},
                                6,
                                {{10, 20, 30, 10}, {46, 20, 40, 20}, {10, 46, 50, 15}}},
                      PlaceCase{"exact_fit_to_the_right_edge",
                                {{50, 10}, {44, 10}},
                                {5, 0, 100, 10},
                                6,
                                {{5, 0, 50, 10}, {61, 0, 44, 10}}},
                      // A child wider than a line never reaches past the bounds.
                      PlaceCase{"wide_first_child_is_narrowed_to_the_line",
                                {{200, 30}, {20, 10}},
                                {0, 0, 100, 100},
                                6,
                                {{0, 0, 100, 30}, {0, 36, 20, 10}}},
                      PlaceCase{"wide_later_child_gets_its_own_narrowed_row",
                                {{20, 10}, {200, 30}, {20, 10}},
                                {7, 0, 100, 100},
                                6,
                                {{7, 0, 20, 10}, {7, 16, 100, 30}, {7, 52, 20, 10}}},
                      PlaceCase{"nothing_to_place", {}, {0, 0, 100, 100}, 6, {}}),
    [](const auto &info) { return std::string(info.param.name); });

// Its size hint is given by the test, so the expected geometry does not depend on style or font.
class Fixed final : public QWidget
{
public:
    explicit Fixed(QSize size) : m_size(size) {}
    QSize sizeHint() const override { return m_size; }

private:
    QSize m_size;
};

} // namespace

TEST(FlowLayoutWidget, HeightFollowsWidthAndHiddenChildrenTakeNoPlace)
{
    QWidget host;
    auto *flow = new FlowLayout(6, &host);
    auto *a = new Fixed({30, 10});
    auto *hidden = new Fixed({500, 90});
    auto *b = new Fixed({40, 20});
    auto *c = new Fixed({50, 15});
    for (QWidget *w : {static_cast<QWidget *>(a), static_cast<QWidget *>(hidden),
                       static_cast<QWidget *>(b), static_cast<QWidget *>(c)})
        flow->addWidget(w);
    // The host is never shown, so none of the children is visible, yet the other three keep their
    // places: what counts is being hidden by a call.
    hidden->hide();
    flow->setContentsMargins(2, 3, 2, 3);

    EXPECT_TRUE(flow->hasHeightForWidth());
    EXPECT_EQ(flow->sizeHint(), QSize(132 + 4, 20 + 6));
    // The margins take 4 of the 104, leaving 100: two rows of 20 + 6 + 15 = 41, plus 6 for the
    // margins above and below.
    EXPECT_EQ(flow->heightForWidth(104), 41 + 6);
    EXPECT_EQ(flow->heightForWidth(1000), 20 + 6);
    EXPECT_EQ(flow->minimumSize(), QSize(4, 6)) << "a wide child never widens the container";

    // Places start at the margins: b at 2 + 30 + 6 = 38, and c on the second row at 3 + 20 + 6 =
    // 29.
    flow->setGeometry(QRect(0, 0, 104, 47));
    EXPECT_EQ(a->geometry(), QRect(2, 3, 30, 10));
    EXPECT_EQ(b->geometry(), QRect(38, 3, 40, 20));
    EXPECT_EQ(c->geometry(), QRect(2, 29, 50, 15));

    // Taking an item out leaves the rest flowing as before, and deletes nothing.
    QLayoutItem *taken = flow->takeAt(0);
    ASSERT_NE(taken, nullptr);
    EXPECT_EQ(taken->widget(), a);
    // The item taken out belongs to the caller, and deleting a layout item leaves its widget
    // alive. The hidden child still counts among the 3 that remain.
    delete taken;
    EXPECT_EQ(flow->count(), 3);
    EXPECT_EQ(flow->takeAt(7), nullptr);
}

TEST(FlowLayoutWidget, AHostInABoxLayoutGrowsTallerAsItNarrows)
{
    QWidget outer;
    auto *column = new QVBoxLayout(&outer);
    column->setContentsMargins(0, 0, 0, 0);
    auto *host = new QWidget;
    auto *flow = new FlowLayout(6, host);
    for (int i = 0; i < 5; ++i)
        flow->addWidget(new Fixed({60, 20}));
    column->addWidget(host);
    // The stretch takes the height left over, so the host gets just what its rows need.
    column->addStretch();

    outer.resize(200, 300);
    outer.show();
    // Runs the layout now instead of when the event loop gets to it. Three children take 192 of
    // the 200 and a fourth would need 258, so there are two rows; at 400 all five fit in 324.
    column->activate();
    EXPECT_EQ(host->height(), FlowLayout::measure(QList<QSize>(5, {60, 20}), 200, 6).height());
    EXPECT_EQ(host->height(), 20 + 6 + 20);

    outer.resize(400, 300);
    column->activate();
    EXPECT_EQ(host->height(), 20);
}
