/*
 * Pins what a lens derives from a raw definition, an optional series and an optional brand:
 * titles, mounts, focal and aperture texts, search text, sort order and identity. Small builders
 * supply one matching set of records, and tests change their own copy before building the lens, so
 * an expected value can be traced to the field that was set. Tables of cases cover the focal
 * rules, the sort order and the lower-casing of names.
 */
#include "core/Lens.h"
#include "core/TextPool.h"
#include "tests/support/QtPrinters.h"
#include "tests/support/TestNames.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <limits>
#include <ostream>

using namespace LensCore;
using namespace Qt::Literals::StringLiterals;
using ::testing::ElementsAre;
using ::testing::UnorderedElementsAre;

namespace {

constexpr double nan = std::numeric_limits<double>::quiet_NaN();

// Has no focal, aperture, mount or type values, so a test sees the fallback for whatever it does
// not set itself.
RawDefinition definition()
{
    return RawDefinition{
        .stableKey = u"def-1"_s,
        .manufacturerKey = u"acme"_s,
        .seriesKey = u"acme-cine"_s,
        .displayName = u"Cine 50"_s,
    };
}

// Only the lens type varies. The other values are filled in so that tests can tell what came from
// the series.
std::shared_ptr<const RawSeries> series(std::optional<QString> lensType)
{
    return std::make_shared<const RawSeries>(RawSeries{
        .stableKey = u"acme-cine"_s,
        .manufacturerKey = u"acme"_s,
        .displayName = u"Cine Prime"_s,
        .aliases = QStringList{u"CP"_s, u"Cine-P"_s},
        .lensType = std::move(lensType),
        .opticalFormat = u"anamorphic"_s,
        .mounts = QStringList{u"PL LDS"_s, u"Sony E"_s},
        .coverage = u"Super 35"_s,
        .imageCircleMm = 31,
        .squeezeFactor = 2,
    });
}

const RawManufacturer brand{
    .stableKey = u"acme"_s,
    .displayName = u"ACME Optics"_s,
    .aliases = QStringList{u"Acme"_s, u"AO"_s},
};

TEST(Lens, DerivesEveryFieldFromDefinitionSeriesAndBrand)
{
    RawDefinition d = definition();
    d.variant = u"MkII"_s;
    d.lensType = u"zoom"_s; // the lens's own type; titles follow the series
    d.focalFromMm = 24;
    d.focalToMm = 70;
    d.apertureUnit = u"F"_s;
    d.apertureStart = 2.8;
    d.apertureEnd = 4;
    const Lens lens(d, series(u"prime"_s), &brand);

    EXPECT_EQ(lens.id(), u"def-1"_s);
    EXPECT_EQ(lens.d(), d);
    ASSERT_NE(lens.series(), nullptr);
    EXPECT_EQ(lens.series()->displayName, u"Cine Prime"_s);
    EXPECT_EQ(lens.brandKey(), u"acme"_s);
    EXPECT_EQ(lens.brandName(), u"ACME Optics"_s);
    EXPECT_EQ(lens.seriesName(), u"Cine Prime"_s);
    EXPECT_EQ(lens.seriesTitle(), u"Cine Prime · Prime"_s);
    EXPECT_EQ(lens.spokenSeriesTitle(), u"Cine Prime, Prime"_s);
    // Rank 0 is a prime series; the tests below show 1 for zoom and 2 for no known kind.
    EXPECT_EQ(lens.seriesOrder(), (SeriesOrder{u"Cine Prime"_s, 0, u"acme-cine"_s}));
    EXPECT_THAT(lens.mounts(), ElementsAre(u"PL LDS"_s, u"Sony E"_s));
    // Each mount is reduced to its family: "PL LDS" gives "PL" and "Sony E" gives "E".
    EXPECT_THAT(lens.mountGroups(), UnorderedElementsAre(u"PL"_s, u"E"_s));
    EXPECT_EQ(lens.imageCircle(), 31);
    EXPECT_EQ(lens.coverage(), u"Super 35"_s);
    EXPECT_EQ(lens.squeeze(), 2);
    EXPECT_EQ(lens.squeezeKey(), u"2"_s);
    EXPECT_EQ(lens.f0(), 24);
    EXPECT_EQ(lens.f1(), 70);
    EXPECT_TRUE(lens.isAnamorphic());
    EXPECT_EQ(lens.type(), u"zoom"_s);
    EXPECT_EQ(lens.tStop(), 2.8);
    EXPECT_THAT(lens.covTags(), ElementsAre(u"S35"_s));
    EXPECT_EQ(lens.focalText(), u"24–70mm"_s);
    EXPECT_EQ(lens.apertureText(), u"F2.8–4"_s);
    EXPECT_EQ(lens.shortTitle(), u"24–70mm"_s);
    // Order of the parts: brand name and aliases, series name and aliases, display name, variant,
    // series kind, focal text, aperture, mounts. The kind word is "prime" from the series although
    // the lens's own type is "zoom".
    EXPECT_EQ(
        lens.hay(),
        u"acme optics acme ao cine prime cp cine-p cine 50 mkii prime 24–70mm f2.8–4 pl lds sony e"_s);
}

TEST(Lens, DanglingSeriesAndBrandFallBackToTheirKeys)
{
    RawDefinition d = definition();
    d.mounts = QStringList{u"Canon EF"_s};
    const Lens lens(d, nullptr, nullptr);

    EXPECT_EQ(lens.series(), nullptr);
    EXPECT_EQ(lens.brandName(), u"acme"_s);
    EXPECT_EQ(lens.seriesName(), u"acme-cine"_s);
    EXPECT_EQ(lens.seriesTitle(), u"acme-cine"_s);
    EXPECT_EQ(lens.spokenSeriesTitle(), u"acme-cine"_s);
    EXPECT_EQ(lens.seriesOrder().kindRank, 2);
    EXPECT_THAT(lens.mounts(), ElementsAre(u"Canon EF"_s));
    EXPECT_THAT(lens.mountGroups(), ElementsAre(u"EF"_s));
    EXPECT_FALSE(lens.isAnamorphic());
    // With neither a definition nor a series naming a type, "prime" is the default.
    EXPECT_EQ(lens.type(), u"prime"_s);
    EXPECT_TRUE(lens.covTags().isEmpty());
    EXPECT_EQ(lens.squeezeKey(), u"1"_s);
    EXPECT_EQ(lens.focalText(), u"—"_s);
    EXPECT_EQ(lens.shortTitle(), u"Cine 50"_s);
    // Empty parts keep their places: no brand aliases, no series aliases, no
    // variant, no kind or focal part, no aperture.
    EXPECT_EQ(lens.hay(), u"acme  acme-cine  cine 50   canon ef"_s);
}

TEST(Lens, SeriesKindOnlyFromExactLowerCaseWords)
{
    const Lens zoom(definition(), series(u"zoom"_s), &brand);
    EXPECT_EQ(zoom.seriesTitle(), u"Cine Prime · Zoom"_s);
    EXPECT_EQ(zoom.spokenSeriesTitle(), u"Cine Prime, Zoom"_s);
    EXPECT_EQ(zoom.seriesOrder().kindRank, 1);
    // The two spaces before "zoom" enclose the empty variant.
    EXPECT_TRUE(zoom.hay().contains(u" cine 50  zoom "_s));

    for (const std::optional<QString> &kind :
         {std::optional<QString>(u"Prime"_s), std::optional<QString>(u"macro"_s),
          std::optional<QString>()}) {
        const Lens other(definition(), series(kind), &brand);
        EXPECT_EQ(other.seriesTitle(), u"Cine Prime"_s);
        EXPECT_EQ(other.seriesOrder().kindRank, 2);
        // The type passes through as written, so "Prime" and "macro" come back unchanged even
        // though they give no title suffix and the last rank.
        EXPECT_EQ(other.type(), kind.value_or(u"prime"_s));
        EXPECT_TRUE(other.hay().contains(u" cine 50   pl lds sony e"_s))
            << other.hay().toStdString();
    }
}

TEST(Lens, DefinitionValuesWinOverTheSeries)
{
    RawDefinition d = definition();
    // The first three share the family "PL" and collapse into one group; "Custom" keeps its own
    // name.
    d.mounts = QStringList{u"PL LDS-1"_s, u"PL UMS"_s, u"PL"_s, u"Custom"_s};
    d.coverage = QString(); // empty, yet present: the series' text is not used
    d.imageCircleMm = 46;
    d.squeezeFactor = 1.333;
    // With a capital letter the word is not recognised, and the squeeze of 1.333 does not make the
    // lens anamorphic by itself.
    d.opticalFormat = u"Anamorphic"_s;
    const Lens lens(d, series(u"prime"_s), &brand);

    EXPECT_THAT(lens.mountGroups(), ElementsAre(u"PL"_s, u"Custom"_s));
    EXPECT_EQ(lens.coverage(), QString());
    // With the coverage text empty, the 46 mm image circle supplies the tag.
    EXPECT_THAT(lens.covTags(), ElementsAre(u"LF"_s));
    EXPECT_EQ(lens.squeezeKey(), u"1.33"_s);
    EXPECT_FALSE(lens.isAnamorphic());
}

TEST(Lens, EmptyDefinitionMountsFallBackAndAbsentSeriesMountsGiveNone)
{
    RawDefinition d = definition();
    // An empty mount list counts as absent, unlike the empty coverage text in the test above.
    d.mounts = QStringList();
    EXPECT_THAT(Lens(d, series(u"prime"_s), &brand).mounts(),
                ElementsAre(u"PL LDS"_s, u"Sony E"_s));

    auto bare = std::make_shared<const RawSeries>(RawSeries{
        .stableKey = u"acme-cine"_s, .manufacturerKey = u"acme"_s, .displayName = u"Bare"_s});
    const Lens lens(d, bare, &brand);
    EXPECT_TRUE(lens.mounts().isEmpty());
    EXPECT_TRUE(lens.mountGroups().isEmpty());
}

TEST(Lens, SharingTextsThroughAPoolChangesNoValue)
{
    RawDefinition zoom = definition();
    zoom.focalFromMm = 24;
    zoom.focalToMm = 70;
    zoom.apertureUnit = u"T"_s;
    zoom.apertureStart = 2.8;
    RawDefinition prime = definition();
    prime.focalLengthMm = 50;
    prime.mounts = QStringList{u"Canon EF"_s};
    prime.squeezeFactor = 1.8;

    TextPool pool;
    // The second round, and the repeated zoom within a round, build lenses whose texts the pool
    // has already met, so a wrongly matched entry would show as a difference from the unpooled
    // lens.
    for (int round = 0; round < 2; ++round) {
        for (const RawDefinition &d : {zoom, prime, zoom}) {
            const Lens plain(d, series(u"zoom"_s), &brand);
            const Lens pooled(d, series(u"zoom"_s), &brand, &pool);
            EXPECT_EQ(pooled.seriesTitle(), plain.seriesTitle());
            EXPECT_EQ(pooled.mountGroups(), plain.mountGroups());
            EXPECT_EQ(pooled.focalText(), plain.focalText());
            EXPECT_EQ(pooled.apertureText(), plain.apertureText());
            EXPECT_EQ(pooled.squeezeKey(), plain.squeezeKey());
            EXPECT_EQ(pooled.hay(), plain.hay());
        }
    }
}

TEST(Lens, SearchTextIsLowerCaseAndComposedWhateverTheLocale)
{
    RawDefinition d = definition();
    d.displayName = u"IRIS E\u0301CLAIR"_s; // decomposed É
    const RawManufacturer turkish{
        .stableKey = u"acme"_s, .displayName = u"IZMIR"_s, .aliases = std::nullopt};
    const QLocale saved;
    // Turkish lower-casing turns "I" into a dotless "ı", so a locale-aware conversion would give
    // "ızmır" and miss the expected text. The default is process-wide and is put back for the
    // tests that follow.
    QLocale::setDefault(QLocale(QLocale::Turkish, QLocale::Turkey));
    const Lens lens(d, nullptr, &turkish);
    QLocale::setDefault(saved);
    EXPECT_TRUE(lens.hay().contains(u"iris \u00e9clair"_s)) << lens.hay().toStdString();
    EXPECT_TRUE(lens.hay().startsWith(u"izmir  "_s)) << lens.hay().toStdString();
}

class SearchTextTest : public ::testing::TestWithParam<QString>
{};

TEST_P(SearchTextTest, MatchesUnicodeLowerCaseInNfc)
{
    const RawManufacturer maker{
        .stableKey = u"m"_s, .displayName = GetParam(), .aliases = std::nullopt};
    // Lower-cased first, then composed. The two spaces checked after the name come from the absent
    // brand aliases and show that the name ends there.
    const QString expected = GetParam().toLower().normalized(QString::NormalizationForm_C);
    EXPECT_TRUE(Lens(definition(), nullptr, &maker).hay().startsWith(expected + u"  "_s));
}

// Among the names are a decomposed "Å", which must end up as one character, and a letter above
// U+FFFF, which takes two UTF-16 units and would be missed by a conversion that works unit by
// unit.
INSTANTIATE_TEST_SUITE_P(Names, SearchTextTest,
                         ::testing::Values(u"Plain ASCII Name"_s, u"ÅNGSTRÖM Ñandú"_s,
                                           u"ΣΊΓΜΑ Ωμέγα"_s, u"ДЖУПИТЕР"_s, u"İstanbul Optik"_s,
                                           u"A\u030ANGSTROM"_s, u"Ｆｕｌｌｗｉｄｔｈ"_s,
                                           u"\U00010400 Deseret"_s, u"Ǆemal Ǉ"_s),
                         TestNames::readable);

// The first three fields go into the definition, the last three are what the lens must report. A
// usable single length wins over a range and becomes both ends; otherwise the short end is needed,
// and a missing long end repeats it.
struct FocalCase
{
    std::optional<double> length;
    std::optional<double> from;
    std::optional<double> to;
    std::optional<double> f0;
    std::optional<double> f1;
    QString text;
};

void PrintTo(const FocalCase &c, std::ostream *os)
{
    *os << "focal text " << c.text.toStdString();
}

class LensFocalTest : public ::testing::TestWithParam<FocalCase>
{};

TEST_P(LensFocalTest, CountsOnlyFiniteValuesAboveZero)
{
    RawDefinition d = definition();
    d.focalLengthMm = GetParam().length;
    d.focalFromMm = GetParam().from;
    d.focalToMm = GetParam().to;
    const Lens lens(d, nullptr, nullptr);
    EXPECT_EQ(lens.f0(), GetParam().f0);
    EXPECT_EQ(lens.f1(), GetParam().f1);
    EXPECT_EQ(lens.focalText(), GetParam().text);
    // Nothing else in this lens contains "mm", so the check shows whether the focal text got into
    // the search text.
    EXPECT_EQ(lens.hay().contains(u"mm"_s), GetParam().f0.has_value());
}

constexpr std::nullopt_t none = std::nullopt;

// For 24 to 0 the zero does not count, so the long end becomes 24 and the text is "24mm". A long
// end of 70 alone gives no ends and a dash.
INSTANTIATE_TEST_SUITE_P(Cases, LensFocalTest,
                         ::testing::Values(FocalCase{50, none, none, 50, 50, u"50mm"_s},
                                           FocalCase{50, 24, 70, 50, 50, u"50mm"_s},
                                           FocalCase{none, 24, 70, 24, 70, u"24–70mm"_s},
                                           FocalCase{none, 24, none, 24, 24, u"24mm"_s},
                                           FocalCase{none, 24, 0, 24, 24, u"24mm"_s},
                                           FocalCase{none, none, 70, none, none, u"—"_s},
                                           FocalCase{0, none, 70, none, none, u"—"_s},
                                           FocalCase{nan, 35, nan, 35, 35, u"35mm"_s},
                                           FocalCase{-35, -24, 70, none, none, u"—"_s}),
                         TestNames::readable);

TEST(Lens, EqualityAndHashFollowTheId)
{
    RawDefinition other = definition();
    other.displayName = u"Something else"_s;
    const Lens a(definition(), nullptr, nullptr);
    // Differs from the first lens in name, series and brand but keeps the key, so it must be equal
    // and, for use in hash containers, hash alike under the same seed.
    const Lens b(other, series(u"zoom"_s), &brand);
    RawDefinition renamed = definition();
    renamed.stableKey = u"def-2"_s;
    const Lens c(renamed, nullptr, nullptr);
    EXPECT_EQ(a, b);
    EXPECT_EQ(qHash(a, 7), qHash(b, 7));
    EXPECT_NE(a, c);
}

// Both results false means a tie; the pair is compared in both directions.
struct OrderCase
{
    const char *name;
    std::optional<double> aFrom, aTo, aStop;
    std::optional<double> bFrom, bTo, bStop;
    bool aFirst;
    bool bFirst;
};

void PrintTo(const OrderCase &c, std::ostream *os)
{
    *os << c.name;
}

// Both lenses of a pair have the same key, so the order can only come from the values given here.
LensPtr lensWith(std::optional<double> from, std::optional<double> to, std::optional<double> stop)
{
    RawDefinition d = definition();
    d.focalFromMm = from;
    d.focalToMm = to;
    d.apertureStart = stop;
    return Lens::make(d, nullptr, nullptr);
}

class ByFocalTest : public ::testing::TestWithParam<OrderCase>
{};

TEST_P(ByFocalTest, Orders)
{
    const OrderCase &c = GetParam();
    const LensPtr a = lensWith(c.aFrom, c.aTo, c.aStop);
    const LensPtr b = lensWith(c.bFrom, c.bTo, c.bStop);
    EXPECT_EQ(Lens::byFocal(a, b), c.aFirst);
    EXPECT_EQ(Lens::byFocal(b, a), c.bFirst);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ByFocalTest,
    ::testing::Values(
        OrderCase{"shorter long end first", 24, 35, none, 24, 70, none, true, false},
        OrderCase{"shorter short end first", 18, 200, 4, 24, 35, 1.4, true, false},
        OrderCase{"no focal length last", 1000, none, none, none, none, 1, true, false},
        OrderCase{"absent stop counts as 9", 50, none, 1.4, 50, none, none, true, false},
        OrderCase{"stop 9 ties with absent", 50, none, 9, 50, none, none, false, false},
        OrderCase{"NaN stop counts as absent", 50, none, nan, 50, none, none, false, false},
        OrderCase{"no focal, by stop", none, none, 2, none, none, 1.4, false, true},
        OrderCase{"identical", 50, none, 2, 50, none, 2, false, false}),
    TestNames::readable);

} // namespace
