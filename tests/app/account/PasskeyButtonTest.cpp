/*
 * Runs passkey sign-in from the button to the coordinator, with a software authenticator answering
 * in place of a device and a backend process checking the result. A credential counts only once
 * registerPasskey() has told the backend about it, so tests choose between a known and an unknown
 * passkey by calling it or not. They click, wait for the shared AuthTask to stop, then read its
 * message, the prompts the authenticator recorded and the sign-in state. The parameterized test
 * deletes the account in the middle of a step instead.
 */
#include "Optarium/Account/PasskeyButton.h"
#include "Optarium/Account/AuthTask.h"
#include "Optarium/Account/OAuthButtons.h"
#include "tests/app/account/SoftwareAuthenticator.h"
#include "tests/app/account/WebFlowFixture.h"
#include "tests/app/support/Screenshots.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

using namespace Optarium;
using namespace Optarium::Account;
using namespace Qt::Literals::StringLiterals;
using WebFlowTest::control;

namespace {

TEST(PasskeyClientData, CarriesTypeChallengeAndOrigin)
{
    // The bytes fb ff are -_8 in base64url without padding, where plain base64 would give +/8=, so
    // this input tells the two alphabets and the padding apart. Comparing whole objects also rules
    // out extra keys.
    const QJsonObject data =
        QJsonDocument::fromJson(
            PasskeyButton::clientDataJSON(QByteArray("\xfb\xff", 2), u"https://api.vantrel.test"_s))
            .object();
    EXPECT_EQ(data, (QJsonObject{{u"type"_s, u"webauthn.get"_s},
                                 {u"challenge"_s, u"-_8"_s},
                                 {u"origin"_s, u"https://api.vantrel.test"_s}}));
}

// Over plain http: the passkey routes do not care about the scheme, and the software
// authenticator needs no certificate.
class PasskeySignInFlow : public testing::Test
{
protected:
    PasskeySignInFlow()
    {
        QCoro::waitFor(app.coordinator.start());
        // The account exists in each test but has no passkey yet, which
        // UnknownPasskeyShowsTheBackendsMessage relies on.
        control(backend, u"createAccount"_s,
                {{u"email"_s, u"ann@optarium.test"_s}, {u"password"_s, u"pass-word-1"_s}});
        auto *layout = new QVBoxLayout(&window);
        layout->setContentsMargins(24, 24, 24, 24);
        button = new PasskeyButton(&app.coordinator, &authenticator, task);
        layout->addWidget(button);
        layout->addStretch();
        window.resize(420, 120);
        window.show();
    }

    // Hands the authenticator's credential id and public key straight to the backend, so that what
    // it signs later can be matched to the account.
    void registerPasskey()
    {
        control(backend, u"registerPasskey"_s,
                {{u"email"_s, u"ann@optarium.test"_s},
                 {u"credentialId"_s, authenticator.credentialIDText()},
                 {u"publicKey"_s, authenticator.publicKeyPEM()}});
    }
    // Counts on the click starting the task before it returns: the wait looks at the task first
    // and would end at once on an idle one.
    bool clickAndWait()
    {
        QTest::mouseClick(button->button(), Qt::LeftButton);
        return QTest::qWaitFor([&] { return !task->isRunning(); }, 20000);
    }

