/*
 * Pins down, as tables of inputs and expected results, how a squeeze factor becomes a key, how
 * coverage text and image circle become format tags, and how a source kind becomes a label. The
 * three rules are tested independently. Just the coverage tags also get a test with a fixed order
 * of calls, because they remember the last text between calls.
 */
#include "core/Catalog.h"
#include "tests/support/QtPrinters.h"
#include "tests/support/TestNames.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <limits>
#include <ostream>

using namespace LensCore;
using namespace Qt::Literals::StringLiterals;
using ::testing::UnorderedElementsAreArray;

namespace {

// Stands for an image circle that is not a number. Ordered comparisons with NaN are false, so a
// chain of "less than" tests would drop it into the last band unless it is ruled out first.
constexpr double nan = std::numeric_limits<double>::quiet_NaN();

struct SqueezeCase
{
    std::optional<double> squeeze;
    QString expected;
};

void PrintTo(const SqueezeCase &c, std::ostream *os)
{
    if (c.squeeze)
        *os << *c.squeeze;
    else
        *os << "absent";
}

class SqueezeKeyTest : public ::testing::TestWithParam<SqueezeCase>
{};

TEST_P(SqueezeKeyTest, Keys)
{
    EXPECT_EQ(Catalog::squeezeKey(GetParam().squeeze), GetParam().expected);
}

// An absent squeeze counts as 1. Values around 1.33 are drawn together: 1.3 and 1.35 both give
// "1.33", while 1.29 and 1.37 keep their own keys. Likewise 1.79 becomes "1.8" but 1.82 stays. For
// the rounding, 1.125 is 112.5 hundredths and becomes 113; rounding half to even would give 112.
INSTANTIATE_TEST_SUITE_P(
    Cases, SqueezeKeyTest,
    ::testing::Values(
        SqueezeCase{std::nullopt, u"1"_s}, SqueezeCase{1, u"1"_s}, SqueezeCase{1.3, u"1.33"_s},
        SqueezeCase{1.333, u"1.33"_s}, SqueezeCase{1.35, u"1.33"_s}, SqueezeCase{1.29, u"1.29"_s},
        SqueezeCase{1.37, u"1.37"_s}, SqueezeCase{1.79, u"1.8"_s}, SqueezeCase{1.8, u"1.8"_s},
        SqueezeCase{1.82, u"1.82"_s}, SqueezeCase{1.5, u"1.5"_s}, SqueezeCase{2, u"2"_s},
        SqueezeCase{1.25, u"1.25"_s},
        // Hundredths are rounded half away from zero before formatting.
        SqueezeCase{1.995, u"2"_s}, SqueezeCase{1.125, u"1.13"_s}, SqueezeCase{1.994, u"1.99"_s}),
    TestNames::readable);

struct CovCase
{
    std::optional<QString> coverage;
    std::optional<double> circle;
    QStringList expected;
};

void PrintTo(const CovCase &c, std::ostream *os)
{
    *os << '"' << c.coverage.value_or(u"<absent>"_s).toStdString() << "\" / ";
    if (c.circle)
        *os << *c.circle;
    else
        *os << "absent";
}

class CovTagsTest : public ::testing::TestWithParam<CovCase>
{};

TEST_P(CovTagsTest, Tags)
{
    const QStringList tags = Catalog::covTags(GetParam().coverage, GetParam().circle);
    EXPECT_THAT(tags, UnorderedElementsAreArray(GetParam().expected));
    // The result is a set: no tag twice.
    EXPECT_EQ(tags.size(), QSet<QString>(tags.begin(), tags.end()).size());
}

// Text and circle add their tags independently: "LF" with a circle of 44 gives LF from the text
// and FF from the circle, while "Super 35" with 31 gives S35 from both and lists it once. One text
// can match several patterns. A digit before 65 blocks the match, as in "165", but a letter does
// not, as in "System65".
INSTANTIATE_TEST_SUITE_P(
    Patterns, CovTagsTest,
    ::testing::Values(
        CovCase{u"Super 35"_s, 31, {u"S35"_s}}, CovCase{u"LF"_s, 44, {u"LF"_s, u"FF"_s}},
        CovCase{u"Full Frame"_s, std::nullopt, {u"FF"_s}}, CovCase{std::nullopt, std::nullopt, {}},
        CovCase{QString(), std::nullopt, {}}, CovCase{u"SUPER16"_s, std::nullopt, {u"S16"_s}},
        CovCase{u"s16 / 16mm"_s, std::nullopt, {u"S16"_s}},
        // "16 mm" needs a boundary after "mm"; "S16" needs one on both sides.
        CovCase{u"16mmx"_s, std::nullopt, {}}, CovCase{u"XS16"_s, std::nullopt, {}},
        // No boundary before 35: it matches at the end of a longer number.
        CovCase{u"135 mm"_s, std::nullopt, {u"S35"_s}},
        CovCase{u"super  35 and full frame"_s, std::nullopt, {u"S35"_s, u"FF"_s}},
        CovCase{u"36 x 24"_s, std::nullopt, {u"FF"_s}}, CovCase{u"ff"_s, std::nullopt, {u"FF"_s}},
        CovCase{u"VistaVision"_s, std::nullopt, {u"LF"_s}},
        CovCase{u"megagfxsensor"_s, std::nullopt, {u"LF"_s}},
        CovCase{u"Medium Format"_s, std::nullopt, {u"LF"_s}},
        CovCase{u"medium\tformat"_s, std::nullopt, {}},
        CovCase{u"Alexa 65"_s, std::nullopt, {u"65"_s}},
        CovCase{u"65mm"_s, std::nullopt, {u"65"_s}}, CovCase{u"165"_s, std::nullopt, {}},
        CovCase{u"System65"_s, std::nullopt, {u"65"_s}},
        CovCase{u"S16, S35, FF, VV, 65"_s,
                std::nullopt,
                {u"S16"_s, u"S35"_s, u"FF"_s, u"LF"_s, u"65"_s}},
        // Unicode white space counts as white space.
        CovCase{u"full\u00A0frame"_s, std::nullopt, {u"FF"_s}}),
    TestNames::readable);

// Each band includes its lower limit: below 20 is S16, from 20 S35, from 36 FF, from 46 LF and
// from 56 65. A negative circle lands in the lowest band, and NaN adds no tag but leaves the
// text's tags alone.
INSTANTIATE_TEST_SUITE_P(
    ImageCircle, CovTagsTest,
    ::testing::Values(CovCase{std::nullopt, 19.99, {u"S16"_s}},
                      CovCase{std::nullopt, 20, {u"S35"_s}},
                      CovCase{std::nullopt, 35.9, {u"S35"_s}}, CovCase{std::nullopt, 36, {u"FF"_s}},
                      CovCase{std::nullopt, 46, {u"LF"_s}}, CovCase{std::nullopt, 56, {u"65"_s}},
                      CovCase{std::nullopt, -1, {u"S16"_s}}, CovCase{u"Super 35"_s, 33, {u"S35"_s}},
                      CovCase{u"Super 35"_s, nan, {u"S35"_s}}, CovCase{std::nullopt, nan, {}}),
    TestNames::readable);

TEST(CovTags, SameTextGivesSameTagsAfterADifferentText)
{
    // The per-thread memo of the last text must not leak into the next one.
    EXPECT_THAT(Catalog::covTags(u"Super 16"_s, std::nullopt),
                UnorderedElementsAreArray({u"S16"_s}));
    EXPECT_THAT(Catalog::covTags(u"Super 35"_s, std::nullopt),
                UnorderedElementsAreArray({u"S35"_s}));
    // The first text again, now with a circle. The LF tag has to come from this call's circle of
    // 50, so what is remembered for a text must not stand for the whole result.
    EXPECT_THAT(Catalog::covTags(u"Super 16"_s, 50),
                UnorderedElementsAreArray({u"S16"_s, u"LF"_s}));
}

struct KindCase
{
    std::optional<QString> kind;
    QString expected;
};

void PrintTo(const KindCase &c, std::ostream *os)
{
    *os << '"' << c.kind.value_or(u"<absent>"_s).toStdString() << '"';
}

class SourceKindTest : public ::testing::TestWithParam<KindCase>
{};

TEST_P(SourceKindTest, Labels)
{
    EXPECT_EQ(Catalog::sourceKind(GetParam().kind), GetParam().expected);
}

// Exact codes are tried first, then fragments in table order, and "Product page" is the fallback
// for anything else, including empty and absent kinds. Matching respects case: "test_report" is an
// article, but "Report" matches nothing and falls back.
INSTANTIATE_TEST_SUITE_P(
    Cases, SourceKindTest,
    ::testing::Values(
        KindCase{u"official_web"_s, u"Product page"_s},
        KindCase{u"official_archive"_s, u"Product page"_s},
        KindCase{u"official_pdf"_s, u"Document"_s}, KindCase{u"official_manual"_s, u"Document"_s},
        KindCase{u"licensed_dataset"_s, u"Dataset"_s},
        KindCase{u"secondary_reference"_s, u"Article"_s},
        // Exact codes win over fragments ("manual" is in it).
        KindCase{u"manual_research"_s, u"Research note"_s},
        KindCase{u"Manual_Research"_s, u"Product page"_s}, KindCase{u"scan_pdf"_s, u"Document"_s},
        KindCase{u"user_manual"_s, u"Document"_s}, KindCase{u"brochure"_s, u"Document"_s},
        KindCase{u"documentation"_s, u"Document"_s}, KindCase{u"image_scan"_s, u"Spec sheet"_s},
        KindCase{u"drawing"_s, u"Spec sheet"_s}, KindCase{u"rental_house"_s, u"Rental catalog"_s},
        KindCase{u"dealer"_s, u"Dealer"_s}, KindCase{u"webstore"_s, u"Dealer"_s},
        KindCase{u"test_report"_s, u"Article"_s}, KindCase{u"press_release"_s, u"Article"_s},
        KindCase{u"article"_s, u"Article"_s},
        // The first fragment in table order decides: "pdf" before "rental".
        KindCase{u"rental_pdf"_s, u"Document"_s}, KindCase{u"image_press"_s, u"Spec sheet"_s},
        KindCase{u"Report"_s, u"Product page"_s}, KindCase{QString(), u"Product page"_s},
        KindCase{std::nullopt, u"Product page"_s}),
    TestNames::readable);

} // namespace
