/*
 * Exercises the sidebar's pin rule, its hover opening, its search focus and its rail label. Pure
 * rules are tested first without a window: a pin state goes in with an old and a new width, and a
 * focus guard runs on a hand-moved clock. The window tests then build a real root view on a sample
 * catalog, send it keys, clicks and resizes, and read the outcome back from the behaviour object,
 * the pin button and the field's editor. Those tests need the window exposed and active first,
 * since Qt gives keyboard focus only inside the active window.
 */
#include "Optarium/Browser/Sidebar/SidebarBehaviour.h"
#include "Optarium/Browser/BrowserRootView.h"
#include "Optarium/Browser/Sidebar/BrandSidebar.h"
#include "Optarium/Browser/Sidebar/SearchField.h"
#include "Optarium/Browser/Sidebar/SidebarPinButton.h"
#include "Optarium/Browser/Sidebar/SidebarRail.h"
#include "Optarium/Kit/Motion.h"
#include "tests/app/browser/RootTestSupport.h"
#include "tests/app/support/Screenshots.h"

#include <gtest/gtest.h>

#include <functional>

#include <QApplication>
#include <QImage>
#include <QLineEdit>
#include <QMenu>
#include <QSignalSpy>
#include <QTest>
#include <QWindow>

using namespace Qt::Literals::StringLiterals;
using namespace Optarium;
using namespace std::chrono_literals;

namespace {

// One row of the width table: the pin state before a resize, the widths on both sides of it, and
// the state that must result. Both widths are needed because the rule reacts to crossing a limit,
// not to being narrow.
struct WidthCase
{
    const char *name;
    SidebarPinState before;
    double oldWidth;
    double newWidth;
    SidebarPinState expected;
};

// googletest finds this by argument-dependent lookup, so it has to stay in the namespace of
// WidthCase. Without it a failing case would be printed as raw bytes.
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

// The second flag is what tells a collapse caused by narrowing from an unpin by hand: both are
// unpinned, but widening restores only the first.
constexpr SidebarPinState pinned{true, false};
constexpr SidebarPinState collapsed{false, true};
constexpr SidebarPinState unpinnedByHand{false, false};

// The collapse limit is 1100 and 1100 itself still counts as wide, so 1100 to 1099 collapses while
// 1000 to 900 crosses nothing. The restore waits for 1180, not 1150; the gap keeps a window that
// wavers around 1100 from flipping back and forth.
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
    // Unpinning at 1300 clears the auto-collapse flag, so later widening leaves the sidebar alone.
    // At 1050 the window is still narrow and the flag survives, so widening can still restore the
    // pin.
    EXPECT_EQ(collapsed.pinnedChanged(1300), unpinnedByHand);
    EXPECT_EQ(collapsed.pinnedChanged(1050), collapsed);
}

// A clock that moves only when a test changes `now`. The returned function reads `now` through
// this object, so the object must stay in place and outlive whatever holds the function.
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
    // Puts the start further from a default time point than either window tested below, 0.6 s and
    // 1 s.
    t.now += 10s;
    SearchFocusGuard guard(t.clock());
    EXPECT_FALSE(guard.acceptsFocusGain()); // armed from the start

    // The click window excludes its end: 599 ms after the click a gain passes, at 600 ms it is
    // refused.
    guard.fieldClicked();
    t.now += 599ms;
    EXPECT_TRUE(guard.acceptsFocusGain());
    t.now += 1ms;
    EXPECT_FALSE(guard.acceptsFocusGain()); // the click grace is under 0.6 s

    // This window includes its end, unlike the click's. Opened at 10.6 s on the fake clock, it
    // still accepts at 11.6 s and refuses at 11.601 s.
    guard.allowFocusSoon();
    t.now += 1000ms;
    EXPECT_TRUE(guard.acceptsFocusGain()); // Ctrl+F allows up to 1 s after
    t.now += 1ms;
    EXPECT_FALSE(guard.acceptsFocusGain());
}

// Shows a root view 1000 wide, which is already below the collapse limit. It starts pinned all the
// same, because no resize has crossed 1100.
class SidebarWindow : public ::testing::Test
{
protected:
    void SetUp() override
    {
        env.load(RootTest::realisticCatalog());
        root = std::make_unique<BrowserRootView>(&env.store, env.settings.get(), nullptr);
        root->resize(1000, 700);
        root->show();
        // Exposure comes before activation, and both are awaited because the window system may
        // deliver them late. Focus checks on an inactive window would fail for the wrong reason.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(root.get()));
        QApplication::setActiveWindow(root.get());
        ASSERT_TRUE(QTest::qWaitForWindowActive(root.get()));
        behaviour = root->sidebarBehaviour();
    }

