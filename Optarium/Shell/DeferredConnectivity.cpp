/*
 * Queues handlers until the real monitor is built, then passes them and later calls on to it. One
 * mutex guards the factory, the monitor and the queue. It is released before the factory or the
 * monitor is called, so a handler can call back in here without a deadlock.
 */
#include "Optarium/Shell/DeferredConnectivity.h"

namespace Optarium::Shell {

DeferredConnectivity::DeferredConnectivity(Factory factory) : m_factory(std::move(factory)) {}

void DeferredConnectivity::materialize()
{
    Factory factory;
    {
        const QMutexLocker lock(&m_mutex);
        if (m_monitor || !m_factory)
            return;
        factory = std::move(m_factory);
        // A moved-from std::function is left unspecified, so it is cleared; a second call then
        // returns above, even while the factory runs.
        m_factory = nullptr;
    }
    // Built outside the lock: its first reading may already call handlers.
    std::shared_ptr<LensBackend::ConnectivityMonitor> monitor = factory();
    std::vector<std::function<void()>> pending;
    {
        const QMutexLocker lock(&m_mutex);
        // Set and swapped under one lock, so a racing handler is either in the swapped list or
        // goes straight to the monitor.
        m_monitor = monitor;
        pending.swap(m_pending);
    }
    for (auto &handler : pending)
        monitor->onBecameOnline(std::move(handler));
}

bool DeferredConnectivity::isMaterialized() const
{
    const QMutexLocker lock(&m_mutex);
    return m_monitor != nullptr;
}

bool DeferredConnectivity::isOnline() const
{
    std::shared_ptr<LensBackend::ConnectivityMonitor> monitor;
    {
        const QMutexLocker lock(&m_mutex);
        monitor = m_monitor;
    }
    return monitor ? monitor->isOnline() : true;
}

void DeferredConnectivity::onBecameOnline(std::function<void()> handler)
{
    std::shared_ptr<LensBackend::ConnectivityMonitor> monitor;
    {
        const QMutexLocker lock(&m_mutex);
        if (!m_monitor) {
            m_pending.push_back(std::move(handler));
            return;
        }
        monitor = m_monitor;
    }
    monitor->onBecameOnline(std::move(handler));
}

} // namespace Optarium::Shell
