#pragma once

#include "backend/http/ConnectivityMonitor.h"

#include <QList>
#include <QMutex>
#include <QNetworkInformation>
#include <QObject>

namespace LensBackend {

// Reachability from QNetworkInformation (its default backend, else "glib"); without any
// backend it stays online. Reports and handlers run on the thread that created the object
// (the main thread); isOnline and onBecameOnline may be called from any thread.
class NWPathMonitorConnectivity final : public QObject, public ConnectivityMonitor
{
    Q_OBJECT
public:
    explicit NWPathMonitorConnectivity(QObject *parent = nullptr);

    bool isOnline() const override;
    void onBecameOnline(std::function<void()> handler) override;

    // One report of the path: satisfied means reachable. Fed by QNetworkInformation;
    // public so that tests can feed reports.
    void pathUpdate(bool satisfied);

    static bool isSatisfied(QNetworkInformation::Reachability reachability);

private:
    mutable QMutex m_mutex;
    bool m_isOnline = true;
    QList<std::function<void()>> m_handlers;
};

} // namespace LensBackend
