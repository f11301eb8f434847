/*
 * Checks how a CatalogStore turns changes to its filters into published results. A setter raises
 * `revision` at once and leaves the publish timer running; the visible lenses, their groups and
 * `visibleRevision` move later, when that timer fires. Tests on a default store look at signals,
 * counters and the timer without entering the event loop. Tests on a zero-delay store load the
 * sample catalog and call runPendingPublication() before they look at what was published.
 */
#include "tests/app/store/StoreCatalog.h"

#include "tests/support/QtPrinters.h"
#include "tests/support/TestNames.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QSignalSpy>

#include <limits>
#include <memory>

using namespace Qt::Literals::StringLiterals;
using namespace std::chrono_literals;
using namespace StoreTest;
using Optarium::CatalogStore;
using Optarium::FormatFilter;

namespace {

// A zero delay publishes on the next turn of the event loop, so a burst of
// assignments made without returning to the loop must publish once.
class PublishTest : public ::testing::Test
{
protected:
    // The load is already published when a test body starts, so `visibleRevision` stands at 1 and
    // the test's own first publication makes it 2.
    PublishTest()
    {
        store.load(sampleCatalog());
        runPendingPublication(store);
    }

    CatalogStore store{0ms};
};

TEST(CatalogStoreTimer, EveryFilterAssignmentRestartsTheDelay)
{
    CatalogStore store;
    const QTimer *timer = publishTimer(store);
    EXPECT_FALSE(timer->isActive());

    QSignalSpy queryChanged(&store, &CatalogStore::queryChanged);
    store.setQuery(u"zoom"_s);
    // The repeated query emits no second queryChanged, yet it still counts as a revision: one
    // signal, revision 2.
    store.setQuery(u"zoom"_s);
    EXPECT_EQ(queryChanged.count(), 1);
    EXPECT_EQ(store.revision(), 2);
    EXPECT_TRUE(timer->isActive());
    EXPECT_TRUE(timer->isSingleShot());
    EXPECT_EQ(timer->interval(), 90);
    // No event loop has run, so the timer cannot have fired and nothing is published yet.
    EXPECT_EQ(store.visibleRevision(), 0);
}

TEST(CatalogStoreTimer, ExpandedAndResetsAreNotFilters)
{
    CatalogStore store;
    QSignalSpy expandedChanged(&store, &CatalogStore::expandedChanged);
    store.setExpanded({u"a"_s});
    store.setExpanded({u"a"_s});
    store.toggleExpanded(u"b"_s);
    store.toggleExpanded(u"b"_s);
    // Setting {a} is the first change, setting it again is none, and toggling b on and off adds
    // two, which makes 3 and leaves {a}.
    EXPECT_EQ(expandedChanged.count(), 3);
    EXPECT_EQ(store.expanded(), CatalogStore::KeySet{u"a"_s});
    EXPECT_EQ(store.revision(), 0);
    EXPECT_FALSE(publishTimer(store)->isActive());
}

TEST_F(PublishTest, BurstPublishesOnce)
{
    QSignalSpy groupsChanged(&store, &CatalogStore::visibleGroupsChanged);
    QSignalSpy formatChanged(&store, &CatalogStore::formatChanged);
    const qint64 revision = store.revision();
    const qint64 published = store.visibleRevision();

    store.setFormat(FormatFilter::spherical);
    store.setFormat(FormatFilter::all);
    store.setMounts({u"PL"_s});
    EXPECT_EQ(formatChanged.count(), 2);
    EXPECT_EQ(store.revision(), revision + 3);
    // The three assignments raise `revision` at once, while the published state has to wait for
    // the event loop.
    EXPECT_EQ(store.visibleRevision(), published);

    runPendingPublication(store);
    EXPECT_EQ(store.visibleRevision(), published + 1);
    EXPECT_EQ(groupsChanged.count(), 1);
    // The mount PL also takes in "PL LDS", so alpha and bravo pass along with charlie. cafe has
    // other mounts and ghost has no series to give it one. alpha and bravo share a series, hence
    // two groups for three lenses.
    EXPECT_EQ(ids(store.visible()), (QStringList{u"alpha"_s, u"bravo"_s, u"charlie"_s}));
    EXPECT_EQ(store.visibleGroups().size(), 2);
}

TEST_F(PublishTest, FirstLoadPublishesEveryLens)
{
    EXPECT_EQ(store.visibleRevision(), 1);
    EXPECT_EQ(store.visible().size(), 5);
    // alpha and bravo share one group, charlie and cafe have one each, and ghost gets its own
    // although its brand and series have no records.
    EXPECT_EQ(store.visibleGroups().size(), 4);
}

TEST_F(PublishTest, SameLensesStillPublishTheGroups)
{
    QSignalSpy visibleChanged(&store, &CatalogStore::visibleChanged);
    QSignalSpy groupsChanged(&store, &CatalogStore::visibleGroupsChanged);
    QSignalSpy revisionChanged(&store, &CatalogStore::visibleRevisionChanged);
    // An empty type set leaves the same five lenses visible, so visibleChanged stays silent while
    // the groups and the revision are still announced.
    store.setTypes({});
    runPendingPublication(store);
    EXPECT_EQ(visibleChanged.count(), 0);
    EXPECT_EQ(groupsChanged.count(), 1);
    EXPECT_EQ(revisionChanged.count(), 1);
    EXPECT_EQ(store.visibleRevision(), 2);
}

TEST_F(PublishTest, PublishedFieldsAreInStepWhenObserversHear)
{
    qint64 seenRevision = -1;
    qsizetype seenGroups = -1;
    // The handler reads the other published fields from inside the first signal, so it sees the
    // new values only if the store assigns them before it emits. The -1 start values would show
    // that it never ran.
    QObject::connect(&store, &CatalogStore::visibleChanged, [&] {
        seenRevision = store.visibleRevision();
        seenGroups = store.visibleGroups().size();
    });
    store.setFormat(FormatFilter::anamorphic);
    runPendingPublication(store);
    EXPECT_EQ(seenRevision, 2);
    // Only charlie is anamorphic, so a single group is left.
    EXPECT_EQ(seenGroups, 1);
}

TEST(CatalogStorePublish, DestroyedStorePublishesNothing)
{
    auto store = std::make_unique<CatalogStore>(0ms);
    int published = 0;
    QObject::connect(store.get(), &CatalogStore::visibleRevisionChanged, [&] { ++published; });
    store->load(sampleCatalog());
    store->setQuery(u"alpha"_s);
    // This resets the pointer, not the filters: the store is destroyed while its publication is
    // still pending, as the event loop has not run since load().
    store.reset();
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    EXPECT_EQ(published, 0);
}

TEST(CatalogStoreChanges, FollowUpRunsBeforeTheChangeIsAnnounced)
{
    CatalogStore store;
    qint64 seen = -1;
    // The revision is read inside the signal handler: 1 means it was raised before the signal went
    // out, 0 that it came after.
    QObject::connect(&store, &CatalogStore::focalMaxChanged, [&] { seen = store.revision(); });
    store.setFocalMax(70);
    EXPECT_EQ(seen, 1);
}

TEST(CatalogStoreChanges, NaNNeverEqualsItself)
{
    CatalogStore store;
    QSignalSpy focalMinChanged(&store, &CatalogStore::focalMinChanged);
    store.setFocalMin(std::numeric_limits<double>::quiet_NaN());
    store.setFocalMin(std::numeric_limits<double>::quiet_NaN());
    // NaN compares unequal even to NaN, so both calls count as changes. The first 3 is the third
    // change and the second 3 is none, while the revision counts all four calls.
    EXPECT_EQ(focalMinChanged.count(), 2);
    store.setFocalMin(3);
    store.setFocalMin(3);
    EXPECT_EQ(focalMinChanged.count(), 3);
    EXPECT_EQ(store.revision(), 4);
}

TEST(CatalogStoreChanges, SearchEverywhereNotifiesOnChangeOnly)
{
    CatalogStore store;
    QSignalSpy changed(&store, &CatalogStore::searchEverywhereChanged);
    store.setSearchEverywhere(false);
    store.setSearchEverywhere(true);
    store.setSearchEverywhere(true);
    // The store starts with the flag off, so only the first `true` is a change; the revision still
    // rises with each of the three calls.
    EXPECT_EQ(changed.count(), 1);
    EXPECT_EQ(store.revision(), 3);
}

TEST(CatalogStoreChanges, NoticeIsHeldAndNotifiesOnChangeOnly)
{
    CatalogStore store;
    int dismissed = 0;
    store.setOnDismissNotice([&] { ++dismissed; });
    QSignalSpy noticeChanged(&store, &CatalogStore::dataNoticeChanged);
    LensCore::DataUpdateNotice notice;
    notice.version = u"v2"_s;
    notice.lensesAdded = 3;
    store.setDataNotice(notice);
    store.setDataNotice(notice);
    store.setDataNotice(std::nullopt);
    // Setting the notice and removing it are the two changes; the equal notice in between is none.
    // The callback is merely stored, and runs when the test calls it.
    EXPECT_EQ(noticeChanged.count(), 2);
    EXPECT_EQ(dismissed, 0);
    EXPECT_EQ(store.revision(), 0);
    store.onDismissNotice()();
    EXPECT_EQ(dismissed, 1);
}

struct BlankQueryCase
{
    QString query;
    bool searchEverywhere;
    // How far one setQuery() raises the revision: 1 for the query itself, and 1 more when it also
    // switches searchEverywhere off.
    qint64 revisionSteps;
};

class BlankQueryTest : public ::testing::TestWithParam<BlankQueryCase>
{};

TEST_P(BlankQueryTest, BlankQueryEndsSearchEverywhere)
{
    CatalogStore store;
    store.setQuery(u"zoom"_s);
    store.setSearchEverywhere(true);
    // Read after the setup calls, so that the difference covers the last setQuery() alone.
    const qint64 before = store.revision();
    store.setQuery(GetParam().query);
    EXPECT_EQ(store.searchEverywhere(), GetParam().searchEverywhere);
    EXPECT_EQ(store.revision() - before, GetParam().revisionSteps);
}

// Spaces, a tab, the empty string, and a no-break space with an em space count as blank. A line
// feed does not, so it keeps searchEverywhere on, as does a query with a letter between spaces.
INSTANTIATE_TEST_SUITE_P(
    CatalogStore, BlankQueryTest,
    ::testing::Values(BlankQueryCase{u"  "_s, false, 2}, BlankQueryCase{u"\t"_s, false, 2},
                      BlankQueryCase{u""_s, false, 2}, BlankQueryCase{u"\u00a0\u2003"_s, false, 2},
                      BlankQueryCase{u"\n"_s, true, 1}, BlankQueryCase{u" x "_s, true, 1}),
    TestNames::readable);

} // namespace
