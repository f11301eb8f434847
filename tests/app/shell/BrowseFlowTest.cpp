/*
 * Walks one signed-in session from the first catalog to sign-out, with mouse clicks and typed keys
 * sent to the real widgets. An action on a widget is usually followed by a wait on the store and
 * then by a wait on the view, because the list, detail pane and banner follow the store. The steps
 * build on each other: the full list of series read at the start is the measure for later
 * filtering, and the lens opened from the list is the one the titles, selection and second window
 * are compared with.
 */
#include "Optarium/Browser/BrowserRootView.h"
#include "Optarium/Browser/DataUpdateBanner.h"
#include "Optarium/Browser/LensDetail/LensDetailView.h"
#include "Optarium/Browser/SeriesList/SeriesListView.h"
#include "Optarium/Browser/Sidebar/BrandSidebar.h"
#include "Optarium/Browser/Sidebar/SearchField.h"
#include "tests/app/shell/ShellFlowFixture.h"
#include "tests/app/support/Screenshots.h"

#include <QCoro/QCoroTask>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QScrollBar>

using namespace Optarium;
using namespace Qt::Literals::StringLiterals;
using RunningTask::waitUntil;

namespace {

// The signed-in window against the local backend, driven as a user would: sign in, browse,
// search, open a series, read a lens, then take in a new catalog and close its banner.
class BrowseFlow : public ApplicationFlow
{
protected:
    // Series keys of the rows the list shows, in order.
    static QStringList seriesRows(SeriesListView *list)
    {
        // The list's row keys also cover rows that are not series: those with a colon, and the two
        // fixed keys. From "bars", "a:b" and "series.velmar.x", just the last is kept.
        QStringList keys;
        for (const QString &key : list->rowKeys())
            if (!key.contains(u':') && key != u"bars"_s && key != u"empty"_s)
                keys.append(key);
        return keys;
    }

    static void clickRow(SeriesListView *list, const QString &key)
    {
        // Row rectangles are in content coordinates while mouse events use viewport coordinates,
        // so the scroll offset is subtracted: a centre at y 900 with the list scrolled by 600 is
        // clicked at 300. The row must be scrolled into view for the click to land on it. An
        // unknown key fails fatally, which is why callers wrap this in ASSERT_NO_FATAL_FAILURE.
        const std::optional<QRect> row = list->rowRect(key);
        ASSERT_TRUE(row.has_value()) << key.toStdString();
        const QPoint at(row->center().x(), row->center().y() - list->verticalScrollBar()->value());
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, at);
    }

    static QStringList shownChips(DataUpdateBanner *banner)
    {
        // Direct children are the chips themselves; a deeper search would also pick up widgets
        // inside them. Visibility is judged relative to the banner, so the result does not depend
        // on whether the banner itself is on screen.
        QStringList texts;
        for (QWidget *chip : banner->findChild<QWidget *>(u"bannerChips"_s)
                                 ->findChildren<QWidget *>(Qt::FindDirectChildrenOnly))
            if (chip->isVisibleTo(banner))
                texts.append(chip->accessibleName());
        return texts;
    }
};

