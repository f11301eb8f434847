/*
 * Checks the lens detail pane at three levels. Plain functions first turn a lens into spec rows,
 * stat tiles, titles and source cards, compared as text. Then a pane is built over a store loaded
 * with a catalog made in memory, and later the whole browser window is driven by keys to see where
 * focus goes. Views take their data from the store and settings of a RootTest::Env, which must
 * outlive them. Widgets are looked up by object name, so those names are part of what is checked.
 * The animation switch and the link opener are shared by the whole process, so a test that changes
 * one puts it back.
 */
#include "Optarium/Browser/BrowserRootView.h"
#include "Optarium/Browser/LensDetail/LensDetailContent.h"
#include "Optarium/Browser/LensDetail/LensDetailSiblings.h"
#include "Optarium/Browser/LensDetail/LensDetailTiles.h"
#include "Optarium/Browser/LensDetail/LensDetailTitles.h"
#include "Optarium/Browser/LensDetail/LensDetailView.h"
#include "Optarium/Browser/LensTable/LensTable.h"
#include "Optarium/Browser/SeriesList/SeriesListView.h"
#include "Optarium/Kit/LinkOpener.h"
#include "Optarium/Kit/Motion.h"
#include "Optarium/Kit/Palette.h"
#include "tests/app/browser/RootTestSupport.h"
#include "tests/app/support/Screenshots.h"

#include "tests/support/QtPrinters.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAccessible>
#include <QApplication>
#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QWheelEvent>

using namespace Qt::Literals::StringLiterals;
using namespace Optarium;
namespace Content = Optarium::LensDetailContent;
using LensCore::Lens;
using LensCore::RawDefinition;
using LensCore::RawSeries;
using ::testing::Contains;
using ::testing::ElementsAre;

namespace Optarium {

// Lives in the namespace of RollRun because GoogleTest finds PrintTo by argument-dependent lookup.
// A run {Part::out, 3, 1} prints as "out@3+1": the part, where it starts, and how many characters
// it covers.
void PrintTo(const RollRun &r, std::ostream *os)
{
    // Indexed by the numeric value of the part, so the order here has to follow the enumerators of
    // RollRun::Part. A new enumerator needs its own word, or the lookup would read past the end.
    static const char *const parts[] = {"kept", "out", "in"};
    *os << parts[int(r.part)] << '@' << r.at << '+' << r.count;
}

} // namespace Optarium

