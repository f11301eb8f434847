#include "backend/http/NWPathMonitorConnectivity.h"

using namespace Qt::Literals::StringLiterals;

namespace LensBackend {

NWPathMonitorConnectivity::NWPathMonitorConnectivity(QObject *parent) : QObject(parent)
{
    // The default backend needs NetworkManager; "glib" reads netlink and works without it.
    if (!QNetworkInformation::loadDefaultBackend() &&
        !QNetworkInformation::loadBackendByName(u"glib"_s))
        return;
    QNetworkInformation *info = QNetworkInformation::instance();
    if (!info)
        return;
    connect(info, &QNetworkInformation::reachabilityChanged, this,
            [this](QNetworkInformation::Reachability r) { pathUpdate(isSatisfied(r)); });
    pathUpdate(isSatisfied(info->reachability()));
}

bool NWPathMonitorConnectivity::isSatisfied(QNetworkInformation::Reachability reachability)
{
    // Unknown gives no reason to think the network is gone.
    return reachability != QNetworkInformation::Reachability::Disconnected;
}

bool NWPathMonitorConnectivity::isOnline() const
{
    const QMutexLocker lock(&m_mutex);
    return m_isOnline;
}

void NWPathMonitorConnectivity::onBecameOnline(std::function<void()> handler)
{
    const QMutexLocker lock(&m_mutex);
    m_handlers.append(std::move(handler));
}

void NWPathMonitorConnectivity::pathUpdate(bool satisfied)
{
    QList<std::function<void()>> toCall;
    {
        const QMutexLocker lock(&m_mutex);
        if (satisfied) {
            const bool wasOnline = m_isOnline;
            m_isOnline = true;
            if (!wasOnline)
                toCall = m_handlers;
        } else {
            m_isOnline = false;
        }
    }
    // Outside the lock, so a handler may read isOnline or register another handler.
    for (const auto &handler : toCall)
        handler();
}

} // namespace LensBackend
