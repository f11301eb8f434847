/*
 * Turns the configured address text into a checked BackendConfig, or throws a BackendConfigError
 * saying why not. load() takes the text from the dictionary and hands it to fromString(), which
 * trims, parses and checks it, then derives the origin and the storage key from the normalised
 * parts. addressSafety() holds the scheme and host rule on its own, so it can also judge addresses
 * other than the configured one. Nothing is kept between calls.
 */
#include "backend/http/BackendConfig.h"

#include <QSet>

using namespace Qt::Literals::StringLiterals;

namespace LensBackend {

namespace {

// QUrl drops an empty user part ("https://@host"), so the authority is checked as typed.
bool authorityHasUserPart(const QString &text)
{
    const qsizetype start = text.indexOf(u"://"_s);
    if (start < 0)
        return false;
    qsizetype end = start + 3;
    while (end < text.size() && text[end] != u'/' && text[end] != u'?' && text[end] != u'#')
        ++end;
    return text.mid(start + 3, end - start - 3).contains(u'@');
}

QString normalisedHost(const QUrl &url)
{
    // One bare, lower-case form lets the loopback lookup match and lets fromString() add brackets
    // exactly once.
    QString host = url.host();
    while (host.startsWith(u'['))
        host.remove(0, 1);
    while (host.endsWith(u']'))
        host.chop(1);
    return host.toLower();
}

// Lower case, without IPv6 brackets.
bool isLoopbackHost(const QString &host)
{
    static const QSet<QString> loopback{u"localhost"_s, u"127.0.0.1"_s, u"::1"_s};
    return loopback.contains(host);
}

} // namespace

AddressSafety addressSafety(const QUrl &url)
{
    if (!url.isValid() || url.host().isEmpty())
        return AddressSafety::notAWebAddress;
    const QString scheme = url.scheme().toLower();
    if (scheme == u"https"_s)
        return AddressSafety::safe;
    if (scheme != u"http"_s)
        return AddressSafety::notAWebAddress;
    return isLoopbackHost(normalisedHost(url)) ? AddressSafety::safe
                                               : AddressSafety::plainHTTPToRemoteHost;
}

QString BackendConfigError::description() const
{
    switch (kind) {
    case Case::invalidURL:
        return u"The backend address is not a valid URL."_s;
    case Case::insecureScheme:
        return u"The backend address must use https for host %1."_s.arg(payload);
    case Case::missing:
        return u"No backend address is configured."_s;
    case Case::unexpectedPathOrQuery:
        return u"The backend address must not have a path, query or fragment."_s;
    }
    return {};
}

BackendConfig BackendConfig::load(const QVariantMap &infoDictionary)
{
    const auto it = infoDictionary.constFind(QString::fromLatin1(infoPlistKey));
    // The stored type must be exactly QString; toString() alone would also turn a number into
    // text.
    if (it == infoDictionary.constEnd() || it->typeId() != QMetaType::QString)
        throw BackendConfigError::missing();
    return fromString(it->toString());
}

BackendConfig BackendConfig::fromString(const QString &text)
{
    QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        throw BackendConfigError::missing();
    while (trimmed.endsWith(u'/'))
        trimmed.chop(1);

    // Strict parsing refuses malformed text where the tolerant mode would repair it.
    const QUrl url(trimmed, QUrl::StrictMode);
    if (!url.isValid() || url.scheme().isEmpty() || url.host().isEmpty())
        throw BackendConfigError::invalidURL(text);
    if (authorityHasUserPart(trimmed) || !url.userInfo().isEmpty())
        throw BackendConfigError::invalidURL(text);
    if (!url.path().isEmpty() || url.hasQuery() || url.hasFragment())
        throw BackendConfigError::unexpectedPathOrQuery();

    const QString scheme = url.scheme().toLower();
    const QString host = normalisedHost(url);
    switch (addressSafety(url)) {
    case AddressSafety::safe:
        break;
    case AddressSafety::plainHTTPToRemoteHost:
        throw BackendConfigError::insecureScheme(host);
    case AddressSafety::notAWebAddress:
        throw BackendConfigError::invalidURL(text);
    }

    const int defaultPort = scheme == u"https"_s ? 443 : 80;
    const int port = url.port(-1);
    // An IPv6 host needs its brackets back, or its colons would run into the port: "::1" with port
    // 8080 becomes "[::1]:8080".
    const QString urlHost = host.contains(u':') ? u'[' + host + u']' : host;
    const QString suffix =
        (port < 0 || port == defaultPort) ? QString() : u':' + QString::number(port);

    BackendConfig config;
    config.baseURL = url;
    config.host = host;
    config.origin = scheme + u"://"_s + urlHost + suffix;
    config.namespace_ = urlHost + suffix;
    return config;
}

bool BackendConfig::supportsWebCredentials() const
{
    return baseURL.scheme() == u"https"_s;
}

} // namespace LensBackend
