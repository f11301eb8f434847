/*
 * Checks the spring curves, the animations driven by them, and two users of motion: press feedback
 * and widget fades. The curve tests sample a pure function of time and need no event loop. The
 * animation tests come in two kinds: with animations off a new target lands inside the call, and
 * with them on the test waits for the finished signal. The switch is shared by the whole process,
 * so a test that turns it on has to turn it off again, or later tests would read values still in
 * motion.
 */
#include "Optarium/Kit/Motion.h"
#include "Optarium/Kit/IconPressButton.h"
#include "Optarium/Kit/PressFeedback.h"
#include "Optarium/Kit/QVButton.h"
#include "Optarium/Kit/Spring.h"

#include <gtest/gtest.h>

#include <QRectF>
#include <QSignalSpy>
#include <QTest>
#include <QWidget>

using namespace Optarium::Kit;

namespace {

// Animations on for one test; the test main keeps them off.
struct AnimationsOn
{
    AnimationsOn() { setAnimationsEnabled(true); }
    // A destructor also runs when a failed ASSERT returns early from the test body, so the switch
    // does not leak into the next test.
    ~AnimationsOn() { setAnimationsEnabled(false); }
};

struct SpringCase
{
    // Becomes part of the generated test's name, so it must be unique in the table and hold only
    // letters and digits.
    const char *name;
    // The response in seconds, then the damping: below 1 the spring swings past its target, from 1
    // up it creeps towards it.
    Spring spring;
    bool overshoots;
};

// GoogleTest finds this by argument-dependent lookup; without it a failure would print the struct
// as raw bytes.
void PrintTo(const SpringCase &c, std::ostream *os)
{
    *os << c.name;
}

class SpringStep : public ::testing::TestWithParam<SpringCase>
{};

TEST_P(SpringStep, StartsAtRestAndSettlesOnOne)
{
    const SpringCase &c = GetParam();
    EXPECT_DOUBLE_EQ(springStep(c.spring, 0), 0.0);
    // From rest the curve grows with the square of time. For a response of 0.25 s it is about
    // (25.1 * 0.001)^2 / 2 = 0.0003 after a millisecond, far below the bound.
    EXPECT_NEAR(springStep(c.spring, 0.001), 0.0, 0.01) << "starts with no velocity";
    const qreal settle = springSettleSeconds(c.spring);
    EXPECT_GT(settle, 0.0);
    EXPECT_LT(settle, 3.0);
    qreal peak = 0;
    qreal previous = 0;
    bool monotone = true;
    for (qreal t = 0.001; t <= settle; t += 0.001) {
        const qreal x = springStep(c.spring, t);
        peak = std::max(peak, x);
        // The tiny slack absorbs rounding where the curve has flattened out near 1.
        monotone = monotone && x >= previous - 1e-12;
        previous = x;
    }
    // A swinging spring can pass through 1 and leave it again, so a full further second is
    // sampled, not just the settling moment.
    for (qreal t = settle; t < settle + 1.0; t += 0.01)
        EXPECT_NEAR(springStep(c.spring, t), 1.0, 0.001) << t;
    // The smallest overshoot in the table belongs to damping 0.86, about 0.5 %, which peaks near
    // 1.005. The threshold lies below that and above rounding noise.
    EXPECT_EQ(peak > 1.0005, c.overshoots);
    EXPECT_EQ(monotone, !c.overshoots);
}

INSTANTIATE_TEST_SUITE_P(Table, SpringStep,
                         ::testing::Values(SpringCase{"press", {0.25, 0.7}, true},
                                           SpringCase{"highlight", {0.42, 0.86}, true},
                                           SpringCase{"critical", {0.3, 1.0}, false},
                                           SpringCase{"overdamped", {0.3, 1.6}, false}),
                         [](const auto &info) { return std::string(info.param.name); });

} // namespace

TEST(SpringStepPeriod, OneResponseIsOneUndampedOscillation)
{
    // With almost no damping the spring is back at its start after one response.
    EXPECT_NEAR(springStep({0.5, 0.0001}, 0.5), 0.0, 0.001);
    // Undamped motion is 1 - cos(2 * pi * t / response), so half a response gives 1 - cos(pi) = 2,
    // the far end of the swing.
    EXPECT_NEAR(springStep({0.5, 0.0001}, 0.25), 2.0, 0.001);
}

TEST(SpringAnimation, LandsAtOnceWhenAnimationsAreOff)
{
    SpringAnimation animation({0.25, 0.7});
    QSignalSpy spy(&animation, &QVariantAnimation::valueChanged);
    animation.animateTo(5.0);
    EXPECT_EQ(animation.currentValue().toReal(), 5.0);
    // The same object goes from a number to a rectangle, so landing must not depend on the old
    // value having the target's type.
    animation.animateTo(QRectF(1, 2, 3, 4));
    EXPECT_EQ(animation.currentValue().toRectF(), QRectF(1, 2, 3, 4));
    EXPECT_EQ(animation.state(), QAbstractAnimation::Stopped);
    EXPECT_GE(spy.count(), 2);
}

