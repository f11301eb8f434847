#pragma once

#include <QJsonObject>
#include <QString>

#include <optional>

namespace LensBackend {

struct PasskeyAssertion;

// A passkey assertion in the JSON form of a WebAuthn public-key credential, with
// base64url members (no padding). Written only.
struct PasskeyCredentialJSON
{
    struct Response
    {
        QString clientDataJSON;
        QString authenticatorData;
        QString signature;
        std::optional<QString> userHandle; // the key is left out when absent, never null

        bool operator==(const Response &) const = default;
    };
    struct ClientExtensionResults
    {
        bool operator==(const ClientExtensionResults &) const = default;
    };

    QString id;
    QString rawId;
    QString type = QStringLiteral("public-key");
    QString authenticatorAttachment = QStringLiteral("platform");
    ClientExtensionResults clientExtensionResults;
    Response response;

    QJsonObject toJson() const;

    bool operator==(const PasskeyCredentialJSON &) const = default;
};

namespace PasskeyAssertionEncoder {

// Never fails; empty byte fields give empty texts.
PasskeyCredentialJSON json(const PasskeyAssertion &assertion);

} // namespace PasskeyAssertionEncoder

} // namespace LensBackend
