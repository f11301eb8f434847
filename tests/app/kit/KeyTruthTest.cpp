#include "Optarium/Kit/KeyTruth.h"

#include <gtest/gtest.h>

#include <QObject>

#include <array>
#include <memory>
#include <optional>
#include <vector>

using Optarium::Kit::KeyTruth;

namespace {

using Kind = KeyTruth::Kind;

constexpr int returnKey = 0x01000004;
constexpr int tabKey = 0x01000001;

// One thing the kit sees: a key as the platform sent it to a window, a bridge's copy handed on
// to that window, the platform's key reaching the application itself, or a window closing;
// for a press, whether it acts.
struct Step
{
    enum Op { original, copy, delivered, releaseAll, windowGone } op;
    Kind kind = Kind::press;
    int key = returnKey;
    // The platform's time (originals), and the monotonic time the kit saw it.
    quint64 at = 0;
    qint64 clock = 0;
    bool marked = false;
    std::optional<bool> acts;
    // The main window (0) or a popup of it (1).
    int window = 0;
};

// The platform's press at `at`, seen at the same moment of the kit's clock.
Step press(quint64 at, bool acts, bool marked = false, int key = returnKey)
{
    return {Step::original, Kind::press, key, at, qint64(at), marked, acts};
}

Step release(quint64 at, bool marked = false, int key = returnKey)
{
    return {Step::original, Kind::release, key, at, qint64(at), marked, std::nullopt};
}

// The same, seen by the kit only at `seen`: its main thread was busy.
Step seenLate(Step original, qint64 seen)
{
    original.clock = seen;
    return original;
}

Step toPopup(Step step)
{
    step.window = 1;
    return step;
}

// A bridge's copy of a press.
Step copyPress(bool acts, bool marked = false)
{
    return {Step::copy, Kind::press, returnKey, 0, 0, marked, acts};
}

Step copyRelease(bool marked = false)
{
    return {Step::copy, Kind::release, returnKey, 0, 0, marked, std::nullopt};
}

Step releasedElsewhere()
{
    return {Step::releaseAll, Kind::release, returnKey, 0, 0, false, std::nullopt};
}

Step popupGone()
{
    return {Step::windowGone, Kind::release, returnKey, 0, 0, false, std::nullopt, 1};
}

Step deliveredPress(quint64 at)
{
    return {Step::delivered, Kind::press, returnKey, at, 0, false, std::nullopt};
}

Step deliveredRelease(quint64 at)
{
    return {Step::delivered, Kind::release, returnKey, at, 0, false, std::nullopt};
}

struct TruthCase
{
    const char *name;
    std::vector<Step> steps;
};

void PrintTo(const TruthCase &c, std::ostream *os)
{
    *os << c.name;
}

class KeyTruthSequences : public ::testing::TestWithParam<TruthCase>
{};

TEST_P(KeyTruthSequences, EachRealPressActsOnce)
{
    KeyTruth truth;
    std::array<std::unique_ptr<QObject>, 2> windows{std::make_unique<QObject>(),
                                                    std::make_unique<QObject>()};
    const auto &steps = GetParam().steps;
    for (size_t i = 0; i < steps.size(); ++i) {
        const Step &s = steps[i];
        QObject *window = windows[size_t(s.window)].get();
        bool acts = false;
        switch (s.op) {
        case Step::original:
            acts = truth.original(s.kind, s.key, s.at, s.marked, s.clock, window);
            break;
        case Step::copy:
            acts = truth.copy(s.kind, s.key, s.marked, window);
            break;
        case Step::delivered:
            truth.delivered(s.kind, s.key, s.at);
            break;
        case Step::releaseAll:
            truth.releaseAll();
            break;
        case Step::windowGone:
            windows[size_t(s.window)].reset();
            break;
        }
        if (s.acts) {
            EXPECT_EQ(acts, *s.acts) << "step " << i + 1;
        }
    }
}

// An X server's repeats of a key held from `from`: after its delay of 660 ms a release and a
// press at one instant every 40 ms, unmarked, `count` of them.
std::vector<Step> xRepeats(quint64 from, int count)
{
    std::vector<Step> steps;
    for (int i = 0; i < count; ++i) {
        const quint64 at = from + 660 + 40 * quint64(i);
        steps.push_back(release(at));
        steps.push_back(press(at, false));
    }
    return steps;
}

std::vector<Step> operator+(std::vector<Step> a, const std::vector<Step> &b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, KeyTruthSequences,
    ::testing::Values(
        // No reader.
        TruthCase{"TapThenATapSoonAfter",
                  {press(1000, true), release(1060), press(1080, true), release(1140),
                   press(1150, true)}},
        TruthCase{"MarkedRepeats",
                  {press(1000, true), release(1660, true), press(1660, false, true),
                   release(1700, true), press(1700, false, true), release(1720),
                   press(1800, true)}},
        TruthCase{"UnmarkedRepeatsAtOneInstant",
                  std::vector<Step>{press(1000, true)} + xRepeats(1000, 5) +
                      std::vector<Step>{release(1900), press(1950, true)}},
        TruthCase{"PressesWithNoReleaseBetween",
                  {press(1000, true), press(1660, false), press(1700, false), release(1720),
                   press(1730, true)}},
        // The release of the Return that opened a modal question reaches the truth although
        // Qt drops it at the window the question blocks: Return in the question acts.
        TruthCase{"ReleaseDroppedAtABlockedWindow",
                  {press(1000, true), deliveredPress(1000), release(1100), press(2100, true)}},
        TruthCase{"AnotherKeyInBetween",
                  {press(1000, true), release(1050), press(1100, true, false, tabKey),
                   release(1150, false, tabKey), press(1200, true)}},
        // Keys released while another application had the keyboard.
        TruthCase{"ReleasedElsewhere", {press(1000, true), releasedElsewhere(), press(1300, true)}},
        // A reader answering every key in 50 ms.
        TruthCase{"ReaderAnswersEachKey",
                  {press(1000, true), copyPress(true), release(1060), copyRelease(),
                   press(1120, true), release(1130), copyPress(true), copyRelease()}},
        TruthCase{"ReaderAnswersWhileTheKeyIsStillHeld",
                  std::vector<Step>{press(1000, true), copyPress(true)} + xRepeats(1000, 3) +
                      std::vector<Step>{copyRelease(), copyPress(false), copyRelease(),
                                        copyPress(false), copyRelease(), copyPress(false),
                                        release(1800), copyRelease(), press(1900, true),
                                        copyPress(true)}},
        // Return, then Space 80 ms later, each copied after 50 ms: each acts.
        TruthCase{"ReaderAndTwoKeys",
                  {press(1000, true), release(1030), press(1080, true, false, ' '), copyPress(true),
                   copyRelease(), release(1110, false, ' ')}},
        // The reader keeps a press and its release (a command of its own): the next press's
        // copy is of the next press.
        TruthCase{"ReaderKeepsAKey",
                  {press(1000, true), release(1060), press(1400, true), release(1460),
                   copyPress(true), copyRelease(), press(1700, true), copyPress(true)}},
        // The reader keeps the press of a held key and lets its repeats through: they do not
        // act.
        TruthCase{"ReaderKeepsTheFirstPressOfAHeldKey",
                  std::vector<Step>{press(1000, true)} + xRepeats(1000, 2) +
                      std::vector<Step>{copyRelease(), copyPress(false), copyRelease(),
                                        copyPress(false)}},
        // A machine too busy to hand the copies on in time: they come together, late, and
        // each takes the class of its own key.
        TruthCase{"CopiesLate",
                  {press(1000, true), release(1060), press(1120, true), release(1180),
                   copyPress(true), copyRelease(), copyPress(true), copyRelease()}},
        TruthCase{"HeldKeyCopiesLate",
                  std::vector<Step>{press(1000, true)} + xRepeats(1000, 2) +
                      std::vector<Step>{copyPress(true), copyRelease(), copyPress(false),
                                        copyRelease(), copyPress(false)}},
        // The main thread stalls longer than the repeat delay just after the press: the
        // repeats reach the kit together, and every copy comes long after its original.
        TruthCase{"StallLongerThanTheRepeatDelay",
                  {press(1000, true), seenLate(release(1660), 1720),
                   seenLate(press(1660, false), 1720), seenLate(release(1700), 1720),
                   seenLate(press(1700, false), 1720), copyPress(true), copyRelease(),
                   copyPress(false), copyRelease(), copyPress(false), release(1800), copyRelease(),
                   press(2000, true), copyPress(true)}},
        // The press opens a popup that takes the focus; showing it keeps the main thread
        // busy, so the copies of the repeats sent to it come late, all at once.
        TruthCase{"APopupTakesTheFocusWhileTheKeyIsHeld",
                  {press(1000, true), copyPress(true), toPopup(release(1660)),
                   toPopup(press(1660, false)), toPopup(release(1700)), toPopup(press(1700, false)),
                   toPopup(release(1740)), toPopup(press(1740, false)), toPopup(copyRelease()),
                   toPopup(copyPress(false)), toPopup(copyRelease()), toPopup(copyPress(false)),
                   toPopup(copyRelease()), toPopup(copyPress(false)), toPopup(release(1790)),
                   toPopup(copyRelease()), toPopup(press(2000, true)), toPopup(copyPress(true))}},
        // The press closes the popup it was held on, which is gone before the bridge hands on
        // the repeats sent to it: it drops them, and a later press elsewhere acts.
        TruthCase{"APopupGoneBeforeTheCopiesOfItsKeys",
                  {toPopup(press(1000, true)), toPopup(copyPress(true)), toPopup(release(1660)),
                   toPopup(press(1660, false)), toPopup(release(1700)), popupGone(),
                   press(2000, true), copyPress(true), release(2060), copyRelease()}},
        // The platform's key went straight to the application: a later copy is of a later key.
        TruthCase{"DeliveredKeysAreNotCopied",
                  {press(1000, true), deliveredPress(1000), release(1060), deliveredRelease(1060),
                   press(1070, false, true), copyPress(false)}},
        // A copy of a key the kit never saw (sent before it looked) acts unless marked.
        TruthCase{"CopyOfAnUnseenKey", {copyPress(true), copyPress(false, true)}}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(KeyTruth, AKeyIsHeldFromItsPressToItsRelease)
{
    KeyTruth truth;
    EXPECT_FALSE(truth.held(returnKey));
    truth.original(Kind::press, returnKey, 1000, false, 1000, nullptr);
    EXPECT_TRUE(truth.held(returnKey));
    EXPECT_FALSE(truth.held(tabKey));
    truth.original(Kind::release, returnKey, 1100, false, 1100, nullptr);
    EXPECT_FALSE(truth.held(returnKey));
}

// Keys dropped on their way (at a blocked window, or kept by a reader whose copy never comes)
// are not kept for ever.
TEST(KeyTruth, OriginalsLeftOutAreForgotten)
{
    KeyTruth truth;
    for (quint64 at = 1000; at < 3000; at += 20)
        truth.original(Kind::press, returnKey, at, false, qint64(at), nullptr);
    EXPECT_EQ(truth.outstanding(), 100u);
    truth.original(Kind::release, returnKey, 20000, false, 20000, nullptr);
    EXPECT_EQ(truth.outstanding(), 1u);
    for (int i = 0; i < 5000; ++i)
        truth.original(Kind::press, returnKey, 21000, true, 21000, nullptr);
    EXPECT_LE(truth.outstanding(), 512u);
}

} // namespace