    // Unpins and waits until the sidebar has slid out. While it slides, hoverOpen() may still be
    // true, and a test starting then would mistake that for an opening of its own.
    void collapse()
    {
        behaviour->setSidebarPinned(false);
        ASSERT_TRUE(QTest::qWaitFor([&] { return !behaviour->hoverOpen(); }));
        ASSERT_FALSE(behaviour->sidebarPinned());
    }

    QWindow *window() const { return root->windowHandle(); }
    QLineEdit *editor() const { return root->sidebar()->searchField()->editor(); }

    // Declared before `root` so that it is destroyed after it: the view is built on pointers to
    // this store and these settings.
    RootTest::Env env;
    std::unique_ptr<BrowserRootView> root;
    // Borrowed from `root`, not owned; set once the window is active.
    SidebarBehaviour *behaviour = nullptr;
};

TEST_F(SidebarWindow, CtrlFOnACollapsedSidebarOpensItAndFocusesTheField)
{
    collapse();
    EXPECT_TRUE(root->rail()->isVisible());
    OptariumTest::shoot(root.get(), u"sidebar-rail"_s);
    QTest::keyClick(root.get(), Qt::Key_F, Qt::ControlModifier);
    EXPECT_TRUE(behaviour->hoverOpen());
    // The sidebar is open right after the key, but focus may arrive later, so it is awaited rather
    // than checked at once.
    EXPECT_TRUE(QTest::qWaitFor([&] { return editor()->hasFocus(); }));
    EXPECT_TRUE(behaviour->searchFocused());
    // Focused, the slid-open sidebar stays while the pointer leaves.
    QTest::mouseMove(window(), QPoint(600, 300));
    // Waits past the close delay with 100 ms to spare, so a pending close would have taken effect
    // before the check.
    QTest::qWait(SidebarBehaviour::hoverCloseMs + 100);
    EXPECT_TRUE(behaviour->hoverOpen());
}

TEST_F(SidebarWindow, AClickInTheResultsClosesTheHoverSidebarAtOnce)
{
    collapse();
    // x = 20 lies on the collapsed rail, and reaching it opens the sidebar without a wait.
    QTest::mouseMove(window(), QPoint(20, 300));
    ASSERT_TRUE(behaviour->hoverOpen());
    QTest::mouseClick(window(), Qt::LeftButton, {}, QPoint(600, 300));
    // Checked with no wait for hoverCloseMs: the click closes at once, where a pointer that merely
    // leaves is given the delay. The inside flag has to drop too, or the behaviour would go on
    // believing the pointer is over the sidebar.
    EXPECT_FALSE(behaviour->hoverOpen());
    EXPECT_FALSE(behaviour->hoverInside());
}

TEST_F(SidebarWindow, AFocusGainWithoutClickOrCtrlFIsUndone)
{
    // Nothing has announced this gain, so the guard refuses it. Processing events afterwards makes
    // the check hold whether the undo is immediate or queued.
    editor()->setFocus(Qt::OtherFocusReason);
    QCoreApplication::processEvents();
    EXPECT_FALSE(editor()->hasFocus());

    // A click in the field lets it in.
    const QPoint field = editor()->mapTo(root.get(), editor()->rect().center());
    // The click goes to the window, so the field's centre is first mapped to the top-level view's
    // coordinates and Qt picks the widget under that point.
    QTest::mouseClick(window(), Qt::LeftButton, {}, field);
    EXPECT_TRUE(QTest::qWaitFor([&] { return editor()->hasFocus(); }));
}

// How the search field's focus comes and goes, by the reason Qt gives: a gain counts only
// after a click in the field, Ctrl+F or Tab; focus the platform hands back after a window
// switch or the field's own menu is the focus the field had; a popup of something else takes
// it for good.
class SearchFocusReasons;

// One focus scenario: an optional preparation, the action, and the expected end state. The class
// is declared ahead because these signatures name it while it in turn takes FocusCase as its
// parameter type. `focused` is expected of Qt's focus and of the behaviour's own view of it alike.
struct FocusCase
{
    const char *name;
    // Brings the field into the state the case starts from.
    std::function<void(SearchFocusReasons &)> before;
    std::function<void(SearchFocusReasons &)> act;
    bool focused;
    bool hoverOpen;
};

