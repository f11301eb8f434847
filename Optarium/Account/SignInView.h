#pragma once

#include "Optarium/Account/AuthForm.h"
#include "Optarium/Account/AuthTask.h"
#include "backend/account/AccountRecords.h"

#include <QObject>
#include <QPointer>

#include <memory>
#include <optional>

namespace LensBackend {
class SessionCoordinator;
}

namespace Optarium::Platform {
class PasskeyAuthenticator;
}

namespace Optarium::Account {

class AuthButton;
class CredentialFields;
class OAuthButtons;
class PasskeyButton;
class TurnstileSection;

// What the sign-in screen decides and does, apart from its widgets. A running step holds
// the model, so the step finishes and writes here even when the screen went away.
class SignInModel final : public QObject, public std::enable_shared_from_this<SignInModel>
{
    Q_OBJECT

public:
    SignInModel(LensBackend::SessionCoordinator *coordinator, LensBackend::AuthBootstrap bootstrap);

    // The submit rule: a trimmed e-mail, a password (not trimmed: spaces count), the
    // human-verification token when the check is on, and no step running.
    static bool canSubmit(const QString &email, const QString &password, bool turnstileActive,
                          const std::optional<QString> &token, bool running);
    bool canSubmit() const;

    const LensBackend::AuthBootstrap &bootstrap() const { return m_bootstrap; }
    void setBootstrap(LensBackend::AuthBootstrap bootstrap);
    const QString &email() const { return m_email; }
    const QString &password() const { return m_password; }
    const std::optional<QString> &token() const { return m_token; }
    int resetID() const { return m_resetID; }
    const std::shared_ptr<AuthTask> &task() const { return m_task; }

    void setEmail(const QString &email);
    void setPassword(const QString &password);
    void setToken(const std::optional<QString> &token);

    // Signs in with the trimmed e-mail and the password as typed, then lets the coordinator
    // take over. Does nothing unless canSubmit().
    void submit();

Q_SIGNALS:
    // Any input of canSubmit() changed.
    void changed();
    // After a failed step: the token is gone and the check must load afresh.
    void resetRequested(int resetID);

private:
    QPointer<LensBackend::SessionCoordinator> m_coordinator;
    LensBackend::AuthBootstrap m_bootstrap;
    QString m_email;
    QString m_password;
    std::optional<QString> m_token;
    int m_resetID = 0;
    std::shared_ptr<AuthTask> m_task = std::make_shared<AuthTask>();
};

// E-mail and password sign-in: title, credential fields, the human-verification section
// when the backend asks for it, the error line, "Sign in", "Forgot password?", and the area
// for other ways of signing in.
class SignInView final : public AuthForm
{
    Q_OBJECT

public:
    // Without `passkeys` (the application's authenticator) there is no passkey button.
    SignInView(LensBackend::SessionCoordinator *coordinator, LensBackend::AuthBootstrap bootstrap,
               Platform::PasskeyAuthenticator *passkeys = nullptr, QWidget *parent = nullptr);

    const std::shared_ptr<SignInModel> &model() const { return m_model; }
    void setBootstrap(LensBackend::AuthBootstrap bootstrap);
    // The identity-provider and passkey buttons under an "or" divider ("signIn.alternatives");
    // shown only over https when the backend offers providers or passkeys.
    QWidget *alternatives() const { return m_alternatives; }

Q_SIGNALS:
    // "Forgot password?" with the trimmed e-mail typed so far.
    void forgotPasswordRequested(const QString &email);

private:
    void refresh();
    void refreshAlternatives();

    std::shared_ptr<SignInModel> m_model;
    CredentialFields *m_fields;
    TurnstileSection *m_turnstile;
    AuthButton *m_submit;
    QWidget *m_alternatives;
    OAuthButtons *m_providers;
    PasskeyButton *m_passkey = nullptr;
    bool m_https;
};

} // namespace Optarium::Account
