/*
 * Checks three rules that depend on which focal lengths count as known: the padded range computed
 * over a set of lenses, the test for a single value, and the filter that compares a lens with a
 * requested range. Lenses come from one small builder, so a case differs only in its focal
 * lengths.
 */
#include "core/FocalBounds.h"
#include "core/FocalLength.h"
#include "core/LensFilter.h"
#include "tests/support/QtPrinters.h"
#include "tests/support/TestNames.h"

#include <gtest/gtest.h>

#include <limits>

using namespace LensCore;
using namespace Qt::Literals::StringLiterals;

namespace {

// Every lens built here has the same stable key, so tests cannot tell lenses apart by it.
LensPtr zoom(std::optional<double> from, std::optional<double> to)
{
    return Lens::make(RawDefinition{.stableKey = u"l"_s,
                                    .manufacturerKey = u"m"_s,
                                    .seriesKey = u"s"_s,
                                    .displayName = u"L"_s,
                                    .focalFromMm = from,
                                    .focalToMm = to},
                      nullptr, nullptr);
}

TEST(FocalBounds, PadsTheCatalogRange)
{
    // The lowest start loses 15% and the highest end gains 15%: 24 × 0.85 is 20.4 and 70 × 1.15 is
    // 80.5.
    const auto bounds = FocalBounds::compute({zoom(24, 70), zoom(50, std::nullopt)});
    ASSERT_TRUE(bounds);
    EXPECT_DOUBLE_EQ(bounds->low, 20.4);
    EXPECT_DOUBLE_EQ(bounds->high, 80.5);

    // 0.85 is raised to the floor of 1. The second lens has no start, so its 500 is ignored and
    // the top is 1 × 1.15.
    const auto tiny = FocalBounds::compute({zoom(1, std::nullopt), zoom(std::nullopt, 500)});
    ASSERT_TRUE(tiny);
    EXPECT_EQ(tiny->low, 1.0);
    EXPECT_DOUBLE_EQ(tiny->high, 1.15);
}

TEST(FocalBounds, AbsentWithoutAnyFocalLength)
{
    EXPECT_FALSE(FocalBounds::compute({}));
    EXPECT_FALSE(FocalBounds::compute({zoom(std::nullopt, 70), zoom(0, 50)}));
}

TEST(FocalLength, KnownOnlyWhenFiniteAndAboveZero)
{
    constexpr double inf = std::numeric_limits<double>::infinity();
    constexpr double nan = std::numeric_limits<double>::quiet_NaN();
    EXPECT_EQ(FocalLength::known(35), 35);
    EXPECT_FALSE(FocalLength::isUnknownFocal(0.5));
    for (const std::optional<double> v :
         {std::optional<double>(), std::optional(0.0), std::optional(-5.0), std::optional(inf),
          std::optional(nan)}) {
        EXPECT_FALSE(FocalLength::known(v));
        EXPECT_TRUE(FocalLength::isUnknownFocal(v));
    }
}

struct RangeCase
{
    std::optional<double> min;
    std::optional<double> max;
    bool zoomPasses;    // a 24–70 lens
    bool unknownPasses; // a lens without focal lengths
};

class MatchesFocalTest : public ::testing::TestWithParam<RangeCase>
{};

TEST_P(MatchesFocalTest, Overlaps)
{
    const RangeCase &c = GetParam();
    EXPECT_EQ(LensFilter::matchesFocal(*zoom(24, 70), c.min, c.max), c.zoomPasses);
    EXPECT_EQ(LensFilter::matchesFocal(*zoom(std::nullopt, 70), c.min, c.max), c.unknownPasses);
}

// Limits are inclusive: a minimum of 70 still touches 24–70, 71 does not. The lens without a start
// passes only when neither limit is set.
INSTANTIATE_TEST_SUITE_P(Cases, MatchesFocalTest,
                         ::testing::Values(RangeCase{std::nullopt, std::nullopt, true, true},
                                           RangeCase{70, std::nullopt, true, false},
                                           RangeCase{71, std::nullopt, false, false},
                                           RangeCase{std::nullopt, 24, true, false},
                                           RangeCase{std::nullopt, 23, false, false},
                                           RangeCase{30, 50, true, false},
                                           RangeCase{75, 100, false, false}),
                         TestNames::readable);

} // namespace
