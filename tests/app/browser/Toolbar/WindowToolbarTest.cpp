/*
 * Drives a real WindowToolbar with clicks, keys and accessibility queries and checks what reaches
 * the store, the settings and the screen. The fixture builds a loaded store and settings; a test
 * then calls show, which puts the toolbar in a host window, and works through the toolbar's
 * accessors. Filter changes go from chips and panels into the store and come back as chip labels,
 * counts and row layout. Several effects are delayed, so tests check the immediate state first and
 * then wait with a timeout. Two further tests cover a FullScreenReader on its own and the toolbar
 * inside BrowserRootView.
 */
#include "Optarium/Browser/Toolbar/WindowToolbar.h"
#include "Optarium/Browser/BrowserRootView.h"
#include "Optarium/Browser/Toolbar/ChipButton.h"
#include "Optarium/Browser/Toolbar/FacetMenu.h"
#include "Optarium/Browser/Toolbar/FocalRangePanel.h"
#include "Optarium/Browser/Toolbar/FullScreenReader.h"
#include "Optarium/Browser/Toolbar/OverflowRow.h"
#include "Optarium/Browser/Toolbar/PopoverFrame.h"
#include "Optarium/Kit/AppUpdater.h"
#include "Optarium/Kit/QVChipLabel.h"
#include "Optarium/Kit/QVSegmented.h"
#include "Optarium/Kit/Theme.h"
#include "Optarium/Kit/ViewSettings.h"
#include "core/UserDefaults.h"
#include "tests/app/browser/RootTestSupport.h"
#include "tests/app/store/StoreCatalog.h"
#include "tests/app/support/Screenshots.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAccessible>
#include <QApplication>
#include <QBoxLayout>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QScrollArea>
#include <QSignalSpy>
#include <QTest>

using namespace Qt::Literals::StringLiterals;
using namespace Optarium;
using Keys = CatalogStore::KeySet;

namespace {

// The toolbar alone at the top of a window, over a store that publishes 90 ms after the
// last change, as the application's does.
class ToolbarTest : public ::testing::Test
{
protected:
    // The store gets the application's delay instead of a zero one, so that a test can look at the
    // state between a change and its publication.
    ToolbarTest() : store(CatalogStore::defaultPublishDelay)
    {
        // The settings live in a file inside the temporary directory, so a choice written by one
        // test cannot leak into the next or into the user's own settings.
        settings = std::make_unique<Kit::ViewSettings>(
            std::make_shared<LensCore::SettingsUserDefaults>(dir.filePath(u"settings.ini"_s)));
        store.load(StoreTest::sampleCatalog());
        // Runs the publication that loading has queued. Otherwise it could fall into a test's own
        // waiting time and be taken for an effect of that test.
        StoreTest::runPendingPublication(store);
    }

    void show(int width = 1320, Kit::AppUpdater *updater = nullptr)
    {
        // A second call would replace the host and destroy the earlier toolbar with it. State that
        // a toolbar should find at construction, such as preset filters, has to be set in the
        // store before this call.
        host = std::make_unique<QWidget>();
        auto *column = new QVBoxLayout(host.get());
        column->setContentsMargins(0, 0, 0, 0);
        toolbar = new WindowToolbar(&store, settings.get(), updater, host.get());
        column->addWidget(toolbar);
        // The stretch takes up the rest of the height, so the toolbar keeps its own height at the
        // top instead of being spread over the window.
        column->addStretch(1);
        host->resize(width, 700);
        host->show();
        // Lets the show and layout events run, since the positions and sizes read by the tests are
        // not final before that.
        QCoreApplication::processEvents();
    }

    // Clicks as a user does: through the window, so an open popup sees the press first.
    void clickInWindow(QWidget *target, QPoint at = {})
    {
        // QPoint::isNull is true for (0, 0), so the default argument means the centre, and the
        // exact top left corner cannot be asked for.
        const QPoint local = at.isNull() ? target->rect().center() : at;
        QTest::mouseClick(host->windowHandle(), Qt::LeftButton, {},
                          target->mapTo(host.get(), local));
        QCoreApplication::processEvents();
    }

    // Sends the click straight to the chip, not through the window as clickInWindow does, so it
    // suits opening a panel while no other popup is up. The caller has to check the result for
    // null before using it.
    FacetPanel *openFacet(Facet facet)
    {
        FacetMenu *menu = toolbar->facetMenu(facet);
        QTest::mouseClick(menu, Qt::LeftButton);
        return menu->panel();
    }

