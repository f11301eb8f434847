#include "tests/app/support/AtSpiBus.h"
#include "tests/app/support/ReaderTest.h"

#include <gmock/gmock.h>
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <QLineEdit>
#include <QTest>

#include <memory>

using namespace Qt::Literals::StringLiterals;

namespace {

// The reader answers a key after the bridge's 100 ms: the bridge hands it on without the
// answer, and says so.
constexpr int lateAnswerMs = 400;

// A row that types one key into a field. In a slow attempt the reader answers late and the row
// fails, as a row does whose kept key reached the app; in a clean one it fails only when told.
class TypingRow final : public ReaderAttempt
{
public:
    TypingRow(bool slow, bool failsAlways, QList<int> *timeouts = nullptr)
        : slow(slow), failsAlways(failsAlways), timeouts(timeouts)
    {}

    KeyListener &listener() override { return reader; }

    void row() override
    {
        FieldWindow window;
        ASSERT_TRUE(window.showFocused());
        QLineEdit *field = window.field;
        if (slow) {
            ASSERT_TRUE(reader.answerLate(Qt::Key_A, KeyAction::Press, lateAnswerMs));
        }
        PlatformKeys::click(window.windowHandle(), Qt::Key_A);
        QTRY_COMPARE(field->text(), u"a"_s);
        if (slow) {
            QTRY_VERIFY(reader.bridgeTimeouts() > 0);
            ADD_FAILURE() << "the row's keys timed out";
        } else if (failsAlways) {
            ADD_FAILURE() << "the row's own failure";
        }
        if (timeouts)
            timeouts->append(reader.bridgeTimeouts());
    }

    KeyListener reader;
    const bool slow;
    const bool failsAlways;
    QList<int> *const timeouts;
};

enum class Outcome { Passed, Failed, Skipped };

struct RowCase
{
    const char *name;
    int slowAttempts; // the first ones
    bool failsAlways;
    int attempts;
    Outcome outcome;
};

void PrintTo(const RowCase &c, std::ostream *os)
{
    *os << c.name;
}

class ReaderRow : public ::testing::TestWithParam<RowCase>
{};

// Only what a row finds in an attempt whose keys all had the reader's answer counts: a slow
// attempt runs again, a row that is never clean is skipped with the reason, and a clean
// attempt's failure stands. (A busy machine may time out a clean attempt too: it counts as
// slow.)
TEST_P(ReaderRow, CountsOnlyAnAttemptWithTheReadersAnswers)
{
    const RowCase &c = GetParam();
    QList<int> timeouts; // of each attempt
    ::testing::TestPartResultArray results;
    {
        const ::testing::ScopedFakeTestPartResultReporter intercept(
            ::testing::ScopedFakeTestPartResultReporter::INTERCEPT_ONLY_CURRENT_THREAD, &results);
        runReaderRow([&] {
            return std::make_unique<TypingRow>(timeouts.size() < c.slowAttempts, c.failsAlways,
                                               &timeouts);
        });
    }
    ASSERT_FALSE(timeouts.isEmpty());
    for (qsizetype i = 0; i + 1 < timeouts.size(); ++i)
        EXPECT_GT(timeouts[i], 0) << "attempt " << i + 1 << " was clean, yet ran again";
    const bool lastClean = timeouts.last() == 0;
    if (!lastClean && c.outcome != Outcome::Skipped)
        GTEST_SKIP() << "the machine timed out every clean attempt too";
    EXPECT_GE(timeouts.size(), c.attempts);
    if (!lastClean) {
        EXPECT_EQ(timeouts.size(), c.attempts) << "a row that is never clean runs this often";
    }
    ASSERT_LE(results.size(), 1);
    const Outcome outcome = results.size() == 0                      ? Outcome::Passed
                            : results.GetTestPartResult(0).skipped() ? Outcome::Skipped
                                                                     : Outcome::Failed;
    EXPECT_EQ(outcome, c.outcome);
    if (outcome == Outcome::Failed) {
        EXPECT_STREQ(results.GetTestPartResult(0).message(), "Failed\nthe row's own failure");
    }
    if (outcome == Outcome::Skipped) {
        EXPECT_THAT(results.GetTestPartResult(0).message(),
                    ::testing::HasSubstr("the row tested nothing"));
    }
}

INSTANTIATE_TEST_SUITE_P(Harness, ReaderRow,
                         ::testing::Values(RowCase{"Clean", 0, false, 1, Outcome::Passed},
                                           RowCase{"CleanFailure", 0, true, 1, Outcome::Failed},
                                           RowCase{"SlowOnce", 1, false, 2, Outcome::Passed},
                                           RowCase{"SlowThenCleanFailure", 2, true, 3,
                                                   Outcome::Failed},
                                           RowCase{"NeverClean", 100, false, 4, Outcome::Skipped}),
                         [](const auto &info) { return std::string(info.param.name); });

// A reader that lets every key pass, answering each after the bridge's 100 ms: its keys time
// out, yet each reaches the application once and in order, so the attempt counts.
TEST(ReaderRowPassingEveryKey, CountsThoughItsKeysTimedOut)
{
    struct SlowReaderRow final : ReaderAttempt
    {
        explicit SlowReaderRow(int *attempts) : attempts(attempts) {}
        KeyListener &listener() override { return reader; }
        void row() override
        {
            ++*attempts;
            FieldWindow window;
            ASSERT_TRUE(window.showFocused());
            ASSERT_TRUE(reader.answerAfter(lateAnswerMs));
            for (Qt::Key key : {Qt::Key_A, Qt::Key_B, Qt::Key_C})
                PlatformKeys::click(window.windowHandle(), key);
            QTRY_COMPARE(window.field->text(), u"abc"_s);
            QTRY_VERIFY(reader.bridgeTimeouts() > 0);
            ADD_FAILURE() << "the row's own failure";
        }
        KeyListener reader;
        int *const attempts;
    };
    int attempts = 0;
    ::testing::TestPartResultArray results;
    {
        const ::testing::ScopedFakeTestPartResultReporter intercept(
            ::testing::ScopedFakeTestPartResultReporter::INTERCEPT_ONLY_CURRENT_THREAD, &results);
        runReaderRow([&] { return std::make_unique<SlowReaderRow>(&attempts); });
    }
    EXPECT_EQ(attempts, 1);
    ASSERT_EQ(results.size(), 1);
    EXPECT_STREQ(results.GetTestPartResult(0).message(), "Failed\nthe row's own failure");
}

// A time-out belongs to the reader whose keys it held: a reader started after it counts none.
TEST(ReaderTimeouts, CountForTheirOwnReaderOnly)
{
    {
        TypingRow slow(true, false);
        ASSERT_EQ(slow.reader.start(), QString());
        ::testing::TestPartResultArray results;
        {
            const ::testing::ScopedFakeTestPartResultReporter intercept(
                ::testing::ScopedFakeTestPartResultReporter::INTERCEPT_ONLY_CURRENT_THREAD,
                &results);
            slow.row();
        }
        ASSERT_GT(slow.reader.bridgeTimeouts(), 0);
    }
    KeyListener later;
    ASSERT_EQ(later.start(), QString());
    EXPECT_EQ(later.bridgeTimeouts(), 0);
}

} // namespace
