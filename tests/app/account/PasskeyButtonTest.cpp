#include "Optarium/Account/AuthTask.h"
#include "Optarium/Account/OAuthButtons.h"
#include "Optarium/Account/PasskeyButton.h"
#include "tests/app/account/SoftwareAuthenticator.h"
#include "tests/app/account/WebFlowFixture.h"
#include "tests/app/support/Screenshots.h"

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
    const QJsonObject data =
        QJsonDocument::fromJson(PasskeyButton::clientDataJSON(QByteArray("\xfb\xff", 2),
                                                              u"https://api.vantrel.test"_s))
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

    void registerPasskey()
    {
        control(backend, u"registerPasskey"_s,
                {{u"email"_s, u"ann@optarium.test"_s},
                 {u"credentialId"_s, authenticator.credentialIDText()},
                 {u"publicKey"_s, authenticator.publicKeyPEM()}});
    }
    bool clickAndWait()
    {
        QTest::mouseClick(button->button(), Qt::LeftButton);
        return QTest::qWaitFor([&] { return !task->isRunning(); }, 20000);
    }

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

    authenticator.nextFailure = Platform::PasskeyAuthenticatorError{u"fido"_s, -7, u"no device"_s};
    ASSERT_TRUE(clickAndWait());
    EXPECT_EQ(task->message(),
              u"Passkey sign-in did not complete. Try again or use another method."_s);
    EXPECT_FALSE(app.coordinator.isSignedIn());
}

} // namespace