    // Destroyed in reverse order: the window takes the button with it while the task, the
    // authenticator and the coordinator it was given still exist.
    TestBackendProcess backend;
    WebFlowTest::App app{backend.url()};
    WebFlowTest::SoftwareAuthenticator authenticator;
    std::shared_ptr<AuthTask> task = std::make_shared<AuthTask>();
    QWidget window;
    PasskeyButton *button = nullptr;
};

TEST_F(PasskeySignInFlow, RegisteredPasskeySignsIn)
{
    ASSERT_EQ(button->findChild<QAbstractButton *>(u"signIn.passkey"_s), button->button());
    EXPECT_EQ(button->button()->accessibleName(), u"Sign in with a passkey"_s);
    OptariumTest::shoot(&window, u"passkey-button"_s);
    registerPasskey();
    authenticator.wrapAuthenticatorData = true;
    ASSERT_TRUE(clickAndWait());
    EXPECT_EQ(task->message(), std::nullopt);
    ASSERT_EQ(authenticator.requests.size(), 1);
    // The relying party id is the bare host of the backend's address, with neither scheme nor
    // port.
    EXPECT_EQ(authenticator.requests[0].rpId, u"127.0.0.1"_s);
    EXPECT_TRUE(app.coordinator.isSignedIn());
}

TEST_F(PasskeySignInFlow, UnknownPasskeyShowsTheBackendsMessage)
{
    ASSERT_TRUE(clickAndWait());
    EXPECT_EQ(task->message(), u"This passkey is not registered with an account."_s);
    EXPECT_TRUE(button->button()->isEnabled());
    EXPECT_FALSE(app.coordinator.isSignedIn());
}

TEST_F(PasskeySignInFlow, CancelShowsNothingAndFailureShowsThePasskeyMessage)
{
    registerPasskey();
    authenticator.nextFailure = Platform::PasskeyAuthenticatorError{
        u"fido"_s, Platform::PasskeyAuthenticatorError::cancelledCode, u"cancelled"_s};
    ASSERT_TRUE(clickAndWait());
    EXPECT_EQ(task->message(), std::nullopt);

    // Cancel is told apart by its code. Here -7 with the same "fido" gives the general passkey
    // message, and the authenticator's own text "no device" is not shown.
    authenticator.nextFailure = Platform::PasskeyAuthenticatorError{u"fido"_s, -7, u"no device"_s};
    ASSERT_TRUE(clickAndWait());
    EXPECT_EQ(task->message(),
              u"Passkey sign-in did not complete. Try again or use another method."_s);
    EXPECT_FALSE(app.coordinator.isSignedIn());
}

// A deletion of the account that is in, while a passkey step is under way (started from a
// sign-in screen of another window before that account came in): the step is called off as a
// provider's page is. The prompt open closes; a challenge still on its way opens none; no
// finish is sent, and nothing of the step outlives the wipe.
enum class CalledOffAt { prompt, challenge };

class PasskeyStepCalledOff : public PasskeySignInFlow,
                             public testing::WithParamInterface<CalledOffAt>
{};

TEST_P(PasskeyStepCalledOff, ByADeletionOfTheAccountIn)
{
    const QString challengePath = u"/api/trpc/auth.startPasskeyAuth"_s;
    const QString finishPath = u"/api/trpc/auth.finishPasskeyAuth"_s;
    // Asks the backend again at each call, so it serves both as a condition to wait on and as a
    // final count.
    const auto asked = [&](const QString &path) {
        return control(backend, u"requests"_s, {{u"path"_s, path}})
            .value(u"requests"_s)
            .toArray()
            .size();
    };
    registerPasskey();
    // Signs in by password through auth() and then reports it with didAuthenticate(), so the
    // account comes in without the button or its task being used.
    ASSERT_FALSE(failureOf<LensBackend::AuthFailure>(
        app.coordinator.auth().signIn(u"ann@optarium.test"_s, u"pass-word-1"_s, std::nullopt)));
    ASSERT_FALSE(failureOf<LensBackend::AuthFailure>(app.coordinator.didAuthenticate()));
    ASSERT_TRUE(app.coordinator.isSignedIn());

    // Stays 0 in the prompt case, where no request is held and nothing has to be released later.
    int held = 0;
    if (GetParam() == CalledOffAt::prompt) {
        authenticator.holdsPrompt = true;
    } else {
        // Holds one challenge request at the backend, which keeps the step waiting for its reply
        // until the release below.
        held = control(backend, u"fault"_s,
                       {{u"path"_s, challengePath}, {u"hold"_s, true}, {u"times"_s, 1}})
                   .value(u"faultId"_s)
                   .toInt();
    }
    QTest::mouseClick(button->button(), Qt::LeftButton);
    // The deletion must not come before the step has reached the point under test: the prompt is
    // open, or the backend has received the challenge request. clickAndWait() would not do, as the
    // task is meant to keep running here.
    ASSERT_TRUE(RunningTask::waitUntil([&] {
        return GetParam() == CalledOffAt::prompt ? authenticator.promptOpen()
                                                 : asked(challengePath) == 1;
    }));

    ASSERT_FALSE(failureOf<LensBackend::AuthFailure>(app.coordinator.deleteAccount()));
    // A copy, kept so that the last checks can show that nothing arriving late has changed the
    // state. The pointer taken from it below stays valid for the same reason.
    const LensBackend::AuthState wiped = app.coordinator.authState();
    const auto *out = wiped.getIf<LensBackend::AuthState::SignedOut>();
    ASSERT_TRUE(out && out->reason &&
                out->reason->is<LensBackend::SignedOutReason::DeletionScheduled>());
    // Released only after the wipe, so the reply is let go when the step has already been called
    // off. A count of 1 shows that it was still held until now.
    if (held != 0) {
        EXPECT_EQ(
            control(backend, u"release"_s, {{u"faultId"_s, held}}).value(u"released"_s).toInt(), 1);
    }
    // Called off shows no message, as Cancel does.
    ASSERT_TRUE(RunningTask::waitUntil([&] { return !task->isRunning(); }));
    EXPECT_EQ(task->message(), std::nullopt);
    EXPECT_FALSE(authenticator.promptOpen());
    // The prompt opened before the deletion stays on record, hence 1 in that case.
    EXPECT_EQ(authenticator.requests.size(), GetParam() == CalledOffAt::prompt ? 1 : 0);
    EXPECT_EQ(asked(finishPath), 0);
    EXPECT_EQ(app.coordinator.authState(), wiped);
    // The state could read signed out while a session was left behind, so the session is asked as
    // well.
    EXPECT_FALSE(QCoro::waitFor(app.session->hasSession()));
}

INSTANTIATE_TEST_SUITE_P(All, PasskeyStepCalledOff,
                         testing::Values(CalledOffAt::prompt, CalledOffAt::challenge),
                         [](const auto &info) {
                             // These become part of the test's name, where gtest takes only
                             // letters, digits and underscores.
                             return std::string(info.param == CalledOffAt::prompt
                                                    ? "WithThePromptOpen"
                                                    : "WhileTheChallengeIsOnItsWay");
                         });

} // namespace
