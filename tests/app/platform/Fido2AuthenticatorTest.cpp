#include "Optarium/Platform/Fido2Authenticator.h"

#include <QDialog>
#include <QWidget>

#include <QCoro/QCoroTask>

#include <gtest/gtest.h>

#include <fido/err.h>

using namespace Optarium::Platform;
using namespace Qt::Literals::StringLiterals;

namespace {

QCoro::Task<std::optional<PasskeyAuthenticatorError>> failureOf(PasskeyAuthenticator &authenticator,
                                                                 QWidget *window)
{
    try {
        QCoro::Task<PasskeyResponse> asking =
            authenticator.assertion(window, PasskeyRequest{u"127.0.0.1"_s, QByteArray(32, '\x01')});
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
    EXPECT_FALSE(error->isCancellation());
    EXPECT_FALSE(error->reason.isEmpty());
    QCoreApplication::processEvents();
    const QDialog *prompt = window.findChild<QDialog *>(u"passkeyPrompt"_s);
    EXPECT_TRUE(prompt == nullptr || !prompt->isVisible());
}

// User verification preferred: the key's own check, else its PIN, else a touch.
TEST(Fido2Decisions, VerificationFollowsWhatTheKeyOffers)
{
    EXPECT_EQ(verificationFor({}), KeyVerification::presence);
    EXPECT_EQ(verificationFor({.pinSet = true}), KeyVerification::pin);
    EXPECT_EQ(verificationFor({.builtInVerification = true}), KeyVerification::builtIn);
    EXPECT_EQ(verificationFor({.pinSet = true, .builtInVerification = true}),
              KeyVerification::builtIn);
}

struct StepCase
{
    const char *name;
    int result;
    KeyVerification used;
    KeyAbilities key;
    KeyNextStep next;
};

class Fido2NextStep : public testing::TestWithParam<StepCase>
{};

TEST_P(Fido2NextStep, FollowsTheKeysAnswer)
{
    EXPECT_EQ(nextStepAfter(GetParam().result, GetParam().used, GetParam().key), GetParam().next);
}

constexpr KeyAbilities withPin{.pinSet = true};
constexpr KeyAbilities fingerprintAndPin{.pinSet = true, .builtInVerification = true};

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
        StepCase{"InsistsWithoutPin", FIDO_ERR_PIN_REQUIRED, KeyVerification::presence, {},
                 KeyNextStep::fail},
        StepCase{"InsistsAfterPin", FIDO_ERR_PIN_REQUIRED, KeyVerification::pin, withPin,
                 KeyNextStep::fail},
        StepCase{"NoPinSet", FIDO_ERR_PIN_NOT_SET, KeyVerification::presence, {},
                 KeyNextStep::fail},
        StepCase{"FingerprintFailedFallsBackToPin", FIDO_ERR_UV_INVALID,
                 KeyVerification::builtIn, fingerprintAndPin, KeyNextStep::askPin},
        StepCase{"FingerprintLockedFallsBackToPin", FIDO_ERR_UV_BLOCKED,
                 KeyVerification::builtIn, fingerprintAndPin, KeyNextStep::askPin},
        StepCase{"FingerprintFailedWithoutPin", FIDO_ERR_UV_INVALID, KeyVerification::builtIn,
                 KeyAbilities{.builtInVerification = true}, KeyNextStep::fail},
        StepCase{"WrongPinWithoutAskingOne", FIDO_ERR_PIN_INVALID, KeyVerification::presence,
                 withPin, KeyNextStep::fail},
        StepCase{"NoPasskeyForTheSite", FIDO_ERR_NO_CREDENTIALS, KeyVerification::presence, {},
                 KeyNextStep::fail},
        StepCase{"DeniedOnTheKey", FIDO_ERR_OPERATION_DENIED, KeyVerification::pin, withPin,
                 KeyNextStep::fail}),
    [](const testing::TestParamInfo<StepCase> &info) { return info.param.name; });

TEST(Fido2Decisions, AccountTitlesAndPinTexts)
{
    EXPECT_EQ(accountTitle({u"ann@optarium.test"_s, u"Ann Lee"_s}, 0),
              u"Ann Lee (ann@optarium.test)"_s);
    EXPECT_EQ(accountTitle({u"ann@optarium.test"_s, u"ann@optarium.test"_s}, 0),
              u"ann@optarium.test"_s);
    EXPECT_EQ(accountTitle({std::nullopt, u"Ann Lee"_s}, 0), u"Ann Lee"_s);
    EXPECT_EQ(accountTitle({u"ann"_s, u"  "_s}, 0), u"ann"_s);
    EXPECT_EQ(accountTitle({}, 1), u"Passkey 2"_s);

    EXPECT_EQ(pinRequestText(false, std::nullopt), u"Enter the PIN of your security key."_s);
    EXPECT_EQ(pinRequestText(true, std::nullopt), u"Wrong PIN. Try again."_s);
    EXPECT_EQ(pinRequestText(true, 3), u"Wrong PIN. 3 tries left."_s);
    EXPECT_EQ(pinRequestText(true, 1), u"Wrong PIN. 1 try left before the key locks."_s);
}

} // namespace
