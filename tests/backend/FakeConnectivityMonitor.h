#pragma once

#include "backend/http/ConnectivityMonitor.h"

#include <QList>
#include <QMutex>
#include <QMutexLocker>

#include <thread>

namespace BackendTest {

// Reports a reconnect the way a path monitor does: on a thread of its own.
class FakeConnectivityMonitor final : public LensBackend::ConnectivityMonitor
{
public:
    bool isOnline() const override { return true; }
    void onBecameOnline(std::function<void()> handler) override
    {
        QMutexLocker lock(&m_mutex);
        m_handlers.append(std::move(handler));
    }

    int handlerCount() const
    {
        QMutexLocker lock(&m_mutex);
        return int(m_handlers.size());
    }

    // Calls every handler on another thread and returns once they have run.
    void reconnect()
    {
        std::thread monitorQueue([this] {
            QList<std::function<void()>> handlers;
            {
                QMutexLocker lock(&m_mutex);
                handlers = m_handlers;
            }
            for (const auto &handler : handlers)
                handler();
        });
        monitorQueue.join();
    }

private:
    mutable QMutex m_mutex;
    QList<std::function<void()>> m_handlers;
};

} // namespace BackendTest
