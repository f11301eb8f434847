#include "Optarium/Shell/SingleInstance.h"

#include <QCryptographicHash>
#include <QDir>
#include <QLocalServer>
#include <QLocalSocket>

#include <unistd.h>

using namespace Qt::Literals::StringLiterals;

namespace Optarium::Shell {

namespace {

// The running application answers a launch at once; a busy one still within this.
constexpr int handOverTimeoutMs = 5000;
const QByteArray raiseMessage = "raise\n";

} // namespace

QString SingleInstance::serverName(const QString &dataFolder)
{
    const QByteArray key =
        QByteArray::number(::getuid()) + '\0' + QDir::cleanPath(dataFolder).toUtf8();
    // A short name: the socket's path must fit the platform's limit.
    return u"optarium-"_s +
           QString::fromLatin1(
               QCryptographicHash::hash(key, QCryptographicHash::Sha256).toHex().left(32));
}

bool SingleInstance::handOver(const QString &name)
{
    QLocalSocket socket;
    socket.connectToServer(name);
    if (!socket.waitForConnected(handOverTimeoutMs))
        return false;
    socket.write(raiseMessage);
    if (!socket.waitForBytesWritten(handOverTimeoutMs))
        return false;
    // The running application closes the connection once it has acted.
    socket.waitForDisconnected(handOverTimeoutMs);
    return true;
}

std::unique_ptr<SingleInstance> SingleInstance::claim(const QString &name,
                                                      std::function<void()> raise)
{
    std::unique_ptr<SingleInstance> instance(new SingleInstance(std::move(raise)));
    for (int attempt = 0; attempt < 2; ++attempt) {
        if (handOver(name))
            return nullptr;
        if (instance->listen(name))
            return instance;
        // Nobody answered on the name, so it is a dead process's.
        if (attempt == 0)
            QLocalServer::removeServer(name);
    }
    // Runs on alone rather than not at all.
    return instance;
}

SingleInstance::SingleInstance(std::function<void()> raise)
    : m_server(new QLocalServer(this)), m_raise(std::move(raise))
{
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    connect(m_server, &QLocalServer::newConnection, this, [this] {
        while (QLocalSocket *socket = m_server->nextPendingConnection()) {
            connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
            connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
                if (!socket->canReadLine())
                    return;
                const QByteArray line = socket->readLine();
                if (line == raiseMessage && m_raise)
                    m_raise();
                socket->disconnectFromServer();
            });
        }
    });
}

bool SingleInstance::listen(const QString &name)
{
    return m_server->listen(name);
}

bool SingleInstance::isListening() const
{
    return m_server->isListening();
}

} // namespace Optarium::Shell