namespace {

// The rows carry an empty optional for a missing value. This text is put in by rows() and repeated
// in the expectations, so that one string comparison covers both kinds of row.
const QString np = u"Not published"_s;

// Builds a lens for one test. The series is copied into its own shared object, so a test may
// change its RawSeries afterwards and build again without touching an earlier lens. Without a
// series a null pointer goes in, and titles then fall back to the series key.
LensCore::LensPtr lens(RawDefinition def, std::optional<RawSeries> series = {})
{
    const LensCore::RawManufacturer maker{.stableKey = u"m"_s, .displayName = u"Maker"_s};
    return Lens::make(std::move(def), series ? std::make_shared<const RawSeries>(*series) : nullptr,
                      &maker);
}

// Sets just the keys and a display name and leaves all else at its default, so each test shows
// exactly the values it depends on.
RawDefinition base()
{
    return {.stableKey = u"x"_s,
            .manufacturerKey = u"m"_s,
            .seriesKey = u"s"_s,
            .displayName = u"Name"_s};
}

// The fifteen rows as "label=value", absent values as "Not published".
QStringList rows(const Lens &l, Content::Units units = {})
{
    // Row order is kept as specRows gives it, since the tests compare whole lists with
    // ElementsAre, which checks position as well as content.
    QStringList out;
    for (const auto &row : Content::specRows(l, units))
        out.append(row.label + u'=' + row.value.value_or(np));
    return out;
}

// Pins the text and the order of the full list. Other tests reach into specRows by index, such as
// 2 for minimum aperture, 10 for filter thread and 11 for weight, so inserting or moving a row
// means updating those too. Squeeze stays unpublished because no series gives a factor.
TEST(LensDetailContent, EveryRowPublished)
{
    RawDefinition d = base();
    d.focalLengthMm = 50;
    // The unit is the prefix of both aperture rows: 1.5 reads T1.5 and 22 reads T22.
    d.apertureUnit = u"T"_s;
    d.apertureStart = 1.5;
    d.minimumAperture = 22;
    // Mixed case on purpose: each word, also after a hyphen, comes out with one capital and the
    // rest in lower case, giving "Manual Iris-Ring".
    d.apertureMode = u"MANUAL iris-ring"_s;
    d.coverage = u"Full Frame"_s;
    d.imageCircleMm = 46.3;
    // 0.45 m is about 17.7 inches, which rounds to 18, hence 1 foot 6 inches beside the metric
    // value in the row.
    d.minimumFocusM = 0.45;
    d.frontDiameterMm = 95;
    d.filterThreadMm = 77;
    d.weightKg = 1.2;
    d.lengthMm = 110;
    d.irisBlades = 11;
    d.mounts = QStringList{u"PL"_s, u"LPL"_s};
    const auto l = lens(d);
    EXPECT_THAT(rows(*l),
                ElementsAre(u"Focal length=50mm"_s, u"Max aperture=T1.5"_s, u"Min aperture=T22"_s,
                            u"Aperture mode=Manual Iris-Ring"_s, u"Optics=Spherical prime"_s,
                            u"Squeeze=Not published"_s, u"Coverage=Full Frame"_s,
                            u"Image circle=46.3 mm"_s,
                            u"Close focus=0.45 m \u00b7 1\u20326\u2033"_s,
                            u"Front diameter=95 mm"_s, u"Filter thread=M77"_s, u"Weight=1.2 kg"_s,
                            u"Length=110 mm"_s, u"Iris blades=11"_s, u"Mount=PL, LPL"_s));
    // There is no series record here, so the key "s" stands where the series name would be.
    EXPECT_EQ(Content::title(*l), u"s 50mm"_s);
}

// Starts from a lens with almost nothing set. Optics still has a text, as a lens with no stated
// format or type reads as a spherical prime. The rows leave a missing value empty, while the tiles
// show a dash in its place.
TEST(LensDetailContent, MissingValues)
{
    RawDefinition d = base();
    // The word "unknown" counts as no value, so the row must not show it as if it were a mode.
    d.apertureMode = u"unknown"_s;
    // An explicit "none" is a published fact, that the lens has no filter thread, and so differs
    // from a missing value.
    d.filterThreadStatus = u"explicit_none"_s;
    const auto l = lens(d);
    EXPECT_THAT(rows(*l),
                ElementsAre(u"Focal length="_s + np, u"Max aperture="_s + np,
                            u"Min aperture="_s + np, u"Aperture mode="_s + np,
                            u"Optics=Spherical prime"_s, u"Squeeze="_s + np, u"Coverage="_s + np,
                            u"Image circle="_s + np, u"Close focus="_s + np,
                            u"Front diameter="_s + np, u"Filter thread=None"_s, u"Weight="_s + np,
                            u"Length="_s + np, u"Iris blades="_s + np, u"Mount="_s + np));
    const QString dash(QChar(0x2014));
    EXPECT_EQ(Content::tiles(*l, {}), (QList<Content::Tile>{{u"Focal"_s, dash},
                                                            {u"Aperture"_s, dash},
                                                            {u"Close focus"_s, dash},
                                                            {u"Weight"_s, dash}}));
    // Without a focal length the name stands in.
    EXPECT_EQ(Content::title(*l), u"s Name"_s);
    // The title puts the series in front, the sibling text does not.
    EXPECT_EQ(Content::siblingText(*l), u"Name"_s);

    // A blank coverage text is not a value.
    for (const QString &blank : {u""_s, u"  "_s}) {
        // A fresh definition for each blank text. On failure the printed size tells the cases
        // apart: 0 for the empty text, 2 for the two spaces.
        RawDefinition b = base();
        b.coverage = blank;
        EXPECT_THAT(rows(*lens(b)), Contains(u"Coverage="_s + np)) << blank.size();
    }
}

// A thread size and a thread status can both be present. These cases settle which one wins and
// what the row says when just one of them, or neither, is there.
TEST(LensDetailContent, FilterThreadAndMinimumApertureUnits)
{
    // Returns the value of row 10, the filter thread, for one pair of size and status. The
    // optional is returned by value, as the lens and its row list are gone once the lambda ends.
    const auto thread = [](std::optional<double> mm, std::optional<QString> status) {
        RawDefinition d = base();
        d.filterThreadMm = mm;
        d.filterThreadStatus = std::move(status);
        return Content::specRows(*lens(d), {}).at(10).value;
    };
    // A size in millimetres wins over a status, even one that says there is no thread.
    EXPECT_EQ(thread(77, u"none"_s), u"M77"_s);
    EXPECT_EQ(thread(82.5, {}), u"M82.5"_s);
    EXPECT_EQ(thread({}, u"none"_s), u"None"_s);
    EXPECT_EQ(thread({}, u"not_applicable"_s), u"Not applicable"_s);
    // A status outside the known words gives no value at all; its raw text must not reach the row.
    EXPECT_EQ(thread({}, u"measured"_s), std::nullopt);
    EXPECT_EQ(thread({}, {}), std::nullopt);

    // No maximum aperture is set here: the unit and the minimum alone are enough for a full value.
    RawDefinition d = base();
    d.apertureUnit = u"F"_s;
    d.minimumAperture = 16;
    EXPECT_EQ(Content::specRows(*lens(d), {}).at(2).value, u"F16"_s);
}

// One choice of units with the texts expected from it. Weight is held twice because the tile and
// the row differ when both units are asked for.
struct UnitCase
{
    const char *name;
    Content::Units units;
    QString weightTile;
    QString weightRow;
    QString focusTile;
    QString frontRow;
};

// Without this GoogleTest would print a failing parameter as raw bytes; the case name is what a
// reader can use.
void PrintTo(const UnitCase &c, std::ostream *os)
{
    *os << c.name;
}

class DetailUnitTest : public ::testing::TestWithParam<UnitCase>
{};

// A tile has room for one unit and shows the metric one when "both" is set, while the row joins
// the two with a middle dot. Tiles 2 and 3 are close focus and weight; rows 9 and 11 are front
// diameter and weight.
TEST_P(DetailUnitTest, TilesShowThePrimaryRowsBoth)
{
    RawDefinition d = base();
    d.weightKg = 1.2;
    d.minimumFocusM = 0.45;
    d.frontDiameterMm = 95;
    const auto l = lens(d);
    const auto tiles = Content::tiles(*l, GetParam().units);
    const auto specs = Content::specRows(*l, GetParam().units);
    EXPECT_EQ(tiles.at(3).value, GetParam().weightTile);
    EXPECT_EQ(specs.at(11).value, GetParam().weightRow);
    EXPECT_EQ(tiles.at(2).value, GetParam().focusTile);
    EXPECT_EQ(specs.at(9).value, GetParam().frontRow);
}

// The unit words go in the order distance, weight, size. The imperial numbers are rounded to two
// decimals: 1.2 kg times 2.2046 is 2.6455, shown as 2.65 lb, and 95 mm divided by 25.4 is 3.74 in.
// Default units must give the same four texts as the metric choice.
INSTANTIATE_TEST_SUITE_P(
    LensDetailContent, DetailUnitTest,
    ::testing::Values(UnitCase{"Defaults", {}, u"1.2 kg"_s, u"1.2 kg"_s, u"0.45 m"_s, u"95 mm"_s},
                      UnitCase{"Imperial",
                               {u"ft"_s, u"lb"_s, u"in"_s},
                               u"2.65 lb"_s,
                               u"2.65 lb"_s,
                               u"1\u20326\u2033"_s,
                               u"3.74 in"_s},
                      UnitCase{"Both",
                               {u"both"_s, u"both"_s, u"both"_s},
                               u"1.2 kg"_s,
                               u"1.2 kg \u00b7 2.65 lb"_s,
                               u"0.45 m"_s,
                               u"95 mm \u00b7 3.74 in"_s},
                      UnitCase{"Metric",
                               {u"m"_s, u"kg"_s, u"mm"_s},
                               u"1.2 kg"_s,
                               u"1.2 kg"_s,
                               u"0.45 m"_s,
                               u"95 mm"_s}),
    [](const auto &info) { return std::string(info.param.name); });

// Type, format and squeeze come from the series, focal length from the definition. The pill text
// is then followed as the series loses its values one after the other: "Ana 1.8×", then "Ana",
// then "Sph".
TEST(LensDetailContent, OpticsSqueezeAndSiblingTexts)
{
    RawSeries series{.stableKey = u"s"_s,
                     .manufacturerKey = u"m"_s,
                     .displayName = u"Sphere"_s,
                     .lensType = u"zoom"_s,
                     .opticalFormat = u"anamorphic"_s,
                     .squeezeFactor = 1.8};
    RawDefinition d = base();
    d.focalFromMm = 24;
    d.focalToMm = 70;
    const auto l = lens(d, series);
    const auto specs = Content::specRows(*l, {});
    EXPECT_EQ(specs.at(4).value, u"Anamorphic zoom"_s);
    EXPECT_EQ(specs.at(5).value, u"1.8\u00d7"_s);
    EXPECT_EQ(Content::pillText(*l), u"Ana 1.8\u00d7"_s);
    // A focal range is joined by an en dash, and the sibling text leaves out the "mm".
    EXPECT_EQ(Content::siblingText(*l), u"24\u201370"_s);

    // Changing the series here does not reach the lens built above, which holds its own copy. Each
    // check below builds a new lens.
    series.squeezeFactor.reset();
    EXPECT_EQ(Content::pillText(*lens(d, series)), u"Ana"_s);
    series.opticalFormat.reset();
    EXPECT_EQ(Content::pillText(*lens(d, series)), u"Sph"_s);
}

// Ids are gathered from the definition, then its enrichment, then the series, and a repeat is
// dropped in favour of its first place. Here a, b is followed by b, c and then c, a, d: b, c and a
// are already there when they come again, which leaves a, b, c, d.
TEST(LensDetailContent, SourceIdsKeepTheirFirstPlace)
{
    RawSeries series{.stableKey = u"s"_s, .manufacturerKey = {}, .displayName = {}};
    series.sourceIds = QStringList{u"c"_s, u"a"_s, u"d"_s};
    RawDefinition d = base();
    d.sourceIds = QStringList{u"a"_s, u"b"_s};
    d.enrichmentSourceIds = QStringList{u"b"_s, u"c"_s};
    EXPECT_THAT(Content::sourceIds(*lens(d, series)), ElementsAre(u"a"_s, u"b"_s, u"c"_s, u"d"_s));
    EXPECT_TRUE(Content::sourceIds(*lens(base())).isEmpty());
}

// A raw source and the card it should give. An empty url means a card that leads nowhere, which is
// right for a printed reference and for text that is no usable web address.
struct SourceCase
{
    const char *name;
    LensCore::RawSource source;
    QString title;
    QString subtitle;
    bool document;
    std::optional<QString> url;
};

void PrintTo(const SourceCase &c, std::ostream *os)
{
    *os << c.name;
}

class SourceCardTest : public ::testing::TestWithParam<SourceCase>
{};

// Checks one source against its whole card.
TEST_P(SourceCardTest, Card)
{
    const auto card = Content::sourceCard(GetParam().source);
    EXPECT_EQ(card.title, GetParam().title);
    EXPECT_EQ(card.subtitle, GetParam().subtitle);
    EXPECT_EQ(card.document, GetParam().document);
    // Turned into text so that a failure prints the address, with an absent url kept apart from an
    // empty one.
    EXPECT_EQ(card.url ? std::optional(card.url->toString()) : std::nullopt, GetParam().url);
    // Host and url come as a pair: a card with an address has a host to show, and a card without
    // one has neither.
    EXPECT_EQ(card.host.has_value(), card.url.has_value());
}

// Fills just the fields that differ between the cases. Left out, publisher and type stay empty,
// which is how the fallbacks in the title and subtitle are reached.
LensCore::RawSource source(std::optional<QString> ref, std::optional<QString> publisher = {},
                           std::optional<QString> type = {})
{
    return {.sourceId = u"id"_s, .publisher = publisher, .type = type, .urlOrReference = ref};
}

// The title is the publisher, else the host, else "Source". The subtitle is a word for the type,
// "Product page" when there is none, followed by the host if the card has one. The later cases
// each fail to be a web address in another way, and all must end as a plain card with no host.
INSTANTIATE_TEST_SUITE_P(
    LensDetailContent, SourceCardTest,
    ::testing::Values(
        SourceCase{"PublisherAndAddress",
                   source(u"https://www.cooke.example/s4"_s, u"Cooke"_s, u"official_web"_s),
                   u"Cooke"_s, u"Product page \u00b7 cooke.example"_s, false,
                   u"https://www.cooke.example/s4"_s},
        SourceCase{"HostStandsForAMissingPublisher",
                   source(u"http://www.shop.example/a.pdf"_s, {}, u"official_pdf"_s),
                   u"shop.example"_s, u"Document \u00b7 shop.example"_s, true,
                   u"http://www.shop.example/a.pdf"_s},
        // Only a leading "www." goes.
        SourceCase{"InnerWwwStays", source(u"https://cdn.www.example/x"_s), u"cdn.www.example"_s,
                   u"Product page \u00b7 cdn.www.example"_s, false, u"https://cdn.www.example/x"_s},
        SourceCase{"ReferenceText", source(u"Catalogue 2019, p. 12"_s, {}, u"image_scan"_s),
                   u"Source"_s, u"Spec sheet"_s, true, std::nullopt},
        SourceCase{"NoReference", source({}, u"Archive"_s, u"rental_house"_s), u"Archive"_s,
                   u"Rental catalog"_s, false, std::nullopt},
        // Starts with "http" but is no web address with a host: a plain card.
        SourceCase{"HttpPrefixOnly", source(u"httpfoo"_s), u"Source"_s, u"Product page"_s, false,
                   std::nullopt},
        SourceCase{"OtherScheme", source(u"httpx://example.com/"_s), u"Source"_s, u"Product page"_s,
                   false, std::nullopt},
        SourceCase{"NoHost", source(u"http:relative/path"_s), u"Source"_s, u"Product page"_s, false,
                   std::nullopt},
        SourceCase{"CaseSensitivePrefix", source(u"HTTPS://example.com"_s), u"Source"_s,
                   u"Product page"_s, false, std::nullopt},
        SourceCase{"Unparsable", source(u"http://exa mple.com/"_s), u"Source"_s, u"Product page"_s,
                   false, std::nullopt}),
    [](const auto &info) { return std::string(info.param.name); });

// Which characters of a stat value roll when it changes.
struct RollCase
{
    const char *name;
    QString from;
    QString to;
    // The position of an `out` run counts in the old text and that of an `in` run in the new text.
    // The two may cover the same columns, as both characters are on screen during the roll.
    QList<RollRun> runs;
};

void PrintTo(const RollCase &c, std::ostream *os)
{
    *os << c.name;
}

class RollRunsTest : public ::testing::TestWithParam<RollCase>
{};

// Compares the lists in order, so the sequence of the runs is fixed along with their content.
TEST_P(RollRunsTest, Runs)
{
    EXPECT_EQ(rollRuns(GetParam().from, GetParam().to), GetParam().runs);
}

using Part = RollRun::Part;

// For the longer case, "1.2 kg" and "1.25 kg" share the 3 characters "1.2". The remaining 3 of the
// old text roll out and the remaining 4 of the new one roll in, both from position 3. A part with
// nothing in it gives no run: the shorter case has no `in`, and starting from nothing has no
// `out`.
INSTANTIATE_TEST_SUITE_P(
    LensDetailTiles, RollRunsTest,
    ::testing::Values(
        // As long as each other: each column by itself, the unchanged ones stay.
        RollCase{"SameLengthRollsOnlyTheChangedColumns",
                 u"50mm"_s,
                 u"85mm"_s,
                 {{Part::out, 0, 1},
                  {Part::in, 0, 1},
                  {Part::out, 1, 1},
                  {Part::in, 1, 1},
                  {Part::kept, 2, 1},
                  {Part::kept, 3, 1}}},
        RollCase{"SameLengthInnerColumn",
                 u"1.2 kg"_s,
                 u"1.4 kg"_s,
                 {{Part::kept, 0, 1},
                  {Part::kept, 1, 1},
                  {Part::out, 2, 1},
                  {Part::in, 2, 1},
                  {Part::kept, 3, 1},
                  {Part::kept, 4, 1},
                  {Part::kept, 5, 1}}},
        // Of other lengths the columns no longer line up: all after the common beginning
        // rolls, the unit too.
        RollCase{"LongerRollsAfterTheCommonBeginning",
                 u"1.2 kg"_s,
                 u"1.25 kg"_s,
                 {{Part::kept, 0, 3}, {Part::out, 3, 3}, {Part::in, 3, 4}}},
        RollCase{"ShorterWithTheWholeNewValueInCommon",
                 u"1.25"_s,
                 u"1.2"_s,
                 {{Part::kept, 0, 3}, {Part::out, 3, 1}}},
        RollCase{"NothingInCommon", u"9 kg"_s, u"10 kg"_s, {{Part::out, 0, 4}, {Part::in, 0, 5}}},
        RollCase{"FromNothing", QString(), u"85mm"_s, {{Part::in, 0, 4}}}),
    [](const auto &info) { return std::string(info.param.name); });

// The pane over a store ----------------------------------------------------------------

LensCore::CatalogSnapshot paneCatalog()
{
    // Thirty lenses in one series give a page with many sibling chips and enough height to scroll.
    // One more lens stands by itself, with no siblings and no sources.
    StoreTest::SnapshotBuilder b;
    b.brand(u"m"_s, u"Maker"_s);
    // The name looks like markup on purpose, so a label that interpreted it would not show these
    // characters. The two sources let one card have a web address and the other plain text.
    b.series({.stableKey = u"s"_s,
              .manufacturerKey = u"m"_s,
              .displayName = u"<img src=x>"_s,
              .lensType = u"prime"_s,
              .sourceIds = QStringList{u"web"_s, u"ref"_s}});
    // Focal lengths go up by 5 from 10, so l0 is 10 mm, l3 is 25 mm and l7 is 45 mm. The source id
    // "missing" has no record in the snapshot, to see that such ids are passed over.
    for (int i = 0; i < 30; ++i) {
        b.lens({.stableKey = u"l%1"_s.arg(i),
                .manufacturerKey = u"m"_s,
                .seriesKey = u"s"_s,
                .displayName = u"Lens %1"_s.arg(i),
                .focalLengthMm = 10.0 + 5 * i,
                .apertureUnit = u"T"_s,
                .apertureStart = 2.0,
                .weightKg = 1.2,
                .sourceIds = QStringList{u"missing"_s}});
    }
    // Its series key has no series record, and no other lens shares it.
    b.lens({.stableKey = u"alone"_s,
            .manufacturerKey = u"m"_s,
            .seriesKey = u"other"_s,
            .displayName = u"Alone"_s});
    LensCore::CatalogSnapshot snapshot = b.build();
    // Source records are added to the finished snapshot and matched by id to the ids that the
    // series lists.
    snapshot.sources.append({.sourceId = u"web"_s,
                             .publisher = u"Maker"_s,
                             .urlOrReference = u"https://www.maker.example/"_s});
    snapshot.sources.append({.sourceId = u"ref"_s, .urlOrReference = u"Brochure 2020"_s});
    return snapshot;
}

// Loads the catalog once per test; each test then opens the pane on the lens it needs with show().
class DetailViewTest : public ::testing::Test
{
protected:
    DetailViewTest() { env.load(paneCatalog()); }

