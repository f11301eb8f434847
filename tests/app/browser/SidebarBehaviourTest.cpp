/*
 * Checks when the sidebar collapses, opens on hover and lets its search field take focus. The
 * width rule and the focus guard are tested as plain values, with a clock the test moves itself.
 * The remaining behaviour is driven through a shown root view: input goes in as Qt events or
 * direct calls, and the result is read from the behaviour object and the widgets around it.
 * Sliding and focus can finish later than the call that starts them, so the tests wait on
 * conditions before relying on the end state.
 */
#include "Optarium/Browser/BrandSidebar.h"
#include "Optarium/Browser/BrowserRootView.h"
#include "Optarium/Browser/SearchField.h"
#include "Optarium/Browser/SidebarBehaviour.h"
#include "Optarium/Browser/SidebarPinButton.h"
#include "Optarium/Browser/SidebarRail.h"
#include "tests/app/browser/RootTestSupport.h"
#include "tests/app/support/Screenshots.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QTest>
#include <QWindow>

using namespace Qt::Literals::StringLiterals;
using namespace Optarium;
using namespace std::chrono_literals;

namespace {

// A resize described by its two ends, plus the state before and the state expected after. The old
// width matters: at 900 a sidebar stays pinned if it came from 1000, since 1100 was not crossed.
struct WidthCase
{
    const char *name;
    SidebarPinState before;
    double oldWidth;
    double newWidth;
    SidebarPinState expected;
};

// Lets googletest print the case's name on failure; the lookup goes by the argument's namespace,
// so keep it beside the struct.
void PrintTo(const WidthCase &c, std::ostream *os)
{
    *os << c.name;
}

class SidebarWidthTest : public ::testing::TestWithParam<WidthCase>
{};

TEST_P(SidebarWidthTest, Rule)
{
    const auto &c = GetParam();
    EXPECT_EQ(c.before.widthChanged(c.oldWidth, c.newWidth), c.expected);
}

// Two unpinned states exist because they differ on widening: `collapsed` returns to pinned at
// 1180, `unpinnedByHand` stays as it is even at 1400.
constexpr SidebarPinState pinned{true, false};
constexpr SidebarPinState collapsed{false, true};
constexpr SidebarPinState unpinnedByHand{false, false};

INSTANTIATE_TEST_SUITE_P(
    SidebarBehaviour, SidebarWidthTest,
    ::testing::Values(WidthCase{"NarrowingBelow1100Collapses", pinned, 1200, 1050, collapsed},
                      WidthCase{"JustBelow", pinned, 1100, 1099, collapsed},
                      WidthCase{"AlreadyNarrowStaysPinned", pinned, 1000, 900, pinned},
                      WidthCase{"WideningTo1150StaysCollapsed", collapsed, 1050, 1150, collapsed},
                      WidthCase{"WideningTo1180Restores", collapsed, 1150, 1180, pinned},
                      WidthCase{"PinnedByHandWhileNarrow", pinned, 1050, 1099, pinned},
                      WidthCase{"UnpinnedByHandNeverRestores", unpinnedByHand, 1000, 1400,
                                unpinnedByHand}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(SidebarBehaviour, UnpinningAWideWindowForgetsTheAutoCollapse)
{
    // The width decides whether an unpin keeps the auto-collapse flag: 1300 is wide, so it is
    // dropped; 1050 is narrow, so it is kept.
    EXPECT_EQ(collapsed.pinnedChanged(1300), unpinnedByHand);
    EXPECT_EQ(collapsed.pinnedChanged(1050), collapsed);
}

// The function handed out captures this object by pointer, so later changes to `now` are seen by
// the guard, and the object has to outlive it.
struct FakeClock
{
    SearchFocusGuard::TimePoint now{};
    SearchFocusGuard::Clock clock()
    {
        return [this] { return now; };
    }
};

TEST(SidebarBehaviour, FocusGuardWindows)
{
    FakeClock t;
    t.now += 10s;
    SearchFocusGuard guard(t.clock());
    EXPECT_FALSE(guard.acceptsFocusGain()); // armed from the start

    // Accepted at 599 ms and refused at 600 ms, so the limit itself lies outside the click window.
    guard.fieldClicked();
    t.now += 599ms;
    EXPECT_TRUE(guard.acceptsFocusGain());
    t.now += 1ms;
    EXPECT_FALSE(guard.acceptsFocusGain()); // the click grace is under 0.6 s

    // Here the limit lies inside: exactly 1000 ms is accepted and 1001 ms is not.
    guard.allowFocusSoon();
    t.now += 1000ms;
    EXPECT_TRUE(guard.acceptsFocusGain()); // Ctrl+F allows up to 1 s after
    t.now += 1ms;
    EXPECT_FALSE(guard.acceptsFocusGain());
}

class SidebarWindow : public ::testing::Test
{
protected:
    void SetUp() override
    {
        env.load(RootTest::realisticCatalog());
        root = std::make_unique<BrowserRootView>(&env.store, env.settings.get(), nullptr);
        root->resize(1000, 700);
        root->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(root.get()));
        QApplication::setActiveWindow(root.get());
        ASSERT_TRUE(QTest::qWaitForWindowActive(root.get()));
        behaviour = root->sidebarBehaviour();
    }

    // Waits for the slide-out before returning, so that an overlay seen later was opened by the
    // test's own action.
    void collapse()
    {
        behaviour->setSidebarPinned(false);
        ASSERT_TRUE(QTest::qWaitFor([&] { return !behaviour->hoverOpen(); }));
        ASSERT_FALSE(behaviour->sidebarPinned());
    }

    QWindow *window() const { return root->windowHandle(); }
    QLineEdit *editor() const { return root->sidebar()->searchField()->editor(); }

    // The view uses the store and settings in here, so this member comes first and is therefore
    // destroyed last.
    RootTest::Env env;
    std::unique_ptr<BrowserRootView> root;
    SidebarBehaviour *behaviour = nullptr;
};

TEST_F(SidebarWindow, CtrlFOnACollapsedSidebarOpensItAndFocusesTheField)
{
    collapse();
    EXPECT_TRUE(root->rail()->isVisible());
    OptariumTest::shoot(root.get(), u"sidebar-rail"_s);
    QTest::keyClick(root.get(), Qt::Key_F, Qt::ControlModifier);
    EXPECT_TRUE(behaviour->hoverOpen());
    EXPECT_TRUE(QTest::qWaitFor([&] { return editor()->hasFocus(); }));
    EXPECT_TRUE(behaviour->searchFocused());
    // Focused, the slid-open sidebar stays while the pointer leaves.
    QTest::mouseMove(window(), QPoint(600, 300));
    // Longer than the close delay, so the sidebar being open afterwards means focus held it, not
    // that the timer was still running.
    QTest::qWait(SidebarBehaviour::hoverCloseMs + 100);
    EXPECT_TRUE(behaviour->hoverOpen());
}

TEST_F(SidebarWindow, AClickInTheResultsClosesTheHoverSidebarAtOnce)
{
    collapse();
    QTest::mouseMove(window(), QPoint(20, 300));
    ASSERT_TRUE(behaviour->hoverOpen());
    QTest::mouseClick(window(), Qt::LeftButton, {}, QPoint(600, 300));
    // No wait precedes this: a click outside skips the delay that a leaving pointer gets.
    EXPECT_FALSE(behaviour->hoverOpen());
    EXPECT_FALSE(behaviour->hoverInside());
}

TEST_F(SidebarWindow, AFocusGainWithoutClickOrCtrlFIsUndone)
{
    // Here a gain by Tab is refused as well; what lets the focus in is the click below.
    editor()->setFocus(Qt::TabFocusReason);
    QCoreApplication::processEvents();
    EXPECT_FALSE(editor()->hasFocus());

    // A click in the field lets it in.
    const QPoint field = editor()->mapTo(root.get(), editor()->rect().center());
    QTest::mouseClick(window(), Qt::LeftButton, {}, field);
    EXPECT_TRUE(QTest::qWaitFor([&] { return editor()->hasFocus(); }));
}

TEST_F(SidebarWindow, ClicksInAnotherWindowAreNotSeen)
{
    collapse();
    behaviour->openHoverSidebar(false);
    ASSERT_TRUE(behaviour->hoverOpen());
    QWidget other;
    other.resize(800, 400);
    other.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&other));
    // Same coordinates as a closing click in the results, but sent to another window, which must
    // have no effect.
    QTest::mouseClick(other.windowHandle(), Qt::LeftButton, {}, QPoint(600, 300));
    EXPECT_TRUE(behaviour->hoverOpen());
}