void PrintTo(const FocusCase &c, std::ostream *os)
{
    *os << c.name;
}

// Joins the window fixture with the case table. The using-declarations make the protected members
// public, since the lambdas in the table are not members and could not reach them otherwise.
class SearchFocusReasons : public SidebarWindow, public ::testing::WithParamInterface<FocusCase>
{
public:
    using SidebarWindow::behaviour;
    using SidebarWindow::editor;
    using SidebarWindow::root;
    using SidebarWindow::window;

    void SetUp() override
    {
        SidebarWindow::SetUp();
        clock.now += 10s;
        // From here on the grace periods run on the fake clock, so real waiting in a scenario does
        // not use them up; a scenario moves the clock itself.
        behaviour->setClock(clock.clock());
    }

    QPoint fieldPoint() const { return editor()->mapTo(root.get(), editor()->rect().center()); }
    void clickField(Qt::MouseButton button = Qt::LeftButton)
    {
        QTest::mouseClick(window(), button, {}, fieldPoint());
        QCoreApplication::processEvents();
    }
    // Collapsed, then slid open by Ctrl+F with the field focused.
    void hoverFocused()
    {
        collapse();
        QTest::keyClick(root.get(), Qt::Key_F, Qt::ControlModifier);
        ASSERT_TRUE(QTest::qWaitFor([&] { return editor()->hasFocus(); }));
        QTest::mouseMove(window(), QPoint(100, 300));
    }
    // 5 s outlasts both the click grace and the 1 s after Ctrl+F, so a gain that follows cannot
    // owe its acceptance to an earlier click or shortcut.
    void later() { clock.now += 5s; }
    // The pointer goes to another window (or onto a menu): the close check runs.
    void pointerLeaves()
    {
        // sendEvent delivers at once and takes no ownership, so an event on the stack is enough.
        // The wait then lets the delayed close check run to its end.
        QEvent leave(QEvent::Leave);
        QCoreApplication::sendEvent(window(), &leave);
        QTest::qWait(SidebarBehaviour::hoverCloseMs + 80);
    }
    // Leaves for a second window and returns. The clock is moved on before the return, so the
    // focus must come back because the field had it, not because a click was recent.
    void switchWindowAndBack()
    {
        QWidget other;
        other.resize(300, 200);
        other.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&other));
        QApplication::setActiveWindow(&other);
        ASSERT_TRUE(QTest::qWaitForWindowActive(&other));
        pointerLeaves();
        EXPECT_TRUE(behaviour->searchFocused()) << "a window switch is not a loss";
        later();
        QApplication::setActiveWindow(root.get());
        ASSERT_TRUE(QTest::qWaitForWindowActive(root.get()));
    }
    // Opens a menu that belongs to `owner`, lets the pointer leave the window while it is open,
    // then closes it.
    void menuOf(QWidget *owner)
    {
        // The owner decides the outcome: a menu owned by the editor gives the focus back, one
        // owned by the root view takes it away. popup() returns at once, unlike exec(), so the
        // steps below run while the menu is open.
        QMenu menu(owner);
        menu.addAction(u"Item"_s);
        menu.popup(root->mapToGlobal(QPoint(300, 300)));
        ASSERT_TRUE(QTest::qWaitFor([&] { return QApplication::activePopupWidget() == &menu; }));
        pointerLeaves();
        later();
        menu.close();
        QCoreApplication::processEvents();
    }

    FakeClock clock;
};

TEST_P(SearchFocusReasons, Case)
{
    const FocusCase &c = GetParam();
    if (c.before)
        c.before(*this);
    // An ASSERT inside a lambda or helper leaves only that function, so the failure is looked up
    // here before the next stage runs on a half-prepared window.
    ASSERT_FALSE(HasFatalFailure());
    c.act(*this);
    ASSERT_FALSE(HasFatalFailure());
    QCoreApplication::processEvents();
    // Compares Qt's focus and the behaviour's record of it separately, so a field that lost focus
    // while the record still says focused is caught.
    EXPECT_EQ(editor()->hasFocus(), c.focused);
    EXPECT_EQ(behaviour->searchFocused(), c.focused);
    EXPECT_EQ(behaviour->hoverOpen(), c.hoverOpen);
}