    // Replaces any earlier pane. The fixed size keeps scroll ranges comparable between tests, and
    // processing events lets the pending layout run, without which positions and the scroll
    // maximum could not be relied on.
    void show(const QString &id)
    {
        view = std::make_unique<LensDetailView>(&env.store, env.settings.get(), id);
        view->resize(420, 700);
        view->show();
        QCoreApplication::processEvents();
    }

    // Gives null when no child has that name and type, which some tests use to check that a widget
    // was not made.
    template <typename T = QWidget>
    T *child(const QString &name) const
    {
        return view->findChild<T *>(name);
    }

    // Declared before the view, so it is destroyed after it: the view holds pointers to this store
    // and these settings.
    RootTest::Env env;
    std::unique_ptr<LensDetailView> view;
};

// The page counts as scrolled above 96, not at it: 96 leaves the header hidden and 97 shows it at
// the top. Going back below the limit must hide it again.
TEST_F(DetailViewTest, StickyHeaderAfter96)
{
    show(u"l3"_s);
    QScrollBar *bar = view->scrollArea()->verticalScrollBar();
    // A page too short would clamp the values set below, and the checks around the limit would
    // then say nothing.
    ASSERT_GT(bar->maximum(), 200);
    auto *sticky = child(u"stickyLensHeader"_s);
    EXPECT_FALSE(sticky->isVisible());
    bar->setValue(96);
    EXPECT_FALSE(view->isScrolled());
    bar->setValue(97);
    EXPECT_TRUE(view->isScrolled());
    EXPECT_TRUE(sticky->isVisible());
    EXPECT_EQ(sticky->y(), 0);
    OptariumTest::shoot(view.get(), u"detail-scrolled"_s);
    bar->setValue(40);
    EXPECT_FALSE(view->isScrolled());
    EXPECT_FALSE(sticky->isVisible());
}

// Sets two ways of changing the lens side by side. A click on a chip keeps the reader's place on
// the page, while showLens counts as a new selection and returns to the top.
TEST_F(DetailViewTest, SiblingClickShowsThatLensInPlace)
{
    show(u"l3"_s);
    QScrollBar *bar = view->scrollArea()->verticalScrollBar();
    // Beyond 96, so the page is in its scrolled state as well, and the showLens call further down
    // has to clear that state along with the position.
    bar->setValue(150);
    auto *chip = child<QAbstractButton>(u"siblingChip:l7"_s);
    ASSERT_TRUE(chip);
    EXPECT_EQ(chip->accessibleName(), u"Lens 7"_s) << "its own title, not the bare 45";
    EXPECT_TRUE(chip->text().isEmpty()) << "catalog text never becomes a mnemonic";
    QTest::mouseClick(chip, Qt::LeftButton);
    EXPECT_EQ(view->currentId(), u"l7"_s);
    EXPECT_EQ(child<QLabel>(u"detailTitle"_s)->text(), u"<img src=x> 45mm"_s);
    // The text of a label reads back as set even if it is drawn as rich text, so the format has to
    // be checked separately.
    EXPECT_EQ(child<QLabel>(u"detailTitle"_s)->textFormat(), Qt::PlainText);
    EXPECT_EQ(view->navigationTitle(), u"<img src=x> 45mm"_s);
    EXPECT_EQ(bar->value(), 150) << "the scroll position stays";
    // A new selection starts afresh.
    view->showLens(u"l1"_s);
    EXPECT_EQ(bar->value(), 0);
    EXPECT_FALSE(view->isScrolled());
}

// A changed setting must reach the row without events being processed in between and without a new
// widget: the same pointer is read before and after.
TEST_F(DetailViewTest, UnitsAndCatalogChangesShowAtOnce)
{
    show(u"l3"_s);
    auto *weight = child(u"specRow:Weight"_s);
    EXPECT_EQ(weight->accessibleName(), u"Weight: 1.2 kg"_s);
    env.settings->setValue(u"unitWeight"_s, u"lb"_s);
    EXPECT_EQ(weight->accessibleName(), u"Weight: 2.65 lb"_s);
    // This lens has no mounts, but the row still needs a name that a screen reader can speak.
    EXPECT_FALSE(child(u"specRow:Mount"_s)->accessibleName().isEmpty());

    // The new catalog replaces the one the pane was opened on. With its lens gone, the pane has to
    // swap the page for the notice rather than keep showing old values.
    env.store.load(StoreTest::sampleCatalog());
    QCoreApplication::processEvents();
    EXPECT_TRUE(child(u"lensNotFound"_s)->isVisible());
    EXPECT_FALSE(view->scrollArea()->isVisible());
}

TEST_F(DetailViewTest, SourcesAndSiblingsSections)
{
    QList<QUrl> opened;
    // Collects the addresses instead of opening them. The opener that was in force comes back as
    // the return value and is set again at the end.
    const auto previous = Kit::setLinkOpener([&](const QUrl &url) { opened.append(url); });
    show(u"l0"_s);
    auto *web = child<QAbstractButton>(u"sourceCard:web"_s);
    auto *ref = child<QAbstractButton>(u"sourceCard:ref"_s);
    ASSERT_TRUE(web && ref);
    EXPECT_FALSE(child<QAbstractButton>(u"sourceCard:missing"_s)) << "unknown ids are skipped";
    // The plain reference is clicked first, so the empty list proves that this card opens nothing.
    // In the other order it would already hold the web address.
    QTest::mouseClick(ref, Qt::LeftButton);
    EXPECT_TRUE(opened.isEmpty());
    QTest::mouseClick(web, Qt::LeftButton);
    EXPECT_EQ(opened, QList<QUrl>{QUrl(u"https://www.maker.example/"_s)});
    EXPECT_TRUE(child(u"siblingSection"_s)->isVisible());

    // The same pane is reused, so this also checks that sections shown for the last lens are
    // hidden again.
    view->showLens(u"alone"_s);
    EXPECT_FALSE(child(u"siblingSection"_s)->isVisible()) << "a lens alone in its series";
    EXPECT_FALSE(child(u"sourceSection"_s)->isVisible());
    Kit::setLinkOpener(previous);
}

// With animations on, a sibling click springs the column from where each item was to where
// the new lens puts it; an item that was hidden fades in; all of it settles on the layout.
TEST(DetailViewMotion, ASiblingClickSpringsTheColumnToItsNewLayout)
{
    // Just the second lens has a variant, which adds a line above the tiles. That makes the two
    // layouts differ by a known move downwards.
    StoreTest::SnapshotBuilder b;
    b.brand(u"m"_s, u"Maker"_s);
    b.series({.stableKey = u"s"_s, .manufacturerKey = u"m"_s, .displayName = u"Series"_s});
    b.lens({.stableKey = u"plain"_s,
            .manufacturerKey = u"m"_s,
            .seriesKey = u"s"_s,
            .displayName = u"Plain"_s,
            .focalLengthMm = 50.0,
            .weightKg = 1.2});
    b.lens({.stableKey = u"cine"_s,
            .manufacturerKey = u"m"_s,
            .seriesKey = u"s"_s,
            .displayName = u"Cine"_s,
            .variant = u"Cine housing"_s,
            .focalLengthMm = 85.0,
            .weightKg = 1.4});
    RootTest::Env env;
    env.load(b.build());
    // Runs while animations are still off, so each pane it returns is already at rest in its
    // layout.
    const auto open = [&](const QString &id) {
        auto view = std::make_unique<LensDetailView>(&env.store, env.settings.get(), id);
        view->resize(420, 700);
        view->show();
        QCoreApplication::processEvents();
        return view;
    };
    // This pane lives for this one statement. It gives the place where the tiles rest for the
    // second lens, the target that the animated pane must reach.
    const int settledTiles = open(u"cine"_s)->findChild<QWidget *>(u"detailTiles"_s)->y();

    const auto view = open(u"plain"_s);
    auto *tiles = view->findChild<QWidget *>(u"detailTiles"_s);
    auto *variant = view->findChild<QWidget *>(u"detailVariant"_s);
    // Taken before the click, as the starting point of the spring.
    const int before = tiles->y();
    ASSERT_LT(before, settledTiles) << "the variant line pushes the tiles down";

    Kit::setAnimationsEnabled(true);
    // Switches animations off when the test is left by any path, also by a failed ASSERT, so that
    // later tests are not affected.
    struct Restore
    {
        ~Restore() { Kit::setAnimationsEnabled(false); }
    } restore;
    QTest::mouseClick(view->findChild<QAbstractButton *>(u"siblingChip:cine"_s), Qt::LeftButton);
    // The new lens is there at once for readers; the pixels follow.
    EXPECT_EQ(view->currentId(), u"cine"_s);
    EXPECT_EQ(view->findChild<QLabel *>(u"detailTitle"_s)->text(), u"Series 85mm"_s);
    // Nothing has moved yet: the spring starts where the tiles stood, although the texts already
    // belong to the new lens.
    EXPECT_EQ(tiles->y(), before);
    EXPECT_TRUE(variant->isVisible());
    EXPECT_NE(variant->graphicsEffect(), nullptr) << "the new line fades in";
    OptariumTest::shoot(view.get(), u"detail-sibling-moving"_s);

    // The effect exists for the fade alone and is removed when it ends, so its absence is the sign
    // that the motion has finished.
    QTRY_VERIFY_WITH_TIMEOUT(variant->graphicsEffect() == nullptr, 3000);
    EXPECT_EQ(tiles->y(), settledTiles);
    // A relayout after the move keeps the layout's places.
    view->resize(380, 700);
    QCoreApplication::processEvents();
    // QRect::bottom() is the last row of pixels inside the rectangle, so 1 is added to get the
    // edge below it, then the gap of 18. With a variant line ending at an edge of 100, the tiles
    // belong at 118.
    EXPECT_EQ(tiles->y(),
              view->findChild<QWidget *>(u"detailVariant"_s)->geometry().bottom() + 1 + 18);
}

// Keys and focus in the pane --------------------------------------------------------------

QWidget *focus()
{
    // Null when no widget of the application has the focus.
    return QApplication::focusWidget();
}

// A series of seven with two lenses at 50mm, a lens alone in its series with no sources, and
// a second brand; `brand` names the first one.
LensCore::CatalogSnapshot keysCatalog(const QString &brand = u"Maker"_s,
                                      const QList<RawDefinition> &more = {})
{
    // The brand name is a parameter so that the width tests can pass a very long one, and `more`
    // adds lenses, which may join the series below by its key.
    StoreTest::SnapshotBuilder b;
    b.brand(u"m"_s, brand);
    b.brand(u"o"_s, u"Other"_s);
    b.series({.stableKey = u"s"_s,
              .manufacturerKey = u"m"_s,
              .displayName = u"Prime"_s,
              .lensType = u"prime"_s});
    // Focal length and full name. The names matter because the two lenses at 50 mm are told apart
    // by them: unit, aperture and weight are the same for all seven.
    const QList<std::pair<double, QString>> lenses{
        {18, u"Prime 18 mm T2"_s},   {25, u"Prime 25 mm T2"_s},       {35, u"Prime 35 mm T2"_s},
        {50, u"Prime 50 mm T1.5"_s}, {50, u"Prime 50 mm T2 Macro"_s}, {85, u"Prime 85 mm T2"_s},
        {135, u"Prime 135 mm T2"_s}};
    for (qsizetype i = 0; i < lenses.size(); ++i) {
        b.lens({.stableKey = u"p%1"_s.arg(i),
                .manufacturerKey = u"m"_s,
                .seriesKey = u"s"_s,
                .displayName = lenses.at(i).second,
                .focalLengthMm = lenses.at(i).first,
                .apertureUnit = u"T"_s,
                .apertureStart = 2.0,
                .weightKg = 1.2});
    }
    for (const RawDefinition &def : more)
        b.lens(def);
    b.series({.stableKey = u"solo"_s, .manufacturerKey = u"m"_s, .displayName = u"Solo"_s});
    b.lens({.stableKey = u"alone"_s,
            .manufacturerKey = u"m"_s,
            .seriesKey = u"solo"_s,
            .displayName = u"Solo 40 mm"_s,
            .focalLengthMm = 40.0});
    // The second brand gives a filter that leaves something in the results while all lenses of the
    // first brand drop out.
    b.series({.stableKey = u"os"_s, .manufacturerKey = u"o"_s, .displayName = u"Zoom"_s});
    b.lens({.stableKey = u"other"_s,
            .manufacturerKey = u"o"_s,
            .seriesKey = u"os"_s,
            .displayName = u"Zoom 24-70"_s,
            .focalFromMm = 24.0,
            .focalToMm = 70.0});
    return b.build();
}

// Like the fixture above, but for the keyboard: keys are sent to whichever widget has focus, so
// the window has to be active before a test starts.
class DetailKeysTest : public ::testing::Test
{
protected:
    DetailKeysTest() { env.load(keysCatalog()); }