    // Members are destroyed in reverse order: the host and its toolbar go first, then the
    // settings, the store and last the directory. The toolbar holds plain pointers to the store
    // and the settings, so the host must stay declared after both.
    QTemporaryDir dir;
    CatalogStore store;
    std::unique_ptr<Kit::ViewSettings> settings;
    std::unique_ptr<QWidget> host;
    // Owned by the host through the widget tree. The pointer is left dangling once the host is
    // reset, so it must not be used after that.
    WindowToolbar *toolbar = nullptr;
};

TEST_F(ToolbarTest, FormatBurstCommitsTheLastClick300msAfterIt)
{
    show();
    QList<FormatFilter> written;
    // Records the value the store holds at each signal, so the list shows every format that was
    // really written and not just the last one.
    QObject::connect(&store, &CatalogStore::formatChanged, [&] { written.append(store.format()); });
    QTest::mouseClick(toolbar->formatSegments()->segmentButton(1), Qt::LeftButton);
    EXPECT_EQ(toolbar->formatSelection(), FormatFilter::spherical) << "shown at once";
    // 100 ms is well inside the 300 ms delay, so the second click has to find the first one still
    // pending.
    QTest::qWait(100);
    if (!written.isEmpty())
        GTEST_SKIP() << "the first click committed before the second came (a busy machine "
                        "stretched 100 ms past the commit delay): the clicks were no burst";
    QTest::mouseClick(toolbar->formatSegments()->segmentButton(2), Qt::LeftButton);
    // Started after the click, so the measured time can be a little shorter than the real delay;
    // the bound of 290 leaves room for that. Had the second click not restarted the delay, the
    // write would come about 200 ms after it and fail the check.
    QElapsedTimer sinceLast;
    sinceLast.start();
    EXPECT_EQ(toolbar->formatSegments()->selectedIndex(), 2);
    // The segments show the choice at once while the store still has the old value. The toolbar's
    // selection and the store's format may therefore differ until the commit.
    EXPECT_EQ(store.format(), FormatFilter::all);
    QTRY_COMPARE_WITH_TIMEOUT(written.size(), 1, 2000);
    EXPECT_GE(sinceLast.elapsed(), 290);
    // A single entry shows that the two clicks were merged: spherical was replaced while pending
    // and was never written.
    EXPECT_EQ(written, QList<FormatFilter>{FormatFilter::anamorphic});
    EXPECT_FALSE(toolbar->isFormatCommitPending());
}

TEST_F(ToolbarTest, AResetWithin300msDropsThePendingFormatAndCommitsAll)
{
    show();
    QList<FormatFilter> formats;
    QObject::connect(&store, &CatalogStore::formatChanged, [&] { formats.append(store.format()); });
    QTest::mouseClick(toolbar->formatSegments()->segmentButton(1), Qt::LeftButton);
    QTest::qWait(100);
    if (!formats.isEmpty())
        GTEST_SKIP() << "the click committed before the reset came (a busy machine stretched "
                        "100 ms past the commit delay): nothing was pending to drop";
    // The reset comes from the store and not from a click, so the toolbar has to notice it and
    // replace its own pending choice. If it did not, spherical would be written about 200 ms later
    // and undo part of the reset.
    store.resetFilters();
    QElapsedTimer sinceReset;
    sinceReset.start();
    EXPECT_EQ(toolbar->formatSelection(), FormatFilter::all);
    EXPECT_EQ(toolbar->formatSegments()->selectedIndex(), 0);
    ASSERT_TRUE(toolbar->isFormatCommitPending()) << "all is committed in turn";
    // Created after the reset so that the reset's own revision is not counted and the commit of
    // all is the one left to see.
    QSignalSpy revisions(&store, &CatalogStore::revisionChanged);
    QTRY_VERIFY_WITH_TIMEOUT(!toolbar->isFormatCommitPending(), 2000);
    EXPECT_GE(sinceReset.elapsed(), 290);
    EXPECT_EQ(revisions.size(), 1) << "the commit of all still counts as a filter change";
    // The store's format was all from the start, so writing all again changes no value and sends
    // no formatChanged, although the revision moves.
    EXPECT_TRUE(formats.isEmpty()) << "spherical never reached the store";
    EXPECT_EQ(store.format(), FormatFilter::all);
}

TEST_F(ToolbarTest, ResetChipFollowsTheActiveFilterCountAndRelaysTheRowWithoutRebuilding)
{
    show();
    // The two bumps that follow the first show are over before the epoch is counted here.
    QTRY_VERIFY_WITH_TIMEOUT(toolbar->toolbarEpoch() >= 2, 3000);
    ChipButton *reset = toolbar->resetChip();
    // isVisibleTo asks whether the chip would show if the row did, so the answer does not depend
    // on the state of the window around it.
    EXPECT_FALSE(reset->isVisibleTo(toolbar->chipRow()));
    EXPECT_EQ(reset->accessibleName(), u"Reset all filters"_s);

    // A format filter alone is no counted filter.
    store.setFormat(FormatFilter::anamorphic);
    EXPECT_FALSE(reset->isVisibleTo(toolbar->chipRow()));

    // The panel is opened before the filter changes because its survival is the point. A relayout
    // that recreated the chips would destroy the menu and close the panel under the user's hand.
    FacetPanel *panel = openFacet(Facet::coverage);
    ASSERT_TRUE(panel);
    const QList<QWidget *> chipsBefore = toolbar->chipRow()->findChildren<QWidget *>();
    // Both counters are compared relative to these values, since the number of bumps before this
    // point is not part of what is tested.
    const int epoch = toolbar->toolbarEpoch();
    const int rebuilds = toolbar->chipRowRebuilds();
    store.setTypes({u"prime"_s});
    EXPECT_TRUE(reset->isVisibleTo(toolbar->chipRow()));
    EXPECT_EQ(toolbar->toolbarEpoch(), epoch) << "the epoch moves 40 ms later";
    QTRY_COMPARE_WITH_TIMEOUT(toolbar->toolbarEpoch(), epoch + 1, 1000);
    EXPECT_EQ(toolbar->chipRowRebuilds(), rebuilds + 1);
    // Visible and placed are separate states: a chip can be wanted and still be parked by the
    // overflow layout when the row is too narrow.
    EXPECT_TRUE(toolbar->chipRowLayout()->isPlaced(reset));
    EXPECT_EQ(toolbar->facetMenu(Facet::coverage)->panel(), panel) << "the open panel stays";
    EXPECT_TRUE(panel->isVisible());
    EXPECT_EQ(toolbar->chipRow()->findChildren<QWidget *>(), chipsBefore) << "same chips";
    // Closed first, because an open popup sees the next press before the window does and the click
    // on the reset chip might not arrive.
    panel->window()->close();

    clickInWindow(reset);
    EXPECT_EQ(store.activeFilterCount(), 0);
    EXPECT_TRUE(store.types().isEmpty());
    EXPECT_FALSE(reset->isVisibleTo(toolbar->chipRow()));
    // Clearing the last counted filter hides the chip, which changes the row again and so moves
    // the epoch a second time.
    QTRY_COMPARE_WITH_TIMEOUT(toolbar->toolbarEpoch(), epoch + 2, 1000);
}

TEST_F(ToolbarTest, FacetRowClickUpdatesCountsBeforeThePublication)
{
    // Two panels side by side: a tick in one changes the other's counts.
    QWidget window;
    auto *row = new QHBoxLayout(&window);
    // Both panels are built directly on the store, without chips or popovers, because two popups
    // could not be open side by side.
    auto *types = new FacetPanel(&store, u"Type"_s, Facet::type, WindowToolbar::typeOptions(), 600,
                                 26, &window);
    auto *squeezes =
        new FacetPanel(&store, u"Squeeze"_s, Facet::squeeze,
                       WindowToolbar::squeezeOptions(store.squeezeKeys()), 600, 26, &window);
    row->addWidget(types);
    row->addWidget(squeezes);
    window.show();
    QCoreApplication::processEvents();
    // The sample has five lenses, four primes and one zoom. By squeeze they split into four of
    // factor 1 and one of factor 2, and the single factor 2 lens is a prime.
    EXPECT_EQ(types->shownCount(u"prime"_s), 4);
    EXPECT_EQ(types->shownCount(u"zoom"_s), 1);
    EXPECT_EQ(squeezes->shownCount(u"1"_s), 4);
    EXPECT_EQ(squeezes->shownCount(u"2"_s), 1);
    EXPECT_FALSE(types->clearButton()->isVisibleTo(types));

    // The published revision is kept to show later that the new counts came from the current
    // filters and not from a publication.
    const qint64 published = store.visibleRevision();
    QTest::mouseClick(types->row(u"zoom"_s), Qt::LeftButton);
    EXPECT_EQ(store.types(), Keys{u"zoom"_s});
    EXPECT_TRUE(types->row(u"zoom"_s)->isChecked()) << "the tick shows at once";
    EXPECT_EQ(types->row(u"zoom"_s)->accessibleDescription(), u"1 lens"_s);
    EXPECT_TRUE(types->clearButton()->isVisibleTo(types));
    // The other panel refreshes from the event loop, so its counts are read after one pass. That
    // pass is far shorter than the 90 ms publication delay.
    QCoreApplication::processEvents();
    // With zoom ticked, the one zoom has factor 1, so that row falls from 4 to 1 and the factor 2
    // row from 1 to 0.
    EXPECT_EQ(squeezes->shownCount(u"1"_s), 1);
    EXPECT_EQ(squeezes->shownCount(u"2"_s), 0);
    EXPECT_EQ(store.visibleRevision(), published) << "the 90 ms publication has not run yet";

    // A dimmed row (no match, not ticked) ignores clicks ...
    QAbstractButton *two = squeezes->row(u"2"_s);
    // The same row pointer is used to the end of the test, so the panel has to update its rows in
    // place and not recreate them on refresh.
    EXPECT_FALSE(two->isEnabled());
    QTest::mouseClick(two, Qt::LeftButton);
    EXPECT_TRUE(store.squeezes().isEmpty());
    // ... until another filter lets it match, without reopening.
    QTest::mouseClick(types->clearButton(), Qt::LeftButton);
    EXPECT_TRUE(store.types().isEmpty());
    QCoreApplication::processEvents();
    EXPECT_TRUE(two->isEnabled());
    QTest::mouseClick(two, Qt::LeftButton);
    EXPECT_EQ(store.squeezes(), Keys{u"2"_s});

    // A ticked row whose count falls to 0 stays clickable, so it can be unticked.
    QTest::mouseClick(types->row(u"zoom"_s), Qt::LeftButton);
    QCoreApplication::processEvents();
    EXPECT_EQ(squeezes->shownCount(u"2"_s), 0);
    EXPECT_TRUE(two->isEnabled());
    QTest::mouseClick(two, Qt::LeftButton);
    EXPECT_TRUE(store.squeezes().isEmpty());
    OptariumTest::shoot(squeezes, u"toolbar-facet-panels"_s);
}

TEST_F(ToolbarTest, FacetPanelOpensUnderItsChipAndClosesOnEscapeOutsideAndItsChip)
{
    show();
    FacetMenu *mount = toolbar->facetMenu(Facet::mount);
    EXPECT_EQ(mount->labelText(), u"Mount"_s);
    FacetPanel *panel = openFacet(Facet::mount);
    ASSERT_TRUE(panel);
    EXPECT_TRUE(mount->isOpen());
    // The popover is a window of its own with a global position, so the chip's frame has to be
    // mapped to global coordinates before the two can be compared.
    const QRect chip(mount->mapToGlobal(QPoint(0, 0)), mount->size());
    // QRect::bottom is the last row of pixels inside the rectangle, so greater than means that the
    // popover starts below the chip without overlapping it.
    EXPECT_GT(panel->window()->y(), chip.bottom()) << "under the chip";
    EXPECT_EQ(panel->width(), FacetPanel::panelWidth);
    // The limit of 10000 is far above the need, so this is the full height for three rows: 3 * 27
    // - 1 + 12 = 92, with nothing to scroll.
    EXPECT_EQ(panel->list()->height(), FacetPanel::listHeight(3, 26, 10000));

    QTest::mouseClick(panel->row(u"EF"_s), Qt::LeftButton);
    EXPECT_EQ(mount->labelText(), u"Canon EF"_s);
    EXPECT_TRUE(mount->isActive());
    // The panel stays open after the first tick, so a second option can be added at once and the
    // chip's label goes from the option's name to a count.
    QTest::mouseClick(panel->row(u"E"_s), Qt::LeftButton);
    EXPECT_EQ(mount->labelText(), u"Mount · 2"_s);
    OptariumTest::shoot(panel, u"toolbar-mount-panel"_s);

    // A click on the chip that opened it closes it and does not open it again.
    clickInWindow(mount);
    EXPECT_FALSE(mount->isOpen());
    // The press that closes the popup could also reach the chip and queue a new opening. One more
    // pass of the event loop would bring that to light.
    QCoreApplication::processEvents();
    EXPECT_FALSE(mount->isOpen());
    clickInWindow(mount);
    ASSERT_TRUE(mount->isOpen()) << "the next click opens it";

    QTest::keyClick(mount->popover(), Qt::Key_Escape);
    EXPECT_FALSE(mount->isOpen());

    openFacet(Facet::mount);
    ASSERT_TRUE(mount->isOpen());
    // This corner of the toolbar holds no control, so the click can do nothing but close the
    // popup.
    clickInWindow(toolbar, QPoint(5, 5));
    EXPECT_FALSE(mount->isOpen()) << "an outside click closes it";
}

TEST_F(ToolbarTest, FacetPanelsTakeTheHeightBelowTheToolbar)
{
    show(1320); // 700 high, the toolbar's 52 included
    // The host is 700 high and the toolbar takes its share at the top, so a panel can use what
    // remains. The limit must be the same whether the panel opens from its own chip or from the
    // More menu.
    const int below = 700 - WindowToolbar::toolbarHeight;
    FacetPanel *panel = openFacet(Facet::mount);
    ASSERT_TRUE(panel);
    EXPECT_EQ(panel->maxHeight(), WindowToolbar::facetPanelHeight(below));
    panel->window()->close();
    toolbar->setMoreFacet(Facet::coverage);
    ASSERT_TRUE(toolbar->moreFacetPanel());
    EXPECT_EQ(toolbar->moreFacetPanel()->maxHeight(), WindowToolbar::facetPanelHeight(below));
}

TEST_F(ToolbarTest, PopoversTakeTheKeyboardAndGiveItBack)
{
    show();
    host->activateWindow();
    // QApplication::focusWidget is null while no window of the application is active, so without
    // this wait the key presses below would have no target.
    ASSERT_TRUE(QTest::qWaitForWindowActive(host.get()));
    // Asked anew on each call, because opening, closing and the arrow keys move the focus between
    // widgets during the test.
    const auto focused = [] { return QApplication::focusWidget(); };
    const auto press = [&](int key) { QTest::keyClick(focused(), Qt::Key(key)); };

    FacetMenu *mount = toolbar->facetMenu(Facet::mount);
    mount->setFocus(Qt::TabFocusReason);
    QTest::keyClick(mount, Qt::Key_Space);
    FacetPanel *panel = mount->panel();
    ASSERT_TRUE(panel);
    const FacetOptions options = panel->options();
    // The moves below use the indices 0 to 2, so the test stops here if the sample's number of
    // mounts should change.
    ASSERT_EQ(options.size(), 3);
    const auto row = [&](int i) { return panel->row(options.at(i).key); };
    EXPECT_EQ(focused(), row(0)) << "opening moves the focus to the first option";
    // Each key, then the option that has the focus after it.
    const QList<std::pair<int, int>> moves{
        {Qt::Key_Down, 1}, {Qt::Key_Down, 2}, {Qt::Key_Down, 2}, {Qt::Key_Up, 1},
        {Qt::Key_Home, 0}, {Qt::Key_Up, 0},   {Qt::Key_End, 2},  {Qt::Key_Up, 1},
    };
    // The list does not wrap: Down on the last option stays at 2 and Up on the first stays at 0.
    // The sequence ends on option 1, which the Space checks after the loop rely on.
    for (const auto &[key, expected] : moves) {
        press(key);
        EXPECT_EQ(focused(), row(expected)) << QKeySequence(key).toString().toStdString();
    }
    press(Qt::Key_Space);
    EXPECT_EQ(store.mounts(), Keys{options.at(1).key}) << "Space ticks";
    EXPECT_TRUE(row(1)->isChecked());
    EXPECT_EQ(focused(), row(1));
    press(Qt::Key_Space);
    EXPECT_TRUE(store.mounts().isEmpty()) << "and unticks";
    press(Qt::Key_Escape);
    EXPECT_FALSE(mount->isOpen());
    EXPECT_EQ(focused(), mount) << "Escape gives the focus back to the chip";
    EXPECT_TRUE(mount->label()->isHovering()) << "which shows it";

    // Options that match nothing take no clicks, so the keys pass over them.
    store.setSqueezes({u"2"_s});
    FacetMenu *type = toolbar->facetMenu(Facet::type);
    type->setFocus(Qt::TabFocusReason);
    QTest::keyClick(type, Qt::Key_Space);
    FacetPanel *types = type->panel();
    ASSERT_TRUE(types);
    // The only zoom has factor 1, so the squeeze filter leaves it no match and its row is
    // disabled. Prime is then the one option that can take the focus, and Down has nowhere to go.
    ASSERT_FALSE(types->row(u"zoom"_s)->isEnabled());
    EXPECT_EQ(focused(), types->row(u"prime"_s));
    press(Qt::Key_Down);
    EXPECT_EQ(focused(), types->row(u"prime"_s));
    press(Qt::Key_Escape);
    EXPECT_EQ(focused(), type);
    // Taken back so that the rest of the test starts without a squeeze filter.
    store.setSqueezes({});

    // The focal panel opens in its first field; Escape there closes it too.
    ChipButton *focal = toolbar->focalChip();
    focal->setFocus(Qt::TabFocusReason);
    QTest::keyClick(focal, Qt::Key_Space);
    ASSERT_TRUE(toolbar->showFocal());
    EXPECT_EQ(focused(), toolbar->focalPanel()->minField());
    // The field writes as each key arrives, so the store holds 3 for a moment and then 35.
    QTest::keyClicks(focused(), u"35"_s);
    EXPECT_EQ(store.focalMin(), 35.0);
    press(Qt::Key_Escape);
    EXPECT_FALSE(toolbar->showFocal());
    EXPECT_EQ(focused(), focal);

    // Opened from "More" while its chip is parked, the focal panel gives the focus to "More".
    host->resize(900, 700);
    QCoreApplication::processEvents();
    ASSERT_FALSE(toolbar->chipRowLayout()->isPlaced(focal));
    toolbar->setShowFocal(true);
    ASSERT_TRUE(toolbar->showFocal());
    EXPECT_TRUE(toolbar->moreChip()->isVisible());
    EXPECT_EQ(toolbar->focalPopover()->focusReturn(), toolbar->moreChip());
    press(Qt::Key_Escape);
    EXPECT_FALSE(toolbar->showFocal());
    // Waits for the focus, because handing it back may need another pass of the event loop after
    // the popover has closed.
    QTRY_COMPARE_WITH_TIMEOUT(focused(), toolbar->moreChip(), 1000);
}

// Walks the accessible tree from `from` for the interface of `object`.
bool reaches(QAccessibleInterface *from, QObject *object, int depth = 0)
{
    // The depth limit stops the walk if a wrong parent or child link makes the tree circular. It
    // turns an endless recursion into a plain failure.
    if (!from || depth > 40)
        return false;
    // Compares the underlying objects, since what the caller has at hand is the widget and not its
    // interface.
    if (from->object() == object)
        return true;
    for (int i = 0; i < from->childCount(); ++i) {
        if (reaches(from->child(i), object, depth + 1))
            return true;
    }
    return false;
}

TEST_F(ToolbarTest, PopoversAndTheirOptionsAreSpokenInTheWindowsTree)
{
    // Accessibility is normally switched on by an assistive tool. The test does it by hand before
    // the toolbar is built and switches it off at the end, since the flag applies to the whole
    // process.
    QAccessible::setActive(true);
    show();
    FacetPanel *panel = openFacet(Facet::type);
    ASSERT_TRUE(panel);
    PopoverFrame *frame = toolbar->facetMenu(Facet::type)->popover();
    QAccessibleInterface *popover = QAccessible::queryAccessibleInterface(frame);
    ASSERT_TRUE(popover);
    EXPECT_EQ(popover->role(), QAccessible::Dialog);
    EXPECT_EQ(popover->text(QAccessible::Name), u"Type"_s);

    // Up its parents to the window, and down from the application to it.
    QAccessibleInterface *window = QAccessible::queryAccessibleInterface(host.get());
    QAccessibleInterface *up = popover->parent();
    ASSERT_TRUE(up);
    EXPECT_EQ(up->object(), toolbar->chipRow()) << "it sits in the chip row";
    // Parent and child links are answered by separate functions that can disagree, so both
    // directions are checked: the index found for the popover must lead back to the popover.
    EXPECT_EQ(up->indexOfChild(popover), up->childCount() - 1);
    EXPECT_EQ(up->child(up->childCount() - 1), popover);
    // Stops at the host or at a null parent. If the chain breaks before the window, up is null and
    // the comparison after the loop fails instead of crashing.
    while (up && up->object() != host.get())
        up = up->parent();
    EXPECT_EQ(up, window);
    EXPECT_TRUE(reaches(window, frame));
    EXPECT_TRUE(reaches(QAccessible::queryAccessibleInterface(qApp), frame));

    // Options: check boxes with their state, and their count as description.
    store.setTypes({u"zoom"_s});
    // Refreshes the panel at once, so the descriptions can be read without waiting for the event
    // loop.
    panel->refresh();
    struct Case
    {
        QString key;
        QString name;
        QString description;
        bool checked;
    };
    // Prime still says 4 lenses although only zoom is ticked: a facet's own choice does not reduce
    // the counts of its other options. A count of 1 takes the singular.
    for (const Case &c : {Case{u"prime"_s, u"Prime"_s, u"4 lenses"_s, false},
                          Case{u"zoom"_s, u"Zoom"_s, u"1 lens"_s, true}}) {
        QAccessibleInterface *option = QAccessible::queryAccessibleInterface(panel->row(c.key));
        ASSERT_TRUE(option);
        EXPECT_EQ(option->role(), QAccessible::CheckBox) << c.key.toStdString();
        EXPECT_EQ(option->text(QAccessible::Name), c.name);
        EXPECT_EQ(option->text(QAccessible::Description), c.description);
        EXPECT_TRUE(option->state().checkable);
        EXPECT_EQ(bool(option->state().checked), c.checked) << c.key.toStdString();
        EXPECT_TRUE(reaches(popover, panel->row(c.key)));
    }

    frame->close();
    QCoreApplication::processEvents();
    QAccessibleInterface *row = QAccessible::queryAccessibleInterface(toolbar->chipRow());
    // Looks at the children that remain, because a stale entry would leave a screen reader with a
    // dialog that is no longer on screen.
    for (int i = 0; i < row->childCount(); ++i)
        EXPECT_NE(row->child(i)->role(), QAccessible::Dialog) << "a closed popover is gone";
    QAccessible::setActive(false);
}

TEST_F(ToolbarTest, ToolbarControlsSayWhatTheyAre)
{
    QAccessible::setActive(true);
    // Set before the toolbar exists, so the mount chip has to read the store at construction and
    // not just react to later changes.
    store.setMounts({u"EF"_s});
    show();
    host->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(host.get()));
    struct Case
    {
        QWidget *widget;
        QAccessible::Role role;
        QString name;
        std::optional<QString> description; // the tooltip when not given
        bool checked;
    };
    Kit::QVSegmented *format = toolbar->formatSegments();
    Kit::QVSegmented *mode = toolbar->viewModeToggle();
    // A fatal assertion ends the lambda and not the test, so a missing interface skips the rest of
    // that table while the test body carries on.
    const auto check = [](const QList<Case> &cases) {
        for (const Case &c : cases) {
            QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(c.widget);
            ASSERT_TRUE(iface);
            const std::string what = c.name.toStdString();
            EXPECT_EQ(iface->role(), c.role) << what;
            EXPECT_EQ(iface->text(QAccessible::Name), c.name) << what;
            // An empty optional leaves the description unchecked, whereas a null QString is a
            // value and demands an empty description. The mount row and the focal row give one;
            // the segment rows do not.
            if (c.description) {
                EXPECT_EQ(iface->text(QAccessible::Description), *c.description) << what;
            }
            EXPECT_EQ(bool(iface->state().checked), c.checked) << what;
        }
    };
    // A chip keeps its fixed name while its visible label changes, and the choice goes into the
    // description. A screen reader user therefore finds the mount chip under Mount even when it
    // shows Canon EF.
    check({
        {format, QAccessible::Grouping, u"Optical format"_s, {}, false},
        {format->segmentButton(0), QAccessible::RadioButton, u"All"_s, {}, true},
        {format->segmentButton(1), QAccessible::RadioButton, u"Spherical"_s, {}, false},
        {format->segmentButton(2), QAccessible::RadioButton, u"Anamorphic"_s, {}, false},
        {mode, QAccessible::Grouping, u"View mode"_s, {}, false},
        {mode->segmentButton(0), QAccessible::RadioButton, u"Series"_s, {}, true},
        {mode->segmentButton(1), QAccessible::RadioButton, u"Lens table"_s, {}, false},
        {toolbar->facetMenu(Facet::mount), QAccessible::Button, u"Mount"_s, u"Canon EF"_s, false},
        {toolbar->focalChip(), QAccessible::Button, u"Focal"_s, QString(), false},
    });
    EXPECT_EQ(QAccessible::queryAccessibleInterface(format->segmentButton(1))->parent()->object(),
              format)
        << "the radio buttons sit in their group";

