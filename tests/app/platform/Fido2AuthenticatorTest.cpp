/*
 * Checks sign-in with a security key without having one: whole requests that fail or are called
 * off, loading the library at run time, the pure decisions between steps, and the prompt's
 * widgets. Requests run as coroutines whose error is turned into a plain value, so the tests can
 * inspect it. What to do after an answer from the key is decided by functions of result codes and
 * abilities, which tables can cover without a device. The prompt is driven directly with keys and
 * clicks. The library loader is shared by the process, so tests that replace its library have to
 * put it back.
 */
#include "Optarium/Platform/Fido2Authenticator.h"
#include "Optarium/Platform/Fido2Library.h"

#include <QAbstractButton>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QSignalSpy>
#include <QTest>
#include <QWidget>

#include <QCoro/QCoroTask>

#include "tests/app/support/Screenshots.h"

#include <gtest/gtest.h>

#include <fido/err.h>

using namespace Optarium::Platform;
using namespace Qt::Literals::StringLiterals;

namespace {

// Runs one request and returns its error, or nothing if it succeeded. GoogleTest's ASSERT macros
// contain a plain return, which a coroutine may not have, so the checks stay in the callers. The
// authenticator is taken by reference and must outlive the task; the cancellation is taken by
// value and so stays alive in the coroutine.
QCoro::Task<std::optional<PasskeyAuthenticatorError>>
failureOf(PasskeyAuthenticator &authenticator, QWidget *window,
          std::shared_ptr<PasskeyCancellation> cancellation = nullptr)
{
    try {
        QCoro::Task<PasskeyResponse> asking = authenticator.assertion(
            window, PasskeyRequest{u"127.0.0.1"_s, QByteArray(32, '\x01')}, cancellation);
        co_await std::move(asking);
    } catch (const PasskeyAuthenticatorError &error) {
        co_return error;
    }
    co_return std::nullopt;
}

// There is no security key on a test machine: the request fails as a device failure, not as
// a cancellation, and the prompt goes away.
TEST(Fido2Authenticator, WithoutAKeyFailsWithTheLibrarysError)
{
    QWidget window;
    window.show();
    Fido2Authenticator authenticator;
    const std::optional<PasskeyAuthenticatorError> error =
        QCoro::waitFor(failureOf(authenticator, &window));
    ASSERT_TRUE(error.has_value());
    EXPECT_EQ(error->domain, u"libfido2"_s);
    // The caller has to be able to tell a missing key from a user who changed their mind.
    EXPECT_FALSE(error->isCancellation());
    EXPECT_FALSE(error->reason.isEmpty());
    // Lets work queued by the finished request run before the window is searched.
    QCoreApplication::processEvents();
    const QDialog *prompt = window.findChild<QDialog *>(u"passkeyPrompt"_s);
    // Hidden is good enough: a dialog may be deleted some time after it was closed.
    EXPECT_TRUE(prompt == nullptr || !prompt->isVisible());
}

// A request called off by whoever asked: before it began it opens no prompt; while the prompt
// is open it closes at once, and either way the request ends as a cancellation, whatever the
// keys plugged in.
TEST(Fido2Authenticator, ARequestCalledOffClosesItsPromptAndEndsCancelled)
{
    QWidget window;
    window.show();
    Fido2Authenticator authenticator;
    // Both rounds use the same authenticator and window, so the second also shows that a request
    // called off leaves them usable.
    for (const bool before : {true, false}) {
        const auto cancellation = std::make_shared<PasskeyCancellation>();
        if (before)
            cancellation->cancel();
        // A QCoro task runs up to its first suspension when it is called, so a prompt that is
        // going to open is already there on the next line.
        QCoro::Task<std::optional<PasskeyAuthenticatorError>> asking =
            failureOf(authenticator, &window, cancellation);
        const QDialog *prompt = window.findChild<QDialog *>(u"passkeyPrompt"_s);
        if (before) {
            EXPECT_EQ(prompt, nullptr);
        } else {
            ASSERT_TRUE(prompt && prompt->isVisible());
            cancellation->cancel();
            // Checked before the event loop runs: cancelling closes the prompt inside the call,
            // without waiting for the key.
            EXPECT_FALSE(prompt->isVisible());
        }
        // Only now is the task waited for; it has to end even though nobody touched a key.
        const std::optional<PasskeyAuthenticatorError> error = QCoro::waitFor(std::move(asking));
        ASSERT_TRUE(error.has_value());
        EXPECT_TRUE(error->isCancellation()) << error->reason.toStdString();
        QCoreApplication::processEvents();
        for (const QDialog *left : window.findChildren<QDialog *>(u"passkeyPrompt"_s))
            EXPECT_FALSE(left->isVisible());
    }
}

// libfido2 is opened on first use. Where it is missing, or lacks a function the authenticator
// calls, a request fails as when no key answers, without a prompt, and the reason is logged once.
struct MissingLibrary
{
    // Used as the test's name, which may not contain the hyphens found in one of the library
    // names.
    const char *label;
    // The library name handed to the loader in place of the real one.
    const char *name;
    int majorVersion;
    const char *reason; // in the error and the log
};

class Fido2WithoutItsLibrary : public testing::TestWithParam<MissingLibrary>
{
protected:
    // Static because a Qt message handler is a plain function pointer and carries no object with
    // it.
    static inline QStringList warnings; // the loader's
    static void collect(QtMsgType type, const QMessageLogContext &context, const QString &message)
    {
        // Keeps warnings from categories ending in ".fido2" and drops all other messages, which
        // therefore do not appear while the handler is installed.
        if (type == QtWarningMsg && context.category &&
            QLatin1StringView(context.category).endsWith(".fido2"_L1))
            warnings.append(message);
    }

