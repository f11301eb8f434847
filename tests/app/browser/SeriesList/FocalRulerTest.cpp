/*
 * Checks the geometry of a focal length ruler: which ticks it shows, where a focal length lands on
 * its logarithmic scale, how lenses become marks, and which mark a point hits. Most checks are
 * tables of named cases run through one parameterised test. Positions come first because the
 * expected ends of the marks are computed with position(), while the hit tests use marks laid out
 * by hand and so do not depend on the scale.
 */
#include "Optarium/Browser/SeriesList/FocalRuler.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace Qt::Literals::StringLiterals;
using Optarium::FocalRuler;

namespace {

// Serves as input only: NaN is unequal to everything, itself included, so it could not stand as an
// expected value in these tables.
constexpr double nan = std::numeric_limits<double>::quiet_NaN();
constexpr double inf = std::numeric_limits<double>::infinity();

QList<double> values(const QList<FocalRuler::Tick> &ticks)
{
    QList<double> out;
    for (const auto &t : ticks)
        out.append(t.value);
    return out;
}

struct TickCase
{
    const char *name;
    double low, high, width;
    QList<double> values;
};

class RulerTicks : public testing::TestWithParam<TickCase>
{};

TEST_P(RulerTicks, setByWidthWithinBounds)
{
    const FocalRuler ruler{GetParam().low, GetParam().high, GetParam().width};
    const auto ticks = ruler.ticks();
    EXPECT_EQ(values(ticks), GetParam().values);
    // With no ticks this loop does nothing, so the inverted and NaN cases rest on the comparison
    // above.
    for (const auto &t : ticks) {
        EXPECT_GE(t.x, 0);
        EXPECT_LE(t.x, GetParam().width);
    }
}

// The width picks the set of ticks: 499.9 gives eight values, 500 already gives sixteen. The
// bounds then cut that set and are inclusive: from 10 to 200 the ticks 2, 4 and 8 and those from
// 300 up drop out, while 200 stays. For the same reason equal bounds of 35 keep the one tick at
// 35.
INSTANTIATE_TEST_SUITE_P(
    Cases, RulerTicks,
    testing::Values(TickCase{"narrow", 2, 1500, 499.9, {4, 8, 18, 35, 75, 150, 300, 1000}},
                    TickCase{
                        "exactly500",
                        2,
                        1500,
                        500,
                        {2, 4, 8, 12, 18, 25, 35, 50, 75, 100, 150, 200, 300, 500, 1000, 1500}},
                    TickCase{"boundsCut", 10, 200, 600, {12, 18, 25, 35, 50, 75, 100, 150, 200}},
                    TickCase{"boundsCutNarrow", 10, 200, 300, {18, 35, 75, 150}},
                    TickCase{"collapsed", 35, 35, 300, {35}},
                    TickCase{"inverted", 200, 10, 600, {}},
                    TickCase{"nanBounds", nan, 200, 600, {}}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(RulerPosition, logarithmicBetweenTheBounds)
{
    const FocalRuler ruler{2, 1500, 600};
    EXPECT_DOUBLE_EQ(ruler.position(2), 0);
    EXPECT_DOUBLE_EQ(ruler.position(1500), 600);
    // On a logarithmic scale the middle is the geometric mean of the bounds, here about 54.8, not
    // the arithmetic mean of 751.
    EXPECT_NEAR(ruler.position(std::sqrt(2.0 * 1500.0)), 300, 1e-9);
    // The share of the ruler is log(50/2) / log(1500/2), about 0.486, which puts 50 at roughly
    // 291.7 of 600.
    EXPECT_NEAR(ruler.position(50), 600 * std::log(25.0) / std::log(750.0), 1e-9);
}

struct PositionCase
{
    const char *name;
    double low, high, width, focal, x;
};

class RulerPositionEdge : public testing::TestWithParam<PositionCase>
{};

TEST_P(RulerPositionEdge, neverNaNAndWithinTheRuler)
{
    const auto &c = GetParam();
    const double x = FocalRuler{c.low, c.high, c.width}.position(c.focal);
    EXPECT_FALSE(std::isnan(x));
    EXPECT_DOUBLE_EQ(x, c.x);
}

// Two kinds of edge meet here. Input that gives no usable scale or logarithm (a bound of zero or
// less, NaN, infinity, equal or inverted bounds) yields 0, whereas a valid focal length outside
// valid bounds is clamped to the nearer end: on 10 to 1000, 5 gives 0 and 4000 gives 600.
INSTANTIATE_TEST_SUITE_P(Cases, RulerPositionEdge,
                         testing::Values(PositionCase{"zeroLow", 0, 1500, 600, 50, 0},
                                         PositionCase{"negativeLow", -5, 1500, 600, 50, 0},
                                         PositionCase{"nanLow", nan, 1500, 600, 50, 0},
                                         PositionCase{"infiniteHigh", 2, inf, 600, 50, 0},
                                         PositionCase{"collapsed", 50, 50, 600, 50, 0},
                                         PositionCase{"inverted", 1500, 2, 600, 50, 0},
                                         PositionCase{"zeroFocal", 2, 1500, 600, 0, 0},
                                         PositionCase{"nanFocal", 2, 1500, 600, nan, 0},
                                         PositionCase{"nanWidth", 2, 1500, nan, 50, 0},
                                         PositionCase{"belowLowClamped", 10, 1000, 600, 5, 0},
                                         PositionCase{"aboveHighClamped", 10, 1000, 600, 4000,
                                                      600}),
                         [](const auto &info) { return std::string(info.param.name); });

// Builds a zoom when f1 is given, a prime when only f0 is, and a lens with no focal length when
// both are empty.
LensCore::LensPtr lens(const QString &id, std::optional<double> f0, std::optional<double> f1 = {})
{
    LensCore::RawDefinition d{
        .stableKey = id, .manufacturerKey = u"b"_s, .seriesKey = u"s"_s, .displayName = id};
    if (f1)
        d.focalFromMm = f0, d.focalToMm = f1;
    else
        d.focalLengthMm = f0;
    return LensCore::Lens::make(d, nullptr, nullptr);
}

TEST(RulerMarks, everyLensWithFocalInListOrder)
{
    const FocalRuler ruler{2, 1500, 600};
    const auto marks =
        ruler.marks({lens(u"a"_s, 24), lens(u"none"_s, {}), lens(u"zoom"_s, 24, 70)});
    ASSERT_EQ(marks.size(), 2);
    EXPECT_EQ(marks[0].lensId, u"a"_s);
    EXPECT_EQ(marks[0].index, 0);
    EXPECT_TRUE(marks[0].dot());
    EXPECT_DOUBLE_EQ(marks[0].x0, ruler.position(24));
    EXPECT_EQ(marks[1].lensId, u"zoom"_s);
    EXPECT_EQ(marks[1].index, 2); // the stagger counts the lens without a mark
    EXPECT_FALSE(marks[1].dot());
    EXPECT_DOUBLE_EQ(marks[1].x1, ruler.position(70));
}

TEST(RulerMarks, aZoomSpanningLessThanAPointIsADot)
{
    // On this ruler the two ends are 600 * ln(50.01/50) / ln(750) apart, about 0.02, far below one
    // point.
    const auto marks = FocalRuler{2, 1500, 600}.marks({lens(u"z"_s, 50, 50.01)});
    ASSERT_EQ(marks.size(), 1);
    EXPECT_TRUE(marks[0].dot());
}

TEST(RulerMarks, collapsedBoundsPutEverythingAtZero)
{
    // Equal bounds leave the scale without a span, so both ends of a mark fall back to 0, for the
    // prime as for the zoom.
    const FocalRuler ruler{50, 50, 600};
    for (const auto &m : ruler.marks({lens(u"a"_s, 24), lens(u"b"_s, 24, 70)})) {
        EXPECT_DOUBLE_EQ(m.x0, 0);
        EXPECT_DOUBLE_EQ(m.x1, 0);
    }
}

// Marks laid out by hand, in ruler coordinates: dots at 100 and 106 (25 and 27 mm on a
// 500-wide ruler are about that far apart), a zoom bar from 200 to 260, a dot at 250 on it.
const QList<FocalRuler::Mark> handMarks{{u"d100"_s, 100, 100, 0},
                                        {u"d106"_s, 106, 106, 1},
                                        {u"zoom"_s, 200, 260, 2},
                                        {u"d250"_s, 250, 250, 3}};

struct HitCase
{
    const char *name;
    double x, y;
    const char *lensId; // nullptr: no mark
};

class RulerHit : public testing::TestWithParam<HitCase>
{};

TEST_P(RulerHit, nearestMarkWins)
{
    // The result is an index into the list passed in, not a mark, and is empty when nothing is
    // hit.
    const auto hit = FocalRuler::markAt(handMarks, {GetParam().x, GetParam().y});
    if (!GetParam().lensId) {
        EXPECT_FALSE(hit.has_value()) << qPrintable(handMarks.value(hit.value_or(0)).lensId);
        return;
    }
    ASSERT_TRUE(hit.has_value());
    EXPECT_EQ(handMarks.at(*hit).lensId, QString::fromUtf8(GetParam().lensId));
}

// The nearest mark wins, and on a tie the later one in the list, which lies on top: 103 is 3 from
// both dots and goes to d106. A point on a bar is at distance 0, so 243 belongs to the bar
// although the dot at 250 is only 7 away, while at 250 both are at 0 and the later dot wins. At
// 261 the bar has ended, but the dot's area still reaches 11 to the side.
INSTANTIATE_TEST_SUITE_P(
    Cases, RulerHit,
    testing::Values(
        HitCase{"onTheFirstDot", 100, 0.5, "d100"},
        HitCase{"onTheSecondDotInsideTheFirstsArea", 106, 0.5, "d106"},
        HitCase{"nearerTheFirst", 102.9, 0.5, "d100"},
        HitCase{"nearerTheSecond", 103.1, 0.5, "d106"},
        HitCase{"halfwayGoesToTheOneOnTop", 103, 0.5, "d106"},
        HitCase{"leftEdgeOfTheFirstArea", 89, 0.5, "d100"},
        HitCase{"rightEdgeOfTheSecondArea", 117, 0.5, "d106"},
        HitCase{"pastBothAreas", 117.5, 0.5, nullptr}, HitCase{"topOfTheArea", 106, -10.5, "d106"},
        HitCase{"aboveTheArea", 106, -11, nullptr}, HitCase{"belowTheArea", 106, 12, nullptr},
        HitCase{"onTheBar", 220, 0.5, "zoom"}, HitCase{"dotOverTheBar", 250, 0.5, "d250"},
        HitCase{"barBesideTheDot", 243, 0.5, "zoom"},
        HitCase{"dotsAreaPastTheBarsEnd", 261, 0.5, "d250"}, HitCase{"nan", nan, 0.5, nullptr}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(RulerHit, aShortBarIsFourWideAndNoMarksIsNoHit)
{
    // The bar is 1.5 long, so its area is widened to 4 around the middle at 50.75, from 48.75 to
    // 52.75: 49 and 52.5 hit, 48.5 misses.
    const QList<FocalRuler::Mark> bar{{u"z"_s, 50, 51.5, 0}};
    EXPECT_TRUE(FocalRuler::markAt(bar, {49, 0}).has_value());
    EXPECT_TRUE(FocalRuler::markAt(bar, {52.5, 0}).has_value());
    EXPECT_FALSE(FocalRuler::markAt(bar, {48.5, 0}).has_value());
    EXPECT_FALSE(FocalRuler::markAt({}, {50, 0}).has_value());
}

} // namespace
