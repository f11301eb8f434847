#pragma once

#include "Optarium/Platform/PasskeyAuthenticator.h"

#include <QByteArray>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <QCoro/QCoroTask>

#include <memory>

namespace LensBackend {
class SessionCoordinator;
}

namespace Optarium::Account {

class AuthTask;
class ProviderButton;

// "Sign in with a passkey" on the sign-in screen: fetches a challenge, asks the authenticator
// for an assertion for the backend's relying party, sends it back and completes the sign-in.
// Shares the hosting screen's task. Main thread.
class PasskeyButton final : public QWidget
{
    Q_OBJECT

public:
    // `authenticator` must outlive every sign-in it starts (the application's one).
    PasskeyButton(LensBackend::SessionCoordinator *coordinator,
                  Platform::PasskeyAuthenticator *authenticator, std::shared_ptr<AuthTask> task,
                  QWidget *parent = nullptr);

    ProviderButton *button() const { return m_button; }

    // The client data the assertion signs: type "webauthn.get", the challenge in base64url
    // without padding, and the backend's origin.
    static QByteArray clientDataJSON(const QByteArray &challenge, const QString &origin);
    // The whole passkey sign-in; throws AuthFailure.
    static QCoro::Task<> signInWithPasskey(QPointer<LensBackend::SessionCoordinator> coordinator,
                                           Platform::PasskeyAuthenticator *authenticator,
                                           QPointer<QWidget> window);

private:
    void start();

    QPointer<LensBackend::SessionCoordinator> m_coordinator;
    Platform::PasskeyAuthenticator *m_authenticator;
    std::shared_ptr<AuthTask> m_task;
    ProviderButton *m_button = nullptr;
};

} // namespace Optarium::Account
