/*
 * Runs a passkey sign-in from a button press to the coordinator's completion. The press starts a
 * step on the shared task. That step fetches a challenge, checks its relying party against the
 * backend host, has the authenticator sign over the hash of the client data, and sends the same
 * client data back with the signature. A cancellation object shared with the coordinator's account
 * step can call the sequence off until the finish is sent.
 */
#include "Optarium/Account/PasskeyButton.h"

#include "Optarium/Account/AuthTask.h"
#include "Optarium/Account/OAuthButtons.h"
#include "backend/account/AuthFailure.h"
#include "backend/coordinator/SessionCoordinator.h"
#include "backend/http/Log.h"

#include <QCryptographicHash>
#include <QJsonDocument>
#include <QJsonObject>
#include <QVBoxLayout>

using namespace Qt::Literals::StringLiterals;
using LensBackend::AuthFailure;

namespace Optarium::Account {

namespace {

// Gives a relying-party mismatch, a failed prompt and an unusable answer the same failure for the
// user; the first two also leave their details in the log.
AuthFailure passkeyFailed()
{
    return AuthFailure::of(AuthFailure::Kind::passkeyFailed);
}

} // namespace

PasskeyButton::PasskeyButton(LensBackend::SessionCoordinator *coordinator,
                             Platform::PasskeyAuthenticator *authenticator,
                             std::shared_ptr<AuthTask> task, QWidget *parent)
    : QWidget(parent), m_coordinator(coordinator), m_authenticator(authenticator),
      m_task(std::move(task))
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_button = new ProviderButton(u"Sign in with a passkey"_s, ProviderButton::Mark::symbol,
                                  u"person.badge.key"_s, this);
    m_button->setObjectName(u"signIn.passkey"_s);
    // A change signalled before the connection below is not delivered, so a button built while the
    // shared task is busy needs its state set here.
    m_button->setEnabled(!m_task->isRunning());
    layout->addWidget(m_button);
    connect(m_task.get(), &AuthTask::runningChanged, m_button,
            [this](bool running) { m_button->setEnabled(!running); });
    connect(m_button, &QPushButton::clicked, this, &PasskeyButton::start);
}

QByteArray PasskeyButton::clientDataJSON(const QByteArray &challenge, const QString &origin)
{
    // The challenge uses the URL alphabet without padding: the bytes FB FF give "-_8", where plain
    // base64 gives "+/8=". QJsonObject writes its keys sorted, so the order here does not shape
    // the output.
    const QJsonObject data{
        {u"type"_s, u"webauthn.get"_s},
        {u"challenge"_s, QString::fromLatin1(challenge.toBase64(QByteArray::Base64UrlEncoding |
                                                                QByteArray::OmitTrailingEquals))},
        {u"origin"_s, origin},
    };
    return QJsonDocument(data).toJson(QJsonDocument::Compact);
}

void PasskeyButton::start()
{
    QPointer<LensBackend::SessionCoordinator> coordinator = m_coordinator;
    Platform::PasskeyAuthenticator *authenticator = m_authenticator;
    QPointer<QWidget> window = this->window();
    // The lambda holds copies instead of this, so the step does not depend on the button staying
    // alive; the QPointers read null once their objects are gone.
    startAuthStep(m_task, [coordinator, authenticator, window] {
        return signInWithPasskey(coordinator, authenticator, window);
    });
}

QCoro::Task<>
PasskeyButton::signInWithPasskey(QPointer<LensBackend::SessionCoordinator> coordinator,
                                 Platform::PasskeyAuthenticator *authenticator,
                                 QPointer<QWidget> window)
{
    if (!coordinator || !authenticator)
        throw AuthFailure::of(AuthFailure::Kind::server);
    // Both are copied out before the first await, because the coordinator may be destroyed while
    // the step is suspended and the later calls still need them.
    const std::shared_ptr<LensBackend::AuthAPI> auth = coordinator->dependencies().auth;
    const LensBackend::BackendConfig config = coordinator->config();

    // The user is away from the app until the finish is back: a late deletion answer waits.
    // A deletion of the session in calls the step off instead, as Cancel at the prompt does:
    // the prompt closes, or never opens, and no finish is sent.
    const auto callingOff = std::make_shared<Platform::PasskeyCancellation>();
    LensBackend::SessionCoordinator::AccountStep step =
        coordinator->accountStep([callingOff] { callingOff->cancel(); });
    // Each step is named before it is awaited: GCC 12 mishandles non-trivial temporaries
    // inside a co_await expression.
    QCoro::Task<LensBackend::PasskeyChallenge> challenging = auth->startPasskey();
    const LensBackend::PasskeyChallenge challenge = co_await std::move(challenging);
    if (callingOff->isCancelled())
        throw AuthFailure::of(AuthFailure::Kind::cancelled);

    // No operating system vouches for the site here: the relying party must be the
    // backend's own host or a parent domain of it.
    if (!Platform::relyingPartyAllowed(challenge.rpId, config.host)) {
        qCCritical(LensBackend::Log::auth(),
                   "Passkey relying party %s does not match the backend host",
                   qUtf8Printable(challenge.rpId));
        throw passkeyFailed();
    }

    // Serialised once and kept: the signature covers the SHA-256 of exactly these bytes, and the
    // same bytes go to the backend in the assertion. Building them a second time in another form
    // would break verification.
    const QByteArray clientData = clientDataJSON(challenge.challenge, config.origin);
    Platform::PasskeyResponse response;
    try {
        QCoro::Task<Platform::PasskeyResponse> asking = authenticator->assertion(
            window.data(),
            Platform::PasskeyRequest{
                challenge.rpId, QCryptographicHash::hash(clientData, QCryptographicHash::Sha256)},
            callingOff);
        response = co_await std::move(asking);
    } catch (const Platform::PasskeyAuthenticatorError &error) {
        // A dismissed prompt is reported as cancelled and not logged; other authenticator errors
        // are logged in detail and shown as the general passkey failure.
        if (error.isCancellation())
            throw AuthFailure::of(AuthFailure::Kind::cancelled);
        qCCritical(LensBackend::Log::auth(), "Passkey request failed: %s %ld %s",
                   qUtf8Printable(error.domain), error.code, qUtf8Printable(error.reason));
        throw passkeyFailed();
    }
    const std::optional<QByteArray> authenticatorData =
        Platform::unwrapAuthenticatorData(response.authenticatorData);
    if (!authenticatorData || response.signature.isEmpty())
        throw passkeyFailed();

    // The prompt can stay open for long, so the flag is read once more at the last point before
    // anything is sent.
    if (callingOff->isCancelled())
        throw AuthFailure::of(AuthFailure::Kind::cancelled);
    LensBackend::PasskeyAssertion assertion{response.credentialID, clientData, *authenticatorData,
                                            response.signature, response.userHandle};
    QCoro::Task<> finishing = auth->finishPasskey(challenge.challengeKey, std::move(assertion));
    co_await std::move(finishing);
    step.end();
    // The backend has already accepted the assertion; with the coordinator gone there is nobody
    // left to complete for, so the step ends without a failure.
    if (!coordinator)
        co_return;
    QCoro::Task<> completing = coordinator->didAuthenticate();
    co_await std::move(completing);
}

} // namespace Optarium::Account
