#pragma once

#include <QString>
#include <QUrl>
#include <QVariantMap>

namespace LensBackend {

// The rule for every address the application fetches from or sends the user to: https to any
// host; plain http only to a loopback host (localhost, 127.0.0.1, ::1), whose traffic nobody
// on the network can read or change. Anything else, or an address without a host, is no web
// address.
enum class AddressSafety {
    safe,
    plainHTTPToRemoteHost,
    notAWebAddress,
};
AddressSafety addressSafety(const QUrl &url);

// Why the configured backend address was refused. Thrown by BackendConfig::load/fromString.
struct BackendConfigError
{
    enum class Case {
        invalidURL,            // payload: the text exactly as read
        insecureScheme,        // payload: the normalised host
        missing,               // no payload
        unexpectedPathOrQuery, // no payload
    };
    Case kind;
    QString payload;

    static BackendConfigError invalidURL(QString text) { return {Case::invalidURL, text}; }
    static BackendConfigError insecureScheme(QString host) { return {Case::insecureScheme, host}; }
    static BackendConfigError missing() { return {Case::missing, {}}; }
    static BackendConfigError unexpectedPathOrQuery() { return {Case::unexpectedPathOrQuery, {}}; }

    QString description() const;
    bool operator==(const BackendConfigError &) const = default;
};

// The one backend the application talks to, validated once at start-up. Immutable value.
struct BackendConfig
{
    QUrl baseURL;       // trimmed, without trailing slashes
    QString host;       // lower case, no IPv6 brackets
    QString origin;     // e.g. http://localhost:8080
    QString namespace_; // e.g. localhost:8080: the key of all per-backend storage

    static constexpr const char *infoPlistKey = "QVBackendBaseURL";

    // Reads infoPlistKey; an absent key or a value that is not text is `missing`.
    static BackendConfig load(const QVariantMap &infoDictionary);
    // Validates one address text. Throws BackendConfigError.
    static BackendConfig fromString(const QString &text);

    bool supportsWebCredentials() const;

    bool operator==(const BackendConfig &) const = default;
};

} // namespace LensBackend