// Cases with no preparation, or just a click, run on the pinned sidebar and so expect hoverOpen to
// be false. Those starting from hoverFocused() expect it to stay true, since a focused field keeps
// the slid-open sidebar in place.
INSTANTIATE_TEST_SUITE_P(
    SidebarBehaviour, SearchFocusReasons,
    ::testing::Values(
        FocusCase{"TabIsAGain", nullptr,
                  [](SearchFocusReasons &t) { t.editor()->setFocus(Qt::TabFocusReason); }, true,
                  false},
        FocusCase{"ShiftTabIsAGain", nullptr,
                  [](SearchFocusReasons &t) { t.editor()->setFocus(Qt::BacktabFocusReason); }, true,
                  false},
        FocusCase{"OtherGainIsUndone", nullptr,
                  [](SearchFocusReasons &t) { t.editor()->setFocus(Qt::OtherFocusReason); }, false,
                  false},
        FocusCase{"FirstActivationIsNoGain", nullptr,
                  [](SearchFocusReasons &t) { t.editor()->setFocus(Qt::ActiveWindowFocusReason); },
                  false, false},
        FocusCase{"MouseAfterAClickInTheField", nullptr,
                  [](SearchFocusReasons &t) { t.clickField(); }, true, false},
        FocusCase{"MouseLongAfterTheClick",
                  [](SearchFocusReasons &t) {
                      // Clicks for the time stamp, then drops the focus, so that the action has to
                      // gain it anew.
                      t.clickField();
                      t.editor()->clearFocus();
                  },
                  [](SearchFocusReasons &t) {
                      // Exactly clickGrace is already too late because the end of the window is
                      // excluded.
                      t.clock.now += SearchFocusGuard::clickGrace;
                      t.editor()->setFocus(Qt::MouseFocusReason);
                  },
                  false, false},
        FocusCase{"ShortcutAfterCtrlF", nullptr,
                  [](SearchFocusReasons &t) {
                      QTest::keyClick(t.root.get(), Qt::Key_F, Qt::ControlModifier);
                  },
                  true, false},
        FocusCase{"WindowSwitchGivesItBack", [](SearchFocusReasons &t) { t.clickField(); },
                  [](SearchFocusReasons &t) { t.switchWindowAndBack(); }, true, false},
        FocusCase{"WindowSwitchKeepsTheHoverSidebar",
                  [](SearchFocusReasons &t) { t.hoverFocused(); },
                  [](SearchFocusReasons &t) { t.switchWindowAndBack(); }, true, true},
        FocusCase{"OwnMenuGivesItBack", [](SearchFocusReasons &t) { t.hoverFocused(); },
                  [](SearchFocusReasons &t) { t.menuOf(t.editor()); }, true, true},
        FocusCase{"RightClickOpensTheFieldsOwnMenu",
                  [](SearchFocusReasons &t) { t.hoverFocused(); },
                  [](SearchFocusReasons &t) {
                      // Lets the allowance left by Ctrl+F in hoverFocused() run out before the
                      // right click.
                      t.later();
                      t.clickField(Qt::RightButton);
                      auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
                      ASSERT_NE(menu, nullptr) << "the field's context menu";
                      t.pointerLeaves();
                      t.later();
                      menu->close();
                  },
                  true, true},
        FocusCase{"AnotherPopupTakesIt", [](SearchFocusReasons &t) { t.clickField(); },
                  [](SearchFocusReasons &t) { t.menuOf(t.root.get()); }, false, false}),
    [](const auto &info) { return std::string(info.param.name); });

