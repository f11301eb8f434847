/*
 * Plays one long user session against a signed-in main window: the toolbar filters are narrowed
 * one after another, the window is resized, the table sorted, a lens opened and everything reset.
 * Each step starts from the store state the step before it left, so blocks cannot be reordered
 * freely, and every filter has to leave enough lenses for the next. Chips, panels and filter
 * values are mostly checked straight after the input. The lenses on show are checked through
 * published(), which first waits for the store's visible list to catch up with its filtered one.
 */
#include "Optarium/Browser/BrowserRootView.h"
#include "Optarium/Browser/LensDetail/LensDetailView.h"
#include "Optarium/Browser/LensTable/LensTable.h"
#include "Optarium/Browser/LensTable/LensTableModel.h"
#include "Optarium/Browser/Sidebar/BrandSidebar.h"
#include "Optarium/Browser/Sidebar/SidebarBehaviour.h"
#include "Optarium/Browser/Sidebar/SidebarRail.h"
#include "Optarium/Browser/Toolbar/ChipButton.h"
#include "Optarium/Browser/Toolbar/FacetMenu.h"
#include "Optarium/Browser/Toolbar/FocalRangePanel.h"
#include "Optarium/Browser/Toolbar/OverflowRow.h"
#include "Optarium/Browser/Toolbar/PopoverFrame.h"
#include "Optarium/Browser/Toolbar/WindowToolbar.h"
#include "Optarium/Kit/QVSegmented.h"
#include "Optarium/Kit/ViewSettings.h"
#include "tests/app/shell/ShellFlowFixture.h"
#include "tests/app/support/Screenshots.h"

#include <QAction>
#include <QApplication>
#include <QHeaderView>
#include <QLineEdit>
#include <QMenu>

#include <algorithm>
#include <cmath>
#include <functional>
#include <vector>

using namespace Optarium;
using Optarium::Shell::MainWindow;
using namespace Qt::Literals::StringLiterals;
using RunningTask::waitUntil;

namespace {

using LensCheck = std::function<bool(const LensCore::Lens &)>;

// The toolbar's filters, the lens table and the rail of a signed-in window, driven as a user
// does: clicks go through the window, so an open panel sees them first.
class ToolbarFlow : public ApplicationFlow
{
protected:
    // Call this inside ASSERT_NO_FATAL_FAILURE: a failed ASSERT only returns from this helper, and
    // the test would go on with null pointers.
    void openBrowser()
    {
        window = app->launch();
        ASSERT_NO_FATAL_FAILURE(signInOnScreens(window));
        window->resize(MainWindow::defaultSize);
        QApplication::setActiveWindow(window);
        ASSERT_TRUE(QTest::qWaitForWindowActive(window));
        root = window->findChild<BrowserRootView *>();
        ASSERT_NE(root, nullptr);
        toolbar = qobject_cast<WindowToolbar *>(root->toolbar());
        ASSERT_NE(toolbar, nullptr);
        store = app->store();
        // The resize takes effect through events, and later clicks are worked out from widget
        // geometry, so the layout has to have its final width first. The number must agree with
        // the width of MainWindow::defaultSize.
        ASSERT_TRUE(waitUntil([&] { return root->width() == 1320; }));
    }

    // A null point stands for the centre of the target. QPoint(0, 0) is null as well, so the
    // top-left corner cannot be asked for.
    void clickInWindow(QWidget *target, QPoint at = {})
    {
        const QPoint local = at.isNull() ? target->rect().center() : at;
        QTest::mouseClick(window->windowHandle(), Qt::LeftButton, {}, target->mapTo(window, local));
        QCoreApplication::processEvents();
    }

    // Past the view-mode toggle: a click there hits no control.
    QPoint emptyToolbarSpot() const { return QPoint(toolbar->width() - 3, 3); }

    // Waits for the publication after a filter change; every shown lens passes `check`.
    ::testing::AssertionResult published(const LensCheck &check)
    {
        // Both lists also agree before a delayed filter has reached the store. After a format
        // change, wait for store->format() first, or this returns at once with the old lenses.
        if (!waitUntil([&] { return store->visible() == store->filtered(); }))
            return ::testing::AssertionFailure() << "no publication";
        const auto &visible = store->visible();
        // The loop below would accept an empty list without checking a thing, so an empty result
        // counts as a failure.
        if (visible.empty())
            return ::testing::AssertionFailure() << "nothing left to show";
        for (const auto &lens : visible) {
            if (!check(*lens))
                return ::testing::AssertionFailure() << "shows " << lens->id().toStdString();
        }
        return ::testing::AssertionSuccess();
    }