    // The focal chip keeps its name; the range it holds is its description.
    store.setFocalMin(24);
    store.setFocalMax(70);
    // An arrow moves the choice within a group, as in any radio group.
    format->segmentButton(0)->setFocus(Qt::TabFocusReason);
    // The arrow moves the focus and the choice together. The selection is read from the toolbar
    // and not from the store, which gets it after the commit delay.
    QTest::keyClick(format->segmentButton(0), Qt::Key_Right);
    EXPECT_EQ(QApplication::focusWidget(), format->segmentButton(1));
    EXPECT_EQ(toolbar->formatSelection(), FormatFilter::spherical);
    check({
        {toolbar->focalChip(), QAccessible::Button, u"Focal"_s, u"24–70mm"_s, false},
        {format->segmentButton(0), QAccessible::RadioButton, u"All"_s, {}, false},
        {format->segmentButton(1), QAccessible::RadioButton, u"Spherical"_s, {}, true},
    });

    // A screen reader's toggle action chooses too.
    QAccessibleInterface *anamorphic =
        QAccessible::queryAccessibleInterface(format->segmentButton(2));
    // Goes through the accessibility interface with no mouse or key event, so it shows that the
    // toolbar reacts to the button's state change and not just to input.
    anamorphic->actionInterface()->doAction(QAccessibleActionInterface::toggleAction());
    EXPECT_EQ(toolbar->formatSelection(), FormatFilter::anamorphic);
    EXPECT_EQ(format->selectedIndex(), 2);
    QAccessible::setActive(false);
}

