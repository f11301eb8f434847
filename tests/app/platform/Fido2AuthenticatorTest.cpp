#include "Optarium/Platform/Fido2Authenticator.h"

#include <QDialog>
#include <QWidget>

#include <QCoro/QCoroTask>

#include <gtest/gtest.h>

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

} // namespace