    // The panel's option that keeps the most lenses, as its counts show it.
    static QString busiestOption(const FacetPanel *panel)
    {
        QString best;
        for (const FacetOption &option : panel->options()) {
            // The strict comparison keeps the earlier option on a tie: counts of 3, 7 and 7 give
            // the second. The first option is taken even if its count is 0, which is why callers
            // check the count afterwards.
            if (best.isEmpty() || panel->shownCount(option.key) > panel->shownCount(best))
                best = option.key;
        }
        return best;
    }

    static QString optionLabel(const FacetPanel *panel, const QString &key)
    {
        for (const FacetOption &option : panel->options()) {
            if (option.key == key)
                return option.label;
        }
        return {};
    }

    FacetPanel *openFacet(Facet facet)
    {
        FacetMenu *menu = toolbar->facetMenu(facet);
        clickInWindow(menu);
        // Null means the click did not open the menu; callers assert on it before using the panel.
        return menu->isOpen() ? menu->panel() : nullptr;
    }

    // Null until openBrowser() has run. The fixture only borrows these objects and deletes none of
    // them.
    MainWindow *window = nullptr;
    BrowserRootView *root = nullptr;
    WindowToolbar *toolbar = nullptr;
    CatalogStore *store = nullptr;
};

// Options and ranges are picked from the live counts and lenses instead of being written down, so
// the flow does not depend on particular catalog entries. It does need a catalog varied enough to
// survive all the filters.
TEST_F(ToolbarFlow, NarrowTheCatalogFromTheToolbarSortTheTablePickALensAndReset)
{
    ASSERT_NO_FATAL_FAILURE(openBrowser());
    // The size of the unfiltered catalog, kept as the baseline that the reset at the end must
    // restore.
    const size_t all = store->lenses().size();
    ASSERT_EQ(store->visible().size(), all);
    EXPECT_FALSE(toolbar->resetChip()->isVisibleTo(toolbar->chipRow()));
    EXPECT_FALSE(toolbar->chipRowLayout()->isPlaced(toolbar->moreChip())) << "all chips fit";
    OptariumTest::shoot(window, u"flow-toolbar-1320"_s);

    // Format: the segment shows at once, the store follows 300 ms later.
    clickInWindow(toolbar->formatSegments()->segmentButton(2));
    EXPECT_EQ(toolbar->formatSegments()->selectedIndex(), 2);
    // This has to be read before any longer wait, since running events for 300 ms would let the
    // delayed change through.
    EXPECT_EQ(store->format(), FormatFilter::all);
    ASSERT_TRUE(waitUntil([&] { return store->format() == FormatFilter::anamorphic; }));
    ASSERT_TRUE(published([](const LensCore::Lens &l) { return l.isAnamorphic(); }));
    const size_t anamorphic = store->visible().size();
    EXPECT_LT(anamorphic, all);
    EXPECT_FALSE(toolbar->resetChip()->isVisibleTo(toolbar->chipRow()))
        << "a format alone is no counted filter";

    // Type, in its panel.
    FacetPanel *types = openFacet(Facet::type);
    ASSERT_NE(types, nullptr);
    const QString type = busiestOption(types);
    // busiestOption() also returns an option when every count is 0; choosing that one would leave
    // nothing to show.
    ASSERT_GT(types->shownCount(type), 0);
    OptariumTest::shoot(types, u"flow-type-panel"_s);
    QTest::mouseClick(types->row(type), Qt::LeftButton);
    // Unlike the format, a facet reaches the store with the click itself, so no wait is needed
    // here.
    EXPECT_EQ(store->types(), CatalogStore::KeySet{type});
    EXPECT_TRUE(types->row(type)->isChecked());
    EXPECT_EQ(toolbar->facetMenu(Facet::type)->labelText(), optionLabel(types, type));
    QTest::keyClick(types, Qt::Key_Escape);
    EXPECT_FALSE(toolbar->facetMenu(Facet::type)->isOpen());
    ASSERT_TRUE(
        published([&](const LensCore::Lens &l) { return l.isAnamorphic() && l.type() == type; }));
    // The type is the first counted filter, so the chip that the format alone left hidden now
    // appears.
    EXPECT_TRUE(toolbar->resetChip()->isVisibleTo(toolbar->chipRow()));

    // Mount: the option with the most lenses left.
    FacetPanel *mounts = openFacet(Facet::mount);
    ASSERT_NE(mounts, nullptr);
    const QString mount = busiestOption(mounts);
    ASSERT_GT(mounts->shownCount(mount), 0);
    // Taken before the click as a forecast: once the mount is chosen and published, exactly this
    // many lenses must be visible.
    const qint64 mountCount = mounts->shownCount(mount);
    OptariumTest::shoot(mounts, u"flow-mount-panel"_s);
    QTest::mouseClick(mounts->row(mount), Qt::LeftButton);
    EXPECT_EQ(store->mounts(), CatalogStore::KeySet{mount});
    EXPECT_EQ(toolbar->facetMenu(Facet::mount)->labelText(), optionLabel(mounts, mount));
    clickInWindow(toolbar, emptyToolbarSpot()); // an outside click closes the panel
    EXPECT_FALSE(toolbar->facetMenu(Facet::mount)->isOpen());
    // Each later check builds on this one, so a new filter that loosened an earlier one would be
    // noticed too.
    const auto narrowed = [&](const LensCore::Lens &l) {
        return l.isAnamorphic() && l.type() == type && l.mountGroups().contains(mount);
    };
    ASSERT_TRUE(published(narrowed));
    EXPECT_EQ(qint64(store->visible().size()), mountCount) << "as the panel counted";

    // Aperture: the slowest choice that still leaves out a lens, so that several remain.
    const auto keptBy = [&](double choice) {
        // Counts against the lenses visible at the moment of the call, so it is only meaningful
        // before the aperture filter is applied. Lenses without a T-stop are never counted.
        return std::count_if(store->visible().cbegin(), store->visible().cend(),
                             [&](const auto &l) { return l->tStop() && *l->tStop() <= choice; });
    };
    double aperture = 0;
    for (double choice : WindowToolbar::apertureChoices) {
        if (keptBy(choice) == 0)
            continue;
        // The first choice that keeps a lens is taken, and later ones replace it while they still
        // drop at least one. With T-stops 2, 2.8 and 4 and choices 2, 2.8 and 4, the kept counts
        // are 1, 2 and 3, so 2.8 wins. The last match counts, so the choices must run from fast to
        // slow.
        if (aperture == 0 || keptBy(choice) < qsizetype(store->visible().size()))
            aperture = choice;
    }
    ASSERT_GT(aperture, 0) << "no lens with a T-stop left";
    clickInWindow(toolbar->apertureChip());
    QMenu *apertureMenu = toolbar->apertureMenu();
    ASSERT_TRUE(apertureMenu->isVisible());
    OptariumTest::shoot(apertureMenu, u"flow-aperture-menu"_s);
    const QString choiceText = WindowToolbar::apertureOptionText(aperture);
    QAction *choice = nullptr;
    for (QAction *action : apertureMenu->actions()) {
        if (action->text() == choiceText)
            choice = action;
    }
    ASSERT_NE(choice, nullptr) << choiceText.toStdString();
    // trigger() runs the action without a mouse event and leaves the menu open, so it is closed by
    // hand.
    choice->trigger();
    apertureMenu->close();
    EXPECT_EQ(store->maxAperture(), aperture);
    EXPECT_EQ(toolbar->apertureChip()->labelText(), WindowToolbar::apertureChipText(aperture));
    EXPECT_TRUE(toolbar->apertureChip()->isActive());
    const auto fastEnough = [&](const LensCore::Lens &l) {
        // The small tolerance absorbs floating-point rounding at the limit. A lens without a
        // T-stop must not be shown.
        return narrowed(l) && l.tStop() && *l.tStop() <= aperture + 1e-9;
    };
    ASSERT_TRUE(published(fastEnough));

    // Focal range: from the shortest lens still shown to the median one, typed into the panel.
    std::vector<double> focals;
    for (const auto &lens : store->visible()) {
        if (lens->f0())
            focals.push_back(*lens->f0());
    }
    ASSERT_FALSE(focals.empty());
    std::sort(focals.begin(), focals.end());
    // Rounding outwards keeps both chosen lenses inside the whole numbers typed: 24.5 and 50.5
    // become 24 and 51. For 25, 35, 50 and 75 the index is 4 / 2 = 2, so the range is 25 to 50 and
    // several lenses remain for sorting.
    const int low = int(std::floor(focals.front()));
    const int high = int(std::ceil(focals.at(focals.size() / 2)));
    clickInWindow(toolbar->focalChip());
    ASSERT_TRUE(toolbar->showFocal());
    FocalRangePanel *focal = toolbar->focalPanel();
    ASSERT_NE(focal, nullptr);
    QTest::keyClicks(focal->minField(), QString::number(low));
    QTest::keyClicks(focal->maxField(), QString::number(high));
    // The bounds are read right after typing, so the fields must pass them on with the keystrokes
    // and not on Enter or on closing.
    EXPECT_EQ(store->focalMin(), double(low));
    EXPECT_EQ(store->focalMax(), double(high));
    EXPECT_EQ(toolbar->focalChip()->labelText(), u"%1–%2mm"_s.arg(low).arg(high));
    EXPECT_TRUE(toolbar->focalChip()->isActive());
    OptariumTest::shoot(focal, u"flow-focal-panel"_s);
    QTest::keyClick(focal->maxField(), Qt::Key_Escape);
    EXPECT_FALSE(toolbar->showFocal());
    ASSERT_TRUE(published([&](const LensCore::Lens &l) {
        // A lens passes when its own range overlaps the typed one: a 45 to 135 zoom passes for 25
        // to 50, as 135 >= 25 and 45 <= 50. The fallbacks make a lens with a missing end fail.
        return fastEnough(l) && l.f1().value_or(-1) >= low && l.f0().value_or(1e9) <= high;
    }));
    // Type, mount, aperture and the two ends of the focal range make five; the format is not
    // counted.
    EXPECT_EQ(store->activeFilterCount(), 5);
    ASSERT_GE(store->visible().size(), 2u) << "enough left to sort";
    OptariumTest::shoot(window, u"flow-narrowed-1320"_s);

    // The narrower toolbars: crossing 1100 collapses the sidebar to the rail, and at 900 the
    // row parks its last chips behind "More".
    window->resize(1000, MainWindow::defaultSize.height());
    ASSERT_TRUE(waitUntil([&] { return root->width() == 1000; }));
    // The expected width comes from the toolbar's own geometry function, fed with the pinned state
    // as it is after the resize, so the real layout and the calculation must agree.
    EXPECT_EQ(toolbar->chipRow()->width(),
              WindowToolbar::toolbarGeometry(1000, BrowserRootView::sidebarWidth,
                                             root->sidebarPinned(), false,
                                             WindowToolbar::windowButtonsTerm(false))
                  .chipRowWidth);
    EXPECT_FALSE(root->sidebarPinned()) << "narrowed below 1100";
    EXPECT_TRUE(toolbar->chipRowLayout()->isPlaced(toolbar->resetChip())) << "pinned role";
    OptariumTest::shoot(window, u"flow-toolbar-1000"_s);
    window->resize(900, MainWindow::defaultSize.height());
    ASSERT_TRUE(waitUntil([&] { return root->width() == 900; }));
    EXPECT_TRUE(root->rail()->isVisible());
    EXPECT_EQ(root->rail()->label()->text(), u"All brands"_s);
    EXPECT_TRUE(toolbar->chipRowLayout()->isPlaced(toolbar->moreChip()));
    EXPECT_TRUE(toolbar->chipRowLayout()->isPlaced(toolbar->formatSegments()));
    EXPECT_TRUE(toolbar->chipRowLayout()->isPlaced(toolbar->resetChip()));
    OptariumTest::shoot(window, u"flow-toolbar-900-rail"_s);

    // The slid-open sidebar over the content, with its shadow.
    root->sidebarBehaviour()->openHoverSidebar(false);
    QCoreApplication::processEvents();
    // The sidebar has to be fully in place after a single round of events, since nothing here
    // waits for a slide.
    EXPECT_EQ(root->sidebar()->x(), 0);
    EXPECT_DOUBLE_EQ(root->sidebarEdgeOpacity(), 1.0);
    OptariumTest::shoot(window, u"flow-hover-sidebar"_s);
    // The spot lies near the toolbar's right edge, well away from the sidebar that starts at x =
    // 0.
    clickInWindow(toolbar, emptyToolbarSpot());
    EXPECT_FALSE(root->sidebarBehaviour()->hoverOpen()) << "a click beyond it closes it";
    window->resize(MainWindow::defaultSize);
    ASSERT_TRUE(waitUntil([&] { return root->width() == 1320; }));
    EXPECT_TRUE(root->sidebarPinned()) << "widened past 1180 after the automatic collapse";

    // The lens table, sorted by focal length.
    clickInWindow(toolbar->viewModeToggle()->segmentButton(1));
    ASSERT_TRUE(waitUntil([&] { return root->results() == root->lensTable(); }));
    EXPECT_EQ(app->settings()->string(u"viewMode"_s, {}), u"lenses"_s);
    LensTable *table = root->lensTable();
    LensTableModel *model = table->lensModel();
    ASSERT_EQ(size_t(model->rowCount()), store->visible().size());
    QHeaderView *header = table->horizontalHeader();
    const int focalColumn = int(LensColumn::Focal);
    // Section positions are relative to the header's viewport, so that is the click target. Twenty
    // pixels in keeps clear of the section border, where a press could start a column resize.
    clickInWindow(header->viewport(),
                  QPoint(header->sectionViewportPosition(focalColumn) + 20, header->height() / 2));
    EXPECT_EQ(model->sortOrder().column, LensColumn::Focal);
    EXPECT_TRUE(model->sortOrder().ascending);
    for (int row = 1; row < model->rowCount(); ++row) {
        const auto before = model->lensAt(row - 1)->f0();
        const auto after = model->lensAt(row)->f0();
        // Only neighbours that both have a focal length are compared; where lenses without one are
        // placed is left open.
        if (before && after) {
            EXPECT_LE(*before, *after) << "row " << row;
        }
    }
    OptariumTest::shoot(window, u"flow-table-by-focal"_s);

    // A lens from the table opens in the detail pane.
    const QString picked = model->lensAt(0)->id();
    clickInWindow(table->viewport(), table->visualRect(model->index(0, 1)).center());
    EXPECT_EQ(root->selectedLens(), picked);
    ASSERT_NE(root->detailView(), nullptr);
    EXPECT_TRUE(waitUntil([&] { return root->detailView()->isVisible(); }));
    EXPECT_EQ(table->selectedLens(), picked);
    OptariumTest::shoot(window, u"flow-table-detail"_s);

    // Reset: every counted filter at once, the format 300 ms later.
    clickInWindow(toolbar->resetChip());
    // These checks come before any wait, because the counted filters must be gone as soon as the
    // click is handled.
    EXPECT_EQ(store->activeFilterCount(), 0);
    EXPECT_TRUE(store->types().isEmpty());
    EXPECT_TRUE(store->mounts().isEmpty());
    EXPECT_EQ(store->maxAperture(), std::nullopt);
    EXPECT_EQ(store->focalMin(), std::nullopt);
    EXPECT_EQ(store->focalMax(), std::nullopt);
    EXPECT_EQ(toolbar->formatSegments()->selectedIndex(), 0) << "shown at once";
    ASSERT_TRUE(waitUntil([&] { return store->format() == FormatFilter::all; }));
    // The check accepts any lens, so this only waits for the publication and makes sure that
    // something is shown.
    ASSERT_TRUE(published([](const LensCore::Lens &) { return true; }));
    EXPECT_EQ(store->visible().size(), all);
    EXPECT_FALSE(toolbar->resetChip()->isVisibleTo(toolbar->chipRow()));
    EXPECT_EQ(toolbar->facetMenu(Facet::type)->labelText(), u"Type"_s);
    EXPECT_EQ(toolbar->facetMenu(Facet::mount)->labelText(), u"Mount"_s);
    EXPECT_EQ(toolbar->apertureChip()->labelText(), u"Aperture"_s);
    EXPECT_EQ(toolbar->focalChip()->labelText(), u"Focal"_s);
    EXPECT_EQ(model->rowCount(), int(all));
    EXPECT_EQ(model->sortOrder().column, LensColumn::Focal) << "the order stays";
    EXPECT_EQ(root->selectedLens(), picked) << "the pane stays on its lens";
    OptariumTest::shoot(window, u"flow-reset"_s);
}

} // namespace