TEST_F(ToolbarTest, AperturePickerAndMoreMenu)
{
    show(1320);
    ChipButton *aperture = toolbar->apertureChip();
    EXPECT_EQ(aperture->labelText(), u"Aperture"_s);
    EXPECT_EQ(aperture->accessibleName(), u"Maximum aperture"_s);
    clickInWindow(aperture);
    QMenu *menu = toolbar->apertureMenu();
    ASSERT_TRUE(menu->isVisible()) << "a popup, never exec()";
    QStringList texts;
    // Separators have no text of their own and would put empty entries among the choices.
    for (QAction *a : menu->actions()) {
        if (!a->isSeparator())
            texts << a->text();
    }
    EXPECT_EQ(texts.mid(0, 3), (QStringList{u"Any"_s, u"1 or faster"_s, u"1.4 or faster"_s}));
    OptariumTest::shoot(menu, u"toolbar-aperture-menu"_s);
    // Counted from the end, so the title and separators at the top do not matter: the last action
    // is 4 and the one before it is 2.8. Triggering an action does not close the menu, hence the
    // explicit close.
    menu->actions().at(menu->actions().size() - 2)->trigger();
    menu->close();
    EXPECT_EQ(store.maxAperture(), 2.8);
    EXPECT_EQ(aperture->labelText(), u"≤ T2.8"_s);
    EXPECT_TRUE(aperture->isActive());

    // At 900 wide the row is 553: "More" shows and the last normal chips are parked.
    host->resize(900, 700);
    QCoreApplication::processEvents();
    OverflowRow *row = toolbar->chipRowLayout();
    // Pinned, the row starts at 249 and leaves 98 at the right: 900 - 249 - 98 = 553.
    EXPECT_EQ(toolbar->chipRow()->width(), 553);
    EXPECT_TRUE(row->isPlaced(toolbar->moreChip()));
    // The format segments and the reset chip stay in the row when space runs out; it is the facet,
    // aperture and focal chips that can move into the More menu.
    EXPECT_TRUE(row->isPlaced(toolbar->formatSegments()));
    EXPECT_TRUE(row->isPlaced(toolbar->resetChip()));
    EXPECT_FALSE(row->isPlaced(toolbar->focalChip()));
    OptariumTest::shoot(toolbar, u"toolbar-900"_s);

    clickInWindow(toolbar->moreChip());
    QMenu *more = toolbar->moreMenu();
    ASSERT_TRUE(more->isVisible());
    OptariumTest::shoot(more, u"toolbar-more-menu"_s);
    QStringList entries;
    for (QAction *a : more->actions())
        entries << a->text();
    EXPECT_EQ(entries, (QStringList{u"Type…"_s, u"Squeeze…"_s, u"Coverage…"_s, u"Mount…"_s,
                                    u"Aperture"_s, u"Focal range…"_s}));
    // Entry 4 is the aperture submenu. Unlike the others it holds the choices themselves, so no
    // panel opens for it.
    more->actions().at(4)->menu()->popup(QPoint(0, 0));
    QMenu *sub = more->actions().at(4)->menu();
    sub->actions().at(1)->trigger(); // "Any", after the title
    EXPECT_EQ(store.maxAperture(), std::nullopt);
    EXPECT_EQ(aperture->labelText(), u"Aperture"_s);
    sub->close();

    more->actions().at(1)->trigger();
    more->close();
    // The panel opens some time after the action has been triggered, so its presence is waited for
    // and not checked at once.
    QTRY_VERIFY_WITH_TIMEOUT(toolbar->moreFacetPanel(), 1000);
    EXPECT_EQ(toolbar->moreFacet(), Facet::squeeze);
    EXPECT_EQ(toolbar->moreFacetPanel()->title(), u"Squeeze"_s);
    OptariumTest::shoot(toolbar->moreFacetPanel(), u"toolbar-more-squeeze"_s);
    // While a facet panel opened from More is showing, the chip's click means close. Opening the
    // menu with the same click would put one popup in place of the other.
    clickInWindow(toolbar->moreChip());
    EXPECT_FALSE(toolbar->moreFacet()) << "the More chip closes it";
    EXPECT_FALSE(more->isVisible()) << "and does not open the menu";

    // An action can be triggered while its menu is closed, so the menu need not be shown again for
    // this.
    more->actions().at(5)->trigger();
    QTRY_VERIFY_WITH_TIMEOUT(toolbar->showFocal(), 1000);
    const QRect rowFrame(toolbar->chipRow()->mapToGlobal(QPoint(0, 0)), toolbar->chipRow()->size());
    EXPECT_GT(toolbar->focalPopover()->y(), rowFrame.bottom()) << "under the chip row";
    EXPECT_FALSE(toolbar->chipRowLayout()->isPlaced(toolbar->focalChip()))
        << "opened while its chip is parked";
}