TEST_F(BrowseFlow, SignInBrowseSearchReadALensThenANewCatalogShowsItsBannerUntilClosed)
{
    Shell::MainWindow *window = app->launch();
    ASSERT_NO_FATAL_FAILURE(signInOnScreens(window));
    auto *root = window->findChild<BrowserRootView *>();
    ASSERT_NE(root, nullptr);
    auto *list = root->findChild<SeriesListView *>();
    ASSERT_NE(list, nullptr);
    CatalogStore *store = app->store();
    ASSERT_TRUE(waitUntil([&] { return !seriesRows(list).isEmpty(); }));
    // Kept as the reference for the whole flow: filters must give fewer rows than this, and
    // clearing the brand must bring back the same keys in the same order.
    const QStringList everySeries = seriesRows(list);
    EXPECT_EQ(root->banner()->isVisible(), false) << "a first download has nothing to compare";
    RunningTask::drainEvents();
    OptariumTest::shoot(window, u"flow-catalog"_s);

    // Browse: one brand from the sidebar, then all of them again.
    auto *velmar = qobject_cast<QAbstractButton *>(root->sidebar()->rowFor(u"mfr.velmar"_s));
    ASSERT_NE(velmar, nullptr);
    QTest::mouseClick(velmar, Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return store->brands() == QSet<QString>{u"mfr.velmar"_s}; }));
    // The store has the brand by now, but the list may still show the old rows. A strictly
    // smaller, non-empty list shows that it has caught up.
    ASSERT_TRUE(waitUntil([&] {
        const QStringList rows = seriesRows(list);
        return !rows.isEmpty() && rows.size() < everySeries.size();
    }));
    for (const QString &key : seriesRows(list))
        EXPECT_TRUE(key.startsWith(u"series.velmar."_s)) << key.toStdString();
    RunningTask::drainEvents();
    OptariumTest::shoot(window, u"flow-one-brand"_s);
    QTest::mouseClick(qobject_cast<QAbstractButton *>(root->sidebar()->rowFor(QString())),
                      Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return seriesRows(list) == everySeries; }));
    // No filter is an empty optional, which differs from a filter holding an empty set of brands.
    EXPECT_FALSE(store->brands().has_value());

    // Search: the query reaches the store after the typing pause and narrows the list.
    QLineEdit *editor = root->sidebar()->searchField()->editor();
    QTest::mouseClick(editor, Qt::LeftButton);
    QTest::keyClicks(editor, u"wide scope"_s);
    ASSERT_TRUE(waitUntil([&] { return store->query() == u"wide scope"_s; }));
    const QString series = u"series.velmar.wide-scope-anamorphic"_s;
    // Fewer rows alone could come from a wrong match, so the wanted series has to be among them as
    // well.
    ASSERT_TRUE(waitUntil([&] {
        const QStringList rows = seriesRows(list);
        return rows.contains(series) && rows.size() < everySeries.size();
    }));

    // A series row opens its card; a lens line in it opens the detail pane.
    ASSERT_NO_FATAL_FAILURE(clickRow(list, series));
    EXPECT_TRUE(store->expanded().contains(series));
    const CatalogStore::LensList lenses = store->bySeries().value(series);
    // Two lenses are needed: the first is opened from the list, the second is reached later
    // through its sibling chip.
    ASSERT_GE(lenses.size(), 2);
    const LensCore::LensPtr first = lenses.first();
    // The lens line has a rectangle only once the opened card shows it, so the click has to wait
    // for one.
    ASSERT_TRUE(waitUntil([&] { return list->lensLineRect(first->id()).has_value(); }));
    RunningTask::drainEvents();
    // The rectangle is read again here because handling the pending events may have moved the
    // line.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                      list->lensLineRect(first->id())->center());
    ASSERT_TRUE(waitUntil([&] { return root->detailView() != nullptr; }));
    EXPECT_EQ(root->selectedLens(), first->id());
    LensDetailView *detail = root->detailView();
    EXPECT_EQ(detail->currentId(), first->id());

    // Reading the pane: the title, the optics and the series' other lenses.
    const auto text = [&](const QString &name) {
        auto *label = detail->findChild<QLabel *>(name);
        return label ? label->text() : QString();
    };
    const auto row = [&](const QString &label) {
        QWidget *widget = detail->findChild<QWidget *>(u"specRow:"_s + label);
        return widget ? widget->accessibleName() : QString();
    };
    EXPECT_EQ(text(u"detailBrand"_s), u"VELMAR"_s);
    EXPECT_EQ(text(u"detailTitle"_s), first->seriesName() + u" "_s + first->focalText());
    EXPECT_EQ(row(u"Optics"_s), u"Optics: Anamorphic prime"_s);
    EXPECT_EQ(row(u"Squeeze"_s), u"Squeeze: 2×"_s);
    EXPECT_TRUE(detail->findChild<QWidget *>(u"detailTiles"_s)
                    ->accessibleName()
                    .startsWith(u"Focal: "_s + first->focalText()));
    EXPECT_EQ(root->windowTitle(), detail->navigationTitle());
    EXPECT_EQ(window->windowTitle(), detail->navigationTitle()) << "the title bar names the lens";
    RunningTask::drainEvents();
    OptariumTest::shoot(window, u"flow-detail"_s);

    const LensCore::LensPtr second = lenses.at(1);
    // The chip changes the lens inside the pane, while the selection held by the root view remains
    // on the first one. The two ids differ from here on.
    ASSERT_NO_FATAL_FAILURE(click(detail, u"siblingChip:"_s + second->id()));
    EXPECT_EQ(detail->currentId(), second->id());
    EXPECT_EQ(text(u"detailTitle"_s), second->seriesName() + u" "_s + second->focalText());
    EXPECT_EQ(root->selectedLens(), first->id()) << "the window's selection stays";

    // The backend publishes the next catalog; the next activation check brings it in.
    const QJsonObject manifest =
        backend.control({{u"op"_s, u"publishCatalog"_s}}).value(u"manifest"_s).toObject();
    const int version = manifest.value(u"version"_s).toInt();
    const int definitions =
        manifest.value(u"recordCounts"_s).toObject().value(u"definitions"_s).toInt();
    // Activation checks the backend again only after thirty seconds, so the clock moves 31 before
    // the application is left and re-entered.
    installation.now = installation.now.addSecs(31);
    app->applicationStateChanged(Qt::ApplicationInactive);
    app->applicationStateChanged(Qt::ApplicationActive);
    ASSERT_TRUE(waitUntil([&] { return store->dataNotice().has_value(); }));
    DataUpdateBanner *banner = root->banner();
    ASSERT_TRUE(waitUntil([&] { return banner->isVisible(); }));
    // List equality covers order and length too, so an extra chip or a different order fails.
    EXPECT_EQ(shownChips(banner),
              (QStringList{u"+3 lenses"_s, u"+1 series"_s,
                           u"new brand: Nordlys Optik v"_s + QString::number(version),
                           u"1 updated"_s, u"−1 lens"_s}));
    EXPECT_EQ(banner->findChild<QLabel *>(u"bannerTotal"_s)->text(),
              QString::number(definitions) + u" lenses in the catalog now"_s);
    ASSERT_TRUE(waitUntil([&] { return store->lenses().size() == definitions; }));
    EXPECT_EQ(detail, root->detailView()) << "the pane stays with its lens";
    RunningTask::drainEvents();
    OptariumTest::shoot(window, u"flow-banner"_s);

    // Closing the banner dismisses the notice for good.
    ASSERT_NO_FATAL_FAILURE(click(banner, u"bannerCloseButton"_s));
    // The store drops its notice during the click itself, whereas the coordinator and the banner
    // are given time to follow.
    EXPECT_FALSE(store->dataNotice().has_value());
    EXPECT_TRUE(waitUntil([&] { return !app->coordinator()->notice().has_value(); }));
    EXPECT_TRUE(waitUntil([&] { return !banner->isVisible(); }));

    // A second window, opened while signed in, names the lens it shows too.
    QPointer<Shell::MainWindow> other = app->newMainWindow();
    auto *otherRoot = other->findChild<BrowserRootView *>();
    ASSERT_NE(otherRoot, nullptr);
    EXPECT_EQ(other->windowTitle(), u"Optarium"_s);
    otherRoot->selectLens(first->id());
    ASSERT_TRUE(waitUntil([&] { return otherRoot->detailView() != nullptr; }));
    EXPECT_TRUE(waitUntil([&] {
        return other->windowTitle() == otherRoot->detailView()->navigationTitle();
    })) << other->windowTitle().toStdString();
    EXPECT_NE(other->windowTitle(), u"Optarium"_s);

    // Signed out, the windows are titled as the application again.
    QPointer<BrowserRootView> signedIn = root;
    // Runs the event loop until the sign-out coroutine has finished. The browser view may
    // disappear later than that, hence the separate wait.
    QCoro::waitFor(app->coordinator()->signOut());
    EXPECT_TRUE(waitUntil([&] { return signedIn.isNull(); }));
    EXPECT_EQ(window->windowTitle(), u"Optarium"_s);
    ASSERT_FALSE(other.isNull());
    EXPECT_EQ(other->windowTitle(), u"Optarium"_s);
    other->close();
}

} // namespace