// A refused gain never reaches the editor, so no caret blinks in a field without focus; a
// focused field blinks (which shows the count sees the caret at all).
TEST_F(SidebarWindow, TheCaretBlinksOnlyWithFocus)
{
    // Counts paint events as they pass and returns false, so the editor still gets them and paints
    // as usual.
    struct PaintCount : QObject
    {
        int paints = 0;
        bool eventFilter(QObject *, QEvent *e) override
        {
            paints += e->type() == QEvent::Paint;
            return false;
        }
    } count;
    editor()->installEventFilter(&count);
    // Flushes pending events before resetting the count, so a repaint caused by the refused gain
    // itself is not counted. 1300 ms is longer than a full blink at the common 1000 ms flash time,
    // so a live caret would show up.
    const auto paintsOver = [&](int ms) {
        QCoreApplication::processEvents();
        count.paints = 0;
        QTest::qWait(ms);
        return count.paints;
    };
    editor()->setFocus(Qt::ActiveWindowFocusReason);
    EXPECT_FALSE(editor()->hasFocus());
    EXPECT_EQ(paintsOver(1300), 0);
    editor()->setFocus(Qt::OtherFocusReason);
    EXPECT_EQ(paintsOver(1300), 0);

    const QPoint field = editor()->mapTo(root.get(), editor()->rect().center());
    QTest::mouseClick(window(), Qt::LeftButton, {}, field);
    ASSERT_TRUE(editor()->hasFocus());
    QCoreApplication::processEvents();
    count.paints = 0;
    // Asks for two paints, because a single one could be a late repaint from the focus change and
    // not a blink.
    EXPECT_TRUE(QTest::qWaitFor([&] { return count.paints >= 2; }, 5000))
        << count.paints << " paints";
    editor()->removeEventFilter(&count);
}

TEST_F(SidebarWindow, ClicksInAnotherWindowAreNotSeen)
{
    collapse();
    // Opens by a direct call, so neither pointer nor field focus is involved in keeping the
    // sidebar open.
    behaviour->openHoverSidebar(false);
    ASSERT_TRUE(behaviour->hoverOpen());
    QWidget other;
    other.resize(800, 400);
    other.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&other));
    // The same point that closes the sidebar when clicked in its own window; here just the window
    // differs.
    QTest::mouseClick(other.windowHandle(), Qt::LeftButton, {}, QPoint(600, 300));
    EXPECT_TRUE(behaviour->hoverOpen());
}

TEST_F(SidebarWindow, NarrowingCollapsesAndWideningRestores)
{
    // Goes above 1100 first, because the collapse needs a crossing and the fixture starts below
    // it.
    root->resize(1200, 700);
    QCoreApplication::processEvents();
    ASSERT_TRUE(behaviour->sidebarPinned());
    root->resize(1050, 700);
    // Read right after the resize with no events processed in between: the collapse happens within
    // the resize.
    EXPECT_FALSE(behaviour->sidebarPinned());
    EXPECT_TRUE(behaviour->autoCollapsed());
    EXPECT_FALSE(root->pinButton()->pinned());
    root->resize(1150, 700);
    EXPECT_FALSE(behaviour->sidebarPinned());
    root->resize(1180, 700);
    EXPECT_TRUE(behaviour->sidebarPinned());
    EXPECT_TRUE(root->pinButton()->pinned());
}

// A window dragged narrower step by step stores the collapse once, when it crosses 1100, and
// dragged back stores the restore once.
TEST_F(SidebarWindow, DraggingAcrossTheCollapseWidthStoresThePinOnce)
{
    root->resize(1320, 700);
    QCoreApplication::processEvents();
    ASSERT_TRUE(behaviour->sidebarPinned());
    int writes = 0;
    // Filters by key so that other settings stored during the drag do not count.
    QObject::connect(env.settings.get(), &Kit::ViewSettings::changed, [&](const QString &key) {
        if (key == u"sidebarPinned"_s)
            ++writes;
    });
    // The step from 1100 to 1090 is the one crossing, giving one write; the narrower steps down to
    // 900 add none.
    for (int width = 1310; width >= 900; width -= 10)
        root->resize(width, 700);
    EXPECT_EQ(writes, 1);
    EXPECT_FALSE(behaviour->sidebarPinned());
    // Nothing is stored at 1100 on the way back. The step from 1170 to 1180 restores the pin and
    // brings the running total to 2.
    for (int width = 910; width <= 1320; width += 10)
        root->resize(width, 700);
    EXPECT_EQ(writes, 2);
    EXPECT_TRUE(behaviour->sidebarPinned());
}

TEST_F(SidebarWindow, PinButtonSlidesInThenPins)
{
    collapse();
    // From a collapsed sidebar the press opens the overlay first and the pin follows once it has
    // slid in, hence open but not yet pinned. When pinned, hoverOpen() is false because the
    // sidebar is then a column, not an overlay.
    root->pinButton()->click();
    EXPECT_TRUE(behaviour->hoverOpen());
    EXPECT_FALSE(behaviour->sidebarPinned());
    EXPECT_TRUE(QTest::qWaitFor([&] { return behaviour->sidebarPinned(); }));
    EXPECT_FALSE(behaviour->hoverOpen());
    EXPECT_EQ(root->pinButton()->accessibleName(), u"Collapse sidebar"_s);
}