    void SetUp() override
    {
        warnings.clear();
        // Has to come before the first use in the test, since the library is opened on first use
        // and the outcome is kept.
        Fido2Library::setLibraryForTesting(QString::fromLatin1(GetParam().name),
                                           GetParam().majorVersion);
        m_previous = qInstallMessageHandler(collect);
    }
    void TearDown() override
    {
        qInstallMessageHandler(m_previous);
        // Later tests open the real library, so the replacement must not outlast this test.
        Fido2Library::setLibraryForTesting(QString(), 0);
    }

private:
    QtMessageHandler m_previous = nullptr;
};

TEST_P(Fido2WithoutItsLibrary, FailsAsWithoutAKeyAndLogsOnce)
{
    QWidget window;
    window.show();
    Fido2Authenticator authenticator;
    // The second attempt shows that a failed load is remembered: it gives the same error again but
    // no second warning.
    for (int attempt = 0; attempt < 2; ++attempt) {
        const std::optional<PasskeyAuthenticatorError> error =
            QCoro::waitFor(failureOf(authenticator, &window));
        ASSERT_TRUE(error.has_value());
        EXPECT_EQ(error->domain, u"libfido2"_s);
        EXPECT_FALSE(error->isCancellation());
        EXPECT_TRUE(error->reason.contains(QLatin1StringView(GetParam().reason)))
            << error->reason.toStdString();
        QCoreApplication::processEvents();
        EXPECT_EQ(window.findChild<QDialog *>(u"passkeyPrompt"_s), nullptr);
    }
    // One more use of the loader before the warnings are counted, so it too must stay silent.
    EXPECT_EQ(Fido2Library::functions(), nullptr);
    // ASSERT rather than EXPECT, because first() on an empty list is not allowed.
    ASSERT_EQ(warnings.size(), 1) << warnings.join(u'\n').toStdString();
    EXPECT_TRUE(warnings.first().contains(QLatin1StringView(GetParam().reason)))
        << warnings.first().toStdString();
}

INSTANTIATE_TEST_SUITE_P(Libraries, Fido2WithoutItsLibrary,
                         testing::Values(MissingLibrary{"Missing", "optarium-no-such-fido2", 1,
                                                        "optarium-no-such-fido2"},
                                         // zlib is there, without any fido_ function.
                                         MissingLibrary{"WithoutItsFunctions", "z", 1,
                                                        "fido_init"}),
                         [](const testing::TestParamInfo<MissingLibrary> &info) {
                             return std::string(info.param.label);
                         });

TEST(Fido2Library, OpensLibfido2Once)
{
    // Needs libfido2 on the machine running the tests; a failed load prints the loader's own
    // reason.
    const Fido2Functions *functions = Fido2Library::functions();
    ASSERT_NE(functions, nullptr) << Fido2Library::failure().toStdString();
    // The same pointer shows that the second call reuses the loaded table.
    EXPECT_EQ(Fido2Library::functions(), functions);
    EXPECT_TRUE(Fido2Library::failure().isEmpty());
    // Calls through the table, which shows that the entry was resolved to a working function and
    // not merely filled in.
    EXPECT_STREQ(functions->strerr(FIDO_ERR_PIN_INVALID), "FIDO_ERR_PIN_INVALID");
}

// User verification preferred: the key's own check, else its PIN, else a touch.
TEST(Fido2Decisions, VerificationFollowsWhatTheKeyOffers)
{
    EXPECT_EQ(verificationFor({}), KeyVerification::presence);
    EXPECT_EQ(verificationFor({.pinSet = true}), KeyVerification::pin);
    EXPECT_EQ(verificationFor({.builtInVerification = true}), KeyVerification::builtIn);
    // With both on offer the key's own check wins, and the PIN remains as the fallback tried in
    // the table below.
    EXPECT_EQ(verificationFor({.pinSet = true, .builtInVerification = true}),
              KeyVerification::builtIn);
}

struct StepCase
{
    const char *name;
    // The libfido2 code that the attempt ended with.
    int result;
    // How the user was verified in that attempt. The same code can lead to different steps
    // depending on this.
    KeyVerification used;
    KeyAbilities key;
    KeyNextStep next;
};

class Fido2NextStep : public testing::TestWithParam<StepCase>
{};

// Each row is one call of a pure function, so answers that are hard to provoke on a real key, such
// as a locked PIN, can be covered.
TEST_P(Fido2NextStep, FollowsTheKeysAnswer)
{
    EXPECT_EQ(nextStepAfter(GetParam().result, GetParam().used, GetParam().key), GetParam().next);
}

constexpr KeyAbilities withPin{.pinSet = true};
constexpr KeyAbilities fingerprintAndPin{.pinSet = true, .builtInVerification = true};

// The code alone does not decide. FIDO_ERR_PIN_INVALID after a PIN asks again, but after a mere
// touch it fails, as no PIN had been given. FIDO_ERR_PIN_REQUIRED asks for a PIN only if the key
// has one and it was not used yet, which rules out asking in a circle.
INSTANTIATE_TEST_SUITE_P(
    Fido2, Fido2NextStep,
    testing::Values(
        StepCase{"Assertion", FIDO_OK, KeyVerification::presence, {}, KeyNextStep::done},
        StepCase{"WrongPin", FIDO_ERR_PIN_INVALID, KeyVerification::pin, withPin,
                 KeyNextStep::askPinAgain},
        StepCase{"PinLocked", FIDO_ERR_PIN_BLOCKED, KeyVerification::pin, withPin,
                 KeyNextStep::fail},
        StepCase{"PinAuthLocked", FIDO_ERR_PIN_AUTH_BLOCKED, KeyVerification::pin, withPin,
                 KeyNextStep::fail},
        // A key that insists on verification after a touch alone asks for its PIN ...
        StepCase{"InsistsWithPin", FIDO_ERR_PIN_REQUIRED, KeyVerification::presence, withPin,
                 KeyNextStep::askPin},
        // ... and fails when it has none to ask for, or the PIN was already given.
        StepCase{"InsistsWithoutPin",
                 FIDO_ERR_PIN_REQUIRED,
                 KeyVerification::presence,
                 {},
                 KeyNextStep::fail},
        StepCase{"InsistsAfterPin", FIDO_ERR_PIN_REQUIRED, KeyVerification::pin, withPin,
                 KeyNextStep::fail},
        StepCase{
            "NoPinSet", FIDO_ERR_PIN_NOT_SET, KeyVerification::presence, {}, KeyNextStep::fail},
        StepCase{"FingerprintFailedFallsBackToPin", FIDO_ERR_UV_INVALID, KeyVerification::builtIn,
                 fingerprintAndPin, KeyNextStep::askPin},
        StepCase{"FingerprintLockedFallsBackToPin", FIDO_ERR_UV_BLOCKED, KeyVerification::builtIn,
                 fingerprintAndPin, KeyNextStep::askPin},
        StepCase{"FingerprintFailedWithoutPin", FIDO_ERR_UV_INVALID, KeyVerification::builtIn,
                 KeyAbilities{.builtInVerification = true}, KeyNextStep::fail},
        StepCase{"WrongPinWithoutAskingOne", FIDO_ERR_PIN_INVALID, KeyVerification::presence,
                 withPin, KeyNextStep::fail},
        StepCase{"NoPasskeyForTheSite",
                 FIDO_ERR_NO_CREDENTIALS,
                 KeyVerification::presence,
                 {},
                 KeyNextStep::fail},
        StepCase{"DeniedOnTheKey", FIDO_ERR_OPERATION_DENIED, KeyVerification::pin, withPin,
                 KeyNextStep::fail}),
    [](const testing::TestParamInfo<StepCase> &info) { return info.param.name; });

TEST(Fido2Decisions, AccountTitlesAndPinTexts)
{
    EXPECT_EQ(accountTitle({u"ann@optarium.test"_s, u"Ann Lee"_s}, 0),
              u"Ann Lee (ann@optarium.test)"_s);
    // A display name equal to the account name is shown once instead of being repeated in
    // brackets.
    EXPECT_EQ(accountTitle({u"ann@optarium.test"_s, u"ann@optarium.test"_s}, 0),
              u"ann@optarium.test"_s);
    EXPECT_EQ(accountTitle({std::nullopt, u"Ann Lee"_s}, 0), u"Ann Lee"_s);
    // A name made of spaces counts as missing, so the account name stands alone.
    EXPECT_EQ(accountTitle({u"ann"_s, u"  "_s}, 0), u"ann"_s);
    // With neither name the title is numbered from the row, counting from 1: row 1 becomes
    // "Passkey 2".
    EXPECT_EQ(accountTitle({}, 1), u"Passkey 2"_s);

    EXPECT_EQ(pinRequestText(false, std::nullopt), u"Enter the PIN of your security key."_s);
    // The number of tries left may be unknown; the text then leaves it out.
    EXPECT_EQ(pinRequestText(true, std::nullopt), u"Wrong PIN. Try again."_s);
    EXPECT_EQ(pinRequestText(true, 3), u"Wrong PIN. 3 tries left."_s);
    // The last try has its own wording, with the singular and a warning that the key will lock.
    EXPECT_EQ(pinRequestText(true, 1), u"Wrong PIN. 1 try left before the key locks."_s);
}

// The prompt's steps as the user sees them; no key needed.
class Fido2PromptSteps : public testing::Test
{
protected:
    Fido2PromptSteps()
    {
        window.resize(480, 320);
        window.show();
        // The callback stands in for cancelling the operation on the device; counting its calls
        // shows whether the prompt would have stopped the key.
        prompt = new Fido2Prompt(&window, [this] { ++deviceCancels; });
        prompt->open();
    }

