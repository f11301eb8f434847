#pragma once

#include "backend/account/AuthAPI.h"
#include "backend/account/PasskeyAssertionEncoder.h"
#include "backend/account/SuperTokensClient.h"
#include "backend/session/BackendClient.h"
#include "backend/session/TRPCClient.h"

#include <QDateTime>
#include <QJsonObject>

#include <memory>
#include <optional>

namespace LensBackend {

struct BackendError;

// The account operations over the backend's tRPC procedures and SuperTokens routes. Keeps
// no state: session tokens are captured by the request pipeline, and the service only asks
// the session manager whether a session is stored. Main thread; must outlive the
// operations it has started.
class LiveAuthAPI final : public AuthAPI
{
public:
    // The records of the operations, read and written by keys equal to their names.
    struct Enabled
    {
        bool enabled = false;
        static Enabled read(const LensCore::JsonReader &reader);
    };
    struct Active
    {
        bool active = false;
        static Active read(const LensCore::JsonReader &reader);
    };
    // "success" is read but only the account deletions look at it.
    struct Success
    {
        bool success = false;
        static Success read(const LensCore::JsonReader &reader);
    };
    // Always sends "method": "email_password" and an explicit "returnPath": null.
    struct PrepareConsentInput
    {
        qint64 termsVersionId = 0;
        qint64 privacyVersionId = 0;
        QJsonObject toJson() const;
    };
    struct PreparedConsent
    {
        std::optional<QString> intentId;
        QDateTime expiresAt;
        static PreparedConsent read(const LensCore::JsonReader &reader);
    };
    struct CompleteInput
    {
        QString consentIntentId;
        QJsonObject toJson() const;
    };
    struct RegistrationState
    {
        EmailPasswordRegistrationState status = EmailPasswordRegistrationState::ready;
        std::optional<QString> email;
        static RegistrationState read(const LensCore::JsonReader &reader);
    };
    struct OriginInput
    {
        QString origin;
        QJsonObject toJson() const;
    };
    struct PasskeyOptions
    {
        struct Options
        {
            QString challenge; // base64url; closing "=" may be missing
            static Options read(const LensCore::JsonReader &reader);
        };
        Options options;
        QString challengeKey;
        QString rpId;
        static PasskeyOptions read(const LensCore::JsonReader &reader);
    };
    struct FinishPasskeyInput
    {
        QString challengeKey;
        PasskeyCredentialJSON credential;
        QString origin;
        QJsonObject toJson() const;
    };
    struct DeleteConfirmation
    {
        QString confirmation;
        QJsonObject toJson() const;
    };
    struct DeletionResult
    {
        bool success = false;
        std::optional<QDateTime> scheduledFor;
        std::optional<QString> error;
        static DeletionResult read(const LensCore::JsonReader &reader);
    };

    // Over the client's configuration and session manager; the tRPC and SuperTokens
    // clients share the client.
    explicit LiveAuthAPI(const BackendClient &client);

    const BackendConfig &config() const { return m_config; }

    QCoro::Task<AuthBootstrap> bootstrap() override;
    QCoro::Task<void> signIn(QString email, QString password,
                             std::optional<QString> turnstileToken) override;
    QCoro::Task<ConsentIntent> prepareEmailPasswordConsent(RegistrationLegal legal) override;
    QCoro::Task<SignUpOutcome> signUp(QString email, QString password, QString consentIntentId,
                                      std::optional<QString> turnstileToken) override;
    QCoro::Task<void> completeEmailPasswordRegistration(QString consentIntentId) override;
    QCoro::Task<EmailPasswordRegistration> emailPasswordRegistrationState() override;
    QCoro::Task<bool> sendVerificationEmail(std::optional<QString> turnstileToken) override;
    QCoro::Task<void> sendPasswordResetEmail(QString email,
                                             std::optional<QString> turnstileToken) override;
    QCoro::Task<bool> isEmailVerified() override;
    QCoro::Task<OAuthStart> oauthStart(QString providerId) override;
    QCoro::Task<void> oauthFinish(OAuthStart start, QString callbackURL) override;
    QCoro::Task<PasskeyChallenge> startPasskey() override;
    QCoro::Task<void> finishPasskey(QString challengeKey, PasskeyAssertion assertion) override;
    QCoro::Task<std::optional<MeResponse>> me() override;
    QCoro::Task<void> acceptInitialProviderLegal() override;
    QCoro::Task<void> deleteUnconsentedProviderAccount() override;
    QCoro::Task<DeletionScheduled> requestAccountDeletion() override;
    QCoro::Task<void> signOut() override;

    // The bytes of a passkey challenge: base64url with its padding restored, decoded
    // strictly. Absent when the text is not base64url.
    static std::optional<QByteArray> challengeBytes(const QString &challenge);
    // How a failed passkey finish is shown: the server's text for FORBIDDEN, offline for
    // connectivity, passkeyFailed for everything else.
    static AuthFailure finishPasskeyFailure(const BackendError &error);

private:
    // Fails with the server failure when the server accepted a sign-in step but no
    // session tokens arrived.
    QCoro::Task<void> requireStoredSession();

    BackendConfig m_config;
    std::shared_ptr<SessionManager> m_session;
    TRPCClient m_trpc;
    SuperTokensClient m_superTokens;
};

} // namespace LensBackend
