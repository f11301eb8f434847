/*
 * Checks what a role and a value range given to a plain widget look like when read back through
 * Qt's accessibility interfaces. The tests start from a widget that already has unrelated
 * children, since setting a range adds a child of its own and must leave the others alone. The
 * parameterized cases at the end pin down what is reported when the shown value lies outside the
 * range or is not finite.
 */
#include "Optarium/Kit/AccessibleRole.h"

#include <gtest/gtest.h>

#include <QAccessible>
#include <QLabel>
#include <QPointer>
#include <QTimer>
#include <QVBoxLayout>
#include <QWidget>

#include <limits>

using namespace Optarium::Kit;
using namespace Qt::Literals::StringLiterals;

namespace {

// A widget with children of other kinds than a range: a layout, a timer, a label.
struct Crowded
{
    Crowded()
    {
        new QVBoxLayout(&widget);
        timer = new QTimer(&widget);
        label = new QLabel(u"inside"_s, &widget);
    }

    // Asks Qt again at each call, so it reads the range set last; null when the widget has no
    // interface or no value to tell.
    QAccessibleValueInterface *value()
    {
        QAccessibleInterface *node = QAccessible::queryAccessibleInterface(&widget);
        return node ? node->valueInterface() : nullptr;
    }

    QWidget widget;
    // A QPointer turns null when its object is deleted, which is how a test sees that a child was
    // lost.
    QPointer<QTimer> timer;
    QPointer<QLabel> label;
};

TEST(AccessibleRange, AWidgetWithARoleAndChildrenClaimsNoValue)
{
    Crowded crowded;
    setAccessibleRole(&crowded.widget, QAccessible::Grouping);
    QAccessibleInterface *node = QAccessible::queryAccessibleInterface(&crowded.widget);
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(node->role(), QAccessible::Grouping);
    EXPECT_EQ(node->valueInterface(), nullptr);
}

TEST(AccessibleRange, ARangeReplacesOnlyTheRangeGivenBefore)
{
    Crowded crowded;
    // The layout, the timer and the label make 3, so 4 are expected after both calls; a first
    // holder left behind would make 5.
    const int children = int(crowded.widget.children().size());
    setAccessibleRange(&crowded.widget, QAccessible::Slider, {0, 10, 1, [] { return 4.0; }, {}});
    setAccessibleRange(&crowded.widget, QAccessible::Slider, {0, 20, 2, [] { return 6.0; }, {}});
    EXPECT_TRUE(crowded.timer);
    EXPECT_TRUE(crowded.label);
    EXPECT_EQ(crowded.widget.children().size(), children + 1) << "one range holder";
    QAccessibleValueInterface *value = crowded.value();
    ASSERT_NE(value, nullptr);
    EXPECT_EQ(value->currentValue().toDouble(), 6);
    EXPECT_EQ(value->minimumValue().toDouble(), 0);
    EXPECT_EQ(value->maximumValue().toDouble(), 20);
    EXPECT_EQ(value->minimumStepSize().toDouble(), 2);
}

struct ReportedCase
{
    const char *name;
    double shown;
    double reported;
};

class ReportedValue : public ::testing::TestWithParam<ReportedCase>
{};

// What the widget shows is told within the range: a pane squeezed below the narrowest
// width a drag sets reads that width.
TEST_P(ReportedValue, StaysWithinTheRange)
{
    Crowded crowded;
    const double shown = GetParam().shown;
    setAccessibleRange(&crowded.widget, QAccessible::Separator,
                       {320, 760, 16, [shown] { return shown; }, {}});
    QAccessibleValueInterface *value = crowded.value();
    ASSERT_NE(value, nullptr);
    EXPECT_EQ(value->currentValue().toDouble(), GetParam().reported);
}

// 260 is raised to 320 and 900 lowered to 760. Infinity reads as the minimum, like NaN, and not as
// the maximum that plain clamping would give.
INSTANTIATE_TEST_SUITE_P(
    AccessibleRange, ReportedValue,
    ::testing::Values(ReportedCase{"Inside", 400, 400}, ReportedCase{"AtTheMinimum", 320, 320},
                      ReportedCase{"Below", 260, 320}, ReportedCase{"Above", 900, 760},
                      ReportedCase{"NotANumber", std::numeric_limits<double>::quiet_NaN(), 320},
                      ReportedCase{"Infinite", std::numeric_limits<double>::infinity(), 320}),
    [](const ::testing::TestParamInfo<ReportedCase> &info) { return info.param.name; });

} // namespace