TEST_F(ToolbarTest, ChipsShowWhatIsChosen)
{
    store.setTypes({u"prime"_s});
    store.setMounts({u"E"_s, u"EF"_s});
    // No lens in the catalog has this key. The filter still counts, so the chip has to look active
    // even though it can show no better label than its title.
    store.setSqueezes({u"gone"_s});
    store.setMaxAperture(2.8);
    store.setFocalMin(24);
    store.setFocalMax(70);
    show(1320);
    // Looks the menu up on each call, which keeps the checks below short.
    const auto chip = [&](Facet f) { return toolbar->facetMenu(f); };
    EXPECT_EQ(chip(Facet::type)->labelText(), u"Prime"_s);
    EXPECT_EQ(chip(Facet::type)->accessibleName(), u"Type"_s);
    EXPECT_EQ(chip(Facet::type)->accessibleDescription(), u"Prime"_s);
    EXPECT_EQ(chip(Facet::mount)->labelText(), u"Mount · 2"_s);
    EXPECT_EQ(chip(Facet::squeeze)->labelText(), u"Squeeze"_s) << "a key no option has";
    EXPECT_TRUE(chip(Facet::squeeze)->isActive());
    EXPECT_FALSE(chip(Facet::coverage)->isActive());
    EXPECT_EQ(toolbar->apertureChip()->labelText(), u"≤ T2.8"_s);
    EXPECT_EQ(toolbar->focalChip()->labelText(), u"24–70mm"_s);
    EXPECT_TRUE(toolbar->focalChip()->isActive());
    EXPECT_TRUE(toolbar->resetChip()->isVisibleTo(toolbar->chipRow()));
    // More may be hidden or just not placed, and either will do: at 1320 the row is 973 wide and
    // the chips fit without it, even with their longer labels.
    EXPECT_FALSE(toolbar->moreChip()->isVisible() &&
                 toolbar->chipRowLayout()->isPlaced(toolbar->moreChip()));
    OptariumTest::shoot(toolbar, u"toolbar-1320-active"_s);

    // The aperture menu's chip closes the open menu without opening it again.
    clickInWindow(toolbar->apertureChip());
    ASSERT_TRUE(toolbar->apertureMenu()->isVisible());
    clickInWindow(toolbar->apertureChip());
    EXPECT_FALSE(toolbar->apertureMenu()->isVisible());
    // As with the facet chips, a second opening could be queued by the press that closed the menu,
    // so the state is checked again after the events have run.
    QCoreApplication::processEvents();
    EXPECT_FALSE(toolbar->apertureMenu()->isVisible());
}

