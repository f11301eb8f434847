/*
 * Holds loadInBackground() to the behaviour of load(): the same values, the same signals in the
 * same order, and no half-replaced catalog visible to an observer. The tests attach a recorder to
 * the store's signals, run a load or a reset, and compare the recorded names and the state read at
 * each signal. Changes made while setting up are published before recording starts, since a
 * pending publication would otherwise end up in the log. Further tests cover overlapping loads, a
 * store destroyed during a load, and the announcements of a filter reset.
 */
#include "tests/app/store/StoreCatalog.h"

#include "tests/support/QtPrinters.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QDeadlineTimer>

#include <algorithm>
#include <functional>
#include <memory>

using namespace Qt::Literals::StringLiterals;
using namespace std::chrono_literals;
using namespace StoreTest;
using Optarium::CatalogStore;
using Optarium::Facet;
using Optarium::FormatFilter;
using ::testing::Each;
using ::testing::ElementsAre;

namespace {

using Signal = void (CatalogStore::*)();

// The strings are what the tests compare. A signal without an entry here is never recorded, so the
// order checks would not notice it.
const std::pair<const char *, Signal> storeSignals[] = {
    {"loaded", &CatalogStore::loadedChanged},
    {"lenses", &CatalogStore::lensesChanged},
    {"manufacturers", &CatalogStore::manufacturersChanged},
    {"sources", &CatalogStore::sourcesChanged},
    {"bySeries", &CatalogStore::bySeriesChanged},
    {"byID", &CatalogStore::byIDChanged},
    {"asOf", &CatalogStore::asOfChanged},
    {"dataNotice", &CatalogStore::dataNoticeChanged},
    {"catalogVersion", &CatalogStore::catalogVersionChanged},
    {"counts", &CatalogStore::countsChanged},
    {"focalLow", &CatalogStore::focalLowChanged},
    {"focalHigh", &CatalogStore::focalHighChanged},
    {"query", &CatalogStore::queryChanged},
    {"searchEverywhere", &CatalogStore::searchEverywhereChanged},
    {"brands", &CatalogStore::brandsChanged},
    {"format", &CatalogStore::formatChanged},
    {"types", &CatalogStore::typesChanged},
    {"squeezes", &CatalogStore::squeezesChanged},
    {"coverages", &CatalogStore::coveragesChanged},
    {"mounts", &CatalogStore::mountsChanged},
    {"focalMin", &CatalogStore::focalMinChanged},
    {"focalMax", &CatalogStore::focalMaxChanged},
    {"maxAperture", &CatalogStore::maxApertureChanged},
    {"revision", &CatalogStore::revisionChanged},
    {"squeezeKeys", &CatalogStore::squeezeKeysChanged},
    {"mountKeys", &CatalogStore::mountKeysChanged},
    {"visible", &CatalogStore::visibleChanged},
    {"visibleGroups", &CatalogStore::visibleGroupsChanged},
    {"visibleRevision", &CatalogStore::visibleRevisionChanged},
    {"brandList", &CatalogStore::brandListChanged},
    {"expanded", &CatalogStore::expandedChanged},
    {"filterResets", &CatalogStore::filterResetsChanged},
};

// Every signal in firing order, and what an observer reads at each: a summary of
// the values a view draws from, which must not change between the signals of one
// step.
struct Log
{
    // Both lists grow by one entry per signal, so seen[i] is the state an observer read at
    // names[i].
    QStringList names;
    QStringList seen;
};

// The returned object is the context of all the connections: recording stops when it is destroyed,
// so the caller must hold on to it. The log is captured by reference and has to outlive it.
std::unique_ptr<QObject> record(CatalogStore &store, Log &log,
                                const std::function<QString()> &state)
{
    auto context = std::make_unique<QObject>();
    for (const auto &[name, signal] : storeSignals) {
        // The state function is copied, because the caller usually passes a temporary that is gone
        // once record() returns.
        QObject::connect(&store, signal, context.get(), [&log, state, name = name] {
            log.names.append(QString::fromLatin1(name));
            log.seen.append(state());
        });
    }
    return context;
}

// Joins values from different parts of the store into one string, so a catalog that was only
// partly swapped in gives a different text from a complete one. Brands are listed in order, so a
// changed order shows as well.
QString catalogState(const CatalogStore &store)
{
    QStringList brands;
    for (const auto &m : store.brandList())
        brands.append(m.stableKey);
    return u"%1 lenses, %2 ids, %3 series, brands %4, groups %5, types %6, loaded %7, rev %8"_s
        .arg(store.lenses().size())
        .arg(store.byID().size())
        .arg(store.bySeries().size())
        .arg(brands.join(u','))
        .arg(store.groups().size())
        .arg(store.facetCounts(Facet::type).size())
        .arg(store.loaded())
        .arg(store.revision());
}

void waitUntilLoaded(const CatalogStore &store)
{
    const QDeadlineTimer deadline(10000);
    // Events are processed instead of sleeping, so that results queued for this thread can arrive.
    // After ten seconds it simply returns, and the caller's own checks then fail.
    while (store.loading() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
}

// Both ways of loading, from an empty store and over a catalog with a brand
// filter the new one partly lacks: the same signals in the same order, and at
// every signal the whole new catalog is already in place.
TEST(CatalogStoreBackgroundLoad, SameValuesAndSignalsAsLoad)
{
    const auto run = [](bool background, bool over) {
        CatalogStore store{0ms};
        if (over) {
            store.load(SnapshotBuilder().brand(u"gone"_s, u"Gone"_s).build());
            // The sample catalog has "arri" but not "gone", so the load must also prune the filter
            // and announce the brands.
            store.setBrands(CatalogStore::KeySet{u"arri"_s, u"gone"_s});
            runPendingPublication(store);
        }
        Log log;
        const auto context = record(store, log, [&] { return catalogState(store); });
        if (background) {
            store.loadInBackground(sampleCatalog());
            EXPECT_TRUE(store.loading());
            EXPECT_TRUE(log.names.isEmpty()) << "nothing changes before the swap";
            waitUntilLoaded(store);
        } else {
            store.load(sampleCatalog());
        }
        EXPECT_FALSE(store.loading());
        runPendingPublication(store);
        // The state is read once more after the publication, so the end results of both ways can
        // be compared as well as their logs.
        return std::make_pair(log, catalogState(store));
    };
    for (const bool over : {false, true}) {
        SCOPED_TRACE(over ? "over a catalog" : "into an empty store");
        const auto [syncLog, syncState] = run(false, over);
        const auto [backLog, backState] = run(true, over);
        EXPECT_EQ(backLog.names, syncLog.names);
        EXPECT_EQ(backLog.seen, syncLog.seen);
        EXPECT_EQ(backState, syncState);
        ASSERT_GE(syncLog.names.size(), 3);
        // Everything up to the publication sees one consistent state.
        const qsizetype loadSignals = syncLog.names.indexOf(u"visible"_s);
        // Rules out both a missing "visible" (-1) and one in first place (0). With 0 the slice
        // below would be empty, and Each() accepts an empty list.
        ASSERT_GT(loadSignals, 0);
        // The index of "visible" equals the number of signals before it, so the slice holds
        // exactly the states seen during the load itself.
        EXPECT_THAT(syncLog.seen.mid(0, loadSignals), Each(syncLog.seen.front()));
        EXPECT_TRUE(syncLog.seen.front().startsWith(u"5 lenses, 5 ids, 4 series"_s))
            << syncLog.seen.front().toStdString();
    }
}

// A new version over a loaded catalog: the lists compared on the worker announce
// exactly what a direct load announces.
TEST(CatalogStoreBackgroundLoad, ANewVersionAnnouncesWhatALoadAnnounces)
{
    const auto reversed = [] {
        LensCore::CatalogSnapshot snapshot = sampleCatalog();
        std::reverse(snapshot.lenses.begin(), snapshot.lenses.end());
        return snapshot;
    };
    const auto withoutBravo = [] {
        LensCore::CatalogSnapshot snapshot = sampleCatalog();
        snapshot.lenses.removeIf([](const auto &lens) { return lens->id() == u"bravo"_s; });
        return snapshot;
    };
    struct Case
    {
        const char *name;
        std::function<LensCore::CatalogSnapshot()> next;
        // Given in the order the store announces them, since the comparison below is by position.
        QStringList lists; // of lenses, bySeries and byID, those announced
    };
    const Case cases[] = {
        {"the same catalog again", sampleCatalog, {}},
        {"the same lenses in another order", reversed, {u"lenses"_s}},
        {"one lens fewer", withoutBravo, {u"lenses"_s, u"bySeries"_s, u"byID"_s}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Indexed by the bool of the loop: 0 holds the direct load, 1 the background one.
        QStringList logs[2];
        for (const bool background : {false, true}) {
            CatalogStore store{0ms};
            store.load(sampleCatalog());
            runPendingPublication(store);
            Log log;
            // Only the names matter in this test, so the recorded state is left empty.
            const auto context = record(store, log, [] { return QString(); });
            if (background) {
                store.loadInBackground(c.next());
                waitUntilLoaded(store);
            } else {
                store.load(c.next());
            }
            runPendingPublication(store);
            logs[background] = log.names;
        }
        EXPECT_EQ(logs[1], logs[0]);
        QStringList lists;
        for (const QString &name : std::as_const(logs[1])) {
            // The other signals are already covered by comparing the two logs; these three are
            // checked against a fixed expectation, in case both ways were wrong alike.
            if (name == u"lenses"_s || name == u"bySeries"_s || name == u"byID"_s)
                lists.append(name);
        }
        EXPECT_EQ(lists, c.lists);
    }
}

TEST(CatalogStoreBackgroundLoad, SignalOrderFollowsTheFields)
{
    CatalogStore store;
    // Set before any catalog exists, so the load itself has to drop "gone", which adds the
    // "brands" signal to the list below.
    store.setBrands(CatalogStore::KeySet{u"arri"_s, u"gone"_s});
    // A slow load would otherwise see the brands' publication land in the middle.
    runPendingPublication(store);
    Log log;
    const auto context = record(store, log, [] { return QString(); });
    store.loadInBackground(sampleCatalog());
    waitUntilLoaded(store);
    // "loaded" comes last, so whoever waits for it finds everything else announced. The first
    // "revision" goes with the pruned brands, the second with the catalog. "visible" is absent
    // because the log is read before the new catalog is published.
    EXPECT_THAT(log.names,
                ElementsAre(u"manufacturers"_s, u"lenses"_s, u"bySeries"_s,
                            u"byID"_s, u"focalLow"_s, u"focalHigh"_s, u"asOf"_s,
                            u"catalogVersion"_s, u"counts"_s, u"revision"_s, u"brands"_s,
                            u"squeezeKeys"_s, u"mountKeys"_s, u"revision"_s, u"brandList"_s,
                            u"loaded"_s));
    EXPECT_EQ(store.brands(), CatalogStore::KeySet{u"arri"_s});
    // One step from setBrands() and two from the load, matching the two "revision" entries above.
    EXPECT_EQ(store.revision(), 3);
}

TEST(CatalogStoreBackgroundLoad, TheLatestLoadWins)
{
    // One lens with its own id, so the ids alone tell which of the two loads ended up in the
    // store.
    const auto single = SnapshotBuilder()
                            .brand(u"k"_s, u"K"_s)
                            .lens({.stableKey = u"only"_s,
                                   .manufacturerKey = u"k"_s,
                                   .seriesKey = u"s"_s,
                                   .displayName = u"Only"_s})
                            .build();
    {
        SCOPED_TRACE("two background loads");
        CatalogStore store;
        store.loadInBackground(sampleCatalog());
        store.loadInBackground(single);
        waitUntilLoaded(store);
        // The first result may arrive later; it must not replace the second.
        for (int i = 0; i < 20; ++i)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        EXPECT_THAT(ids(store.lenses()), ElementsAre(u"only"_s));
    }
    {
        SCOPED_TRACE("a direct load after a background one");
        CatalogStore store;
        store.loadInBackground(sampleCatalog());
        store.load(single);
        // A direct load ends the background one for observers at once, without waiting for its
        // worker.
        EXPECT_FALSE(store.loading());
        for (int i = 0; i < 50; ++i)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        EXPECT_THAT(ids(store.lenses()), ElementsAre(u"only"_s));
        // A load without filters raises the revision once. A value of 2 would mean that the
        // overtaken result had been installed as well.
        EXPECT_EQ(store.revision(), 1);
    }
}

TEST(CatalogStoreBackgroundLoad, DestroyedWhilePreparingInstallsNothing)
{
    // Declared outside the inner scope because the lambda writes to it by reference and events are
    // still processed after the store is gone.
    int changes = 0;
    {
        CatalogStore store;
        QObject::connect(&store, &CatalogStore::lensesChanged, [&] { ++changes; });
        store.loadInBackground(sampleCatalog());
    }
    // Gives a result that was still being prepared the chance to arrive after the store's
    // destruction.
    for (int i = 0; i < 20; ++i)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    EXPECT_EQ(changes, 0);
}

// A reset tells observers nothing until every filter is cleared, in the order
// the setters would have, and publishes once.
TEST(CatalogStoreReset, AnnouncedOnceEveryFilterIsCleared)
{
    CatalogStore store{0ms};
    store.load(sampleCatalog());
    store.setTypes({u"zoom"_s});
    store.setMounts({u"E"_s});
    store.setFocalMin(20);
    store.setMaxAperture(2.8);
    store.setFormat(FormatFilter::spherical);
    // The five changes are published before the counters are read, so the publication counted at
    // the end can only come from the reset.
    runPendingPublication(store);
    const qint64 revision = store.revision();
    const qint64 published = store.visibleRevision();

    Log log;
    const auto context = record(store, log, [&] {
        return u"%1 %2 %3 %4"_s.arg(store.activeFilterCount())
            .arg(Optarium::rawValue(store.format()))
            .arg(store.filterResets())
            .arg(store.filtered().size());
    });
    store.resetFilters();
    // Each filter raises the revision before its own signal. The three "revision" entries without
    // one stand where squeezes, coverages and focalMax come in the table above: they were not set,
    // so they have no change of their own to announce.
    EXPECT_THAT(log.names,
                ElementsAre(u"revision"_s, u"types"_s, u"revision"_s, u"revision"_s,
                            u"revision"_s, u"mounts"_s, u"revision"_s, u"focalMin"_s,
                            u"revision"_s, u"revision"_s, u"maxAperture"_s, u"revision"_s,
                            u"format"_s, u"filterResets"_s));
    // No active filter, format "all", one reset and all five lenses, read at the very first signal
    // as well as at the last.
    EXPECT_THAT(log.seen, Each(u"0 all 1 5"_s));
    // One step for each of the eight "revision" entries, whether or not the filter had been set.
    EXPECT_EQ(store.revision(), revision + 8);
    runPendingPublication(store);
    // Eight revisions but a single publication, so views redraw once for the whole reset.
    EXPECT_EQ(store.visibleRevision(), published + 1);
}

} // namespace
