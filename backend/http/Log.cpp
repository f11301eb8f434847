/*
 * Defines the log categories behind plain accessor functions, and writes one line per request
 * attempt to the HTTP one: critical when it failed, info otherwise, even for an error status.
 */
#include "backend/http/Log.h"

namespace LensBackend::Log {

Q_LOGGING_CATEGORY(httpCategory, OPTARIUM_REVERSE_DNS ".http")
Q_LOGGING_CATEGORY(authCategory, OPTARIUM_REVERSE_DNS ".auth")
Q_LOGGING_CATEGORY(catalogCategory, OPTARIUM_REVERSE_DNS ".catalog")
Q_LOGGING_CATEGORY(watchCategory, OPTARIUM_REVERSE_DNS ".watch")

const QLoggingCategory &http()
{
    return httpCategory();
}
const QLoggingCategory &auth()
{
    return authCategory();
}
const QLoggingCategory &catalog()
{
    return catalogCategory();
}
const QLoggingCategory &watch()
{
    return watchCategory();
}

void request(const HTTPRequest &request, int statusCode, bool failed, TimePoint start,
             TimePoint now)
{
    const QByteArray method = request.method.isEmpty() ? QByteArrayLiteral("GET") : request.method;
    // Percent-encoding is kept, so a space prints as %20. A URL with a host but no path prints
    // empty text, not "?".
    const QByteArray path = request.url.isEmpty() ? QByteArrayLiteral("?")
                                                  : request.url.path(QUrl::FullyEncoded).toUtf8();
    const auto elapsed = std::chrono::duration<double>(now - start).count();
    // The cast cuts toward zero: 1.2345 s gives 1234. A system clock set back meanwhile gives a
    // negative number.
    const long long ms = static_cast<long long>(elapsed * 1000);
    if (failed)
        qCCritical(http(), "%s %s failed after %lld ms", method.constData(), path.constData(), ms);
    else
        qCInfo(http(), "%s %s → %lld in %lld ms", method.constData(), path.constData(),
               static_cast<long long>(statusCode), ms);
}

} // namespace LensBackend::Log