    template <typename T>
    T *part(const QString &name) const
    {
        // The prompt's widgets are found by object name, such as "passkeyPrompt.pin"; a missing
        // one gives null.
        return prompt->findChild<T *>(u"passkeyPrompt."_s + name);
    }

    QWidget window;
    Fido2Prompt *prompt = nullptr;
    int deviceCancels = 0;
};

TEST_F(Fido2PromptSteps, PinIsAskedAndGoesOnlyToTheAnswer)
{
    QSignalSpy answers(prompt, &Fido2Prompt::answered);
    EXPECT_EQ(part<QLabel>(u"text"_s)->text(), u"Touch your security key to sign in."_s);
    // The prompt starts with the request for a touch, and the PIN field stays hidden until a PIN
    // is asked for.
    EXPECT_FALSE(part<QLineEdit>(u"pin"_s)->isVisible());
    OptariumTest::shoot(prompt, u"passkey-prompt-touch"_s);

    // The same dialog moves on to its next step; no second prompt is opened.
    prompt->askPin(pinRequestText(true, 2));
    auto *pin = part<QLineEdit>(u"pin"_s);
    ASSERT_TRUE(pin->isVisible());
    // The digits must not be readable on screen.
    EXPECT_EQ(pin->echoMode(), QLineEdit::Password);
    EXPECT_EQ(part<QLabel>(u"text"_s)->text(), u"Wrong PIN. 2 tries left."_s);
    // An empty PIN is no answer.
    QTest::mouseClick(part<QAbstractButton>(u"ok"_s), Qt::LeftButton);
    EXPECT_EQ(answers.size(), 0);
    QTest::keyClicks(pin, u"4821"_s);
    OptariumTest::shoot(prompt, u"passkey-prompt-pin"_s);
    // Return in the field has to confirm just as the OK button does.
    QTest::keyClick(pin, Qt::Key_Return);
    ASSERT_EQ(answers.size(), 1);
    // The answer travels as a variant: the text for a PIN, the row for an account, and an invalid
    // one for a cancelled prompt.
    EXPECT_EQ(answers[0][0].value<QVariant>().toString(), u"4821"_s);
    // The field is empty again and hidden while the key works.
    EXPECT_TRUE(pin->text().isEmpty());
    EXPECT_FALSE(pin->isVisible());
    // Giving an answer must not cancel the operation the key is about to go on with.
    EXPECT_EQ(deviceCancels, 0);
}

TEST_F(Fido2PromptSteps, ChoosingAPasskeyGivesItsRow)
{
    QSignalSpy answers(prompt, &Fido2Prompt::answered);
    // The second account has no display name, so its title is the account name by itself.
    prompt->askAccount({accountTitle({u"ann@optarium.test"_s, u"Ann Lee"_s}, 0),
                        accountTitle({u"ops@optarium.test"_s, std::nullopt}, 1)});
    auto *list = part<QListWidget>(u"accounts"_s);
    ASSERT_TRUE(list->isVisible());
    EXPECT_EQ(list->count(), 2);
    EXPECT_EQ(list->item(0)->text(), u"Ann Lee (ann@optarium.test)"_s);
    // Picks the second row, so that an answer of 0, the first row, would be noticed.
    list->setCurrentRow(1);
    OptariumTest::shoot(prompt, u"passkey-prompt-accounts"_s);
    QTest::mouseClick(part<QAbstractButton>(u"ok"_s), Qt::LeftButton);
    ASSERT_EQ(answers.size(), 1);
    // The answer is the position in the list that was passed in, not the title, so two accounts
    // with equal titles remain distinct.
    EXPECT_EQ(answers[0][0].value<QVariant>().toInt(), 1);
}

TEST_F(Fido2PromptSteps, CancelAndEscapeCancelTheKeyAndAnswerNothing)
{
    QSignalSpy answers(prompt, &Fido2Prompt::answered);
    prompt->askPin(pinRequestText(false, std::nullopt));
    QTest::keyClick(prompt, Qt::Key_Escape);
    ASSERT_GE(answers.size(), 1);
    // An invalid variant tells a cancelled prompt apart from any PIN or row.
    EXPECT_FALSE(answers[0][0].value<QVariant>().isValid());
    EXPECT_GE(deviceCancels, 1);

    // Going away with its window cancels as well.
    auto *other = new Fido2Prompt(&window, [this] { deviceCancels += 10; });
    QSignalSpy gone(other, &Fido2Prompt::answered);
    delete other;
    // The signal has to go out during destruction, so that whoever waits for an answer is not left
    // waiting.
    EXPECT_EQ(gone.size(), 1);
    EXPECT_GE(deviceCancels, 11);
}

} // namespace
