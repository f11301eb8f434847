#pragma once

#include "Optarium/Account/AuthForm.h"
#include "backend/coordinator/AuthState.h"

#include <QLocale>
#include <QPointer>

#include <optional>

class QLabel;
class QStackedWidget;

namespace LensBackend {
class SessionCoordinator;
struct AuthBootstrap;
} // namespace LensBackend

namespace Optarium::Platform {
class PasskeyAuthenticator;
}

namespace Optarium::Account {

class AuthButton;
class NavigationStack;
class SignInView;

enum class WelcomeRoute { signIn, register_ };

// The first screen of a signed-out user: logo and name, a banner that says why the user is
// signed out, "Sign in" and "Create account" (enabled once the sign-in bootstrap is ready),
// and the bootstrap's loading or failure state with "Retry". The screens it opens live in
// its own navigation stack.
class WelcomeView final : public ScreenBackground
{
    Q_OBJECT

public:
    WelcomeView(LensBackend::SessionCoordinator *coordinator,
                std::optional<LensBackend::SignedOutReason> reason, QWidget *parent = nullptr);

    // The banner for a reason, or none.
    static std::optional<QString>
    reasonText(const std::optional<LensBackend::SignedOutReason> &reason,
               const QLocale &locale = QLocale());

    void setReason(std::optional<LensBackend::SignedOutReason> reason);
    // The application's authenticator for the sign-in screens pushed from now on; none, no
    // passkey button.
    void setPasskeyAuthenticator(Platform::PasskeyAuthenticator *passkeys)
    {
        m_passkeys = passkeys;
    }
    void push(WelcomeRoute route);
    NavigationStack *navigation() const { return m_navigation; }

private:
    void refreshBootstrap();
    void openForgotPassword(const QString &email);

    QPointer<LensBackend::SessionCoordinator> m_coordinator;
    Platform::PasskeyAuthenticator *m_passkeys = nullptr;
    NavigationStack *m_navigation;
    QWidget *m_banner;
    QLabel *m_bannerText;
    AuthButton *m_signIn;
    AuthButton *m_register;
    QStackedWidget *m_status;
    QLabel *m_failedText;
};

} // namespace Optarium::Account
