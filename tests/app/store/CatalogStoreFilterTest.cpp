/*
 * Checks which lenses of a small loaded catalog a CatalogStore lets through under its filters, and
 * how it counts, lists and groups them. One table puts the store in a state through its setters
 * and asks matches() about a single lens, sometimes with a facet left out. A second table uses the
 * same predicate as the reference for the facet counts and the filtered list, so a wrong rule in
 * the predicate itself has to show up in the first table. Tokens are read from the store after the
 * setup, because matches() is handed them by its caller. The closing tests fix the order of
 * brands, series and lenses in groups().
 */
#include "tests/app/store/StoreCatalog.h"

#include "tests/support/QtPrinters.h"
#include "tests/support/TestNames.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>

using namespace Qt::Literals::StringLiterals;
using namespace StoreTest;
using Optarium::CatalogStore;
using Optarium::Facet;
using Optarium::FormatFilter;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

namespace {

// GoogleTest builds a new fixture for each test and each table row, so a filter set in one case
// can't leak into the next.
class StoreFixture : public ::testing::Test
{
protected:
    StoreFixture() { store.load(sampleCatalog()); }

    // The id must be in the sample catalog, because the looked-up pointer is dereferenced without
    // a check. The reference points into the loaded catalog, so don't keep it across another
    // load().
    const LensCore::Lens &lens(const QString &id) const { return *store.byID().value(id); }

