/*
 * Carries the identity-provider sign-in from a random nonce to a checked callback, with no state
 * kept between calls. The nonce goes into makeState, its result goes into authorizationURL, and
 * the same text must be held in OAuthStart::state, because validateCallback compares the returned
 * state with it exactly. Addresses are cut up by splitRaw and put together again as text; QUrl
 * only checks them or reads single parts. Rejected input leaves as a thrown AuthFailure.
 */
#include "backend/account/OAuthFlow.h"

#include "backend/http/BackendConfig.h"
#include "backend/http/BackendRoutes.h"

#include <QByteArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRandomGenerator>
#include <QStringList>

#include <array>

using namespace Qt::Literals::StringLiterals;

namespace LensBackend::OAuthFlow {

namespace {

const auto callbackPathPrefix = "/auth/callback/"_L1;

AuthFailure sessionExpired()
{
    return AuthFailure::general(u"Your login session expired. Please try again."_s);
}

// An address split on its raw text: everything before "?", the query without its "?"
// (absent when there is no "?"), and the fragment with its "#".
struct RawAddress
{
    QString head;
    std::optional<QString> query;
    QString fragment;
};

RawAddress splitRaw(const QString &text)
{
    RawAddress out;
    qsizetype end = text.indexOf(u'#');
    if (end < 0)
        end = text.size();
    out.fragment = text.mid(end);
    const QString rest = text.left(end);
    const qsizetype q = rest.indexOf(u'?');
    if (q < 0) {
        out.head = rest;
    } else {
        out.head = rest.left(q);
        out.query = rest.mid(q + 1);
    }
    return out;
}

// Returns -1 for a character that is not a hex digit, which percentDecode uses to leave a stray
// "%" alone.
int hexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

} // namespace

const QSet<QString> &cancelErrorCodes()
{
    static const QSet<QString> codes{u"access_denied"_s, u"user_cancelled_authorize"_s};
    return codes;
}

QUrl callbackURL(const BackendConfig &config, const QString &providerId)
{
    return BackendRoutes(config).oauthCallback(providerId);
}

QUrl redirectURIOnProviderDashboard(const BackendConfig &config, const QString &providerId)
{
    if (providerId == "apple"_L1)
        return BackendRoutes(config).url(BackendRoutes::appleRedirectHandler);
    return callbackURL(config, providerId);
}

QString makeNonce()
{
    std::array<quint32, 8> words{};
    QRandomGenerator::system()->fillRange(words.data(), qsizetype(words.size()));
    const QByteArray bytes(reinterpret_cast<const char *>(words.data()), sizeof(words));
    return QString::fromLatin1(
        bytes.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
}

QString makeState(const QString &nonce, const QUrl &redirectURIOnProviderDashboard,
                  const QUrl &frontendRedirectURI)
{
    // QJsonObject keeps its keys sorted and QJsonDocument leaves "/" unescaped.
    QJsonObject object{{u"state"_s, nonce}};
    // With callbackURL as the frontend address, "apple" gets this key, since its dashboard address
    // is the backend's handler; for other providers the two are equal and only "state" is written.
    if (frontendRedirectURI != redirectURIOnProviderDashboard)
        object.insert(u"frontendRedirectURI"_s, frontendRedirectURI.toString(QUrl::FullyEncoded));
    const QByteArray json = QJsonDocument(object).toJson(QJsonDocument::Compact);
    return QString::fromLatin1(json.toBase64());
}

QString authorizationURL(const QString &urlWithQueryParams, const QString &state)
{
    // Parsed for the check alone; the result is built from the raw text, so the provider's escapes
    // survive.
    const QUrl parsed(urlWithQueryParams, QUrl::StrictMode);
    if (!parsed.isValid() || parsed.scheme() != "https"_L1)
        throw AuthFailure::of(AuthFailure::Kind::server);

    const RawAddress raw = splitRaw(urlWithQueryParams);
    QStringList items;
    // A bare "?" holds no items; keeping it as one would put an empty item before "state".
    if (raw.query && !raw.query->isEmpty()) {
        for (const QString &item : raw.query->split(u'&')) {
            // Compares the whole name before the first "=": "state" and "state=x" are dropped,
            // "mystate=x" stays.
            if (item.section(u'=', 0, 0) != "state"_L1)
                items.append(item);
        }
    }
    // Standard base64 may hold "+", "/" and "="; unescaped, a form-style decoder would turn "+"
    // into a space and the returned state would no longer match.
    items.append(u"state="_s + QString::fromLatin1(QUrl::toPercentEncoding(state)));

    const QString rebuilt = raw.head + u'?' + items.join(u'&') + raw.fragment;
    if (!QUrl(rebuilt, QUrl::StrictMode).isValid())
        throw AuthFailure::of(AuthFailure::Kind::server);
    return rebuilt;
}

QMap<QString, QString> validateCallback(const QString &callback, const OAuthStart &start,
                                        const BackendConfig &config)
{
    const RawAddress raw = splitRaw(callback);
    // Only the part before the query goes through QUrl; the query stays raw.
    const QUrl head(raw.head, QUrl::StrictMode);
    if (!head.isValid())
        throw sessionExpired();
    if (head.scheme() != "https"_L1)
        throw sessionExpired();
    // Only the callback's host is lowered here, so config.host must already be lower case to
    // match.
    const QString host = head.host().toLower();
    if (host.isEmpty() || host != config.host)
        throw sessionExpired();
    // An exact, case-sensitive match: another provider's id or a trailing slash fails.
    if (head.path(QUrl::FullyDecoded) != callbackPathPrefix + start.providerId)
        throw sessionExpired();

    const QMap<QString, QString> params = queryParameters(raw.query.value_or(QString()));
    const auto state = params.constFind(u"state"_s);
    // Checked before "error", so that a callback from a different sign-in can neither count as a
    // cancellation nor show its own error text. A callback without a query fails here too.
    if (state == params.cend() || *state != start.state)
        throw sessionExpired();

    const auto error = params.constFind(u"error"_s);
    // The returned map still includes "state"; whether an authorisation code is present is not
    // checked here.
    if (error == params.cend())
        return params;
    if (cancelErrorCodes().contains(*error))
        throw AuthFailure::of(AuthFailure::Kind::cancelled);
    const auto description = params.constFind(u"error_description"_s);
    throw AuthFailure::general(description != params.cend() ? *description : *error);
}

QMap<QString, QString> queryParameters(const QString &percentEncodedQuery)
{
    QMap<QString, QString> out;
    if (percentEncodedQuery.isEmpty())
        return out;
    // Splitting comes before decoding, so an escaped separator stays in its value: "a=1%262" gives
    // "a" the value "1&2".
    for (const QString &item : percentEncodedQuery.split(u'&')) {
        const qsizetype eq = item.indexOf(u'=');
        // Skips the empty items of "a&&b"; a name without "=" is kept with an empty value.
        if (eq < 0 && item.isEmpty())
            continue;
        const QString name = eq < 0 ? item : item.left(eq);
        const QString value = eq < 0 ? QString() : item.mid(eq + 1);
        out.insert(percentDecode(name), percentDecode(value));
    }
    return out;
}

QString percentDecode(const QString &text)
{
    const QByteArray in = text.toUtf8();
    QByteArray out;
    out.reserve(in.size());
    for (qsizetype i = 0; i < in.size(); ++i) {
        const char c = in.at(i);
        if (c == '+') {
            // The bound keeps both digits inside the text, so a closing "%4" is copied as it
            // stands.
            out.append(' ');
        } else if (c == '%' && i + 2 < in.size() && hexValue(in.at(i + 1)) >= 0 &&
                   hexValue(in.at(i + 2)) >= 0) {
            // For "%7e" this is 7 * 16 + 14 = 126, the byte of "~".
            out.append(char(hexValue(in.at(i + 1)) * 16 + hexValue(in.at(i + 2))));
            i += 2;
        } else {
            out.append(c);
        }
    }
    // Decoded only once all bytes are collected, because one character may span several escapes:
    // "%C3%A9" is a single "é".
    return QString::fromUtf8(out);
}

} // namespace LensBackend::OAuthFlow