TEST(SpringAnimation, EndsExactlyOnTheTargetWhenRunning)
{
    AnimationsOn on;
    SpringAnimation animation({0.1, 0.6});
    animation.jumpTo(0.0);
    animation.animateTo(10.0);
    EXPECT_EQ(animation.state(), QAbstractAnimation::Running);
    QSignalSpy finished(&animation, &QAbstractAnimation::finished);
    // The spy was made after the start but before the event loop ran, so the end of the run cannot
    // have been missed.
    ASSERT_TRUE(finished.wait(3000));
    // Compared exactly on purpose: the curve itself comes merely close to 1 when it settles, so
    // the target has to be set at the end, not computed.
    EXPECT_EQ(animation.currentValue().toReal(), 10.0);

    EaseAnimation ease(50);
    ease.jumpTo(QRectF(0, 0, 10, 10));
    ease.animateTo(QRectF(10, 0, 20, 10));
    QSignalSpy easeFinished(&ease, &QAbstractAnimation::finished);
    ASSERT_TRUE(easeFinished.wait(3000));
    EXPECT_EQ(ease.currentValue().toRectF(), QRectF(10, 0, 20, 10));
}

// Turning back after a finished run starts from where it stands: the first value reported
// is the start, never the new target (a pane closing would vanish before it slides).
TEST(SpringAnimation, ATurnStartsFromWhereItStands)
{
    AnimationsOn on;
    SpringAnimation animation({0.1, 0.85});
    animation.jumpTo(0.0);
    animation.animateTo(1.0);
    QSignalSpy finished(&animation, &QAbstractAnimation::finished);
    ASSERT_TRUE(finished.wait(3000));
    // Made after the first run, so its first entry belongs to the turn.
    QSignalSpy values(&animation, &QVariantAnimation::valueChanged);
    animation.animateTo(0.0);
    ASSERT_FALSE(values.isEmpty());
    // The event loop has not run since animateTo, so this value was reported from within that
    // call.
    EXPECT_EQ(values.first().first().toReal(), 1.0);
    ASSERT_TRUE(finished.wait(3000));
    EXPECT_EQ(values.last().first().toReal(), 0.0);
}

TEST(EaseOut, IsTheCubicBezierNotOutCubic)
{
    const QEasingCurve curve = easeOutCurve();
    EXPECT_NEAR(curve.valueForProgress(0.0), 0.0, 1e-6);
    EXPECT_NEAR(curve.valueForProgress(1.0), 1.0, 1e-6);
    EXPECT_NEAR(curve.valueForProgress(0.5), 0.6846, 0.002);
    // OutCubic gives 1 - 0.5^3 = 0.875 at half time, about 0.19 away, so mixing up the two curves
    // fails here.
    EXPECT_GT(std::abs(QEasingCurve(QEasingCurve::OutCubic).valueForProgress(0.5) - 0.6846), 0.1);
}

TEST(PressFeedback, ScalesWhileDownAndReturnsOnRelease)
{
    QVButton button(QStringLiteral("Retry"));
    IconPressButton icon(QStringLiteral("xmark"), 9);
    button.show();
    icon.show();
    struct Case
    {
        QAbstractButton *button;
        PressFeedback *feedback;
        qreal scale;
        qreal opacity;
    };
    for (const Case &c : {Case{&button, button.pressFeedback(), 0.96, 1.0},
                          Case{&icon, icon.pressFeedback(), 0.92, 0.8}}) {
        QTest::mousePress(c.button, Qt::LeftButton);
        // Animations are off, so the feedback has landed by the time the mouse event returns.
        EXPECT_DOUBLE_EQ(c.feedback->scale(), c.scale);
        EXPECT_DOUBLE_EQ(c.feedback->opacity(), c.opacity);
        QTest::mouseRelease(c.button, Qt::LeftButton);
        EXPECT_DOUBLE_EQ(c.feedback->scale(), 1.0);
        EXPECT_DOUBLE_EQ(c.feedback->opacity(), 1.0);
    }
}

TEST(Fade, TheEffectLivesOnlyWhileSeeThrough)
{
    QWidget widget;
    auto *child = new QWidget(&widget);
    // Full opacity on a widget that was never faded must not install an effect either.
    setFadeOpacity(&widget, 1.0);
    EXPECT_EQ(widget.graphicsEffect(), nullptr);
    for (const qreal opacity : {0.0, 0.4, 0.98}) {
        setFadeOpacity(&widget, opacity);
        ASSERT_NE(widget.graphicsEffect(), nullptr);
        EXPECT_DOUBLE_EQ(fadeOpacity(&widget), opacity);
    }
    setFadeOpacity(&widget, -0.2); // a spring's overshoot
    EXPECT_DOUBLE_EQ(fadeOpacity(&widget), 0.0);
    // Values are clamped to the range 0 to 1 first, so 1.02 counts as opaque and drops the effect,
    // while 0.98 above kept it. Without an effect the opacity reads as 1.
    setFadeOpacity(&widget, 1.02);
    EXPECT_EQ(widget.graphicsEffect(), nullptr);
    EXPECT_DOUBLE_EQ(fadeOpacity(&widget), 1.0);
    EXPECT_EQ(child->graphicsEffect(), nullptr);
}
