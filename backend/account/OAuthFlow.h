#pragma once

#include "backend/account/AuthFailure.h"

#include <QMap>
#include <QSet>
#include <QString>
#include <QUrl>

#include <optional>

namespace LensBackend {

struct BackendConfig;

// One identity-provider sign-in between its start and its finish; held by the
// screen that runs the web session.
struct OAuthStart
{
    QString providerId;
    // Kept as text: QUrl would rewrite the escapes of the provider's own query items.
    QString authorizationURL;
    QString state; // standard base64
    std::optional<QString> pkceCodeVerifier;
    QUrl redirectURIOnProviderDashboard;
    QUrl callbackURL;

    bool operator==(const OAuthStart &) const = default;
};

// The pure steps of the identity-provider sign-in (authorisation code with PKCE).
// Thread: any. Addresses from outside are handled as raw text, because QUrl
// normalises percent escapes ("%7e" becomes "~") and QUrlQuery reads "+" literally.
namespace OAuthFlow {

// Provider error codes that mean the user cancelled.
const QSet<QString> &cancelErrorCodes();

// The app's callback address for the provider: base + "/auth/callback/" + id.
QUrl callbackURL(const BackendConfig &config, const QString &providerId);
// The redirect address registered with the provider: the callback address, except
// for "apple" (case-sensitive), whose dashboard names the backend's handler.
QUrl redirectURIOnProviderDashboard(const BackendConfig &config, const QString &providerId);

// 32 bytes of the system's cryptographically secure generator as 43 characters of
// base64url without padding.
QString makeNonce();
// Standard base64 of {"frontendRedirectURI"?, "state"} written compactly with sorted keys;
// the redirect address is added only when it differs from the dashboard address.
QString makeState(const QString &nonce, const QUrl &redirectURIOnProviderDashboard,
                  const QUrl &frontendRedirectURI);

// The backend's authorisation address with its "state" items replaced by one final
// "state" item; the other items keep their bytes and order. Throws AuthFailure server
// when the text is not an https address.
QString authorizationURL(const QString &urlWithQueryParams, const QString &state);

// Checks the callback address (raw text) against the sign-in it must answer and returns
// its decoded query parameters. Throws AuthFailure: general "Your login session expired.
// Please try again." for a wrong scheme, host, path or state; cancelled when the user
// cancelled at the provider; general with the provider's text for other provider errors.
QMap<QString, QString> validateCallback(const QString &callback, const OAuthStart &start,
                                        const BackendConfig &config);

// The items of a percent-encoded query text ("" = no query), decoded; a later name wins.
QMap<QString, QString> queryParameters(const QString &percentEncodedQuery);
// Form-style decoding: "+" is a space, "%hh" a byte, a stray "%" stays; invalid UTF-8
// becomes U+FFFD.
QString percentDecode(const QString &text);

} // namespace OAuthFlow

} // namespace LensBackend