    void show(const QString &id, QSize size = {420, 700})
    {
        view = std::make_unique<LensDetailView>(&env.store, env.settings.get(), id);
        view->resize(size);
        view->show();
        // Qt gives keyboard focus to widgets in the active window, so being shown is not enough
        // here and the wait is for activation.
        QApplication::setActiveWindow(view.get());
        ASSERT_TRUE(QTest::qWaitForWindowActive(view.get()));
    }

    SiblingChip *chip(const QString &lensId) const
    {
        return view->findChild<SiblingChip *>(u"siblingChip:"_s + lensId);
    }

    // Picks the chips out of a list of tab stops and keeps their order, so a test can tell both
    // how many are reachable by Tab and which ones.
    QList<SiblingChip *> chipsIn(const QList<QWidget *> &stops) const
    {
        QList<SiblingChip *> out;
        for (QWidget *w : stops) {
            if (auto *c = qobject_cast<SiblingChip *>(w))
                out.append(c);
        }
        return out;
    }

    RootTest::Env env;
    std::unique_ptr<LensDetailView> view;
};

// The chips are one Tab stop, entered on the shown lens; arrows, Home and End move between
// them and Tab comes back to the chip left; each is named for its own lens.
TEST_F(DetailKeysTest, SiblingChipsAreOneStopWithArrowsAndOwnNames)
{
    show(u"p3"_s);
    const QList<SiblingChip *> inChain = chipsIn(view->tabStops());
    ASSERT_EQ(inChain.size(), 1) << "seven chips, one stop";
    EXPECT_EQ(inChain.first(), chip(u"p3"_s)) << "entered on the shown lens";
    EXPECT_EQ(view->tabStops().first(), view->page()) << "the page comes first";

    // Two lenses at 50mm read the same on their chips and differently to a reader.
    EXPECT_EQ(chip(u"p3"_s)->label(), chip(u"p4"_s)->label());
    EXPECT_EQ(chip(u"p3"_s)->accessibleName(), u"Prime 50 mm T1.5"_s);
    EXPECT_EQ(chip(u"p4"_s)->accessibleName(), u"Prime 50 mm T2 Macro"_s);
    // A set drops repeats, so a size of 7 means that all seven names differ.
    QSet<QString> names;
    for (SiblingChip *c : view->findChildren<SiblingChip *>())
        names.insert(c->accessibleName());
    EXPECT_EQ(names.size(), 7);

    // A key to press and the lens whose chip should then have the focus.
    struct Step
    {
        Qt::Key key;
        QString lands;
    };
    // From p3 the keys walk to p4, p5, p4, p3 and on to the last chip. Right at the end and Left
    // at the start stay put, so there is no wrapping round. Down acts like Right, and Up like
    // Left.
    chip(u"p3"_s)->setFocus(Qt::TabFocusReason);
    for (const Step &step :
         {Step{Qt::Key_Right, u"p4"_s}, Step{Qt::Key_Down, u"p5"_s}, Step{Qt::Key_Left, u"p4"_s},
          Step{Qt::Key_Up, u"p3"_s}, Step{Qt::Key_End, u"p6"_s}, Step{Qt::Key_Right, u"p6"_s},
          Step{Qt::Key_Home, u"p0"_s}, Step{Qt::Key_Left, u"p0"_s}, Step{Qt::Key_Right, u"p1"_s}}) {
        QTest::keyClick(focus(), step.key);
        EXPECT_EQ(focus(), chip(step.lands)) << QKeySequence(step.key).toString().toStdString();
    }
    EXPECT_EQ(view->currentId(), u"p3"_s) << "moving is not choosing";
    EXPECT_EQ(chipsIn(view->tabStops()), QList<SiblingChip *>{chip(u"p1"_s)})
        << "Tab comes back to the chip left";
    // Space chooses the chip that the arrows reached. Focus must stay on it while the pane changes
    // over to the new lens.
    QTest::keyClick(focus(), Qt::Key_Space);
    EXPECT_EQ(view->currentId(), u"p1"_s);
    EXPECT_EQ(focus(), chip(u"p1"_s));

    // A new selection enters on its own lens again.
    view->showLens(u"p5"_s);
    EXPECT_EQ(chipsIn(view->tabStops()), QList<SiblingChip *>{chip(u"p5"_s)});
}

// Arrows, Page Up/Down, Home and End scroll the page when it holds nothing else to stand on.
TEST_F(DetailKeysTest, KeysScrollAPageWithNothingFocusableInIt)
{
    // A low window makes this short page overflow; without that there would be nothing to scroll.
    show(u"alone"_s, {420, 320});
    ASSERT_FALSE(view->findChild<QWidget *>(u"siblingSection"_s)->isVisible());
    ASSERT_FALSE(view->findChild<QWidget *>(u"sourceSection"_s)->isVisible());
    EXPECT_EQ(view->tabStops(), QList<QWidget *>{view->page()});
    QScrollBar *bar = view->scrollArea()->verticalScrollBar();
    // The range has to be longer than one page, so that the line and page steps below have room to
    // move.
    ASSERT_GT(bar->maximum(), bar->pageStep());

    // As Tab brings it there (the window's own activation may have been first).
    view->page()->clearFocus();
    view->page()->setFocus(Qt::TabFocusReason);
    ASSERT_EQ(focus(), view->page());
    QAccessibleInterface *a = QAccessible::queryAccessibleInterface(focus());
    EXPECT_EQ(a->text(QAccessible::Name), u"Lens details"_s);
    EXPECT_EQ(a->role(), QAccessible::Pane) << "a region a reader visits, not a filler";
    EXPECT_TRUE(a->state().focused);

    QTest::keyClick(focus(), Qt::Key_Down);
    // One line step, measured from the top rather than written as a number. It is used again
    // below, where Up from the bottom must go back by the same amount.
    const int step = bar->value();
    EXPECT_GT(step, 0);
    QTest::keyClick(focus(), Qt::Key_PageDown);
    EXPECT_GT(bar->value(), step);
    QTest::keyClick(focus(), Qt::Key_End);
    EXPECT_EQ(bar->value(), bar->maximum());
    EXPECT_TRUE(view->isScrolled());
    QTest::keyClick(focus(), Qt::Key_PageUp);
    EXPECT_LT(bar->value(), bar->maximum());
    QTest::keyClick(focus(), Qt::Key_Home);
    EXPECT_EQ(bar->value(), 0);
    QTest::keyClick(focus(), Qt::Key_End);
    QTest::keyClick(focus(), Qt::Key_Up);
    EXPECT_EQ(bar->value(), bar->maximum() - step);
    EXPECT_EQ(focus(), view->page());
    OptariumTest::shoot(view.get(), u"detail-page-focus"_s);
}

// The wheel over the sticky header scrolls the page under it.
TEST_F(DetailKeysTest, TheWheelScrollsOverTheStickyHeader)
{
    show(u"p3"_s, {420, 400});
    QScrollBar *bar = view->scrollArea()->verticalScrollBar();
    // Far enough down that the header shows and that the wheel can move the page in either
    // direction.
    bar->setValue(200);
    ASSERT_TRUE(view->isScrolled());
    QWidget *sticky = view->findChild<QWidget *>(u"stickyLensHeader"_s);
    ASSERT_TRUE(sticky->isVisible());
    const QPoint at(view->width() / 2, sticky->height() / 2);
    // Finds the widget a real pointer would hit at this spot, which may be the header or a child
    // of it. The event must go there to show that the header passes it on.
    QWidget *under = view->childAt(at);
    ASSERT_TRUE(under == sticky || sticky->isAncestorOf(under)) << "the header is on top";

    // A negative delta turns the wheel down and raises the scroll value, a positive one lowers it.
    // After one turn down there are two up, so the last one goes past the starting point.
    for (const int delta : {-120, 120, 120}) {
        const int before = bar->value();
        const QPoint local = under->mapFrom(view.get(), at);
        // Takes the position both in the receiver's own coordinates and on the screen. Sending is
        // synchronous, so the bar can be read right after it.
        QWheelEvent wheel(local, under->mapToGlobal(local), QPoint(), QPoint(0, delta),
                          Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(under, &wheel);
        if (delta < 0)
            EXPECT_GT(bar->value(), before) << "down";
        else
            EXPECT_LT(bar->value(), before) << "up";
    }
}

// However long a brand's name, the page is no wider than the pane: the name wraps inside it
// and nothing is cut at the right.
TEST(DetailWidth, ALongBrandNameKeepsThePageInsideThePane)
{
    const QString brand = u"Sørvik Präzisionsoptik und Kinotechnik Gesellschaft"_s;
    // Guards the premise of this test: with a short name the checks below would pass without any
    // wrapping.
    ASSERT_GE(brand.size(), 35);
    RootTest::Env env;
    env.load(keysCatalog(brand));
    // One narrow pane and one of a more usual width, each built anew so that no size is left over
    // from the other.
    for (const int width : {260, 400}) {
        LensDetailView view(&env.store, env.settings.get(), u"p3"_s);
        view.resize(width, 700);
        view.show();
        QCoreApplication::processEvents();
        QWidget *page = view.findChild<QWidget *>(u"detailPage"_s);
        const int viewport = view.scrollArea()->viewport()->width();
        EXPECT_LE(page->width(), viewport) << width;
        for (const QString &name : {u"detailBrand"_s, u"detailTitle"_s, u"detailTiles"_s,
                                    u"specCard"_s, u"siblingChips"_s}) {
            QWidget *w = view.findChild<QWidget *>(name);
            ASSERT_TRUE(w) << name.toStdString();
            // Maps the point just past the right edge into the page and asks for a margin of 16.
            // In a viewport 400 wide, no listed widget may reach beyond 384.
            EXPECT_LE(w->mapTo(page, QPoint(w->width(), 0)).x(), viewport - 16)
                << name.toStdString() << " at " << width;
        }
        auto *label = view.findChild<QLabel *>(u"detailBrand"_s);
        EXPECT_EQ(label->text(), brand.toUpper());
        // More than the height of one line means that the name took at least two.
        EXPECT_GT(label->height(), QFontMetrics(label->font()).height()) << "it wraps";
        if (width == 400)
            OptariumTest::shoot(&view, u"detail-long-brand"_s);
    }
}

// The pane's close button lies over its top trailing corner. A long brand wraps short of it,
// and in the header that slides in when scrolled, a long focal-or-name box is cut short
// before the pill, which stays clear of the button.
TEST(DetailCorner, TheCloseButtonsCornerStaysFree)
{
    const QString brand = u"Sørvik Präzisionsoptik und Kinotechnik Gesellschaft"_s;
    RootTest::Env env;
    // The added lens has no focal length, so its long name takes that place in the header, which
    // is the hard case for the space before the pill.
    env.load(keysCatalog(
        brand, {{.stableKey = u"kit"_s,
                 .manufacturerKey = u"m"_s,
                 .seriesKey = u"s"_s,
                 .displayName = u"Prime Relay Periscope Probe System with Every Adapter"_s}}));
    BrowserRootView root(&env.store, env.settings.get(), nullptr);
    root.resize(1320, 840);
    root.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&root));
    auto *close = root.findChild<QWidget *>(u"detailCloseButton"_s);
    ASSERT_TRUE(close);
    // The button and the labels have different parents, so their rectangles can be compared just
    // after mapping to the root.
    const auto inRoot = [&](const QWidget *w) {
        return QRect(w->mapTo(&root, QPoint(0, 0)), w->size());
    };
    // Both lenses are shown in the same window, first one with a focal length and then the one
    // with a long name.
    for (const QString &id : {u"p3"_s, u"kit"_s}) {
        SCOPED_TRACE(id.toStdString());
        root.selectLens(id);
        ASSERT_TRUE(root.detailView());
        QWidget *pane = root.detailView()->parentWidget();
        // The pane slides in from the right. Positions are read once its right edge lies inside
        // the window.
        ASSERT_TRUE(QTest::qWaitFor(
            [&] { return pane->mapTo(&root, QPoint(pane->width(), 0)).x() <= root.width(); }));
        QCoreApplication::processEvents();
        ASSERT_TRUE(close->isVisible());
        const QRect button = inRoot(close);
        auto *brandLabel = root.detailView()->findChild<QLabel *>(u"detailBrand"_s);
        ASSERT_EQ(brandLabel->text(), brand.toUpper());
        const QRect brandFrame = inRoot(brandLabel);
        EXPECT_LT(brandFrame.right(), button.left()) << "the brand ends left of the button";
        EXPECT_GT(brandLabel->height(), QFontMetrics(brandLabel->font()).height()) << "wraps";
        EXPECT_FALSE(
            inRoot(root.detailView()->findChild<QWidget *>(u"detailTitle"_s)).intersects(button));
        if (id == u"p3"_s)
            OptariumTest::shoot(&root, u"detail-corner-long-brand"_s);

        QScrollBar *bar = root.detailView()->scrollArea()->verticalScrollBar();
        // At or below the threshold the header would not appear, and the wait further down would
        // run out.
        ASSERT_GT(bar->maximum(), LensDetailView::stickyThreshold);
        bar->setValue(bar->maximum());
        // Found as a plain QWidget and then cast without a check, so the object with this name has
        // to be a StickyLensHeader. A null result stays null through the cast and is caught by the
        // next line.
        auto *sticky = static_cast<StickyLensHeader *>(
            root.detailView()->findChild<QWidget *>(u"stickyLensHeader"_s));
        ASSERT_TRUE(sticky);
        QTRY_VERIFY_WITH_TIMEOUT(sticky->isVisible() && sticky->y() == 0, 2000);
        const QRectF box = sticky->focalBox();
        const QRectF pill = sticky->pillRect();
        // Both rectangles are in the header's own coordinates and can be compared directly. For
        // the button the corner of the pill is first mapped to the root.
        EXPECT_LE(box.right(), pill.left() - 4) << "the box ends before the pill";
        // However much room the pill takes, the box keeps at least this width, so it is shortened
        // and not squeezed away.
        EXPECT_GE(box.width(), 22);
        EXPECT_LT(sticky->mapTo(&root, pill.topRight().toPoint()).x(), button.left());
        if (id == u"kit"_s)
            OptariumTest::shoot(&root, u"detail-corner-sticky-long-name"_s);
    }
}

