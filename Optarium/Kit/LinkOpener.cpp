/*
 * Hands http and https URLs that have a host to g_opener when one is set, else to
 * QDesktopServices::openUrl, and refuses the rest.
 */
#include "Optarium/Kit/LinkOpener.h"

#include <QDesktopServices>

using namespace Qt::Literals::StringLiterals;

namespace Optarium::Kit {

namespace {
LinkOpener g_opener;
}

bool isOpenableLink(const QUrl &url)
{
    const QString scheme = url.scheme().toLower();
    return url.isValid() && (scheme == u"http"_s || scheme == u"https"_s) && !url.host().isEmpty();
}

bool openLink(const QUrl &url)
{
    if (!isOpenableLink(url))
        return false;
    if (g_opener)
        g_opener(url);
    else
        QDesktopServices::openUrl(url);
    // True means the link was handed on, not that a browser opened it.
    return true;
}

LinkOpener setLinkOpener(LinkOpener opener)
{
    return std::exchange(g_opener, std::move(opener));
}

} // namespace Optarium::Kit
