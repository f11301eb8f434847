/*
 * Drives a live BrowserRootView with synthetic clicks, keys and setting changes, then checks the
 * view, the store and the settings against each other. Pure sizing rules come first as value
 * tables; the rest run on a fixture that loads a sample catalog, lets a test prepare store or
 * settings, and then builds the view. Brand clicks reach the store only after a delay, so those
 * tests separate what the sidebar shows at once from what is committed later. Tests that alter
 * process-wide state, such as style, animations or accessibility, put it back through scope
 * guards. The last two tests write screenshots on request.
 */
#include "Optarium/Browser/BrowserRootView.h"
#include "Optarium/Browser/DataUpdateBanner.h"
#include "Optarium/Browser/HoverRow.h"
#include "Optarium/Browser/LensDetail/LensDetailView.h"
#include "Optarium/Browser/LensTable/LensTable.h"
#include "Optarium/Browser/LensTable/LensTableModel.h"
#include "Optarium/Browser/SeriesList/SeriesListView.h"
#include "Optarium/Browser/Sidebar/BrandSidebar.h"
#include "Optarium/Browser/Sidebar/SearchField.h"
#include "Optarium/Browser/Sidebar/SidebarBehaviour.h"
#include "Optarium/Kit/Motion.h"
#include "Optarium/Kit/ScrollerStyler.h"
#include "Optarium/Kit/Theme.h"
#include "bench/ArtifactGenerator.h"
#include "tests/app/browser/RootTestSupport.h"
#include "tests/app/support/Screenshots.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAccessible>
#include <QApplication>
#include <QElapsedTimer>
#include <QHeaderView>
#include <QLineEdit>
#include <QScopeGuard>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyleFactory>
#include <QTest>

#include <QtGui/private/qguiapplication_p.h>
#include <qpa/qplatformaccessibility.h>
#include <qpa/qplatformintegration.h>

#include <cmath>
#include <functional>
#include <limits>

using namespace Qt::Literals::StringLiterals;
using namespace Optarium;
using Geometry = BrowserRootView::Geometry;

namespace {

// One row of the column table: the window's inputs and the columns they must give.
struct GeometryCase
{
    // Becomes the last part of the test's name, where GoogleTest accepts letters, digits and
    // underscores but no spaces.
    const char *name;
    int width;
    bool pinned;
    bool hoverOpen;
    // The pane width as the settings hold it, so it may be too wide for the window or not even a
    // finite number.
    double detailWidth;
    // In order: the sidebar's column, the space beside it that results and pane share, the pane's
    // width, and whether the sidebar is open.
    Geometry expected;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the struct's namespace;
// a failure then prints the case's name instead of the struct's raw bytes.
void PrintTo(const GeometryCase &c, std::ostream *os)
{
    *os << c.name;
}

class RootGeometryTest : public ::testing::TestWithParam<GeometryCase>
{};

TEST_P(RootGeometryTest, Columns)
{
    const auto &c = GetParam();
    EXPECT_EQ(BrowserRootView::geometry(c.width, c.pinned, c.hoverOpen, c.detailWidth), c.expected);
}

constexpr double nan = std::numeric_limits<double>::quiet_NaN();
constexpr double inf = std::numeric_limits<double>::infinity();

// The shared space is the window less the sidebar's column less 2: 1000 - 236 - 2 = 762. The pane
// gets its stored width as long as 340 remain for the results: at 900 the space is 662, so 400
// shrinks to 662 - 340 = 322. At 800 that sum would give 222, so the floor of 260 wins and the
// results go below 340. A hover-open sidebar counts as open but still takes the rail's 58, so the
// results do not shift.
INSTANTIATE_TEST_SUITE_P(
    BrowserRootView, RootGeometryTest,
    ::testing::Values(
        GeometryCase{"Wide", 1000, true, false, 400, {236, 762, 400, true}},
        // The results keep 340 until the pane would drop below 260.
        GeometryCase{"ResultsKeep340", 900, true, false, 400, {236, 662, 322, true}},
        GeometryCase{"PaneNeverBelow260", 800, true, false, 400, {236, 562, 260, true}},
        GeometryCase{"Rail", 1000, false, false, 400, {58, 940, 400, false}},
        GeometryCase{"HoverOpen", 1000, false, true, 400, {58, 940, 400, true}},
        GeometryCase{"StoredWide", 2000, true, false, 760, {236, 1762, 760, true}},
        // A hand-edited settings file: anything non-finite counts as 400.
        GeometryCase{"NaNWidth", 1600, true, false, nan, {236, 1362, 400, true}},
        GeometryCase{"InfiniteWidth", 1600, true, false, inf, {236, 1362, 400, true}},
        GeometryCase{"NegativeInfinity", 1600, true, false, -inf, {236, 1362, 400, true}}),
    [](const auto &info) { return std::string(info.param.name); });

// The pane lies right of its handle, so a drag to the left (negative) widens it: 400 - (-50) =
// 450. The result is held within 320 and 760, whatever the distance.
TEST(BrowserRootView, DragWidthClamps)
{
    EXPECT_EQ(BrowserRootView::dragWidth(400, -50), 450);
    EXPECT_EQ(BrowserRootView::dragWidth(400, 50), 350);
    EXPECT_EQ(BrowserRootView::dragWidth(400, 5000), 320);
    EXPECT_EQ(BrowserRootView::dragWidth(400, -5000), 760);
}

// Loads the sample catalog but builds no view, so that a test can first set up the store or the
// settings the view reads when it is made.
class RootViewTest : public ::testing::Test
{
protected:
    void SetUp() override { env.load(StoreTest::sampleCatalog()); }