// Closing the pane from inside it gives focus back to the lens it was opened from, in the
// series list or in the table; with that row gone, to the list or table itself.
struct CloseCase
{
    const char *name;
    bool table;
    bool button; // Space on "Close details", else Escape
    // A filter removes the lens from the results while the pane is open.
    bool rowGone;
};

void PrintTo(const CloseCase &c, std::ostream *os)
{
    *os << c.name;
}

// Runs the whole browser window, since where focus returns to depends on the pane and the results
// view together.
class DetailCloseFocus : public ::testing::TestWithParam<CloseCase>
{
protected:
    void SetUp() override
    {
        // The pane slides and the card opens as they do for a user.
        Kit::setAnimationsEnabled(true);
        env.load(keysCatalog());
        // Set before the window is created, so that it opens with the list or the table that the
        // case asks for.
        env.settings->setValue(u"viewMode"_s, GetParam().table ? u"lenses"_s : u"series"_s);
        root = std::make_unique<BrowserRootView>(&env.store, env.settings.get(), nullptr);
        root->resize(1320, 840);
        root->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(root.get()));
        QApplication::setActiveWindow(root.get());
        ASSERT_TRUE(QTest::qWaitForWindowActive(root.get()));
    }

    void TearDown() override
    {
        // The window goes first, while the store and settings it points to still exist. Animations
        // are then switched off again for the tests that follow.
        root.reset();
        Kit::setAnimationsEnabled(false);
    }

    // Tab until `pred` holds for the focus; false after a round without it.
    bool tabTo(const std::function<bool(QWidget *)> &pred)
    {
        // Tab is pressed before the first check, so the widget that has focus at the start counts
        // only when the round comes back to it. The limit ends the search if nothing matches.
        for (int i = 0; i < 40; ++i) {
            QTest::keyClick(focus(), Qt::Key_Tab);
            if (pred(focus()))
                return true;
        }
        return false;
    }

    // The name a screen reader would speak for the current row, empty when no row has the focus.
    // It works for a view that exposes its rows as accessible children.
    QString rowHeard(QWidget *w) const
    {
        QAccessibleInterface *row = QAccessible::queryAccessibleInterface(w)->focusChild();
        return row ? row->text(QAccessible::Name) : QString();
    }

    RootTest::Env env;
    std::unique_ptr<BrowserRootView> root;
};

