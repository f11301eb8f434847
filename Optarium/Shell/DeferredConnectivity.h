#pragma once

#include "backend/http/ConnectivityMonitor.h"

#include <QMutex>

#include <functional>
#include <memory>
#include <vector>

namespace Optarium::Shell {

// Stands in for the network path monitor until it is built. Building the monitor loads a
// network-information backend, which costs tens of milliseconds, so the application builds
// it once its first window is on screen. Until then the network counts as reachable, which is
// what the monitor itself reports before its first reading. Handlers registered early are
// handed on. isOnline and onBecameOnline may be called from any thread.
class DeferredConnectivity final : public LensBackend::ConnectivityMonitor
{
public:
    using Factory = std::function<std::shared_ptr<LensBackend::ConnectivityMonitor>()>;

    explicit DeferredConnectivity(Factory factory);

    // Builds the monitor (main thread); later calls do nothing.
    void materialize();
    bool isMaterialized() const;

    bool isOnline() const override;
    void onBecameOnline(std::function<void()> handler) override;

private:
    mutable QMutex m_mutex;
    Factory m_factory;
    std::shared_ptr<LensBackend::ConnectivityMonitor> m_monitor;
    std::vector<std::function<void()>> m_pending;
};

} // namespace Optarium::Shell