    CatalogStore store;
};

// One row asks a single question: after setup has run on the loaded store, does the lens pass with
// the given facet left out?
struct MatchCase
{
    const char *name;
    std::function<void(CatalogStore &)> setup;
    // Key into byID(), turned into a QString in the test body, so a misspelt id fails there and
    // not at compile time.
    const char *lensId;
    // The facet whose own filter is skipped. The {} in most rows means that every filter applies.
    std::optional<Facet> excluding;
    bool expected;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// MatchCase. Without it, a failing row would be printed as raw bytes instead of its name.
void PrintTo(const MatchCase &c, std::ostream *os)
{
    *os << c.name;
}

// Joins the loaded store with the table parameter. WithParamInterface is used because StoreFixture
// already brings in ::testing::Test, which TestWithParam would inherit a second time.
class MatchesTest : public StoreFixture, public ::testing::WithParamInterface<MatchCase>
{};

TEST_P(MatchesTest, FollowsTheFilterRules)
{
    const MatchCase &c = GetParam();
    // The setup has to run before queryTokens() is read below. Otherwise the tokens would belong
    // to the empty query, and a row such as OneTokenMissing would pass the lens.
    c.setup(store);
    EXPECT_EQ(store.matches(lens(QString::fromUtf8(c.lensId)), c.excluding, store.queryTokens()),
              c.expected);
}

// Builds a setup step for rows that set nothing but the query. The text is captured by value
// because the step runs long after the call that made it has returned.
const auto query = [](const QString &text) {
    return [text](CatalogStore &s) { s.setQuery(text); };
};
const auto nothing = [](CatalogStore &) {};

// The lambda at the end turns each row's name into part of the test name, so names must be unique
// within the table and use only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    CatalogStore, MatchesTest,
    ::testing::Values(
        // Search tokens: every one must occur in the search text.
        MatchCase{"EveryTokenPresent", query(u"alpha arri"_s), "alpha", {}, true},
        MatchCase{"OneTokenMissing", query(u"alpha cooke"_s), "alpha", {}, false},
        MatchCase{"QueryIsLowerCased", query(u"ALPHA Signature"_s), "alpha", {}, true},
        MatchCase{"TabStaysInsideToken", query(u"mystery\tlens"_s), "ghost", {}, true},
        MatchCase{"TabTokenNeedsTab", query(u"alpha\tarri"_s), "alpha", {}, false},
        MatchCase{"CanonicalEquivalence", query(u"cafe\u0301"_s), "cafe", {}, true},
        MatchCase{"NoFilterPassesAll", nothing, "ghost", {}, true},
        // Search everywhere overrides every other filter, but only with tokens.
        MatchCase{"EverywhereOverridesFilters",
                  [](CatalogStore &s) {
                      // Alpha is spherical, so this format alone would reject it. The empty brand
                      // set and the minimum of 500 would each do so too, as rows further down show
                      // with the same or a lower limit.
                      s.setFormat(FormatFilter::anamorphic);
                      s.setBrands(CatalogStore::KeySet{});
                      s.setFocalMin(500);
                      s.setMaxAperture(1.0);
                      // This token occurs in alpha's search text, and that is what lets the
                      // override take effect.
                      s.setQuery(u"alpha"_s);
                      s.setSearchEverywhere(true);
                  },
                  "alpha",
                  {},
                  true},
        MatchCase{"EverywhereStillNeedsTokens",
                  [](CatalogStore &s) {
                      // The override lifts the other filters but not the search itself: "bravo"
                      // doesn't occur in alpha's text, so alpha still fails with no other filter
                      // set.
                      s.setQuery(u"bravo"_s);
                      s.setSearchEverywhere(true);
                  },
                  "alpha",
                  {},
                  false},
        MatchCase{"EverywhereWithoutQueryIsNoOverride",
                  [](CatalogStore &s) {
                      // With no query there are no tokens, so the flag has no effect and the
                      // format decides as usual: alpha is spherical and fails.
                      s.setSearchEverywhere(true);
                      s.setFormat(FormatFilter::anamorphic);
                  },
                  "alpha",
                  {},
                  false},
        // Brands: absent passes all, empty passes none.
        MatchCase{"EmptyBrandsPassNone",
                  [](CatalogStore &s) { s.setBrands(CatalogStore::KeySet{}); },
                  "alpha",
                  {},
                  false},
        MatchCase{"OtherBrandFails",
                  [](CatalogStore &s) { s.setBrands(CatalogStore::KeySet{u"cooke"_s}); },
                  "alpha",
                  {},
                  false},
        MatchCase{"BrandLeftOut",
                  [](CatalogStore &s) { s.setBrands(CatalogStore::KeySet{u"cooke"_s}); }, "alpha",
                  Facet::brand, true},
        MatchCase{"BrandSelected",
                  [](CatalogStore &s) { s.setBrands(CatalogStore::KeySet{u"phantom"_s}); },
                  "ghost",
                  {},
                  true},
        // Format.
        MatchCase{"SphericalRejectsAnamorphic",
                  [](CatalogStore &s) { s.setFormat(FormatFilter::spherical); },
                  "charlie",
                  {},
                  false},
        MatchCase{"AnamorphicRejectsSpherical",
                  [](CatalogStore &s) { s.setFormat(FormatFilter::anamorphic); },
                  "alpha",
                  {},
                  false},
        MatchCase{"AnamorphicPasses",
                  [](CatalogStore &s) { s.setFormat(FormatFilter::anamorphic); },
                  "charlie",
                  {},
                  true},
        MatchCase{"FormatLeftOut", [](CatalogStore &s) { s.setFormat(FormatFilter::anamorphic); },
                  "alpha", Facet::format, true},
        // Type, squeeze, coverage and mount sets.
        MatchCase{
            "TypeSelected", [](CatalogStore &s) { s.setTypes({u"zoom"_s}); }, "cafe", {}, true},
        MatchCase{"TypeNotSelected",
                  [](CatalogStore &s) { s.setTypes({u"zoom"_s}); },
                  "alpha",
                  {},
                  false},
        MatchCase{"TypeLeftOutButSqueezeNot",
                  [](CatalogStore &s) {
                      // Alpha fails both filters. Leaving out the type facet lifts the first, but
                      // the squeeze filter still rejects the lens, which shows that exactly the
                      // named facet is skipped.
                      s.setTypes({u"zoom"_s});
                      s.setSqueezes({u"2"_s});
                  },
                  "alpha", Facet::type, false},
        MatchCase{"SqueezeSelected",
                  [](CatalogStore &s) { s.setSqueezes({u"2"_s}); },
                  "charlie",
                  {},
                  true},
        MatchCase{"SqueezeNotSelected",
                  [](CatalogStore &s) { s.setSqueezes({u"2"_s}); },
                  "alpha",
                  {},
                  false},
        MatchCase{"CoverageShared",
                  [](CatalogStore &s) {
                      // A lens holds a list of coverage tags, unlike its single type or squeeze,
                      // so here the chosen set is compared with a list. An untagged lens such as
                      // ghost has nothing to share and fails once a tag is chosen.
                      s.setCoverages({u"FF"_s, u"LF"_s});
                  },
                  "alpha",
                  {},
                  true},
        MatchCase{"CoverageOther",
                  [](CatalogStore &s) { s.setCoverages({u"FF"_s}); },
                  "charlie",
                  {},
                  false},
        MatchCase{"CoverageUntagged",
                  [](CatalogStore &s) { s.setCoverages({u"FF"_s}); },
                  "ghost",
                  {},
                  false},
        MatchCase{
            "MountGroupShared", [](CatalogStore &s) { s.setMounts({u"PL"_s}); }, "alpha", {}, true},
        MatchCase{
            "MountGroupOther", [](CatalogStore &s) { s.setMounts({u"PL"_s}); }, "cafe", {}, false},
        MatchCase{"MountLeftOut", [](CatalogStore &s) { s.setMounts({u"PL"_s}); }, "cafe",
                  Facet::mount, true},
        // Focal range: overlap, never left out.
        MatchCase{"ZoomReachesMin", [](CatalogStore &s) { s.setFocalMin(50); }, "cafe", {}, true},
        MatchCase{"PrimeBelowMin", [](CatalogStore &s) { s.setFocalMin(50); }, "alpha", {}, false},
        MatchCase{
            "NoFocalFailsMin", [](CatalogStore &s) { s.setFocalMin(50); }, "ghost", {}, false},
        MatchCase{"FocalNeverLeftOut", [](CatalogStore &s) { s.setFocalMin(50); }, "alpha",
                  Facet::type, false},
        MatchCase{
            "ZoomStartsBelowMax", [](CatalogStore &s) { s.setFocalMax(30); }, "cafe", {}, true},
        MatchCase{"PrimeAboveMax", [](CatalogStore &s) { s.setFocalMax(30); }, "alpha", {}, false},
        MatchCase{"NaNLimitFails",
                  [](CatalogStore &s) { s.setFocalMin(std::numeric_limits<double>::quiet_NaN()); },
                  "alpha",
                  {},
                  false},
        // Aperture: T-stop at most the limit plus 1e-9.
        MatchCase{
            "ApertureAtLimit", [](CatalogStore &s) { s.setMaxAperture(2.8); }, "bravo", {}, true},
        MatchCase{"ApertureWithinTolerance",
                  [](CatalogStore &s) { s.setMaxAperture(2.8); },
                  "cafe",
                  {},
                  true},
        MatchCase{
            "ApertureAbove", [](CatalogStore &s) { s.setMaxAperture(2.8); }, "charlie", {}, false},
        MatchCase{
            "NoApertureFails", [](CatalogStore &s) { s.setMaxAperture(2.8); }, "ghost", {}, false}),
    [](const auto &info) { return std::string(info.param.name); });

// Pairs the raw query text with the tokens expected from it, in order.
struct TokenCase
{
    QString query;
    QStringList tokens;
};

class QueryTokensTest : public ::testing::TestWithParam<TokenCase>
{};

// Only the space separates tokens. Tabs and newlines stay inside them, which the tab rows of the
// matching table rely on.
TEST_P(QueryTokensTest, SplitsAtSpacesOnly)
{
    // No catalog is loaded, since the tokens depend on the query alone.
    CatalogStore store;
    store.setQuery(GetParam().query);
    EXPECT_EQ(store.queryTokens(), GetParam().tokens);
}

INSTANTIATE_TEST_SUITE_P(
    CatalogStore, QueryTokensTest,
    ::testing::Values(TokenCase{u"  Master  PRIME "_s, {u"master"_s, u"prime"_s}},
                      TokenCase{u"   "_s, {}}, TokenCase{u""_s, {}},
                      TokenCase{u"a\tb"_s, {u"a\tb"_s}}, TokenCase{u"a\nb"_s, {u"a\nb"_s}},
                      TokenCase{u"E\u0301"_s, {u"\u00e9"_s}}),
    TestNames::readable);

// The facet counts and the filtered list come from one shared pass; they must
// agree with the predicate lens by lens.
struct FilterState
{
    const char *name;
    std::function<void(CatalogStore &)> setup;
};

void PrintTo(const FilterState &s, std::ostream *os)
{
    *os << s.name;
}

// Works out counts and list the slow way, lens by lens, and compares them with what the store
// reports.
class FacetCountsTest : public StoreFixture, public ::testing::WithParamInterface<FilterState>
{
protected:
    // Gives the keys under which a lens is counted for a facet. Brand, format, type and squeeze
    // give exactly one. Coverage and mount can give several or none, so one lens may raise several
    // counts, and their sum need not equal the number of lenses.
    static QStringList keysOf(const LensCore::Lens &lens, Facet facet)
    {
        // There is no default label, so a compiler that checks enum switches can point out a facet
        // added later without a case. Mount breaks out to the final return, which gives every path
        // a value.
        switch (facet) {
        case Facet::brand:
            return {lens.brandKey()};
        case Facet::format:
            return {lens.isAnamorphic() ? u"anamorphic"_s : u"spherical"_s};
        case Facet::type:
            return {lens.type()};
        case Facet::squeeze:
            return {lens.squeezeKey()};
        case Facet::coverage:
            return lens.covTags();
        case Facet::mount:
            break;
        }
        return lens.mountGroups();
    }
};

TEST_P(FacetCountsTest, AgreeWithThePredicate)
{
    GetParam().setup(store);
    // Read once after the setup and used for every lens, since nothing below changes the query.
    const QStringList tokens = store.queryTokens();
    for (const Facet facet : Optarium::allFacets) {
        // Only keys that occur are entered, so the comparison also demands that the store report
        // no key with a count of zero.
        CatalogStore::FacetCounts expected;
        for (const auto &l : store.lenses()) {
            // The facet being counted is left out, so its counts show what each of its values
            // would offer under the remaining filters. The other facets, the limits and the query
            // still apply.
            if (store.matches(*l, facet, tokens)) {
                for (const QString &key : keysOf(*l, facet))
                    ++expected[key];
            }
        }
        EXPECT_EQ(store.facetCounts(facet), expected) << "facet " << int(facet);
    }
    // Collected in the order of lenses(), so the comparison also requires filtered() to keep that
    // order.
    QStringList expectedIds;
    for (const auto &l : store.lenses()) {
        // No facet is left out here, because the list has to obey all filters together.
        if (store.matches(*l, std::nullopt, tokens))
            expectedIds.append(l->id());
    }
    EXPECT_EQ(ids(store.filtered()), expectedIds);
}

// The rows run from no filter, through one and several facets, to limits, queries and the
// override. The store must agree with the predicate in each of these states, both in the counts
// and in the list.
INSTANTIATE_TEST_SUITE_P(
    CatalogStore, FacetCountsTest,
    ::testing::Values(FilterState{"NoFilters", [](CatalogStore &) {}},
                      FilterState{"OneFacet", [](CatalogStore &s) { s.setMounts({u"PL"_s}); }},
                      FilterState{"TwoFacets",
                                  [](CatalogStore &s) {
                                      // Three facets are set, so counting any one of them leaves
                                      // the other two in force, while counting brand, type or
                                      // squeeze leaves all three.
                                      s.setMounts({u"PL"_s});
                                      s.setFormat(FormatFilter::spherical);
                                      s.setCoverages({u"FF"_s});
                                  }},
                      FilterState{"FacetsAndLimits",
                                  [](CatalogStore &s) {
                                      // The focal limit belongs to no facet, so it must narrow the
                                      // counts of every facet, including those of brand and type.
                                      s.setBrands(CatalogStore::KeySet{u"arri"_s, u"zeiss"_s});
                                      s.setTypes({u"prime"_s});
                                      s.setFocalMax(45);
                                  }},
                      FilterState{"QueryAndFacet",
                                  [](CatalogStore &s) {
                                      s.setQuery(u"a"_s);
                                      s.setSqueezes({u"1"_s});
                                  }},
                      // Tokens inside words, two in one word, one spanning a tab, one
                      // running past a word's end, and the same word in many lenses.
                      FilterState{"QueryInsideWords",
                                  [](CatalogStore &s) { s.setQuery(u"ph lph ign"_s); }},
                      FilterState{"QueryAcrossATab",
                                  [](CatalogStore &s) { s.setQuery(u"ery\tle"_s); }},
                      FilterState{"QueryPastAWordEnd",
                                  [](CatalogStore &s) { s.setQuery(u"arriz"_s); }},
                      FilterState{"QueryCommonWord",
                                  [](CatalogStore &s) { s.setQuery(u"pl prime"_s); }},
                      FilterState{"SearchEverywhere",
                                  [](CatalogStore &s) {
                                      // Without the override the empty brand set would leave the
                                      // list empty. With it, the token "c" alone decides, in the
                                      // counts as well as in the list.
                                      s.setQuery(u"c"_s);
                                      s.setSearchEverywhere(true);
                                      s.setBrands(CatalogStore::KeySet{});
                                      s.setMaxAperture(1);
                                  }}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(StoreFixture, FacetCountsLeaveTheirOwnFacetOut)
{
    // Only charlie is anamorphic. The format counts ignore this filter and still cover all five
    // lenses, 4 + 1, while the brand counts obey it and see just charlie's brand.
    store.setFormat(FormatFilter::anamorphic);
    EXPECT_THAT(ids(store.filtered()), ElementsAre(u"charlie"_s));
    EXPECT_EQ(store.facetCounts(Facet::format),
              (CatalogStore::FacetCounts{{u"spherical"_s, 4}, {u"anamorphic"_s, 1}}));
    EXPECT_EQ(store.facetCounts(Facet::brand), (CatalogStore::FacetCounts{{u"cooke"_s, 1}}));

    // The format filter is lifted first so that the empty brand set is the only filter in force.
    store.setFormat(FormatFilter::all);
    store.setBrands(CatalogStore::KeySet{});
    EXPECT_THAT(store.filtered(), IsEmpty());
    // The brand counts disregard the empty set and add up to all five lenses, 2 + 1 + 1 + 1. The
    // mount counts below obey it and have nothing to count.
    EXPECT_EQ(store.facetCounts(Facet::brand),
              (CatalogStore::FacetCounts{
                  {u"arri"_s, 2}, {u"cooke"_s, 1}, {u"zeiss"_s, 1}, {u"phantom"_s, 1}}));
    EXPECT_THAT(store.facetCounts(Facet::mount), IsEmpty());
}

TEST_F(StoreFixture, GroupsByBrandNameAndSeriesOrder)
{
    const auto &groups = store.groups();
    QStringList names;
    for (const auto &brand : groups)
        names.append(brand.name);
    // Case-insensitive: the brand without a record is named by its key.
    EXPECT_THAT(names, ElementsAre(u"ARRI"_s, u"Cooke"_s, u"phantom"_s, u"Zeiss"_s));

    // The first group is ARRI, as the order checked above guarantees. Its series takes the display
    // name from a series record, so that record must be present.
    const LensCore::SeriesGroup &arri = groups.at(0).series.at(0);
    EXPECT_EQ(arri.id, u"arri-sp"_s);
    EXPECT_EQ(arri.name, u"Signature"_s);
    ASSERT_TRUE(arri.series);
    EXPECT_THAT(ids(arri.lenses), ElementsAre(u"alpha"_s, u"bravo"_s));

    // Alpha lies below 45 and bravo does not. The groups are read again after the change, and
    // brands with no lens left have dropped out, which takes four groups down to two.
    store.setFocalMin(45);
    const auto &narrowed = store.groups();
    ASSERT_EQ(narrowed.size(), 2);
    // The filter shortens lenses, while all keeps the whole series, so a view can still tell how
    // much has been filtered away.
    EXPECT_THAT(ids(narrowed.at(0).series.at(0).lenses), ElementsAre(u"bravo"_s));
    EXPECT_THAT(ids(narrowed.at(0).series.at(0).all), ElementsAre(u"alpha"_s, u"bravo"_s));

    store.setQuery(u"nothing matches this"_s);
    EXPECT_THAT(store.groups(), IsEmpty());
}

// Loads a catalog whose records are deliberately out of order, so that each expected order must
// come from sorting and not from the input.
TEST(CatalogStoreGroups, SeriesOrderWithinBrandAndFocalOrderWithinSeries)
{
    using LensCore::RawSeries;
    // Every series record names brand "b", including the one whose lenses end up under "c".
    const auto series = [](const char *key, const char *name, const char *type) {
        return RawSeries{.stableKey = QString::fromUtf8(key),
                         .manufacturerKey = u"b"_s,
                         .displayName = QString::fromUtf8(name),
                         .lensType = QString::fromUtf8(type)};
    };
    // The id doubles as the display name. Focal length and T-stop may be absent, which the
    // ordering checks need.
    const auto lens = [](const char *id, const char *seriesKey, const char *brand,
                         std::optional<double> focal, std::optional<double> tStop) {
        return LensCore::RawDefinition{.stableKey = QString::fromUtf8(id),
                                       .manufacturerKey = QString::fromUtf8(brand),
                                       .seriesKey = QString::fromUtf8(seriesKey),
                                       .displayName = QString::fromUtf8(id),
                                       .focalLengthMm = focal,
                                       .apertureStart = tStop};
    };
    CatalogStore store;
    store.load(SnapshotBuilder()
                   .brand(u"b"_s, u"Brand"_s)
                   .brand(u"c"_s, u"Other"_s)
                   .series(series("z-zoom", "Ultra", "zoom"))
                   .series(series("p-prime", "ultra", "prime"))
                   .series(series("a-first", "Master", "prime"))
                   .lens(lens("z1", "z-zoom", "b", 50, {}))
                   .lens(lens("p2", "p-prime", "b", 85, 1.4))
                   .lens(lens("p1", "p-prime", "b", {}, 1.4))
                   .lens(lens("p3", "p-prime", "b", 85, {}))
                   .lens(lens("p0", "p-prime", "b", 85, 1.4))
                   // A series whose lenses carry two brands goes wholly to the
                   // brand of its first lens in focal order.
                   .lens(lens("m2", "a-first", "b", 50, {}))
                   .lens(lens("m1", "a-first", "c", 25, {}))
                   .build());

    // Brand "b" has the series with the names "Ultra" and "ultra". The series "Master" is missing
    // from it, although its record and one of its lenses name "b", because its first lens by focal
    // length, m1 at 25, belongs to "c".
    const auto &groups = store.groups();
    ASSERT_EQ(groups.size(), 2);
    EXPECT_EQ(groups.at(0).id, u"b"_s);
    QStringList seriesIds;
    for (const auto &s : groups.at(0).series)
        seriesIds.append(s.id);
    // Same name in another case: the prime series first.
    EXPECT_THAT(seriesIds, ElementsAre(u"p-prime"_s, u"z-zoom"_s));
    // Equal lenses keep catalog order; no focal length goes last.
    EXPECT_THAT(ids(groups.at(0).series.at(0).lenses),
                ElementsAre(u"p2"_s, u"p0"_s, u"p3"_s, u"p1"_s));
    // p2, p0 and p3 share 85 mm, so the T-stop decides next: the two at 1.4 come before p3, which
    // has none. p2 stays ahead of p0 because it was loaded first, although its id sorts later. The
    // index by series uses the same order as the groups.
    EXPECT_THAT(ids(store.bySeries().value(u"p-prime"_s)),
                ElementsAre(u"p2"_s, u"p0"_s, u"p3"_s, u"p1"_s));
    EXPECT_EQ(groups.at(1).name, u"Other"_s);
    EXPECT_THAT(ids(groups.at(1).series.at(0).lenses), ElementsAre(u"m1"_s, u"m2"_s));
}

} // namespace