TEST_F(SidebarWindow, NarrowingCollapsesAndWideningRestores)
{
    // Starts from above the limit, because going from the fixture's 1000 to 1050 would cross
    // nothing.
    root->resize(1200, 700);
    QCoreApplication::processEvents();
    ASSERT_TRUE(behaviour->sidebarPinned());
    root->resize(1050, 700);
    EXPECT_FALSE(behaviour->sidebarPinned());
    EXPECT_TRUE(behaviour->autoCollapsed());
    EXPECT_FALSE(root->pinButton()->pinned());
    // 1150 is above the collapse limit but below the restore limit of 1180, so the sidebar stays
    // collapsed.
    root->resize(1150, 700);
    EXPECT_FALSE(behaviour->sidebarPinned());
    root->resize(1180, 700);
    EXPECT_TRUE(behaviour->sidebarPinned());
    EXPECT_TRUE(root->pinButton()->pinned());
}

TEST_F(SidebarWindow, PinButtonSlidesInThenPins)
{
    collapse();
    // The first effect is the overlay; the pin is set after a delay and turns the overlay into a
    // column, which is why hoverOpen() ends false.
    root->pinButton()->click();
    EXPECT_TRUE(behaviour->hoverOpen());
    EXPECT_FALSE(behaviour->sidebarPinned());
    EXPECT_TRUE(QTest::qWaitFor([&] { return behaviour->sidebarPinned(); }));
    EXPECT_FALSE(behaviour->hoverOpen());
    EXPECT_EQ(root->pinButton()->accessibleName(), u"Collapse sidebar"_s);
}

TEST(SidebarRail, SeriesCountsOfTheChosenBrand)
{
    RootTest::Env env;
    env.load(RootTest::realisticCatalog());
    const auto &groups = env.store.groups();
    ASSERT_FALSE(groups.isEmpty());
    const auto parts = SidebarRail::seriesCountsSummary(groups, groups.first().id);
    ASSERT_FALSE(parts.isEmpty());
    EXPECT_EQ(parts.first().text, QString::number(groups.first().series.size()) + u" series"_s);
    // An id that matches no group yields no parts.
    EXPECT_TRUE(SidebarRail::seriesCountsSummary(groups, u"no-such-brand"_s).isEmpty());
    EXPECT_DOUBLE_EQ(VerticalLabel::partOpacity(0), 0.8);
    EXPECT_DOUBLE_EQ(VerticalLabel::partOpacity(1), 0.62);
    EXPECT_DOUBLE_EQ(VerticalLabel::partOpacity(5), 0.35);
}

} // namespace