TEST_F(ToolbarTest, FocalPanelWritesLimitsAsTyped)
{
    // More than two decimals on purpose: the field and the chip show 35, while the filter would
    // still compare with 35.004.
    store.setFocalMin(35.004);
    show();
    EXPECT_EQ(toolbar->focalChip()->labelText(), u"≥ 35mm"_s);
    EXPECT_TRUE(toolbar->focalChip()->isActive());
    QSignalSpy revisions(&store, &CatalogStore::revisionChanged);
    clickInWindow(toolbar->focalChip());
    ASSERT_TRUE(toolbar->showFocal());
    FocalRangePanel *panel = toolbar->focalPanel();
    EXPECT_EQ(panel->minField()->text(), u"35"_s);
    // After this the filter and the field agree: 35.004 is shown as 35, and the store then holds
    // exactly 35.0. That changes the value, so the revision moves once.
    EXPECT_EQ(store.focalMin(), 35.0) << "opening writes the shown limit back";
    EXPECT_EQ(revisions.size(), 1);
    EXPECT_TRUE(panel->maxField()->text().isEmpty());
    EXPECT_TRUE(panel->clearButton()->isVisibleTo(panel));

    // setText sends textChanged but not textEdited, so this also shows that the panel follows text
    // set from code and not only typing.
    panel->minField()->setText(u"24,5"_s);
    EXPECT_EQ(store.focalMin(), 24.5);
    QTest::keyClicks(panel->maxField(), u"70"_s);
    EXPECT_EQ(store.focalMax(), 70.0);
    EXPECT_EQ(toolbar->focalChip()->labelText(), u"24.5–70mm"_s);
    OptariumTest::shoot(panel, u"toolbar-focal-panel"_s);
    panel->minField()->setText(u"nan"_s);
    // The limit is removed, not left at 24.5. An unusable text means no limit on that side, while
    // the other side keeps its 70.
    EXPECT_EQ(store.focalMin(), std::nullopt) << "no NaN limit";
    EXPECT_EQ(panel->minField()->text(), u"nan"_s) << "the text stays";
    EXPECT_EQ(toolbar->focalChip()->labelText(), u"≤ 70mm"_s);

    QTest::mouseClick(panel->clearButton(), Qt::LeftButton);
    EXPECT_EQ(store.focalMin(), std::nullopt);
    EXPECT_EQ(store.focalMax(), std::nullopt);
    EXPECT_FALSE(panel->clearButton()->isVisibleTo(panel));
    EXPECT_EQ(toolbar->focalChip()->labelText(), u"Focal"_s);

    clickInWindow(toolbar->focalChip());
    EXPECT_FALSE(toolbar->showFocal()) << "the chip toggles it closed";
    // Counting starts over, so that the earlier edits do not hide a write caused by opening the
    // panel.
    revisions.clear();
    clickInWindow(toolbar->focalChip());
    ASSERT_TRUE(toolbar->showFocal());
    EXPECT_TRUE(revisions.isEmpty()) << "no limits: opening writes nothing";
    QTest::keyClick(toolbar->focalPanel()->minField(), Qt::Key_Escape);
    EXPECT_FALSE(toolbar->showFocal()) << "Escape in a field closes the panel";
}

TEST_F(ToolbarTest, FocalTextTheFilterCannotUseIsShownAsNotApplied)
{
    store.setFocalMin(35);
    show();
    clickInWindow(toolbar->focalChip());
    ASSERT_TRUE(toolbar->showFocal());
    FocalRangePanel *panel = toolbar->focalPanel();
    QLineEdit *max = panel->maxField();
    // The normal text colour is kept for comparison, so the test need not know which colour the
    // palette uses.
    const QColor plain = max->palette().color(QPalette::Text);
    struct Typed
    {
        QString text;
        std::optional<double> limit;
        QString chip;
    };
    // The minimum stays at 35 throughout, so a valid maximum shows as a range and an unusable one
    // falls back to the minimum alone. 85 km is refused because of its unit, while 85 followed by
    // a bare point still reads as 85.
    for (const Typed &typed :
         {Typed{u"85 "_s, 85.0, u"35–85mm"_s}, Typed{u"85mm"_s, 85.0, u"35–85mm"_s},
          Typed{u"85 MM"_s, 85.0, u"35–85mm"_s}, Typed{u"85 km"_s, std::nullopt, u"≥ 35mm"_s},
          Typed{u"85."_s, 85.0, u"35–85mm"_s}, Typed{u"x"_s, std::nullopt, u"≥ 35mm"_s},
          Typed{QString(), std::nullopt, u"≥ 35mm"_s}}) {
        SCOPED_TRACE(typed.text.toStdString());
        max->clear();
        // Typed key by key, so 85mm passes through 85m, which is not a limit. Only the state after
        // the last key is checked.
        QTest::keyClicks(max, typed.text);
        EXPECT_EQ(store.focalMax(), typed.limit);
        EXPECT_EQ(toolbar->focalChip()->labelText(), typed.chip);
        // Text that sets no limit is either nothing or marked as not applied.
        const bool notApplied = !typed.limit && !typed.text.isEmpty();
        // The note, the field's description and its colour have to change together, so that the
        // message reaches the eye and a screen reader alike. An empty field shows none of them.
        EXPECT_EQ(panel->notAppliedNote()->isVisibleTo(panel), notApplied);
        EXPECT_EQ(max->accessibleDescription().isEmpty(), !notApplied);
        EXPECT_EQ(max->palette().color(QPalette::Text) != plain, notApplied);
        EXPECT_EQ(max->text(), typed.text) << "the field keeps what was typed";
        if (typed.text == u"85 km"_s)
            OptariumTest::shoot(toolbar->focalPopover(), u"toolbar-focal-not-applied"_s);
    }
    EXPECT_TRUE(panel->minField()->accessibleDescription().isEmpty());

    // The red follows the appearance.
    QTest::keyClicks(max, u"?"_s);
    const QColor lightRed = max->palette().color(QPalette::Text);
    Kit::applyAppearance(Kit::Appearance::Dark);
    QCoreApplication::processEvents();
    EXPECT_NE(max->palette().color(QPalette::Text), lightRed);
    EXPECT_EQ(max->palette().color(QPalette::Text), Kit::systemRed());
    // The appearance applies to the whole application, so the light one is put back for the tests
    // that follow.
    Kit::applyAppearance(Kit::Appearance::Light);
    QCoreApplication::processEvents();
}