// Opens a lens by keyboard, moves into the pane, closes it from there and looks at where focus
// lands. The lens opened at first is what counts, even when another was picked inside the pane.
TEST_P(DetailCloseFocus, FocusGoesBackToTheLensRow)
{
    const CloseCase &c = GetParam();
    QWidget *results = root->results();
    auto *table = root->lensTable();
    QString heard;
    if (c.table) {
        // In the table, moving to a row is enough to select its lens. The list below needs Return
        // for that.
        ASSERT_EQ(results, table);
        table->setFocus(Qt::TabFocusReason);
        QTest::keyClick(table, Qt::Key_Down);
        QTest::keyClick(table, Qt::Key_Down);
    } else {
        auto *list = root->findChild<SeriesListView *>();
        ASSERT_EQ(results, list);
        list->setFocus(Qt::TabFocusReason);
        // Down to the series row, open its card, down to its third lens, open that.
        for (int i = 0; i < 8 && !rowHeard(list).startsWith(u"Prime"_s); ++i)
            QTest::keyClick(list, Qt::Key_Down);
        ASSERT_TRUE(rowHeard(list).startsWith(u"Prime"_s)) << rowHeard(list).toStdString();
        QTest::keyClick(list, Qt::Key_Return);
        // The card joins the list's layout a turn after it opens.
        ASSERT_TRUE(QTest::qWaitFor([&] { return list->rowRect(u"card:s"_s).has_value(); }));
        // Kept to prove that the Down keys left the series row and reached a lens, as opening the
        // series row again would not select one.
        const QString seriesRow = rowHeard(list);
        for (int i = 0; i < 3; ++i)
            QTest::keyClick(list, Qt::Key_Down);
        heard = rowHeard(list);
        ASSERT_NE(heard, seriesRow);
        QTest::keyClick(list, Qt::Key_Return);
    }
    ASSERT_TRUE(root->selectedLens().has_value());
    // A copy, because picking a sibling further down changes the selection of the window.
    const QString opened = *root->selectedLens();
    ASSERT_TRUE(root->detailView());
    QWidget *pane = root->detailView()->parentWidget();
    // Once it has slid in.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return pane->mapTo(root.get(), QPoint(pane->width(), 0)).x() <= root->width(); }));
    QTest::qWait(300);

    // In the window too the seven chips are one stop.
    const QList<QWidget *> chain = root->tabChain();
    EXPECT_EQ(std::count_if(chain.cbegin(), chain.cend(),
                            [](QWidget *w) { return qobject_cast<SiblingChip *>(w) != nullptr; }),
              1);
    if (c.button) {
        ASSERT_TRUE(tabTo([](QWidget *w) { return w->objectName() == u"detailCloseButton"_s; }));
    } else {
        // Deep inside: on the chips, after a sibling was picked there.
        ASSERT_TRUE(tabTo([](QWidget *w) { return qobject_cast<SiblingChip *>(w); }));
        QTest::keyClick(focus(), Qt::Key_Right);
        QTest::keyClick(focus(), Qt::Key_Space);
        // The pane now shows another lens than the row it came from. That makes the last checks
        // meaningful: focus has to go back to the first row and not to the sibling's.
        ASSERT_NE(root->detailView()->currentId(), opened);
    }
    // Focus is handed back when the pane is closed from inside it, so the case has to start there.
    ASSERT_TRUE(pane->isAncestorOf(focus()));

    if (c.rowGone) {
        // Keeps just the second brand, which removes all lenses of the first from the results. The
        // store publishes this later, so the pending publication is run by hand before going on.
        env.store.setBrands(QSet<QString>{u"o"_s});
        StoreTest::runPendingPublication(env.store);
        QTest::qWait(50);
        if (c.table) {
            // rowOf answers -1 for a lens that is not in the table.
            ASSERT_EQ(table->rowOf(opened), -1);
        }
    }
    QTest::keyClick(focus(), c.button ? Qt::Key_Space : Qt::Key_Escape);
    // The selection ends with the key press, while the pane still has to slide out.
    EXPECT_FALSE(root->selectedLens().has_value());
    // Where it stays once the pane has gone.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !pane->isVisible(); }));
    QCoreApplication::processEvents();
    // Focus is on the view as a whole in every case; which row is current inside it is checked
    // separately below.
    EXPECT_EQ(focus(), results) << (focus() ? focus()->objectName().toStdString() : "none");
    // With its row filtered out there is no place to return to beyond the view itself.
    if (c.rowGone)
        return;
    if (c.table) {
        EXPECT_EQ(table->currentIndex().row(), table->rowOf(opened));
    } else {
        // Compares what is spoken now with what was spoken before opening, which ties the list to
        // the same lens row and not just to the same widget.
        EXPECT_EQ(rowHeard(results), heard);
    }
}

// Both ways of closing are tried in both views. When the row is gone, the list case closes with
// Escape and the table case with the button.
INSTANTIATE_TEST_SUITE_P(LensDetail, DetailCloseFocus,
                         ::testing::Values(CloseCase{"ListEscape", false, false, false},
                                           CloseCase{"ListCloseButton", false, true, false},
                                           CloseCase{"TableEscape", true, false, false},
                                           CloseCase{"TableCloseButton", true, true, false},
                                           CloseCase{"ListRowGone", false, false, true},
                                           CloseCase{"TableRowGone", true, true, true}),
                         [](const auto &info) { return std::string(info.param.name); });

} // namespace
