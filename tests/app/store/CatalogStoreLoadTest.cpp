/*
 * Checks what CatalogStore takes over from a snapshot, which signals a load or a reset sends, and
 * what it derives from the result: option lists, brand pruning and filter summaries. A change
 * raises revision at once, while visibleRevision and visibleGroups follow when the pending
 * publication runs, so tests that read them call runPendingPublication first. Spies are attached
 * once the store is in its starting state, so they count only the step under test.
 */
#include "tests/app/store/StoreCatalog.h"

#include "tests/support/QtPrinters.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QMetaMethod>
#include <QSignalSpy>

#include <functional>
#include <memory>
#include <vector>

using namespace Qt::Literals::StringLiterals;
using namespace std::chrono_literals;
using namespace StoreTest;
using Optarium::CatalogStore;
using Optarium::FormatFilter;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::UnorderedElementsAre;

namespace {

// Makes a 50 mm lens whose series key is the brand key plus "-s", so brand "k" gives series "k-s".
// Squeeze and mounts stay absent unless passed, which lets a test cover the fallback for missing
// values.
LensCore::RawDefinition definition(const QString &id, const QString &brand,
                                   std::optional<double> squeeze = {},
                                   std::optional<QStringList> mounts = {})
{
    return {.stableKey = id,
            .manufacturerKey = brand,
            .seriesKey = brand + u"-s"_s,
            .displayName = id,
            .focalLengthMm = 50,
            .mounts = std::move(mounts),
            .squeezeFactor = squeeze};
}

// Reduces the records to their display names in list order, so the tests can compare order and
// content in one step.
QStringList names(const QList<LensCore::RawManufacturer> &manufacturers)
{
    QStringList out;
    for (const auto &m : manufacturers)
        out.append(m.displayName);
    return out;
}

// Feeds in doubled brand, source and lens keys to fix which record wins in each index.
TEST(CatalogStoreLoad, FillsTheCatalogAndPublishesOnce)
{
    CatalogStore store{0ms};
    EXPECT_FALSE(store.loaded());
    // Before the first load there is no date, so a dash stands in for it.
    EXPECT_EQ(store.asOf(), u"\u2014"_s);
    QSignalSpy loaded(&store, &CatalogStore::loadedChanged);

    store.load(SnapshotBuilder()
                   .brand(u"k"_s, u"First"_s)
                   .brand(u"k"_s, u"Second"_s)
                   .brand(u"idle"_s, u"No lenses"_s)
                   .source(u"s1"_s)
                   .source(u"s1"_s)
                   .lens(definition(u"dup"_s, u"k"_s, 2.0))
                   .lens(definition(u"dup"_s, u"k"_s, 1.5))
                   .build());

    EXPECT_TRUE(store.loaded());
    EXPECT_EQ(loaded.count(), 1);
    EXPECT_EQ(store.revision(), 1);
    EXPECT_EQ(store.manufacturers().size(), 2);
    // For manufacturers the first record with a key wins. For lenses it is the last: byID() below
    // returns the one with squeeze 1.5, not 2.0.
    EXPECT_EQ(store.manufacturers().value(u"k"_s).displayName, u"First"_s);
    EXPECT_EQ(store.sources().size(), 1);
    // Both lenses stay in the list and in their series although they share an id. Only the index
    // by id holds a single one.
    EXPECT_EQ(store.lenses().size(), 2);
    EXPECT_EQ(store.byID().size(), 1);
    EXPECT_EQ(store.byID().value(u"dup"_s)->squeezeKey(), u"1.5"_s);
    EXPECT_EQ(store.bySeries().value(u"k-s"_s).size(), 2);
    // The brand "idle" is known to manufacturers() but has no lens, so it isn't offered in the
    // brand list.
    EXPECT_THAT(names(store.brandList()), ElementsAre(u"First"_s));
    EXPECT_EQ(store.asOf(), u"2024-11-30"_s);
    EXPECT_EQ(store.catalogVersion(), u"v3"_s);
    // These totals count records before doubles are merged: three brands and two sources were
    // added, though only two brands and one source are distinct.
    EXPECT_EQ(store.counts(), (LensCore::CatalogCounts{3, 0, 2, 2}));
    // Both lenses are 50 mm, and the bounds lie 7.5 to either side of that, so the range has a
    // width even when all focal lengths are equal.
    EXPECT_DOUBLE_EQ(store.focalLow(), 42.5);
    EXPECT_DOUBLE_EQ(store.focalHigh(), 57.5);

    // The visible state is read only after this call, which carries out the publication that the
    // load left pending.
    runPendingPublication(store);
    EXPECT_EQ(store.visibleRevision(), 1);
    ASSERT_EQ(store.visibleGroups().size(), 1);
    EXPECT_EQ(store.visibleGroups().at(0).name, u"First"_s);
}

// Names the signals other than the revision's that fire while `change` runs.
QStringList signalsDuring(CatalogStore &store, const std::function<void()> &change)
{
    // Held through unique_ptr because a QSignalSpy can't be copied or moved into a vector.
    std::vector<std::unique_ptr<QSignalSpy>> spies;
    const QMetaObject *meta = store.metaObject();
    // Starting at methodOffset() skips the methods inherited from QObject, so destroyed() and
    // objectNameChanged() are not watched.
    for (int i = meta->methodOffset(); i < meta->methodCount(); ++i) {
        const QMetaMethod method = meta->method(i);
        // revisionChanged is left out because every load raises the revision, even when the
        // catalog is the same.
        if (method.methodType() == QMetaMethod::Signal && method.name() != "revisionChanged")
            spies.push_back(std::make_unique<QSignalSpy>(&store, method));
    }
    // All spies are in place before the change runs, so signals sent synchronously during it are
    // caught.
    change();
    QStringList fired;
    for (const auto &spy : spies) {
        if (spy->count() > 0)
            fired.append(QString::fromLatin1(spy->signal()));
    }
    return fired;
}

TEST(CatalogStoreLoad, ReloadingTheSameCatalogChangesOnlyTheRevision)
{
    CatalogStore store;
    auto snapshot = SnapshotBuilder()
                        .lens({.stableKey = u"x"_s,
                               .manufacturerKey = u"m"_s,
                               .seriesKey = u"s"_s,
                               .displayName = u"X"_s})
                        .build();
    store.load(snapshot);
    // The lens has no focal length, so there is nothing to derive a range from and the store gives
    // its default bounds, 2 to 1500.
    EXPECT_DOUBLE_EQ(store.focalLow(), 2.0);
    EXPECT_DOUBLE_EQ(store.focalHigh(), 1500.0);

    // Equal lists by id: new lens objects do not count as a change.
    snapshot.lenses = {LensCore::Lens::make({.stableKey = u"x"_s,
                                             .manufacturerKey = u"m"_s,
                                             .seriesKey = u"s"_s,
                                             .displayName = u"X"_s},
                                            nullptr, nullptr)};
    EXPECT_THAT(signalsDuring(store, [&] { store.load(snapshot); }), IsEmpty());
    // Although no signal fired, the store now holds the new lens object and not the one from the
    // first load.
    EXPECT_EQ(store.lenses().at(0), snapshot.lenses.at(0));
    EXPECT_EQ(store.revision(), 2);

    // The same holds for every catalog field of a richer catalog, built anew.
    store.load(sampleCatalog());
    EXPECT_THAT(signalsDuring(store, [&] { store.load(sampleCatalog()); }), IsEmpty());
}

TEST(CatalogStoreLoad, ObserversMidLoadSeeTheNewCatalog)
{
    CatalogStore store;
    store.load(sampleCatalog());
    // The sample catalog has two types. Reading the counts before the second load means that a
    // result kept from the old catalog would show as 2 at the end, where 1 is expected.
    ASSERT_EQ(store.facetCounts(Optarium::Facet::type).size(), 2);
    // Starts at -1 so that a slot that never ran can't be mistaken for one that saw no groups.
    qsizetype groupsSeen = -1;
    QObject::connect(&store, &CatalogStore::lensesChanged,
                     [&] { groupsSeen = store.groups().size(); });
    // lensesChanged fires while load() is still running. The slot must already see the single
    // group of the new catalog, not the four brand groups of the sample.
    store.load(SnapshotBuilder().lens(definition(u"only"_s, u"k"_s)).build());
    EXPECT_EQ(groupsSeen, 1);
    EXPECT_EQ(store.facetCounts(Optarium::Facet::type).size(), 1);
}

TEST(CatalogStoreLoad, FacetOptions)
{
    CatalogStore store;
    SnapshotBuilder builder;
    builder.lens(definition(u"a"_s, u"b"_s, 2.0));
    builder.lens(definition(u"b"_s, u"b"_s, {}));
    builder.lens(definition(u"c"_s, u"b"_s, 1.5));
    builder.lens(definition(u"d"_s, u"b"_s, 1.333));
    // Ten lenses carry the E and PL mounts, but only the first three also carry M, which gives the
    // mount groups the counts 10, 10 and 3.
    for (int i = 0; i < 10; ++i) {
        const QString n = QString::number(i);
        builder.lens(definition(u"e"_s + n, u"b"_s, {},
                                i < 3 ? QStringList{u"Leica M"_s, u"Sony E"_s, u"PL UMS"_s}
                                      : QStringList{u"Sony E"_s, u"PL UMS"_s}));
    }
    store.load(builder.build());
    // The keys rise from the smallest. 1.333 is shortened to "1.33", 2.0 becomes "2", and lenses
    // without a squeeze factor count as "1".
    EXPECT_THAT(store.squeezeKeys(), ElementsAre(u"1"_s, u"1.33"_s, u"1.5"_s, u"2"_s));
    EXPECT_EQ(store.mountKeys().size(), 3);
    // Mounts come with the most common first. E and PL tie at ten lenses, so their mutual order is
    // left open, while M with three must be last.
    EXPECT_THAT(store.mountKeys().mid(0, 2), UnorderedElementsAre(u"E"_s, u"PL"_s));
    EXPECT_EQ(store.mountKeys().at(2), u"M"_s);
}

// The fourth lens names a brand without a manufacturer record. It is absent from the list, which
// holds records only.
TEST(CatalogStoreLoad, BrandListByNameIgnoringCase)
{
    CatalogStore store;
    store.load(SnapshotBuilder()
                   .brand(u"g"_s, u"Gamma"_s)
                   .brand(u"b"_s, u"beta"_s)
                   .brand(u"a"_s, u"Alpha"_s)
                   .lens(definition(u"1"_s, u"g"_s))
                   .lens(definition(u"2"_s, u"b"_s))
                   .lens(definition(u"3"_s, u"a"_s))
                   .lens(definition(u"4"_s, u"nobody"_s))
                   .build());
    EXPECT_THAT(names(store.brandList()), ElementsAre(u"Alpha"_s, u"beta"_s, u"Gamma"_s));
}

// Gives the brand filter before and after a load of the sample catalog, and how far the revision
// rises.
struct PruneCase
{
    const char *name;
    CatalogStore::OptionalKeySet before;
    CatalogStore::OptionalKeySet after;
    // The load itself is one step. Dropping brands from the filter adds a second, so 2 marks a row
    // where the filter changed.
    qint64 revisionSteps;
};

void PrintTo(const PruneCase &c, std::ostream *os)
{
    *os << c.name;
}

class BrandPruningTest : public ::testing::TestWithParam<PruneCase>
{};

TEST_P(BrandPruningTest, LoadDropsBrandsTheCatalogLacks)
{
    CatalogStore store;
    // Set on a store with no catalog yet, so unknown brands are accepted here and dropped only by
    // the load. The spy and the starting revision come after this line, so that this change isn't
    // counted.
    store.setBrands(GetParam().before);
    QSignalSpy brandsChanged(&store, &CatalogStore::brandsChanged);
    const qint64 before = store.revision();
    store.load(sampleCatalog());
    EXPECT_EQ(store.brands(), GetParam().after);
    EXPECT_EQ(store.revision() - before, GetParam().revisionSteps);
    EXPECT_EQ(brandsChanged.count(), GetParam().before == GetParam().after ? 0 : 1);
}

// When pruning removes the last brand, the filter becomes absent and passes all, since an empty
// set would hide the whole catalog. A set that was empty before the load is a choice of no brands
// and stays empty.
INSTANTIATE_TEST_SUITE_P(
    CatalogStore, BrandPruningTest,
    ::testing::Values(
        PruneCase{"KeepsKnown", CatalogStore::KeySet{u"arri"_s, u"gone"_s},
                  CatalogStore::KeySet{u"arri"_s}, 2},
        PruneCase{"NoneLeftMeansAll", CatalogStore::KeySet{u"gone"_s, u"lost"_s}, {}, 2},
        // A lens's brand without a manufacturer record counts as unknown.
        PruneCase{"NeedsManufacturerRecord", CatalogStore::KeySet{u"phantom"_s}, {}, 2},
        PruneCase{"AllKnown", CatalogStore::KeySet{u"arri"_s, u"cooke"_s},
                  CatalogStore::KeySet{u"arri"_s, u"cooke"_s}, 1},
        PruneCase{"EmptyStaysEmpty", CatalogStore::KeySet{}, CatalogStore::KeySet{}, 1},
        PruneCase{"AbsentStaysAbsent", {}, {}, 1}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(CatalogStoreLoad, EmptySnapshotKeepsFiltersButBrands)
{
    CatalogStore store;
    store.load(sampleCatalog());
    store.setBrands(CatalogStore::KeySet{u"arri"_s});
    store.setTypes({u"zoom"_s});
    store.load(SnapshotBuilder().build());
    // The empty catalog knows no brands, so "arri" is pruned and the filter becomes absent. The
    // type "zoom" stays, although no lens has it now.
    EXPECT_FALSE(store.brands().has_value());
    EXPECT_EQ(store.types(), CatalogStore::KeySet{u"zoom"_s});
    EXPECT_TRUE(store.lenses().isEmpty());
    EXPECT_TRUE(store.brandList().isEmpty());
    EXPECT_TRUE(store.groups().isEmpty());
    // A load counts as done even when it brought no lenses.
    EXPECT_TRUE(store.loaded());
}

TEST(CatalogStoreReset, ClearsFiltersButQueryBrandsAndScope)
{
    CatalogStore store{0ms};
    store.load(sampleCatalog());
    store.setQuery(u"a"_s);
    store.setSearchEverywhere(true);
    store.setBrands(CatalogStore::KeySet{});
    store.setTypes({u"zoom"_s});
    store.setCoverages({u"FF"_s});
    store.setFocalMax(50);
    store.setFormat(FormatFilter::spherical);
    runPendingPublication(store);
    // Taken after the setup has been published, so that only the effect of the reset is measured
    // below.
    const qint64 published = store.visibleRevision();

    store.resetFilters();
    EXPECT_TRUE(store.types().isEmpty());
    EXPECT_TRUE(store.coverages().isEmpty());
    EXPECT_FALSE(store.focalMax());
    EXPECT_EQ(store.format(), FormatFilter::all);
    EXPECT_EQ(store.query(), u"a"_s);
    EXPECT_TRUE(store.searchEverywhere());
    EXPECT_EQ(store.brands(), CatalogStore::KeySet{});
    EXPECT_EQ(store.filterResets(), 1);
    runPendingPublication(store);
    // The reset clears several filters but is published as a single step.
    EXPECT_EQ(store.visibleRevision(), published + 1);
}

TEST(CatalogStoreReset, WithNothingSetNotifiesNoFilter)
{
    CatalogStore store{0ms};
    const char *filterSignals[] = {
        "typesChanged()",    "squeezesChanged()", "coveragesChanged()",   "mountsChanged()",
        "focalMinChanged()", "focalMaxChanged()", "maxApertureChanged()", "formatChanged()"};
    std::vector<std::unique_ptr<QSignalSpy>> spies;
    // The leading "2" is the code that Qt's SIGNAL() macro puts before a signature. QSignalSpy
    // needs it when a signal is given as a string.
    for (const char *name : filterSignals)
        spies.push_back(std::make_unique<QSignalSpy>(&store, QByteArray("2") + name));
    QSignalSpy resets(&store, &CatalogStore::filterResetsChanged);

    store.resetFilters();
    for (const auto &spy : spies)
        EXPECT_EQ(spy->count(), 0) << spy->signal().constData();
    EXPECT_EQ(resets.count(), 1);
    // The revision rises by one for each of the eight filters, although none of them changed and
    // none sent its signal. The pending publication still makes this one visible step.
    EXPECT_EQ(store.revision(), 8);
    EXPECT_EQ(store.filterResets(), 1);
    runPendingPublication(store);
    EXPECT_EQ(store.visibleRevision(), 1);
}

// Holds what the store should report about its filters as a whole after the setup.
struct SummaryCase
{
    const char *name;
    std::function<void(CatalogStore &)> setup;
    QString brandSummary;
    // Present when exactly one brand is chosen, whether or not it has a manufacturer record.
    std::optional<QString> singleBrandKey;
    // Counts each chosen value and each limit, but not brands, format or query. Two types and a
    // focal minimum therefore give 3.
    qint64 activeFilterCount;
    // Can be true with a count of 0, because a brand or format filter is active without being
    // counted. The query and the search scope don't make it true.
    bool hasActiveFilters;
};

void PrintTo(const SummaryCase &c, std::ostream *os)
{
    *os << c.name;
}

class SummaryTest : public ::testing::TestWithParam<SummaryCase>
{};

TEST_P(SummaryTest, Summaries)
{
    CatalogStore store;
    store.load(sampleCatalog());
    GetParam().setup(store);
    EXPECT_EQ(store.brandSummary(), GetParam().brandSummary);
    EXPECT_EQ(store.singleBrandKey(), GetParam().singleBrandKey);
    EXPECT_EQ(store.activeFilterCount(), GetParam().activeFilterCount);
    EXPECT_EQ(store.hasActiveFilters(), GetParam().hasActiveFilters);
}

// A brand without a record has no display name to show, so its summary falls back to the number of
// brands.
INSTANTIATE_TEST_SUITE_P(
    CatalogStore, SummaryTest,
    ::testing::Values(
        SummaryCase{"Nothing", [](CatalogStore &) {}, u"All brands"_s, {}, 0, false},
        SummaryCase{"QueryOnly",
                    [](CatalogStore &s) {
                        s.setQuery(u"zoom"_s);
                        s.setSearchEverywhere(true);
                    },
                    u"All brands"_s,
                    {},
                    0,
                    false},
        SummaryCase{"NoBrands",
                    [](CatalogStore &s) { s.setBrands(CatalogStore::KeySet{}); },
                    u"No brands"_s,
                    {},
                    0,
                    true},
        SummaryCase{"OneBrand",
                    [](CatalogStore &s) { s.setBrands(CatalogStore::KeySet{u"cooke"_s}); },
                    u"Cooke"_s, u"cooke"_s, 0, true},
        SummaryCase{"OneBrandWithoutRecord",
                    [](CatalogStore &s) { s.setBrands(CatalogStore::KeySet{u"phantom"_s}); },
                    u"1 brands"_s, u"phantom"_s, 0, true},
        SummaryCase{"ThreeBrands",
                    [](CatalogStore &s) {
                        s.setBrands(CatalogStore::KeySet{u"arri"_s, u"cooke"_s, u"zeiss"_s});
                    },
                    u"3 brands"_s,
                    {},
                    0,
                    true},
        SummaryCase{"FormatOnly",
                    [](CatalogStore &s) { s.setFormat(FormatFilter::spherical); },
                    u"All brands"_s,
                    {},
                    0,
                    true},
        SummaryCase{"TwoTypesAndFocalMin",
                    [](CatalogStore &s) {
                        s.setTypes({u"prime"_s, u"zoom"_s});
                        s.setFocalMin(20);
                    },
                    u"All brands"_s,
                    {},
                    3,
                    true},
        SummaryCase{"EverySetAndLimit",
                    [](CatalogStore &s) {
                        // One squeeze, two coverages, one mount and two limits add up to 6.
                        s.setSqueezes({u"2"_s});
                        s.setCoverages({u"FF"_s, u"S35"_s});
                        s.setMounts({u"PL"_s});
                        s.setFocalMax(20);
                        s.setMaxAperture(2);
                    },
                    u"All brands"_s,
                    {},
                    6,
                    true}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(FormatFilter, RawValues)
{
    using Optarium::formatFilterFromRawValue;
    EXPECT_THAT(Optarium::allFormatFilters(),
                ElementsAre(FormatFilter::all, FormatFilter::spherical, FormatFilter::anamorphic));
    // Each value has to survive the trip to its raw text and back, so a filter added to the list
    // is covered without a change here.
    for (const FormatFilter filter : Optarium::allFormatFilters())
        EXPECT_EQ(formatFilterFromRawValue(Optarium::rawValue(filter)), filter);
    // The lookup is case-sensitive, and text that matches no filter gives nullopt instead of
    // falling back to all.
    EXPECT_EQ(formatFilterFromRawValue(u"Spherical"), std::nullopt);
    EXPECT_EQ(formatFilterFromRawValue(u""), std::nullopt);
}

} // namespace
