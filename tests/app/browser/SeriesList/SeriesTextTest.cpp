/*
 * Checks the texts, colours and widths that the series browser shows for lenses, series and
 * brands, comparing them with exact expected values. Small builders turn terse specs into
 * RawDefinition values, Lens::make turns those into lenses, and the lists or groups of lenses go
 * to the function under test. Focal spans, dimension strips and brand header widths are table
 * driven: a case struct feeds one parameterized body. The other tests build their own input
 * inline. Expected strings include typographic characters such as the en dash, × and ′, so a
 * change of punctuation or rounding in the display code fails here.
 */
#include "Optarium/Browser/SeriesList/SeriesText.h"

#include <gtest/gtest.h>

#include <QStringList>

#include <memory>

using namespace Qt::Literals::StringLiterals;
using namespace Optarium;
using LensCore::Lens;
using LensCore::RawDefinition;
using LensCore::RawSeries;

namespace {

// Terse lens spec for the span table. f0 alone makes a prime, f0 with f1 makes a zoom, and an
// empty f0 makes a lens without focal data. Trailing members may be left out, so {24, 70, 2.8} has
// an aperture but no unit.
struct L
{
    std::optional<double> f0;
    std::optional<double> f1;
    std::optional<double> t = {};
    std::optional<QString> unit = {};
};

// Numbers the stable keys l0, l1 and so on in list order, so two equal specs still become lenses
// with different keys. List order matters to the callers, because the aperture unit is taken from
// an early lens.
LensList lenses(const QList<L> &specs)
{
    LensList out;
    int i = 0;
    for (const L &s : specs) {
        RawDefinition d{.stableKey = u"l%1"_s.arg(i++),
                        .manufacturerKey = u"b"_s,
                        .seriesKey = u"s"_s,
                        .displayName = u"Lens"_s};
        // Both ends are needed for a range. Otherwise f0, which may be empty, goes into the single
        // focal length and the range stays unset.
        if (s.f0 && s.f1)
            d.focalFromMm = s.f0, d.focalToMm = s.f1;
        else
            d.focalLengthMm = s.f0;
        d.apertureStart = s.t;
        d.apertureUnit = s.unit;
        out.append(Lens::make(d, nullptr, nullptr));
    }
    return out;
}

struct SpanCase
{
    // Becomes part of the GoogleTest name, so it must be unique within the table and hold just
    // letters, digits and underscores. The other case tables follow the same rule.
    const char *name;
    QList<L> lenses;
    QString span;
    QString aperture;
};

class SeriesSpanText : public testing::TestWithParam<SpanCase>
{};

TEST_P(SeriesSpanText, focalSpanAndFastestAperture)
{
    const LensList list = lenses(GetParam().lenses);
    EXPECT_EQ(seriesFocalSpanText(list), GetParam().span);
    EXPECT_EQ(seriesFastestApertureText(list), GetParam().aperture);
}

// The span runs from the smallest to the largest focal length over primes and zooms: 24–70 and
// 16–35 give 16–70mm, and two 50s collapse to 50mm. Lenses without a focal length are skipped, and
// a dash stands in when none has one. Apertures are sorted and rounded to two decimals, so 2.0 and
// 1.333 read 1.33–2. One unit covers the whole text: that of the first lens with an aperture, or T
// if that lens has no unit.
INSTANTIATE_TEST_SUITE_P(
    Cases, SeriesSpanText,
    testing::Values(SpanCase{"empty", {}, u"—"_s, u""_s},
                    SpanCase{"primes",
                             {{35, {}, 1.5, u"T"_s}, {85, {}, 1.8, u"T"_s}},
                             u"35–85mm"_s,
                             u"T1.5–1.8"_s},
                    SpanCase{"zooms", {{24, 70, 2.8}, {16, 35, 2.8}}, u"16–70mm"_s, u"T2.8"_s},
                    SpanCase{"onePrimeTwice",
                             {{50, {}, 2.0, u"F"_s}, {50, {}, 1.4, u"T"_s}},
                             u"50mm"_s,
                             u"F1.4–2"_s},
                    SpanCase{"someWithoutFocal", {{{}, {}}, {85, {}}}, u"85mm"_s, u""_s},
                    SpanCase{"noFocal", {{{}, {}, 2.0}}, u"—"_s, u"T2"_s},
                    SpanCase{"unitOfFirstWithAperture",
                             {{35, {}}, {50, {}, 1.333, u"F"_s}, {75, {}, 2.0}},
                             u"35–75mm"_s,
                             u"F1.33–2"_s}),
    [](const auto &info) { return std::string(info.param.name); });

// Builds a series whose full list holds all the definitions and whose filtered list holds the
// first `visible` of them. Tests therefore choose what passes the filter by the order of the
// definitions.
LensCore::SeriesGroup group(const QList<RawDefinition> &all, int visible,
                            std::optional<RawSeries> series = std::nullopt)
{
    LensCore::SeriesGroup g;
    g.id = u"s"_s;
    g.name = u"Series"_s;
    // Must come before the lenses are made, since each of them is handed g.series and would
    // otherwise miss the series-level data.
    if (series)
        g.series = std::make_shared<const RawSeries>(*series);
    for (const RawDefinition &d : all)
        g.all.append(Lens::make(d, g.series, nullptr));
    g.lenses = g.all.mid(0, visible);
    return g;
}

// The key doubles as the display name, which the title fallback test relies on. Optional values
// left out stay unset rather than becoming empty strings or zeros.
RawDefinition def(const QString &key, std::optional<QString> format = {},
                  std::optional<double> squeeze = {}, std::optional<QStringList> mounts = {})
{
    return {.stableKey = key,
            .manufacturerKey = u"b"_s,
            .seriesKey = u"s"_s,
            .displayName = key,
            .opticalFormat = format,
            .mounts = mounts,
            .squeezeFactor = squeeze};
}

TEST(SeriesRowText, pillByFormatAndSqueezes)
{
    const auto ana = u"anamorphic"_s;
    EXPECT_EQ(seriesPill(group({def(u"a"_s)}, 1)), (PillText{u"Sph"_s, Kit::Pill::Kind::Sph}));
    // Without a squeeze factor the pill shows the bare format, with no trailing number or ×.
    EXPECT_EQ(seriesPill(group({def(u"a"_s, ana)}, 1)), (PillText{u"Ana"_s, Kit::Pill::Kind::Ana}));
    // Every squeeze of the series counts, filtered or not, once each, ascending.
    EXPECT_EQ(seriesPill(group({def(u"a"_s, ana, 2.0), def(u"b"_s, ana, 1.5), def(u"c"_s, ana, 2.0),
                                def(u"d"_s, ana, 1.333)},
                               1)),
              (PillText{u"Ana 1.33×/1.5×/2×"_s, Kit::Pill::Kind::Ana}));
    // The format follows the first lens that passes; none passing reads as spherical.
    EXPECT_EQ(seriesPill(group({def(u"a"_s), def(u"b"_s, ana, 2.0)}, 1)).kind,
              Kit::Pill::Kind::Sph);
    // With 0 visible lenses there is no first passing lens, so even an anamorphic series with a 2×
    // squeeze reads Sph.
    EXPECT_EQ(seriesPill(group({def(u"a"_s, ana, 2.0)}, 0)).text, u"Sph"_s);
}

TEST(SeriesRowText, countShowsFilteredOutLenses)
{
    const QList<RawDefinition> seven{def(u"1"_s), def(u"2"_s), def(u"3"_s), def(u"4"_s),
                                     def(u"5"_s), def(u"6"_s), def(u"7"_s)};
    // With lenses filtered out the text is visible/total, here 3/7. When all 7 pass, the total
    // stands alone.
    EXPECT_EQ(seriesCountText(group(seven, 3)), u"3/7"_s);
    EXPECT_EQ(seriesCountText(group(seven, 7)), u"7"_s);
}

TEST(SeriesRowText, mountsInOrderOfFirstAppearanceWithSeriesFallback)
{
    const RawSeries series{.stableKey = u"s"_s,
                           .manufacturerKey = u"b"_s,
                           .displayName = u"Series"_s,
                           .mounts = QStringList{u"LPL"_s}};
    // Lens c lists no mounts and so takes LPL from the series. As the last lens it puts LPL at the
    // end, while the repeated Sony E of lens b is dropped.
    const auto g =
        group({def(u"a"_s, {}, {}, QStringList{u"PL"_s, u"Sony E"_s}),
               def(u"b"_s, {}, {}, QStringList{u"Sony E"_s, u"Canon EF"_s}), def(u"c"_s)},
              3, series);
    EXPECT_EQ(seriesMountNames(g.all),
              (QStringList{u"PL"_s, u"Sony E"_s, u"Canon EF"_s, u"LPL"_s}));
    EXPECT_TRUE(seriesMountNames({}).isEmpty());
}

// Markup characters in a catalog name must come through title() unchanged, neither escaped nor
// stripped.
TEST(SeriesRowText, catalogTextStaysLiteral)
{
    LensCore::SeriesGroup g = group({def(u"a"_s)}, 1);
    g.name = u"<img src=x> & <b>"_s;
    EXPECT_EQ(g.title(), u"<img src=x> & <b>"_s);
}

struct StripCase
{
    const char *name;
    RawDefinition def;
    Units units;
    QString text;
    QList<Kit::Color> colors; // of the value runs, in order
};

class DimensionStrip : public testing::TestWithParam<StripCase>
{};

TEST_P(DimensionStrip, partsInUnits)
{
    const auto lens = Lens::make(GetParam().def, nullptr, nullptr);
    const StyledText strip = lensDimensionStrip(*lens, GetParam().units);
    EXPECT_EQ(plainText(strip), GetParam().text);
    // Value runs are recognised by their opacity below 1, as labels are fully opaque, and blank
    // spacer runs are skipped. Each dimension gives one colour even when it shows two units,
    // because both share a run.
    QList<Kit::Color> colors;
    for (const TextRun &run : strip) {
        if (!run.text.trimmed().isEmpty() && run.opacity < 1)
            colors.append(run.color);
    }
    // An empty colour list marks the case with no dimensions, where the placeholder sentence is
    // expected in Fg3 instead.
    if (GetParam().colors.isEmpty())
        EXPECT_EQ(strip.constFirst().color, Kit::Color::Fg3);
    else
        EXPECT_EQ(colors, GetParam().colors);
}

RawDefinition dims(std::optional<double> cf, std::optional<double> front, std::optional<double> kg,
                   std::optional<double> length)
{
    return {.stableKey = u"x"_s,
            .manufacturerKey = u"b"_s,
            .seriesKey = u"s"_s,
            .displayName = u"X"_s,
            .minimumFocusM = cf,
            .frontDiameterMm = front,
            .weightKg = kg,
            .lengthMm = length};
}

using enum Kit::Color;
// Units are given in the order focus, weight, length. Default units show focus in both systems but
// weight and lengths in metric. Worked conversions: 0.45 m is about 17.7 inches, which rounds to
// 1′6″; 110 mm / 25.4 gives 4.33 in; 1.2 kg gives 2.65 lb. Missing dimensions leave no gap or
// separator behind.
INSTANTIATE_TEST_SUITE_P(
    Cases, DimensionStrip,
    testing::Values(
        StripCase{"none", dims({}, {}, {}, {}), {}, u"No published dimensions"_s, {}},
        StripCase{"weightOnlyHasNoLabel", dims({}, {}, 1.2, {}), {}, u"1.2 kg"_s, {SpecWeight}},
        StripCase{"defaults",
                  dims(0.45, 95, 1.25, 110),
                  {},
                  u"CF 0.45 m · 1′6″   Ø 95 mm   1.25 kg   L 110 mm"_s,
                  {SpecCF, SpecFront, SpecWeight, SpecLength}},
        StripCase{"imperial",
                  dims(0.45, 110, 1.2, 100),
                  {u"ft"_s, u"lb"_s, u"in"_s},
                  u"CF 1′6″   Ø 4.33 in   2.65 lb   L 3.94 in"_s,
                  {SpecCF, SpecFront, SpecWeight, SpecLength}},
        StripCase{"both",
                  dims({}, 110, 1.2, {}),
                  {u"m"_s, u"both"_s, u"both"_s},
                  u"Ø 110 mm · 4.33 in   1.2 kg · 2.65 lb"_s,
                  {SpecFront, SpecWeight}},
        StripCase{
            "metresOnly", dims(2, {}, {}, {}), {u"m"_s, u"kg"_s, u"mm"_s}, u"CF 2 m"_s, {SpecCF}}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(DimensionStrip, labelsAreSemiboldValuesFaded)
{
    const auto lens = Lens::make(dims(0.3, {}, {}, {}), nullptr, nullptr);
    const StyledText strip = lensDimensionStrip(*lens, {});
    // Label, spacer and value make three runs. The assertion is fatal because the checks below
    // index up to 2.
    ASSERT_EQ(strip.size(), 3);
    EXPECT_EQ(strip.at(0), (TextRun{u"CF"_s, SpecCF, 1.0, true}));
    EXPECT_FALSE(strip.at(2).semibold);
    EXPECT_DOUBLE_EQ(strip.at(2).opacity, 0.85);
}

TEST(LensLine, titleFallsBackToTheNameWithoutFocal)
{
    RawDefinition d = def(u"Mystery lens"_s);
    EXPECT_EQ(lensLineTitle(*Lens::make(d, nullptr, nullptr)), u"Mystery lens"_s);
    // Each title comes from a lens newly made from d, so setting the range here affects just the
    // second check.
    d.focalFromMm = 24;
    d.focalToMm = 70;
    EXPECT_EQ(lensLineTitle(*Lens::make(d, nullptr, nullptr)), u"24–70mm"_s);
}

TEST(BrandHeader, seriesByFormat)
{
    LensCore::BrandGroup brand;
    brand.series = {group({def(u"a"_s)}, 1), group({def(u"b"_s, u"anamorphic"_s)}, 1),
                    group({def(u"c"_s)}, 1)};
    // Counts series, not lenses, with spherical first: a and c against b gives {2, 1}.
    EXPECT_EQ(brandFormatCounts(brand), (BrandFormatCounts{2, 1}));
    brand.series = {group({def(u"b"_s, u"anamorphic"_s)}, 1)};
    EXPECT_EQ(brandFormatCounts(brand), (BrandFormatCounts{0, 1}));
}

struct HeaderRoomCase
{
    const char *name;
    // Inputs are the line width, the full width the name wants, and the widths of badge, lens
    // count and pills. The expected room holds the widths granted to name and count.
    qreal width, nameWidth, badge, lenses, pills;
    BrandHeaderRoom room;
};

class BrandHeaderLine : public testing::TestWithParam<HeaderRoomCase>
{};

// The line's fixed part: 8 + badge 60 + 8 + 4, and 8 + pills when there are pills.
TEST_P(BrandHeaderLine, nameFirstCountWholeOrNotAtAll)
{
    const HeaderRoomCase &c = GetParam();
    const BrandHeaderRoom room = brandHeaderRoom(c.width, c.nameWidth, c.badge, c.lenses, c.pills);
    EXPECT_EQ(room, c.room);
    // Never past the pills.
    const qreal fixed = 8 + c.badge + 8 + 4 + (c.pills > 0 ? c.pills + 8 : 0);
    EXPECT_LE(room.name + room.lenses, std::max<qreal>(0, c.width - fixed));
    // The count gets its full width or 0, never a clipped part. The max turns a negative requested
    // width into 0.
    EXPECT_TRUE(room.lenses == 0 || room.lenses == std::max<qreal>(0, c.lenses));
}

// A long name gives way to the count as long as it keeps half its width. At 408 the fixed parts
// take 80 + 128, leaving 200: the count takes 100 and the name keeps exactly half of 200. At 406
// it would keep 98, so the count goes and the name gets all 198. Half is not enough for a short
// name: in shortNameWhole 92 is left, and a count of 70 would cut the name from 30 to 22, so the
// count is dropped.
INSTANTIATE_TEST_SUITE_P(
    Cases, BrandHeaderLine,
    testing::Values(HeaderRoomCase{"everythingFits", 700, 120, 60, 70, 180, {120, 70}},
                    HeaderRoomCase{"noPills", 304, 120, 60, 70, 0, {120, 70}},
                    // 304 wide (a 340 column): 304 - 80 - 188 = 36 for both; the name takes it.
                    HeaderRoomCase{"narrowNameOnly", 304, 120, 60, 70, 180, {36, 0}},
                    HeaderRoomCase{"nameKeepsHalfBesideTheCount", 400, 200, 60, 70, 120, {122, 70}},
                    HeaderRoomCase{"exactlyHalfLeft", 408, 200, 60, 100, 120, {100, 100}},
                    HeaderRoomCase{"lessThanHalfLeft", 406, 200, 60, 100, 120, {198, 0}},
                    HeaderRoomCase{"shortNameWhole", 360, 30, 60, 70, 180, {30, 0}},
                    HeaderRoomCase{"shortCountBesideALongName", 380, 120, 60, 20, 180, {92, 20}},
                    HeaderRoomCase{"fixedPartsWiderThanTheLine", 200, 120, 60, 70, 180, {0, 0}},
                    HeaderRoomCase{"negativeWidths", 400, -5, 60, -1, 0, {0, 0}}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(ShareBars, countsLensesAndDistinctSeriesPerFormat)
{
    LensList list;
    const auto add = [&](const QString &key, const QString &series, bool ana) {
        RawDefinition d = def(key, ana ? std::optional(u"anamorphic"_s) : std::nullopt);
        // Replaces the shared series key set by def, so that lenses can fall into different
        // series.
        d.seriesKey = series;
        list.append(Lens::make(d, nullptr, nullptr));
    };
    add(u"1"_s, u"s1"_s, false);
    add(u"2"_s, u"s2"_s, true);
    add(u"3"_s, u"s1"_s, false);
    add(u"4"_s, u"s3"_s, true);
    add(u"5"_s, u"s2"_s, true);
    const QList<BarRow> rows = shareBars(list);
    ASSERT_EQ(rows.size(), 3);
    // Rows come in the order total, spherical, anamorphic, and hold the lens count, the overall
    // count and the number of distinct series. Five lenses in s1, s2 and s3 give 5 of 5 in 3
    // series; the anamorphic three sit in s2 and s3, hence 3 of 5 in 2.
    EXPECT_EQ(rows[0], (BarRow{u"Total"_s, 5, 5, 3, Fg2, Fg2}));
    EXPECT_EQ(rows[1], (BarRow{u"Spherical"_s, 2, 5, 1, Sph, SphMark}));
    EXPECT_EQ(rows[2], (BarRow{u"Anamorphic"_s, 3, 5, 2, Ana, AnaMark}));
    EXPECT_DOUBLE_EQ(rows[2].fraction(), 0.6);

    // With no lenses, the fraction of a row must be 0 rather than the NaN that 0 / 0 would give.
    const QList<BarRow> none = shareBars(LensList{});
    for (const BarRow &row : none) {
        EXPECT_EQ(row.count, 0);
        EXPECT_EQ(row.series, 0);
        EXPECT_DOUBLE_EQ(row.fraction(), 0.0);
    }
}

// The flag selects the hint: true points to picking a brand, false to the search and filters.
TEST(SeriesList, emptyTextDependsOnTheBrandFilter)
{
    EXPECT_EQ(emptyListText(true),
              u"No brand picked. Check one in the sidebar, or click All brands."_s);
    EXPECT_EQ(emptyListText(false), u"No lenses match. Clear the search or reset filters."_s);
}

} // namespace