class QuickPinPresses : public SidebarWindow, public ::testing::WithParamInterface<int>
{};

// Quick presses on the pin button, each as soon as the one before it has acted (an unpin
// slid out, a pin still sliding in): each toggles, so the sidebar ends as the last press
// asked and the button offers the opposite.
TEST_P(QuickPinPresses, EachPressToggles)
{
    // The sidebar starts pinned, so press 1 asks to unpin, press 2 to pin, and so on; an even
    // count ends pinned and 3 presses end unpinned.
    const int presses = GetParam();
    QSignalSpy asked(root->pinButton(), &SidebarPinButton::pinRequested);
    for (int i = 0; i < presses; ++i) {
        root->pinButton()->click();
        ASSERT_EQ(asked.size(), i + 1);
        EXPECT_EQ(asked.at(i).at(0).toBool(), i % 2 == 1) << "press " << i + 1;
        // Just the unpin is awaited. After a pin press the loop goes straight on, so the next
        // press lands while the sidebar is still sliding in.
        if (i % 2 == 0) {
            ASSERT_TRUE(QTest::qWaitFor([&] { return !behaviour->hoverOpen(); }));
        } else {
            EXPECT_TRUE(behaviour->hoverOpen()) << "slides in";
        }
    }
    const bool pinned = presses % 2 == 0;
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return behaviour->sidebarPinned() == pinned && !behaviour->hoverOpen(); }));
    EXPECT_EQ(root->pinButton()->pinned(), pinned);
    // Settled: no step of an earlier press comes after.
    QSignalSpy presented(behaviour, &SidebarBehaviour::presentationChanged);
    // wait() returns false when no signal came. It lasts longer than pinCommitMs, so a delayed pin
    // left over from an interrupted press would show up here.
    EXPECT_FALSE(presented.wait(SidebarBehaviour::pinCommitMs + 100));
    EXPECT_EQ(behaviour->sidebarPinned(), pinned);
}

// From 3 presses on, an unpin interrupts a pin that is still sliding in; both final states occur.
INSTANTIATE_TEST_SUITE_P(Sidebar, QuickPinPresses, ::testing::Values(2, 3, 4, 5),
                         [](const auto &info) { return std::to_string(info.param) + "Presses"; });

