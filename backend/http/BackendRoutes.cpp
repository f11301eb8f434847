#include "backend/http/BackendRoutes.h"

#include <QUrlQuery>

using namespace Qt::Literals::StringLiterals;

namespace LensBackend {

QUrl BackendRoutes::url(const QString &path) const
{
    QUrl result = config.baseURL;
    result.setPath(path, QUrl::DecodedMode);
    return result;
}

QUrl BackendRoutes::trpc(const QString &procedure) const
{
    return url(QString::fromLatin1(trpcPath) + u'/' + procedure);
}

QUrl BackendRoutes::turnstilePage(TurnstileAction action) const
{
    QUrl result = url(lensAppTurnstile);
    QUrlQuery query;
    query.addQueryItem(u"action"_s, rawValue(action));
    result.setQuery(query);
    return result;
}

QUrl BackendRoutes::oauthCallback(const QString &providerId) const
{
    return url(u"/auth/callback/"_s + providerId);
}

QUrl BackendRoutes::legal(const QString &slug) const
{
    // The slug comes from the backend: it names one page under "/legal/" and must not climb
    // out of it, so it is one encoded segment and the dot segments name nothing.
    if (slug == u"."_s || slug == u".."_s)
        return {};
    QUrl result = config.baseURL;
    result.setPath(u"/legal/"_s + QString::fromLatin1(QUrl::toPercentEncoding(slug)),
                   QUrl::StrictMode);
    return result;
}

} // namespace LensBackend