    // Call it after any preparation. The default 1400 leaves 1400 - 236 - 2 - 340 = 822 for the
    // pane beside a pinned sidebar, so even its widest 760 fits.
    void show(int width = 1400, int height = 860)
    {
        view = std::make_unique<BrowserRootView>(&env.store, env.settings.get(), nullptr);
        view->resize(width, height);
        view->show();
        // Lets the pending show and layout events run, so that rows have their places before a
        // test clicks them.
        QCoreApplication::processEvents();
    }

    // An empty key gives the "All brands" row. The result is null when the brand has no row, which
    // the vanished-brand test relies on.
    QAbstractButton *brandRow(const QString &key) const
    {
        return qobject_cast<QAbstractButton *>(view->sidebar()->rowFor(key));
    }

    // Declared before the view, so it is destroyed after it: the view holds pointers to this store
    // and these settings.
    RootTest::Env env;
    std::unique_ptr<BrowserRootView> view;
};

// The sidebar's selection changes with the click itself, while the store's filter and the open
// cards stay as they are until the delayed commit.
TEST_F(RootViewTest, BrandClickCommitsAfter60msAndClosesCards)
{
    show();
    env.store.setExpanded({u"arri-sp"_s});
    // Started before the click, so the measured time includes the whole delay.
    QElapsedTimer clock;
    clock.start();
    QTest::mouseClick(brandRow(u"cooke"_s), Qt::LeftButton);
    EXPECT_EQ(view->brandSelection(), QSet<QString>{u"cooke"_s});
    EXPECT_FALSE(env.store.brands().has_value()) << "committed only 60 ms later";
    EXPECT_FALSE(env.store.expanded().isEmpty());
    QTRY_VERIFY_WITH_TIMEOUT(env.store.brands().has_value(), 2000);
    // Slightly under the 60 ms, to leave room for a timer that fires a little early. The upper
    // limit above is generous because a busy machine may be late.
    EXPECT_GE(clock.elapsed(), 55);
    EXPECT_EQ(env.store.brands(), QSet<QString>{u"cooke"_s});
    EXPECT_TRUE(env.store.expanded().isEmpty());
}

// The second click comes 20 ms after the first, well inside its 60 ms wait. It must neither cancel
// nor replace the first commit, so the store goes through both values in click order.
TEST_F(RootViewTest, QuickBrandChangesEachCommitInTurn)
{
    show();
    // Records the store's filter at each revision; the final value alone would not show whether
    // the first commit happened.
    QList<std::optional<QSet<QString>>> commits;
    QObject::connect(&env.store, &CatalogStore::revisionChanged,
                     [&] { commits.append(env.store.brands()); });
    QTest::mouseClick(brandRow(u"cooke"_s), Qt::LeftButton);
    QTest::qWait(20);
    QTest::mouseClick(brandRow(u"zeiss"_s), Qt::LeftButton);
    QTRY_COMPARE_WITH_TIMEOUT(commits.size(), 2, 2000);
    EXPECT_EQ(commits.at(0), QSet<QString>{u"cooke"_s});
    EXPECT_EQ(commits.at(1), QSet<QString>{u"zeiss"_s});
}

// The view dies with a commit still waiting; the pending call must die with it.
TEST_F(RootViewTest, DestroyedViewCommitsNothing)
{
    show();
    QTest::mouseClick(brandRow(u"cooke"_s), Qt::LeftButton);
    view.reset();
    // Twice the commit delay, so a commit that outlived the view would have landed by now.
    QTest::qWait(120);
    EXPECT_FALSE(env.store.brands().has_value());
}

TEST_F(RootViewTest, SelectionStartsFromTheStoresBrands)
{
    // Has to come before show(), since the view takes its starting selection from the store when
    // it is built.
    env.store.setBrands(QSet<QString>{u"arri"_s, u"zeiss"_s});
    show();
    EXPECT_EQ(view->brandSelection(), (QSet<QString>{u"arri"_s, u"zeiss"_s}));
    EXPECT_EQ(view->sidebar()->selection(), (QSet<QString>{u"arri"_s, u"zeiss"_s}));
    // A Ctrl-click adds to the shown selection rather than to "all brands".
    QTest::mouseClick(brandRow(u"cooke"_s), Qt::LeftButton, Qt::ControlModifier);
    EXPECT_EQ(view->brandSelection(), std::nullopt) << "all three brands is every brand";
}

// One step on the sidebar: a brand row (with modifiers), the "All brands" row, or the "All"
// button of checkbox mode.
struct BrandStep
{
    QString key; // empty: the "All brands" row; "*": the "All" button
    Qt::KeyboardModifiers modifiers = {};
};

// A selection built up by some steps, followed by the one click under test.
struct RepeatCase
{
    const char *name;
    bool checkboxes;
    // Steps made and committed before counting starts.
    QList<BrandStep> setup;
    BrandStep click;
    // Whether the last click changes the selection, and so must commit once and close the cards.
    bool commits;
};

void PrintTo(const RepeatCase &c, std::ostream *os)
{
    *os << c.name;
}

class RootRepeatClickTest : public RootViewTest, public ::testing::WithParamInterface<RepeatCase>
{
protected:
    // Returns void because the ASSERT macros need that; a missing target ends this helper, not the
    // calling test.
    void press(const BrandStep &step)
    {
        QWidget *target = step.key == u"*"_s
                              ? view->sidebar()->findChild<QWidget *>(u"brandsAllButton"_s)
                              : brandRow(step.key);
        ASSERT_NE(target, nullptr);
        QTest::mouseClick(target, Qt::LeftButton, step.modifiers);
    }
};

// A click that leaves the selection as it is commits nothing, so the open cards stay open;
// a click that changes it still commits and closes them.
TEST_P(RootRepeatClickTest, CommitsOnlyAChange)
{
    const auto &c = GetParam();
    show();
    view->sidebar()->setCheckboxes(c.checkboxes);
    for (const BrandStep &step : c.setup)
        press(step);
    // The setup's own commits have to be through first; a late one would be counted below and
    // would close the cards opened for the check.
    QTRY_VERIFY(!view->isBrandCommitPending());
    const auto before = env.store.brands();
    env.store.setExpanded({u"arri-sp"_s});
    int commits = 0;
    // Connected after the cards are opened, so only what follows from the last click is counted.
    // The view as context object ends the connection before the local counter could be used too
    // late.
    QObject::connect(&env.store, &CatalogStore::revisionChanged, view.get(), [&] { ++commits; });
    press(c.click);
    QTRY_VERIFY(!view->isBrandCommitPending());
    EXPECT_EQ(commits, c.commits ? 1 : 0);
    // Open cards are the visible trace of a commit: they survive exactly when the click changed
    // nothing.
    EXPECT_EQ(env.store.expanded().isEmpty(), c.commits);
    if (!c.commits) {
        EXPECT_EQ(env.store.brands(), before);
    }
}

constexpr auto shift = Qt::ShiftModifier;

// Two cases show the contrast. With {cooke} chosen, clicking Cooke again gives {cooke}: no commit,
// and the cards stay open. Clicking "All brands" instead turns {cooke} into no filter at all,
// which is a change: one commit, and the cards close. Repeating a Shift-click selects the same
// range from the same start, so it counts as unchanged.
INSTANTIATE_TEST_SUITE_P(
    BrowserRootView, RootRepeatClickTest,
    ::testing::Values(RepeatCase{"AllBrandsWhileAllAreShown", false, {}, {QString()}, false},
                      RepeatCase{"TheChosenBrandAgain", false, {{u"cooke"_s}}, {u"cooke"_s}, false},
                      RepeatCase{"AllWhileEveryBoxIsTicked", true, {}, {u"*"_s}, false},
                      RepeatCase{"TheSameShiftRange",
                                 false,
                                 {{u"arri"_s}, {u"cooke"_s, shift}},
                                 {u"cooke"_s, shift},
                                 false},
                      RepeatCase{"AnotherBrand", false, {{u"cooke"_s}}, {u"zeiss"_s}, true},
                      RepeatCase{
                          "AllBrandsAfterAChoice", false, {{u"cooke"_s}}, {QString()}, true}),
    [](const auto &info) { return std::string(info.param.name); });

// The sample catalog without Cooke, as a sync might bring it.
LensCore::CatalogSnapshot catalogWithoutCooke()
{
    auto snapshot = StoreTest::sampleCatalog();
    const auto isCooke = [](const auto &record) { return record.stableKey == u"cooke"_s; };
    snapshot.manufacturers.removeIf(isCooke);
    snapshot.lenses.removeIf([](const auto &lens) { return lens->brandKey() == u"cooke"_s; });
    return snapshot;
}

// Clicks that choose Cooke, alone or with another brand, and the selections expected once a sync
// has removed it.
struct VanishCase
{
    const char *name;
    QList<BrandStep> clicks;
    // No value means no brand filter, that is, all brands; it is not the same as an empty set.
    std::optional<QSet<QString>> afterSync;
    // The selection after a further Ctrl-click on Arri, which shows what the sidebar believed was
    // chosen.
    std::optional<QSet<QString>> afterCtrlClickOnArri;
};

void PrintTo(const VanishCase &c, std::ostream *os)
{
    *os << c.name;
}

class RootVanishedBrandTest : public RootViewTest, public ::testing::WithParamInterface<VanishCase>
{};

// A sync that drops a chosen brand: the store forgets it, and so does the sidebar, without a
// commit of its own; a later Ctrl-click builds on what is shown, not on the vanished brand.
TEST_P(RootVanishedBrandTest, SidebarFollowsTheStore)
{
    const auto &c = GetParam();
    show();
    for (const BrandStep &step : c.clicks)
        QTest::mouseClick(brandRow(step.key), Qt::LeftButton, step.modifiers);
    // Both halves matter: nothing may be waiting, and the store must have caught up with the
    // sidebar, so that the sync below meets a settled filter.
    QTRY_VERIFY_WITH_TIMEOUT(
        !view->isBrandCommitPending() && env.store.brands() == view->brandSelection(), 2000);
    // The store has to be filtering by brand here, or the sync would have nothing to forget.
    ASSERT_TRUE(env.store.brands().has_value());

    // Loading again into the same store plays the part of the sync; the view stays up throughout.
    env.load(catalogWithoutCooke());
    // Stops here if the store itself kept Cooke, because the sidebar checks below would then mean
    // nothing.
    ASSERT_EQ(env.store.brands(), c.afterSync);
    QCoreApplication::processEvents();
    EXPECT_EQ(view->brandSelection(), c.afterSync);
    EXPECT_EQ(view->sidebar()->selection(), c.afterSync);
    EXPECT_EQ(brandRow(u"cooke"_s), nullptr);
    // The "All brands" row is marked only while there is no filter, so it lights up when the last
    // chosen brand vanishes and stays unmarked while Arri is left.
    auto *all = static_cast<HoverRow *>(view->sidebar()->rowFor(QString()));
    EXPECT_EQ(all->isSelected(), !c.afterSync.has_value());

    // Opened after the sync, so the only thing that could close them is a commit by the sidebar,
    // which must not come.
    env.store.setExpanded({u"arri-sp"_s});
    int commits = 0;
    QObject::connect(&env.store, &CatalogStore::revisionChanged, view.get(), [&] { ++commits; });
    QTRY_VERIFY(!view->isBrandCommitPending());
    EXPECT_EQ(commits, 0) << "the sidebar adopted the store's value; nothing to commit";
    EXPECT_FALSE(env.store.expanded().isEmpty());

    // This is where a stale selection would show. If the sidebar still held {cooke} in the first
    // case, the click would give {cooke, arri} instead of {arri}.
    QTest::mouseClick(brandRow(u"arri"_s), Qt::LeftButton, Qt::ControlModifier);
    EXPECT_EQ(view->brandSelection(), c.afterCtrlClickOnArri);
    QTRY_COMPARE_WITH_TIMEOUT(env.store.brands(), c.afterCtrlClickOnArri, 2000);
}

// The sync lands while the clicks' commits are still waiting: they must not bring the
// vanished brand back into the store's filter behind the sidebar's back.
TEST_P(RootVanishedBrandTest, ACommitWaitingAcrossTheSyncFollowsTheSameRule)
{
    const auto &c = GetParam();
    show();
    for (const BrandStep &step : c.clicks)
        QTest::mouseClick(brandRow(step.key), Qt::LeftButton, step.modifiers);
    // No event loop runs between the clicks and this load, so their delayed commits are still
    // queued when the catalog changes.
    env.load(catalogWithoutCooke());
    QTRY_VERIFY(!view->isBrandCommitPending());
    EXPECT_EQ(env.store.brands(), c.afterSync);
    EXPECT_EQ(view->brandSelection(), c.afterSync);
}

constexpr auto ctrl = Qt::ControlModifier;

// First case: {cooke} loses its only brand and becomes no filter; Ctrl-click on Arri then starts a
// choice, {arri}. Second case: {cooke, arri} becomes {arri}; the same Ctrl-click takes Arri away,
// and an empty choice turns into no filter.
INSTANTIATE_TEST_SUITE_P(
    BrowserRootView, RootVanishedBrandTest,
    ::testing::Values(
        VanishCase{"OnlyChosenBrandGone", {{u"cooke"_s}}, std::nullopt, QSet<QString>{u"arri"_s}},
        // Ctrl-click on the one brand left chosen: none left, so all brands.
        VanishCase{"OneOfTwoGone",
                   {{u"cooke"_s}, {u"arri"_s, ctrl}},
                   QSet<QString>{u"arri"_s},
                   std::nullopt}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(RootViewTest, LoadingAndViewMode)
{
    // The fixture's store is already loaded, so the loading state needs an environment of its own.
    RootTest::Env empty;
    BrowserRootView loading(&empty.store, empty.settings.get(), nullptr);
    EXPECT_EQ(loading.results()->objectName(), u"loadingIndicator"_s);
    // The checks from here on follow without running the event loop: the view has to swap its
    // results within the load or the setting change itself.
    empty.load(StoreTest::sampleCatalog());
    EXPECT_TRUE(qobject_cast<SeriesListView *>(loading.results()));
    // A value that is no known mode shows the table, so the view does not depend on the stored
    // text being valid.
    empty.settings->setValue(u"viewMode"_s, u"anything"_s);
    EXPECT_EQ(loading.results()->objectName(), u"lensTable"_s);
    EXPECT_FALSE(loading.sidebar()->showsOnScreen());
    empty.settings->setValue(u"viewMode"_s, u"series"_s);
    EXPECT_TRUE(qobject_cast<SeriesListView *>(loading.results()));
    EXPECT_TRUE(loading.sidebar()->showsOnScreen());
}

// The table is shown anew after a trip to the series list: brand ascending, at the top.
TEST_F(RootViewTest, TheTableStartsInBrandOrderAfterAViewModeSwitch)
{
    env.settings->setValue(u"viewMode"_s, u"lenses"_s);
    show();
    auto *table = qobject_cast<LensTable *>(view->results());
    ASSERT_TRUE(table);
    table->clickHeader(LensColumn::Focal);
    // The first click sorts by focal length ascending, the second turns it to descending. The
    // order is then unlike the initial one in both column and direction, so a reset can be seen.
    table->clickHeader(LensColumn::Focal);
    ASSERT_EQ(table->lensModel()->sortOrder().column, LensColumn::Focal);
    ASSERT_FALSE(table->lensModel()->sortOrder().ascending);
    env.settings->setValue(u"viewMode"_s, u"series"_s);
    env.settings->setValue(u"viewMode"_s, u"lenses"_s);
    // The same table object comes back, so its order is not fresh by construction; the switch has
    // to reset it.
    ASSERT_EQ(view->results(), table);
    EXPECT_EQ(table->lensModel()->sortOrder(), LensSort::initial());
    EXPECT_EQ(table->horizontalHeader()->sortIndicatorSection(), int(LensColumn::Brand));
    EXPECT_EQ(table->horizontalHeader()->sortIndicatorOrder(), Qt::AscendingOrder);
    // A publication while the table is shown keeps the user's order.
    table->clickHeader(LensColumn::Focal);
    // Gives the table new rows without a mode change. The reset belongs to the table being shown
    // again and must not happen here.
    env.store.setQuery(u"a"_s);
    StoreTest::runPendingPublication(env.store);
    EXPECT_EQ(table->lensModel()->sortOrder().column, LensColumn::Focal);
    EXPECT_TRUE(table->lensModel()->sortOrder().ascending);
}

// At the window's default size with the sidebar open, the rows are wider than the table:
// the scroll bar that reaches the last column stays on screen, not only while scrolling,
// and takes its own room below the rows rather than hiding the last one.
TEST_F(RootViewTest, EveryTableColumnCanBeReached)
{
    // The application's overlay scroll bars, which fade out when idle.
    QApplication::setStyle(new Kit::OverlayScrollerStyle);
    // The style belongs to the whole application, so later tests would inherit the overlay bars
    // without this. The appearance is applied again after the style is replaced.
    const auto restore = qScopeGuard([] {
        QApplication::setStyle(QStyleFactory::create(u"Fusion"_s));
        Kit::applyAppearance(Kit::Appearance::Light);
    });
    env.settings->setValue(u"viewMode"_s, u"lenses"_s);
    show(1320, 840);
    ASSERT_TRUE(view->sidebarPinned());
    auto *table = qobject_cast<LensTable *>(view->results());
    ASSERT_TRUE(table);
    QCoreApplication::processEvents();
    QHeaderView *header = table->horizontalHeader();
    QScrollBar *bar = table->horizontalScrollBar();
    // The premise of the test: if all columns fitted, no scroll bar would be needed and the checks
    // below would prove nothing.
    ASSERT_GT(header->length(), table->viewport()->width());
    EXPECT_TRUE(bar->isVisible());
    EXPECT_FALSE(bar->style()->styleHint(QStyle::SH_ScrollBar_Transient, nullptr, bar))
        << "it does not fade out";
    // The bar need not be a direct child of the table, so its corner is mapped into the table's
    // coordinates before the two are compared.
    const QRect barInTable(bar->mapTo(table, QPoint(0, 0)), bar->size());
    // QRect::bottom() is the last row of pixels inside the rectangle, so strictly less means that
    // viewport and bar share none.
    EXPECT_LT(table->viewport()->geometry().bottom(), barInTable.top());
    EXPECT_LE(table->mapTo(view.get(), barInTable.bottomRight()).y(), view->height());

    // At the far end of the scroll range, the right edge of the last column must meet the
    // viewport's right edge, neither cut off nor short of it.
    bar->setValue(bar->maximum());
    const int mount = int(LensColumn::Mount);
    EXPECT_EQ(header->sectionViewportPosition(mount) + header->sectionSize(mount),
              table->viewport()->width())
        << "the last column's end comes into view";
    OptariumTest::shoot(view.get(), u"root-table-scrolled-to-mount"_s);
}

// The application's way in: the catalog is prepared on a worker while the window shows the
// loading indicator, then every column fills from the swapped-in catalog.
TEST_F(RootViewTest, BackgroundLoadFillsTheWindow)
{
    // A store with nothing loaded, unlike the fixture's, so the window really starts in its
    // loading state.
    RootTest::Env empty;
    BrowserRootView root(&empty.store, empty.settings.get(), nullptr);
    root.resize(1200, 800);
    root.show();
    empty.store.loadInBackground(RootTest::realisticCatalog());
    // Checked before events run again: the call returns with the catalog not yet swapped in. The
    // waits below run the event loop, which lets the worker's result arrive.
    EXPECT_EQ(root.results()->objectName(), u"loadingIndicator"_s);
    QTRY_VERIFY_WITH_TIMEOUT(empty.store.loaded(), 5000);
    EXPECT_TRUE(qobject_cast<SeriesListView *>(root.results()));
    QTRY_VERIFY(!root.sidebar()->listedKeys().isEmpty());
    EXPECT_EQ(root.sidebar()->listedKeys().size(), empty.store.brandList().size());
}

TEST_F(RootViewTest, ClosingTheBannerClearsThenCallsBack)
{
    // Notes at each callback whether the notice was still set. A single false proves both that the
    // callback came once and that the notice had been cleared before it.
    std::vector<bool> noticeAtCallback;
    env.store.setOnDismissNotice(
        [&] { noticeAtCallback.push_back(env.store.dataNotice().has_value()); });
    LensCore::DataUpdateNotice notice;
    notice.lensesAdded = 3;
    notice.totalLenses = 1234;
    env.store.setDataNotice(notice);
    show();
    ASSERT_TRUE(view->banner()->isVisible());
    auto *close = view->banner()->findChild<QAbstractButton *>(u"bannerCloseButton"_s);
    ASSERT_TRUE(close);
    QTest::mouseClick(close, Qt::LeftButton);
    EXPECT_FALSE(env.store.dataNotice().has_value());
    EXPECT_EQ(noticeAtCallback, std::vector<bool>{false});
    EXPECT_FALSE(view->banner()->isVisible());
}

// Follows the pane through its life: opened by a selection, dragged to both limits, closed with
// Escape. The width is checked in the settings as well, since a drag has to be remembered.
TEST_F(RootViewTest, DetailPaneOpensClosesAndResizes)
{
    env.settings->setValue(u"detailWidth"_s, 400.0);
    show(1400);
    EXPECT_FALSE(view->detailView());
    view->selectLens(u"alpha"_s);
    ASSERT_TRUE(view->detailView());
    auto *pane = view->findChild<QWidget *>(u"detailPane"_s);
    EXPECT_EQ(pane->width(), 400);
    // QRect::right() is the last pixel inside, so a pane that touches the edge of a 1400 wide
    // window ends at 1399.
    EXPECT_EQ(pane->geometry().right(), 1399);
    EXPECT_EQ(view->windowTitle(), u"Signature 35mm"_s);

    auto *handle = view->findChild<QWidget *>(u"detailResizeHandle"_s);
    const QPoint mid(4, 100);
    QTest::mousePress(handle, Qt::LeftButton, {}, mid);
    // 400 + 5000 is far past the limit, so the stored width stops at 760; the opposite drag below
    // stops at 320.
    QTest::mouseMove(handle, mid + QPoint(-5000, 0));
    QTest::mouseRelease(handle, Qt::LeftButton, {}, mid + QPoint(-5000, 0));
    EXPECT_EQ(env.settings->number(u"detailWidth"_s, 0), 760);
    // Wide enough for 760 with 340 left for the results.
    EXPECT_EQ(pane->width(), 760);
    handle = view->findChild<QWidget *>(u"detailResizeHandle"_s);
    QTest::mousePress(handle, Qt::LeftButton, {}, mid);
    QTest::mouseMove(handle, mid + QPoint(5000, 0));
    QTest::mouseRelease(handle, Qt::LeftButton, {}, mid + QPoint(5000, 0));
    EXPECT_EQ(env.settings->number(u"detailWidth"_s, 0), 320);

    QTest::keyClick(view.get(), Qt::Key_Escape);
    // The selection is gone at once, while the detail view may take a moment to go; hence the wait
    // on the next line.
    EXPECT_FALSE(view->selectedLens());
    QTRY_VERIFY(!view->detailView());
    // The pane is hidden rather than deleted, which is why the pointer taken at the start can
    // still be used.
    EXPECT_FALSE(pane->isVisible());
    EXPECT_EQ(view->windowTitle(), u"Optarium"_s);
}

// To a screen reader the resize handle is a separator it moves: the pane's width is its
// value, set as a drag sets it and clamped as a drag is, and a new width is heard.
TEST_F(RootViewTest, TheResizeHandleIsASeparatorAReaderMoves)
{
    env.settings->setValue(u"detailWidth"_s, 400.0);
    show(1400);
    view->selectLens(u"alpha"_s);
    auto *pane = view->findChild<QWidget *>(u"detailPane"_s);
    auto *handle = view->findChild<QWidget *>(u"detailResizeHandle"_s);
    ASSERT_TRUE(pane && handle);
    QAccessibleInterface *node = QAccessible::queryAccessibleInterface(handle);
    ASSERT_TRUE(node);
    EXPECT_EQ(node->role(), QAccessible::Separator);
    EXPECT_EQ(node->text(QAccessible::Name), u"Resize details"_s);
    EXPECT_TRUE(node->state().focusable);
    QAccessibleValueInterface *value = node->valueInterface();
    ASSERT_TRUE(value);
    EXPECT_EQ(value->currentValue().toDouble(), 400);
    EXPECT_EQ(value->minimumValue().toDouble(), 320);
    EXPECT_EQ(value->maximumValue().toDouble(), 760);
    EXPECT_EQ(value->minimumStepSize().toDouble(), 16);

    // Qt sends events only while a reader's bridge has turned accessibility on.
    QPlatformAccessibility *platform =
        QGuiApplicationPrivate::platformIntegration()->accessibility();
    ASSERT_TRUE(platform);
    platform->setActive(true);
    // Accessibility is switched on for the whole process, so it is switched off again however the
    // test ends.
    const auto inactive = qScopeGuard([platform] { platform->setActive(false); });
    // The update handler is a plain function pointer, so its lambda can capture nothing and
    // reaches its data through statics. They outlive the test, hence the clear before use.
    static QList<double> heard;
    heard.clear();
    static QObject *watched = nullptr;
    watched = handle;
    const QAccessible::UpdateHandler previous =
        QAccessible::installUpdateHandler([](QAccessibleEvent *event) {
            // Other widgets may report changes too; only the handle's count.
            if (event->type() == QAccessible::ValueChanged && event->object() == watched)
                heard.append(static_cast<QAccessibleValueChangeEvent *>(event)->value().toDouble());
        });
    // Guards run in reverse order, so the earlier handler is back in place before accessibility
    // goes off.
    const auto restore = qScopeGuard([previous] { QAccessible::installUpdateHandler(previous); });
    // 560 lies within the limits and is kept, 5000 is cut to 760, and -5 is raised to 320.
    // Setting, pane and reported value must agree after each step.
    for (const auto &[wanted, width] : {std::pair{560.0, 560}, {5000.0, 760}, {-5.0, 320}}) {
        value->setCurrentValue(wanted);
        EXPECT_EQ(env.settings->number(u"detailWidth"_s, 0), width) << wanted;
        EXPECT_EQ(pane->width(), width) << wanted;
        EXPECT_EQ(value->currentValue().toDouble(), width) << wanted;
    }
    handle->setFocus(Qt::TabFocusReason);
    // One step of 16 to the left widens the pane from the last value: 320 + 16 = 336.
    QTest::keyClick(handle, Qt::Key_Left);
    EXPECT_EQ(pane->width(), 336);
    // One event for each change, carrying the clamped width and not the one asked for; the
    // starting 400 is not announced.
    EXPECT_EQ(heard, (QList<double>{560, 760, 320, 336}));
}

// A list click always shows its lens, even when it is the selection and a sibling was
// picked inside the pane; the pane starts afresh.
TEST_F(RootViewTest, ListClickShowsItsLensAgain)
{
    show();
    view->selectLens(u"alpha"_s);
    // Used only while this view is known to be up; after the second selection the test asks for
    // the view again, since it may have been replaced.
    LensDetailView *detail = view->detailView();
    auto *bravo = detail->findChild<QAbstractButton *>(u"siblingChip:bravo"_s);
    ASSERT_TRUE(bravo);
    QTest::mouseClick(bravo, Qt::LeftButton);
    EXPECT_EQ(detail->currentId(), u"bravo"_s);
    EXPECT_EQ(view->selectedLens(), u"alpha"_s) << "a sibling does not change the selection";
    // The selection is already alpha, so a view that ignored an unchanged selection would go on
    // showing bravo.
    view->selectLens(u"alpha"_s);
    ASSERT_TRUE(view->detailView());
    EXPECT_EQ(view->detailView()->currentId(), u"alpha"_s);
}

// Follows a fade until `done`: whether it was ever seen part of the way, and (for a widget)
// whether its opacity effect was there only while it was.
struct FadeWatch
{
    // Stays true once set. The margins of 0.02 and 0.98 keep values next to either end from
    // passing as a fade.
    bool partway = false;
    // Read once, after the wait; stays false when no widget was given.
    bool effectAtRest = false;

    void watch(const std::function<qreal()> &opacity, const std::function<bool()> &done,
               QWidget *widget = nullptr)
    {
        QElapsedTimer clock;
        clock.start();
        // The time limit turns a fade that never finishes into failed expectations instead of a
        // hang.
        while (!done() && clock.elapsed() < 3000) {
            const qreal o = opacity();
            partway = partway || (o > 0.02 && o < 0.98);
            // Runs the event loop, which lets the animation advance between samples.
            QTest::qWait(5);
        }
        effectAtRest = widget && widget->graphicsEffect();
    }
};

TEST_F(RootViewTest, DetailPaneHandleAndBannerFadeAsTheyMove)
{
    show(1400);
    // Other tests expect changes to take effect at once, so the guard below switches animations
    // off again even when an assertion leaves early.
    Kit::setAnimationsEnabled(true);
    const auto off = qScopeGuard([] { Kit::setAnimationsEnabled(false); });
    auto *pane = view->findChild<QWidget *>(u"detailPane"_s);
    view->selectLens(u"alpha"_s);
    FadeWatch paneIn;
    paneIn.watch([&] { return Kit::fadeOpacity(pane); },
                 [&] {
                     // Includes having seen the fade: before it starts, the other conditions might
                     // already hold, and the watch would end too soon.
                     return pane->width() > 0 && !pane->graphicsEffect() &&
                            view->handleRuleOpacity() == 1 && paneIn.partway;
                 },
                 pane);
    EXPECT_TRUE(paneIn.partway) << "the pane fades in";
    EXPECT_FALSE(paneIn.effectAtRest);
    EXPECT_EQ(view->handleRuleOpacity(), 1);

    view->closeDetail();
    FadeWatch ruleOut;
    // Samples the handle's rule but checks the effect on the pane: two parts that must both be
    // finished once the pane is hidden.
    ruleOut.watch([&] { return view->handleRuleOpacity(); }, [&] { return !pane->isVisible(); },
                  pane);
    EXPECT_TRUE(ruleOut.partway) << "the handle's rule fades out";
    EXPECT_FALSE(ruleOut.effectAtRest) << "a closed pane keeps no effect";

    LensCore::DataUpdateNotice notice;
    notice.lensesAdded = 3;
    notice.totalLenses = 1234;
    env.store.setDataNotice(notice);
    FadeWatch bannerIn;
    bannerIn.watch([&] { return Kit::fadeOpacity(view->banner()); },
                   [&] { return bannerIn.partway && !view->banner()->graphicsEffect(); },
                   view->banner());
    EXPECT_TRUE(bannerIn.partway) << "the banner fades in";
    EXPECT_FALSE(bannerIn.effectAtRest);
    env.store.setDataNotice(std::nullopt);
    FadeWatch bannerOut;
    // The end is taken from the holder around the banner, which stays visible until the fade out
    // is over.
    bannerOut.watch([&] { return Kit::fadeOpacity(view->banner()); },
                    [&] { return !view->findChild<QWidget *>(u"bannerHolder"_s)->isVisible(); },
                    view->banner());
    EXPECT_TRUE(bannerOut.partway) << "the banner fades out";
    EXPECT_FALSE(bannerOut.effectAtRest);
}

TEST_F(RootViewTest, GearAsksForSettings)
{
    show();
    int asked = 0;
    QObject::connect(view.get(), &BrowserRootView::settingsRequested, [&] { ++asked; });
    auto *gear = view->findChild<QAbstractButton *>(u"settingsGearButton"_s);
    ASSERT_TRUE(gear);
    EXPECT_EQ(gear->accessibleName(), u"Settings"_s);
    QTest::mouseClick(gear, Qt::LeftButton);
    EXPECT_EQ(asked, 1);
}

TEST_F(RootViewTest, AppearingPinsTheSidebar)
{
    // Stored as unpinned on purpose: showing the view must overwrite it. The fallback in the check
    // below is false too, so a true can only come from the stored value.
    env.settings->setValue(u"sidebarPinned"_s, false);
    show();
    EXPECT_TRUE(env.settings->boolean(u"sidebarPinned"_s, false));
    EXPECT_EQ(view->sidebar()->geometry().x(), 0);
    EXPECT_EQ(view->sidebar()->width(), 236);
}

TEST_F(RootViewTest, Screenshots)
{
    // Skipped unless asked for: this test compares nothing and only writes pictures.
    if (!OptariumTest::screenshotsWanted())
        GTEST_SKIP() << "OPTARIUM_SCREENSHOTS not set";
    env.load(RootTest::realisticCatalog());
    LensCore::DataUpdateNotice notice;
    notice.version = u"v42"_s;
    notice.date = u"2026-12-01"_s;
    notice.lensesAdded = 1234;
    notice.seriesAdded = 12;
    notice.newBrands = {u"Atlas"_s, u"Blackwing"_s, u"Cinegears"_s, u"DZO"_s, u"Entaniya"_s};
    notice.lensesChanged = 87;
    notice.lensesRemoved = 1;
    notice.totalLenses = 21876;
    env.store.setDataNotice(notice);
    show(1440, 900);
    // Takes the third visible lens and opens its series, so the picture shows an expanded card
    // together with the detail pane.
    const QString firstLens = env.store.visible().value(2)->id();
    env.store.setExpanded({env.store.visible().value(2)->d().seriesKey});
    view->selectLens(firstLens);
    QCoreApplication::processEvents();
    OptariumTest::shoot(view.get(), u"root-realistic"_s);
    // Collapsed to the rail, one brand chosen.
    view->sidebarBehaviour()->setSidebarPinned(false);
    view->sidebar()->clickBrand(view->sidebar()->listedKeys().value(0), {});
    QTRY_VERIFY_WITH_TIMEOUT(env.store.brands().has_value(), 2000);
    // The sidebar may still be held open by hovering after it is unpinned; the rail is only in the
    // picture once that has ended.
    QTRY_VERIFY_WITH_TIMEOUT(!view->sidebarBehaviour()->hoverOpen(), 2000);
    QCoreApplication::processEvents();
    OptariumTest::shoot(view.get(), u"root-rail"_s);
}

TEST_F(RootViewTest, ScreenshotsOfALargeCatalog)
{
    if (!OptariumTest::screenshotsWanted())
        GTEST_SKIP() << "OPTARIUM_SCREENSHOTS not set";
    // Goes through the JSON text, the decoder and the mapper, so the large catalog is built from
    // an artifact and not put together by hand.
    const QByteArray json = LensCore::ArtifactGenerator::json({});
    env.load(LensCore::CatalogMapper::snapshot(LensCore::PublishedOptariumArtifact::decode(json),
                                               QString()));
    // Confirms the size that the picture's name promises.
    ASSERT_EQ(env.store.lenses().size(), 20000);
    show(1440, 900);
    // A lens with many siblings and sources, scrolled to the sticky header.
    LensCore::LensPtr richest;
    // Looks for a lens from the series with the most lenses. The strict comparison keeps the first
    // one found when series are equally large.
    for (const auto &lens : env.store.lenses()) {
        if (!richest || env.store.bySeries().value(lens->d().seriesKey).size() >
                            env.store.bySeries().value(richest->d().seriesKey).size())
            richest = lens;
    }
    env.store.setExpanded({richest->d().seriesKey});
    view->selectLens(richest->id());
    QCoreApplication::processEvents();
    OptariumTest::shoot(view.get(), u"root-20k"_s);

    // Two brands checked, a search in the field, the detail scrolled.
    view->sidebar()->setCheckboxes(true);
    const QStringList keys = view->sidebar()->listedKeys();
    view->sidebar()->clickBrand(keys.value(1), {});
    env.settings->setValue(u"unitWeight"_s, u"both"_s);
    env.store.setTypes({u"prime"_s});
    view->sidebar()->searchField()->editor()->setText(u"look"_s);
    view->sidebar()->searchField()->submit();
    view->detailView()->findChild<QScrollArea *>()->verticalScrollBar()->setValue(300);
    // Longer than the 60 ms brand delay, so the choice made above has reached the store before the
    // picture is taken.
    QTest::qWait(120);
    QCoreApplication::processEvents();
    OptariumTest::shoot(view.get(), u"root-20k-checkboxes"_s);
}

} // namespace
