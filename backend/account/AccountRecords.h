#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QLatin1StringView>
#include <QList>
#include <QString>

#include <optional>

namespace LensCore {
class JsonReader;
}

namespace LensBackend {

struct BackendConfig;
struct AccountSummary;

// The records the account operations exchange with the coordinator and the
// screens. The JSON readers throw LensCore::JsonDecodeError naming the path.

struct LegalDocument
{
    qint64 documentId = 0;
    qint64 versionId = 0;
    QString slug;
    QString title;
    QString version;

    bool operator==(const LegalDocument &) const = default;
    static LegalDocument read(const LensCore::JsonReader &reader);
};

struct RegistrationLegal
{
    LegalDocument terms;
    LegalDocument privacy;

    bool operator==(const RegistrationLegal &) const = default;
    static RegistrationLegal read(const LensCore::JsonReader &reader);
};

struct SocialProvider
{
    QString id;
    QString name;
    std::optional<QString> icon;

    bool operator==(const SocialProvider &) const = default;
    static SocialProvider read(const LensCore::JsonReader &reader);
};

// Assembled from four backend calls; never read from JSON.
struct AuthBootstrap
{
    QList<SocialProvider> providers;
    bool passkeysEnabled = false;
    bool turnstileActive = false;
    RegistrationLegal legal;

    bool operator==(const AuthBootstrap &) const = default;

    // Identity providers and passkeys are offered only over https.
    AuthBootstrap limited(const BackendConfig &config) const;
};

struct MeResponse
{
    qint64 id = 0;
    std::optional<QString> email;
    std::optional<QString> name;
    std::optional<QString> displayName;
    bool emailVerified = false;
    bool initialProviderLegalConsentRequired = false;

    bool operator==(const MeResponse &) const = default;
    static MeResponse read(const LensCore::JsonReader &reader);

    AccountSummary account() const;
};

struct ConsentIntent
{
    QString intentId;
    QDateTime expiresAt;

    bool operator==(const ConsentIntent &) const = default;
};

struct PasskeyChallenge
{
    QString challengeKey;
    QString rpId;
    QByteArray challenge;

    bool operator==(const PasskeyChallenge &) const = default;
};

struct PasskeyAssertion
{
    QByteArray credentialID;
    QByteArray clientDataJSON;
    QByteArray authenticatorData;
    QByteArray signature;
    std::optional<QByteArray> userHandle;

    bool operator==(const PasskeyAssertion &) const = default;
};

struct DeletionScheduled
{
    QDateTime scheduledFor;
    bool alreadyRequested = false;

    bool operator==(const DeletionScheduled &) const = default;
};

enum class EmailPasswordRegistrationState { ready, completion_required };

// Exact match of "ready" or "completion_required".
std::optional<EmailPasswordRegistrationState> emailPasswordRegistrationState(const QString &raw);
QString rawValue(EmailPasswordRegistrationState state);
// The state as the text under `key`; any other text fails as an unreadable value.
EmailPasswordRegistrationState
readEmailPasswordRegistrationState(const LensCore::JsonReader &reader, QLatin1StringView key);

} // namespace LensBackend