// The focal popover fits its panel after every change, narrower again once the note has
// gone; the fields stay where they are; and it stays centred on its chip as the chip's label
// grows and shrinks with the limits.
TEST_F(ToolbarTest, FocalPopoverFitsItsPanelAndFollowsItsChip)
{
    store.setFocalMin(35);
    show();
    clickInWindow(toolbar->focalChip());
    ASSERT_TRUE(toolbar->showFocal());
    PopoverFrame *popover = toolbar->focalPopover();
    FocalRangePanel *panel = toolbar->focalPanel();
    QLineEdit *max = panel->maxField();
    // The places of both fields and the first size of the popover are the reference for all later
    // steps.
    const int minX = panel->minField()->x();
    const int maxX = max->x();
    const QSize opened = popover->size();
    QWidget *chip = toolbar->focalChip();
    // Computed on each call, because the chip moves and changes width as its label changes.
    const auto chipFrame = [chip] { return QRect(chip->mapToGlobal(QPoint(0, 0)), chip->size()); };
    const auto check = [&](const char *when) {
        SCOPED_TRACE(when);
        // The frame adds a border of 1 on each side, so it is 2 larger than the panel's size hint
        // in both directions.
        const auto fits = [&] {
            return popover->size() == panel->sizeHint().grownBy(QMargins(1, 1, 1, 1));
        };
        // QRect::center works in whole pixels, so two frames of odd and even width can be off by
        // one and still be centred.
        const auto centred = [&] {
            return std::abs(popover->geometry().center().x() - chipFrame().center().x()) <= 1;
        };
        // Once the layouts have run (the panel's, then the frame's) and the chip has taken
        // the width of its new label.
        (void)QTest::qWaitFor(
            [&] { return chip->width() == chip->sizeHint().width() && fits() && centred(); }, 1000);
        // The result of the wait is ignored on purpose. If it ran out, the checks from here on
        // tell which condition failed and with what values.
        EXPECT_EQ(chip->width(), chip->sizeHint().width());
        EXPECT_EQ(popover->size(), panel->sizeHint().grownBy(QMargins(1, 1, 1, 1)));
        EXPECT_EQ(panel->size(), panel->sizeHint());
        EXPECT_EQ(panel->minField()->x(), minX);
        EXPECT_EQ(max->x(), maxX);
        EXPECT_NEAR(popover->geometry().center().x(), chipFrame().center().x(), 1);
        EXPECT_GT(popover->y(), chipFrame().bottom());
    };
    check("opened");
    struct Step
    {
        const char *typed;
        bool note;
        const char *chip;
    };
    // The steps alternate between unusable and valid text, so the note comes and goes and the
    // label grows and shrinks. The last step empties the field, which restores the state the
    // popover opened in.
    for (const Step &step :
         {Step{"85m", true, "≥ 35mm"}, Step{"85mm", false, "35–85mm"},
          Step{"1200", false, "35–1200mm"}, Step{"x", true, "≥ 35mm"}, Step{"", false, "≥ 35mm"}}) {
        max->clear();
        QTest::keyClicks(max, QString::fromUtf8(step.typed));
        ASSERT_EQ(panel->notAppliedNote()->isVisibleTo(panel), step.note) << step.typed;
        ASSERT_EQ(toolbar->focalChip()->labelText(), QString::fromUtf8(step.chip));
        // Taken before check lets the layouts run, so it is the width the chip had before it
        // adapted to the new label.
        const int chipWidth = chip->width();
        check(step.typed);
        // The string_view makes this a comparison of characters. Two plain char pointers would be
        // compared by address.
        if (step.typed == std::string_view("1200")) {
            EXPECT_GT(chip->width(), chipWidth) << "the chip has widened";
        }
        if (step.typed == std::string_view("85m"))
            OptariumTest::shoot(popover, u"toolbar-focal-note"_s);
        if (step.typed == std::string_view("85mm"))
            OptariumTest::shoot(popover, u"toolbar-focal-note-gone"_s);
    }
    // A popover that only ever grew would pass the earlier steps up to the first note, so the way
    // back to the first size is checked too.
    EXPECT_EQ(popover->size(), opened) << "back to its first size";
}

TEST_F(ToolbarTest, PopoversOpenCentredUnderTheirChips)
{
    show();
    const auto centredUnder = [](QWidget *popover, QWidget *chip) {
        // The null check comes first, so a popover that was never created fails here and is not
        // used below.
        ASSERT_TRUE(popover && popover->isVisible());
        const QRect chipFrame(chip->mapToGlobal(QPoint(0, 0)), chip->size());
        EXPECT_NEAR(popover->geometry().center().x(), chipFrame.center().x(), 1);
        EXPECT_GT(popover->y(), chipFrame.bottom());
    };
    clickInWindow(toolbar->focalChip());
    centredUnder(toolbar->focalPopover(), toolbar->focalChip());
    // Growing for its note, it stays centred.
    QTest::keyClicks(toolbar->focalPanel()->maxField(), u"85 km"_s);
    QCoreApplication::processEvents();
    centredUnder(toolbar->focalPopover(), toolbar->focalChip());
    // Closed before the next click through the window, which would otherwise meet the open popup
    // first.
    toolbar->setShowFocal(false);

    FacetMenu *coverage = toolbar->facetMenu(Facet::coverage);
    clickInWindow(coverage);
    centredUnder(coverage->popover(), coverage);
    coverage->popover()->close();

    // Opened from "More" while its chip is parked: under "More".
    host->resize(900, 700);
    QCoreApplication::processEvents();
    ASSERT_FALSE(toolbar->chipRowLayout()->isPlaced(toolbar->focalChip()));
    // Opened by the setter, since the parked chip cannot be clicked. The popover then has to
    // choose More as its anchor by itself.
    toolbar->setShowFocal(true);
    centredUnder(toolbar->focalPopover(), toolbar->moreChip());
}

TEST_F(ToolbarTest, ViewModeIsWritten300msAfterTheClick)
{
    show();
    Kit::QVSegmented *toggle = toolbar->viewModeToggle();
    EXPECT_EQ(toggle->segmentButton(0)->accessibleName(), u"Series"_s);
    EXPECT_EQ(toggle->segmentButton(1)->accessibleName(), u"Lens table"_s);
    QTest::mouseClick(toggle->segmentButton(1), Qt::LeftButton);
    EXPECT_EQ(toggle->selectedIndex(), 1);
    // The fallback is given as series, so this holds while nothing has been written. The next line
    // uses an empty fallback, which makes sure that lenses really is in the settings.
    EXPECT_EQ(settings->string(u"viewMode"_s, u"series"_s), u"series"_s);
    QTRY_COMPARE_WITH_TIMEOUT(settings->string(u"viewMode"_s, {}), u"lenses"_s, 2000);
    // The change comes from outside the toggle, and the toggle has to follow at once, without the
    // delay that applies to its own clicks.
    settings->setValue(u"viewMode"_s, u"series"_s);
    EXPECT_EQ(toggle->selectedIndex(), 0) << "follows the setting";

    // The window closed right after a click: the choice is still written.
    QTest::mouseClick(toggle->segmentButton(1), Qt::LeftButton);
    // Destroys the toolbar while its write is still pending. From here on the toolbar pointer must
    // not be used, so the check goes through the settings, which outlive the host.
    host.reset();
    QTRY_COMPARE_WITH_TIMEOUT(settings->string(u"viewMode"_s, {}), u"lenses"_s, 2000);
}

