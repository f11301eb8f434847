#pragma once

#include <QObject>
#include <QString>

#include <functional>
#include <memory>

class QLocalServer;

namespace Optarium::Shell {

// One running application per user and data folder. Two processes over one keychain item and
// one data folder would clear each other's session and cache, so a second launch hands over
// to the running one, which brings a window forward, and exits. Main thread.
class SingleInstance final : public QObject
{
    Q_OBJECT
public:
    // The name the running application listens on, for this user and `dataFolder`.
    static QString serverName(const QString &dataFolder);

    // Hands over to a running application listening on `name`; true when one took it.
    static bool handOver(const QString &name);

    // Hands over to the running application, or, when none answers, listens on `name` and
    // calls `raise` for each later launch. Null when handed over. A name left behind by a
    // process that died is taken over; two launches at once end with one listening.
    static std::unique_ptr<SingleInstance> claim(const QString &name, std::function<void()> raise);

    bool isListening() const;

private:
    SingleInstance(std::function<void()> raise);
    bool listen(const QString &name);

    QLocalServer *m_server;
    std::function<void()> m_raise;
};

} // namespace Optarium::Shell
