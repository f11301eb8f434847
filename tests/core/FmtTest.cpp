/*
 * Checks the text Fmt produces for plain numbers, focal lengths, apertures, feet and inches, and
 * values shown in a preferred unit. A table row carries the inputs and the expected text to a
 * TEST_P body through GetParam, and the body makes one Fmt call and compares exactly. Distance,
 * weight and dimension share one fixture and body, because their rows also carry the function to
 * call.
 */
#include "core/Fmt.h"
#include "tests/support/QtPrinters.h"
#include "tests/support/TestNames.h"

#include <QLocale>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <ostream>

using namespace LensCore;
using namespace Qt::Literals::StringLiterals;

namespace {

constexpr double inf = std::numeric_limits<double>::infinity();
constexpr double nan = std::numeric_limits<double>::quiet_NaN();

struct NumCase
{
    double value;
    int decimals;
    QString expected;
};

// GoogleTest finds this overload through the namespace of NumCase, so the two must stay together;
// without it a failing row prints as raw bytes.
void PrintTo(const NumCase &c, std::ostream *os)
{
    *os << c.value << " with " << c.decimals << " decimals";
}

class FmtNumTest : public ::testing::TestWithParam<NumCase>
{};

TEST_P(FmtNumTest, FormatsLikeCFixedWithoutTrailingZeros)
{
    EXPECT_EQ(Fmt::num(GetParam().value, GetParam().decimals), GetParam().expected);
}

// Only zeros after the point are trimmed: 0.45 with 3 decimals goes from 0.450 to 0.45, while 100
// with 1 decimal goes from 100.0 to 100.
INSTANTIATE_TEST_SUITE_P(
    Cases, FmtNumTest,
    ::testing::Values(
        NumCase{50, 1, u"50"_s}, NumCase{12.5, 1, u"12.5"_s}, NumCase{0.45, 3, u"0.45"_s},
        NumCase{2, 2, u"2"_s}, NumCase{10, 0, u"10"_s}, NumCase{100, 1, u"100"_s},
        // Exact binary halves round to even, as the C library does.
        NumCase{0.125, 2, u"0.12"_s}, NumCase{95.25, 1, u"95.2"_s}, NumCase{0.375, 2, u"0.38"_s},
        NumCase{2.5, 0, u"2"_s}, NumCase{3.5, 0, u"4"_s},
        // 1.005 is stored just below 1.005.
        NumCase{1.005, 2, u"1"_s}, NumCase{1.25, 1, u"1.2"_s}, NumCase{-1.5, 1, u"-1.5"_s},
        NumCase{0, 3, u"0"_s}, NumCase{1e21, 0, u"1000000000000000000000"_s},
        // Many decimals show the stored value's whole exact expansion.
        NumCase{0.1, 50, u"0.1000000000000000055511151231257827021181583404541"_s},
        NumCase{0x1p-60, 70, u"0.000000000000000000867361737988403547205962240695953369140625"_s},
        NumCase{inf, 2, u"inf"_s}, NumCase{-inf, 1, u"-inf"_s}, NumCase{nan, 1, u"nan"_s}),
    TestNames::readable);

TEST(FmtNum, IgnoresTheDefaultLocale)
{
    // The default locale is shared by the whole process, so it is saved here and put back before
    // the assertion. German would write a comma as the decimal separator.
    const QLocale saved;
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    const QString text = Fmt::num(1234.5, 1);
    QLocale::setDefault(saved);
    EXPECT_EQ(text, u"1234.5"_s);
}

struct FocalCase
{
    std::optional<double> f0;
    std::optional<double> f1;
    QString expected;
};

class FmtFocalTest : public ::testing::TestWithParam<FocalCase>
{};

TEST_P(FmtFocalTest, Formats)
{
    EXPECT_EQ(Fmt::focal(GetParam().f0, GetParam().f1), GetParam().expected);
}

// An unknown first length gives the dash even when the second is 70; an unknown second one leaves
// the first alone. 12.25 becomes 12.2, as the exact half goes to the even digit.
INSTANTIATE_TEST_SUITE_P(
    Cases, FmtFocalTest,
    ::testing::Values(FocalCase{24, 70, u"24–70mm"_s}, FocalCase{50, 50, u"50mm"_s},
                      FocalCase{50, std::nullopt, u"50mm"_s}, FocalCase{24, 0, u"24mm"_s},
                      FocalCase{24, nan, u"24mm"_s}, FocalCase{std::nullopt, 70, u"—"_s},
                      FocalCase{0, 70, u"—"_s}, FocalCase{-35, std::nullopt, u"—"_s},
                      FocalCase{inf, std::nullopt, u"—"_s}, FocalCase{nan, 50, u"—"_s},
                      FocalCase{70, 24, u"70–24mm"_s}, FocalCase{12.25, 18.5, u"12.2–18.5mm"_s}),
    TestNames::readable);

struct ApertureCase
{
    std::optional<QString> unit;
    std::optional<double> start;
    std::optional<double> end;
    QString expected;
};

class FmtApertureTest : public ::testing::TestWithParam<ApertureCase>
{};

TEST_P(FmtApertureTest, Formats)
{
    const RawDefinition def{.stableKey = u"d"_s,
                            .manufacturerKey = u"m"_s,
                            .seriesKey = u"s"_s,
                            .displayName = u"D"_s,
                            .apertureUnit = GetParam().unit,
                            .apertureStart = GetParam().start,
                            .apertureEnd = GetParam().end};
    EXPECT_EQ(Fmt::aperture(def), GetParam().expected);
}

// An absent unit shows as T. 1.295 is stored just below that value, so two decimals give 1.29.
// Without a start the text is empty, even with an end of 4.
INSTANTIATE_TEST_SUITE_P(Cases, FmtApertureTest,
                         ::testing::Values(ApertureCase{std::nullopt, 1.5, std::nullopt, u"T1.5"_s},
                                           ApertureCase{u"F"_s, 2.8, 4, u"F2.8–4"_s},
                                           ApertureCase{std::nullopt, 2, 2, u"T2"_s},
                                           ApertureCase{u"T"_s, 1.295, std::nullopt, u"T1.29"_s},
                                           ApertureCase{std::nullopt, std::nullopt, 4, QString()}),
                         TestNames::readable);

struct FtInCase
{
    double metres;
    QString expected;
};

class FmtFtInTest : public ::testing::TestWithParam<FtInCase>
{};

TEST_P(FmtFtInTest, Formats)
{
    EXPECT_EQ(Fmt::ftin(GetParam().metres), GetParam().expected);
}

// 0.45 m is 17.72 inches: one foot and 5.72 inches, rounded to 6. Feet are rounded down before the
// inches are taken, so -0.45 m becomes -2 feet plus 6.28 inches, shown as -2′6″.
INSTANTIATE_TEST_SUITE_P(
    Cases, FmtFtInTest,
    ::testing::Values(FtInCase{0.45, u"1′6″"_s},
                      // 11.62 inches beyond the first foot round up into a second foot.
                      FtInCase{0.6, u"2′0″"_s}, FtInCase{0, u"0′0″"_s}, FtInCase{0.3048, u"1′0″"_s},
                      FtInCase{-0.45, u"-2′6″"_s},
                      // No whole number of feet can be formed: shown as missing.
                      FtInCase{inf, u"—"_s}, FtInCase{-inf, u"—"_s}, FtInCase{nan, u"—"_s},
                      FtInCase{1e300, u"—"_s}, FtInCase{-1e300, u"—"_s}),
    TestNames::readable);

struct UnitCase
{
    Fmt::UnitText (*format)(double, const QString &);
    double value;
    QString unit;
    Fmt::UnitText expected;
};

// The unit is quoted so that an empty one stays visible. The function is not printed; the suite
// prefix Distance, Weight or Dimension tells it.
void PrintTo(const UnitCase &c, std::ostream *os)
{
    *os << c.value << " in \"" << c.unit.toStdString() << '"';
}

class FmtUnitTest : public ::testing::TestWithParam<UnitCase>
{};

TEST_P(FmtUnitTest, FollowsThePreference)
{
    EXPECT_EQ(GetParam().format(GetParam().value, GetParam().unit), GetParam().expected);
}

// With ft alone, the feet text takes the first slot and the second stays empty.
INSTANTIATE_TEST_SUITE_P(
    Distance, FmtUnitTest,
    ::testing::Values(UnitCase{Fmt::dist, 0.45, u"both"_s, {u"0.45 m"_s, u"1′6″"_s}},
                      UnitCase{Fmt::dist, 0.45, u"m"_s, {u"0.45 m"_s, std::nullopt}},
                      UnitCase{Fmt::dist, 0.45, u"ft"_s, {u"1′6″"_s, std::nullopt}},
                      // Anything unknown, the empty default included, shows both.
                      UnitCase{Fmt::dist, 0.6, QString(), {u"0.6 m"_s, u"2′0″"_s}},
                      UnitCase{Fmt::dist, nan, u"both"_s, {u"nan m"_s, u"—"_s}}),
    TestNames::readable);

// 1.2 kg is about 2.646 lb, shown as 2.65. Unlike distance, an unrecognised unit falls back to one
// form, kilograms, and matching is case-sensitive, so LB is not lb.
INSTANTIATE_TEST_SUITE_P(
    Weight, FmtUnitTest,
    ::testing::Values(UnitCase{Fmt::weight, 1.2, u"lb"_s, {u"2.65 lb"_s, std::nullopt}},
                      UnitCase{Fmt::weight, 1.2, u"both"_s, {u"1.2 kg"_s, u"2.65 lb"_s}},
                      UnitCase{Fmt::weight, 1.2, u"kg"_s, {u"1.2 kg"_s, std::nullopt}},
                      UnitCase{Fmt::weight, 1.2, u"LB"_s, {u"1.2 kg"_s, std::nullopt}},
                      UnitCase{Fmt::weight, 0.0004, u"kg"_s, {u"0 kg"_s, std::nullopt}}),
    TestNames::readable);

// 95 / 25.4 is 3.7402, shown as 3.74. 95.25 mm is exactly 3.75 in, while its millimetre text ends
// on an exact half and goes to 95.2.
INSTANTIATE_TEST_SUITE_P(
    Dimension, FmtUnitTest,
    ::testing::Values(UnitCase{Fmt::dim, 95, u"in"_s, {u"3.74 in"_s, std::nullopt}},
                      UnitCase{Fmt::dim, 95, u"mm"_s, {u"95 mm"_s, std::nullopt}},
                      UnitCase{Fmt::dim, 95.25, u"both"_s, {u"95.2 mm"_s, u"3.75 in"_s}},
                      UnitCase{Fmt::dim, 95, u"cm"_s, {u"95 mm"_s, std::nullopt}}),
    TestNames::readable);

TEST(FmtJoined, AddsTheSecondFormAfterAMiddleDot)
{
    EXPECT_EQ(Fmt::joined({u"0.45 m"_s, u"1′6″"_s}), u"0.45 m · 1′6″"_s);
    EXPECT_EQ(Fmt::joined({u"0.45 m"_s, std::nullopt}), u"0.45 m"_s);
}

} // namespace