// The slid-over sidebar casts its hairline and shadow on the content; the pinned column
// casts none (the row's rule is its edge).
TEST_F(SidebarWindow, OnlyTheSlidOverSidebarCastsAnEdge)
{
    auto *edge = root->findChild<QWidget *>(u"sidebarEdge"_s);
    ASSERT_TRUE(edge);
    EXPECT_DOUBLE_EQ(root->sidebarEdgeOpacity(), 0.0);
    EXPECT_FALSE(edge->isVisible());

    // Widens first so that the second resize crosses 1100 and collapses the sidebar.
    root->resize(1200, 700);
    root->resize(1050, 700);
    ASSERT_FALSE(behaviour->sidebarPinned());
    EXPECT_DOUBLE_EQ(root->sidebarEdgeOpacity(), 1.0);
    EXPECT_EQ(root->sidebar()->x(), -(BrowserRootView::sidebarWidth + 30));
    behaviour->openHoverSidebar(false);
    EXPECT_EQ(root->sidebar()->x(), 0);
    EXPECT_TRUE(edge->isVisible());
    // The edge lies over the content, so it must let the mouse through to what is beneath.
    EXPECT_TRUE(edge->testAttribute(Qt::WA_TransparentForMouseEvents));
    EXPECT_EQ(edge->x(), BrowserRootView::sidebarWidth - 1) << "the hairline on the last column";
    EXPECT_EQ(edge->y(), root->sidebar()->y());
    EXPECT_EQ(edge->height(), root->sidebar()->height());

    // Black fading out to the right, half as dark at the top end as along the middle.
    QImage image(edge->size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    // Empty render flags leave out the window background and children, so the alpha read below is
    // the edge's own paint on a transparent image.
    edge->render(&image, QPoint(), QRegion(), QWidget::RenderFlags());
    const int mid = image.height() / 2;
    const auto alpha = [&](int x, int y) { return image.pixelColor(x, y).alpha(); };
    EXPECT_EQ(image.pixelColor(1, mid).black(), 255);
    // 0.22 × 0.62 × 255 is about 34.8, and half of that, about 17, is expected at the top end.
    // Column 0 holds the hairline, so the shadow is measured from column 1.
    EXPECT_NEAR(alpha(1, mid), 0.22 * 0.62 * 255, 3);
    EXPECT_GT(alpha(1, mid), alpha(20, mid));
    EXPECT_GT(alpha(20, mid), alpha(40, mid));
    EXPECT_LE(alpha(image.width() - 1, mid), 1);
    EXPECT_NEAR(alpha(1, 0), alpha(1, mid) / 2.0, 2);
    EXPECT_GT(alpha(0, mid), alpha(1, mid)) << "the hairline";
    OptariumTest::shoot(root.get(), u"sidebar-hover-open"_s);

    // With the overlay already open there is nothing to slide in, so this press pins immediately.
    root->pinButton()->click();
    EXPECT_TRUE(behaviour->sidebarPinned()) << "pinned at once from the open overlay";
    EXPECT_DOUBLE_EQ(root->sidebarEdgeOpacity(), 0.0);
    EXPECT_FALSE(edge->isVisible());
}

// A new text fades in over the old one; counts changing under the same text do not.
TEST(SidebarRail, ANewTextCrossFadesOnASpring)
{
    VerticalLabel label;
    label.setContent(u"All brands"_s, Kit::Color::Fg2, {});
    EXPECT_DOUBLE_EQ(label.fadeProgress(), 1.0) << "the first text shows at once";
    // Kept as the length the label must come back to when this text returns at the end.
    const qreal allBrands = label.length();

    label.setContent(u"Nordlicht Optics"_s, Kit::Color::Fg, {{u"4 series"_s, Kit::Color::Fg2}});
    EXPECT_DOUBLE_EQ(label.fadeProgress(), 1.0) << "animations off: lands at once";
    EXPECT_DOUBLE_EQ(label.extent(), label.length());

    Kit::setAnimationsEnabled(true);
    // Switches the global animation setting back off however the test ends, so a failed assertion
    // cannot leave it on for later tests.
    struct Restore
    {
        ~Restore() { Kit::setAnimationsEnabled(false); }
    } restore;
    label.setContent(u"Nordlicht Optics"_s, Kit::Color::Fg, {{u"3 series"_s, Kit::Color::Fg2}});
    EXPECT_DOUBLE_EQ(label.fadeProgress(), 1.0) << "the same text: the counts change at once";

    const qreal longer = label.length();
    label.setContent(u"All brands"_s, Kit::Color::Fg2, {});
    EXPECT_LT(label.fadeProgress(), 0.5);
    EXPECT_DOUBLE_EQ(label.length(), allBrands);
    // length() already follows the new text, while extent() keeps the longer of the two runs until
    // the fade is over and then drops to the new length.
    EXPECT_DOUBLE_EQ(label.extent(), longer) << "room for the old run while it fades";
    EXPECT_EQ(label.text(), u"All brands"_s);
    EXPECT_TRUE(QTest::qWaitFor([&] { return label.extent() == allBrands; }, 3000));
    EXPECT_DOUBLE_EQ(label.fadeProgress(), 1.0);
}

TEST(SidebarRail, SeriesCountsOfTheChosenBrand)
{
    RootTest::Env env;
    env.load(RootTest::realisticCatalog());
    const auto &groups = env.store.groups();
    ASSERT_FALSE(groups.isEmpty());
    const auto parts = SidebarRail::seriesCountsSummary(groups, groups.first().id);
    ASSERT_FALSE(parts.isEmpty());
    // The first part is the number of series in the chosen group; an unknown id gives an empty
    // summary instead of an error.
    EXPECT_EQ(parts.first().text, QString::number(groups.first().series.size()) + u" series"_s);
    EXPECT_TRUE(SidebarRail::seriesCountsSummary(groups, u"no-such-brand"_s).isEmpty());
    // Later parts are fainter: 0.8, then 0.62, and 0.35 by index 5.
    EXPECT_DOUBLE_EQ(VerticalLabel::partOpacity(0), 0.8);
    EXPECT_DOUBLE_EQ(VerticalLabel::partOpacity(1), 0.62);
    EXPECT_DOUBLE_EQ(VerticalLabel::partOpacity(5), 0.35);
}

} // namespace
