/*
 * Tests three small pieces of the Turnstile flow: the mapping between actions and raw strings, the
 * record of a folded token, and the waits after a token is solved and until it expires. The waits
 * run on `ScriptedSleep`, which returns without a real delay and can change the token, destroy the
 * owner or fail on the way. That shows what is read before and after a pause.
 */
#include "backend/account/TurnstileFold.h"
#include "backend/account/TurnstileTiming.h"
#include "backend/http/TurnstileAction.h"
#include "tests/support/QtPrinters.h"
#include "tests/support/WaitFor.h"

#include <QTimer>

#include <QCoro/QCoroSignal>

#include <gtest/gtest.h>

#include <memory>

using namespace LensBackend;
using namespace Qt::Literals::StringLiterals;

namespace {

TEST(TurnstileAction, RawValuesMatchExactly)
{
    EXPECT_EQ(turnstileActionFromRawValue(u"password-reset"_s), TurnstileAction::passwordReset);
    EXPECT_EQ(turnstileActionFromRawValue(u"passwordReset"_s), std::nullopt);
    EXPECT_EQ(turnstileActionFromRawValue(u"SIGNIN"_s), std::nullopt);
    QStringList raw;
    // Fixes the order of the list as well as the spellings.
    for (TurnstileAction a : allTurnstileActions())
        raw.append(rawValue(a));
    EXPECT_EQ(
        raw, (QStringList{u"signin"_s, u"signup"_s, u"password-reset"_s, u"email-verification"_s}));
}

TEST(TurnstileFold, FoldsOneTokenUntilTheWidgetShowsAgain)
{
    TurnstileFold fold;
    fold.fold(u"t1"_s);
    EXPECT_TRUE(fold.isFolded(u"t1"_s));
    EXPECT_FALSE(fold.isFolded(u"t2"_s));
    EXPECT_FALSE(fold.isFolded(std::nullopt));
    // True because a fold was cleared; the second call finds nothing to clear and returns false.
    EXPECT_TRUE(fold.widgetAppeared());
    EXPECT_FALSE(fold.widgetAppeared());
    EXPECT_FALSE(fold.isFolded(u"t1"_s));
}

// A sleep that records what it was asked and runs `during` (the world changing meanwhile).
struct ScriptedSleep
{
    std::vector<std::chrono::milliseconds> asked;
    std::function<void()> during;
    bool fail = false;

    TurnstileTiming timing()
    {
        // Runs to its end without suspending: the delay is noted first, then `during` runs, and
        // only then may it fail. The captured `this` means that the returned timing must not
        // outlive this object.
        return TurnstileTiming([this](std::chrono::milliseconds d) -> QCoro::Task<> {
            asked.push_back(d);
            if (during)
                during();
            if (fail)
                throw std::runtime_error("cancelled");
            co_return;
        });
    }
};

class TurnstileTimingTest : public ::testing::Test
{
protected:
    QObject owner;
    std::optional<QString> current = u"tok"_s;
    ScriptedSleep sleep;
    // Reads `current` anew at each call, so a change made during the sleep is seen.
    TurnstileTiming::TokenReader reader = [this] { return current; };
};

TEST_F(TurnstileTimingTest, SettledTokenSurvivesThePause)
{
    EXPECT_EQ(TestAsync::waitFor(sleep.timing().solvedTokenAfterPause(&owner, reader)), u"tok"_s);
    EXPECT_EQ(sleep.asked, std::vector{TurnstileTiming::successPause});
}

TEST_F(TurnstileTimingTest, NoTokenReturnsAtOnce)
{
    current.reset();
    EXPECT_EQ(TestAsync::waitFor(sleep.timing().solvedTokenAfterPause(&owner, reader)),
              std::nullopt);
    EXPECT_TRUE(sleep.asked.empty());
}

TEST_F(TurnstileTimingTest, ChangedOrClearedTokenDuringThePauseIsDropped)
{
    sleep.during = [this] { current = u"other"_s; };
    EXPECT_EQ(TestAsync::waitFor(sleep.timing().solvedTokenAfterPause(&owner, reader)),
              std::nullopt);
    sleep.during = [this] { current.reset(); };
    current = u"tok"_s;
    EXPECT_EQ(TestAsync::waitFor(sleep.timing().solvedTokenAfterPause(&owner, reader)),
              std::nullopt);
}

TEST_F(TurnstileTimingTest, FailedSleepEndsBothWaitsQuietly)
{
    sleep.fail = true;
    EXPECT_EQ(TestAsync::waitFor(sleep.timing().solvedTokenAfterPause(&owner, reader)),
              std::nullopt);
    // The token is still the same, so only the failed sleep explains the false.
    EXPECT_FALSE(TestAsync::waitFor(sleep.timing().tokenExpired(u"tok"_s, &owner, reader)));
}

TEST_F(TurnstileTimingTest, ExpiryOnlyForTheSameToken)
{
    EXPECT_TRUE(TestAsync::waitFor(sleep.timing().tokenExpired(u"tok"_s, &owner, reader)));
    EXPECT_EQ(sleep.asked, std::vector{TurnstileTiming::tokenLifetime});
    // What counts is the token after the sleep: `new` has replaced `tok`, so the old expiry no
    // longer applies.
    sleep.during = [this] { current = u"new"_s; };
    EXPECT_FALSE(TestAsync::waitFor(sleep.timing().tokenExpired(u"tok"_s, &owner, reader)));
    sleep.during = [this] { current.reset(); };
    EXPECT_FALSE(TestAsync::waitFor(sleep.timing().tokenExpired(u"tok"_s, &owner, reader)));
}

TEST_F(TurnstileTimingTest, DestroyedOwnerMidSleepIsNeverReadAgain)
{
    auto form = std::make_unique<QObject>();
    int reads = 0;
    TurnstileTiming::TokenReader counting = [&] {
        ++reads;
        return current;
    };
    sleep.during = [&] { form.reset(); };
    // The form dies during the sleep, so the pointer passed here dangles afterwards and the wait
    // must notice the deletion itself. The single read is the one before the pause.
    EXPECT_EQ(TestAsync::waitFor(sleep.timing().solvedTokenAfterPause(form.get(), counting)),
              std::nullopt);
    EXPECT_EQ(reads, 1);

    form = std::make_unique<QObject>();
    reads = 0;
    EXPECT_FALSE(TestAsync::waitFor(sleep.timing().tokenExpired(u"tok"_s, form.get(), counting)));
    // This wait is handed its token, so it has nothing to read before the sleep, and with the
    // owner gone it must not read after it.
    EXPECT_EQ(reads, 0);
}

} // namespace
