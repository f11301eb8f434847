#pragma once

#include <functional>

namespace LensBackend {

// Whether the network is reachable, and who to tell when it becomes reachable again.
class ConnectivityMonitor
{
public:
    virtual ~ConnectivityMonitor() = default;
    virtual bool isOnline() const = 0;
    // Handlers are kept for the monitor's life and run only on a change from offline to
    // online, never at registration.
    virtual void onBecameOnline(std::function<void()> handler) = 0;
};

} // namespace LensBackend