TEST_F(ToolbarTest, GeometryFollowsWidthPinAndUpdate)
{
    // Declared before show so that it exists when the toolbar receives its pointer.
    Kit::AppUpdater updater;
    show(1320, &updater);
    const auto rowFrame = [&] { return toolbar->chipRow()->geometry(); };
    // The row is 34 high in a toolbar of 52, which leaves 9 above and below. Its width is 1320 -
    // 249 - 98 = 973.
    EXPECT_EQ(rowFrame(), QRect(249, 9, 973, 34));
    OptariumTest::shoot(toolbar, u"toolbar-1320"_s);
    host->resize(1000, 700);
    QCoreApplication::processEvents();
    EXPECT_EQ(rowFrame(), QRect(249, 9, 653, 34));
    OptariumTest::shoot(toolbar, u"toolbar-1000"_s);

    // The chrome buttons go where the window's own buttons end, the update button after the
    // pin button and only while an update waits.
    auto *pin = new QPushButton(u"P"_s);
    auto *update = new QPushButton(u"U"_s);
    pin->setFixedSize(28, 28);
    update->setFixedSize(28, 28);
    toolbar->setPinButton(pin);
    toolbar->setUpdateButton(update);
    // The y of 12 centres a button of 28 in the height of 52.
    EXPECT_EQ(pin->geometry(), QRect(WindowToolbar::windowButtonsTerm(false), 12, 28, 28));
    EXPECT_FALSE(update->isVisibleTo(toolbar));

    // The identity and the rebuild count are read before the update appears, to show that the new
    // button causes exactly one relayout.
    const QString before = toolbar->chipRowIdentity();
    const int rebuilds = toolbar->chipRowRebuilds();
    updater.markUpdateAvailable({u"2.4.1"_s, QUrl(u"https://example.com"_s)});
    EXPECT_TRUE(update->isVisibleTo(toolbar));
    // The step of 40 is the button's width of 28 plus a gap of 12.
    EXPECT_EQ(update->x(), pin->x() + 40);
    EXPECT_EQ(toolbar->chipRowRebuilds(), rebuilds + 1);
    EXPECT_EQ(rowFrame(), QRect(249, 9, 653, 34)) << "the spacer gives way to the button";
    // The spacer goes from 188 to 148 and gives up exactly the 40 the update button needs, so the
    // row's left edge stays in line with the results below.
    EXPECT_EQ(toolbar->currentGeometry().spacerWidth, 148);
    EXPECT_NE(toolbar->chipRowIdentity(), before);

    settings->setValue(u"sidebarPinned"_s, false);
    // Unpinned there is no spacer, so the row follows the buttons: 13 + 40 + 40 = 93, and the
    // width is 1000 - 93 - 98 = 809.
    EXPECT_EQ(rowFrame(), QRect(93, 9, 809, 34));
    EXPECT_TRUE(toolbar->viewModeToggle()->geometry().right() < 1000 - 9);
    // The row's last pixel is at 93 + 809 - 1 = 901, so the toggle has to start at 909 or later
    // and, by the line above, end before 991.
    EXPECT_GE(toolbar->viewModeToggle()->x(), rowFrame().right() + 8);
}

TEST_F(ToolbarTest, FullScreenTransitionsAreReportedOnceEach)
{
    show();
    // A second reader on the same window, separate from the toolbar's own state, so the reports
    // can be counted directly.
    FullScreenReader reader(host.get());
    QSignalSpy reports(&reader, &FullScreenReader::fullScreenChanged);
    QCoreApplication::processEvents();
    EXPECT_TRUE(reports.isEmpty()) << "a windowed window reports nothing new";
    const QRect rowBefore = toolbar->chipRow()->geometry();
    const int rebuilds = toolbar->chipRowRebuilds();

    host->showFullScreen();
    QTRY_COMPARE_WITH_TIMEOUT(reports.size(), 1, 2000);
    // The extra wait gives a duplicate report time to arrive; the first one alone would already
    // satisfy the line above.
    QTest::qWait(50);
    EXPECT_EQ(reports.size(), 1);
    EXPECT_TRUE(reader.isFullScreen());
    EXPECT_TRUE(toolbar->isFullScreen());
    EXPECT_TRUE(toolbar->chipRowIdentity().contains(u"-true-"_s));
    EXPECT_GE(toolbar->chipRowRebuilds(), rebuilds + 1) << "a new identity lays the row out";
    // Pinned, the row's left edge depends on the sidebar and not on the window buttons, so it must
    // not move even where the buttons' term changes.
    EXPECT_EQ(toolbar->chipRow()->x(), rowBefore.x()) << "same leading room here";

    host->showNormal();
    QTRY_COMPARE_WITH_TIMEOUT(reports.size(), 2, 2000);
    QTest::qWait(50);
    EXPECT_EQ(reports.size(), 2);
    // Row 1 is the second report and its first argument is the new state, false for leaving full
    // screen.
    EXPECT_FALSE(reports.at(1).at(0).toBool());
    EXPECT_FALSE(toolbar->isFullScreen());
}

TEST(FullScreenReader, AWindowAlreadyFullScreenReportsTrueOnceAfterAttachment)
{
    QWidget window;
    window.showFullScreen();
    QCoreApplication::processEvents();
    // The view starts without a parent, so the reader has no full screen window to follow until
    // the view is attached.
    auto *view = new QWidget;
    auto *reader = new FullScreenReader(view);
    QSignalSpy reports(reader, &FullScreenReader::fullScreenChanged);
    // Gives the view to the window, which then owns it. The spy is already listening, so a report
    // sent from inside this call would be caught by the next line.
    view->setParent(&window);
    EXPECT_TRUE(reports.isEmpty()) << "never inside the attaching step";
    QTRY_COMPARE_WITH_TIMEOUT(reports.size(), 1, 1000);
    EXPECT_TRUE(reports.at(0).at(0).toBool());
    EXPECT_EQ(reader->watchedWindow(), &window);

    // Moving to another window follows that one.
    QWidget other;
    // Shown as a normal window, so moving the view here changes the state from true to false and
    // brings the second report.
    other.show();
    view->setParent(&other);
    QTRY_COMPARE_WITH_TIMEOUT(reports.size(), 2, 1000);
    EXPECT_FALSE(reader->isFullScreen());
    // Leaving and entering full screen gives the old window two state changes. A reader still
    // attached to it would add reports to the two already there.
    window.showNormal();
    window.showFullScreen();
    QCoreApplication::processEvents();
    EXPECT_EQ(reports.size(), 2) << "the old window is no longer watched";
}

TEST_F(ToolbarTest, RootViewCarriesTheToolbar)
{
    // Declared outside the loop, so the store and the settings outlive each view that points to
    // them.
    RootTest::Env env;
    env.load(RootTest::realisticCatalog());
    for (int width : {1320, 1000, 900}) {
        // A new view for each width, so the toolbar is laid out for that width from the start and
        // not by a resize.
        BrowserRootView view(&env.store, env.settings.get(), nullptr);
        view.resize(width, 720);
        view.show();
        QCoreApplication::processEvents();
        // The view returns its toolbar as a more general type. The cast gives null if it is
        // anything but a WindowToolbar, and the assertion stops the test there.
        auto *bar = qobject_cast<WindowToolbar *>(view.toolbar());
        ASSERT_TRUE(bar);
        EXPECT_EQ(bar->geometry(), QRect(0, 0, width, WindowToolbar::toolbarHeight));
        // The chip row has to line up with the results column beside the sidebar at all three
        // widths, which ties the toolbar's arithmetic to the root view's own sidebar width.
        EXPECT_EQ(bar->chipRow()->x(), BrowserRootView::sidebarWidth + 13);
        OptariumTest::shoot(&view, u"toolbar-root-%1"_s.arg(width));
    }
}

} // namespace
