#include "Optarium/Shell/SingleInstance.h"

#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QLocalServer>
#include <QLocalSocket>
#include <QThread>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

using namespace Qt::Literals::StringLiterals;

namespace Optarium::Shell {

namespace {

// How long a launch waits for the running application to answer; a busy one still does.
constexpr int handOverTimeoutMs = 10000;
constexpr qsizetype maxField = 512;
// A line longer than any message() makes is never read to its end.
constexpr qsizetype maxLine = 2048;
constexpr qsizetype maxSocketPath = sizeof(sockaddr_un::sun_path) - 1;
// Hex digits of the key's hash in the socket's name: never fewer, so that two keys of one
// user still differ.
constexpr qsizetype shortestHash = 8;
constexpr qsizetype longestHash = 32;

bool isFieldValue(const QByteArray &value)
{
    if (value.isEmpty() || value.size() > maxField)
        return false;
    return std::all_of(value.begin(), value.end(), [](char c) { return c > ' ' && c < 0x7f; });
}

QString systemError(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

// The owner of the process at the other end of a connected local socket.
std::optional<uid_t> peerUser(qintptr descriptor)
{
#ifdef SO_PEERCRED
    struct ucred credentials = {};
    socklen_t size = sizeof credentials;
    if (::getsockopt(int(descriptor), SOL_SOCKET, SO_PEERCRED, &credentials, &size) != 0)
        return std::nullopt;
    return credentials.uid;
#else
    uid_t user = 0;
    gid_t group = 0;
    if (::getpeereid(int(descriptor), &user, &group) != 0)
        return std::nullopt;
    return user;
#endif
}

bool isOwnUser(qintptr descriptor)
{
    const std::optional<uid_t> user = peerUser(descriptor);
    return user && *user == ::geteuid();
}

// Why `folder` will not do for the name, or nothing when it is a folder (not a link) of this
// user's that no one else may enter.
QString unfitFolder(const QString &folder)
{
    struct stat info = {};
    if (::lstat(QFile::encodeName(folder).constData(), &info) != 0)
        return systemError(errno);
    if (!S_ISDIR(info.st_mode))
        return u"not a folder"_s;
    if (info.st_uid != ::geteuid())
        return u"owned by another user"_s;
    if ((info.st_mode & (S_IRWXG | S_IRWXO)) != 0)
        return u"open to other users"_s;
    return {};
}

// The socket's path in `folder`, with as much of the key's hash as the platform's limit
// leaves room for; nothing when even the shortest name does not fit.
std::optional<QString> fittedPath(const QString &folder, const QString &key)
{
    const QString prefix = folder + u"/optarium-"_s;
    const qsizetype room = maxSocketPath - QFile::encodeName(prefix).size();
    if (room < shortestHash)
        return std::nullopt;
    const QByteArray hash =
        QCryptographicHash::hash(key.toUtf8(), QCryptographicHash::Sha256).toHex();
    return prefix + QString::fromLatin1(hash.left(std::min(room, longestHash)));
}

// Said once per launch: a second application may start beside this one.
void sayRunningAlone(const QString &why)
{
    std::fprintf(stderr,
                 "optarium: cannot claim the single-instance name (%s); this launch runs on "
                 "its own\n",
                 qPrintable(why));
    std::fflush(stderr);
}

enum class HandOver { taken, noAnswer, otherUser };

HandOver handOver(const QString &path, const QByteArray &message, int timeoutMs)
{
    QLocalSocket socket;
    socket.connectToServer(path);
    if (!socket.waitForConnected(timeoutMs))
        return HandOver::noAnswer;
    // Checked before a byte is sent: the launch's activation is for its own user's window.
    if (!isOwnUser(socket.socketDescriptor()))
        return HandOver::otherUser;
    socket.write(message);
    if (!socket.waitForBytesWritten(timeoutMs))
        return HandOver::noAnswer;
    // The running application closes the connection once it has acted; a busy one acts
    // when its event loop next runs, with the message already in its socket.
    socket.waitForDisconnected(timeoutMs);
    return HandOver::taken;
}

} // namespace

QByteArray Activation::message() const
{
    QByteArray line = "raise";
    // A launcher's value that the running application would refuse is left out, not sent.
    if (isFieldValue(startupId))
        line += " startup-id=" + startupId;
    if (isFieldValue(token))
        line += " token=" + token;
    if (userTime != 0)
        line += " time=" + QByteArray::number(userTime);
    return line + '\n';
}

std::optional<Activation> Activation::parse(const QByteArray &line)
{
    if (!line.endsWith('\n') || line.size() > maxLine)
        return std::nullopt;
    const QList<QByteArray> words = line.chopped(1).split(' ');
    if (words.first() != "raise")
        return std::nullopt;
    Activation activation;
    for (qsizetype i = 1; i < words.size(); ++i) {
        const qsizetype equals = words[i].indexOf('=');
        if (equals <= 0)
            return std::nullopt;
        const QByteArray name = words[i].left(equals);
        const QByteArray value = words[i].mid(equals + 1);
        if (!isFieldValue(value))
            return std::nullopt;
        if (name == "startup-id") {
            activation.startupId = value;
        } else if (name == "token") {
            activation.token = value;
        } else if (name == "time") {
            bool ok = false;
            activation.userTime = value.toUInt(&ok);
            if (!ok)
                return std::nullopt;
        }
        // A field a later version adds is passed over.
    }
    return activation;
}

std::optional<QString> SingleInstance::socketPath(const QString &key, QString *why)
{
    QStringList refused;
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (!runtime.isEmpty()) {
        QString unfit = QDir::isAbsolutePath(runtime) ? unfitFolder(runtime) : u"not absolute"_s;
        if (unfit.isEmpty()) {
            if (std::optional<QString> path = fittedPath(runtime, key))
                return path;
            unfit = u"path too long for a socket"_s;
        }
        refused.append(u"XDG_RUNTIME_DIR %1: %2"_s.arg(runtime, unfit));
    }
    // A temporary folder too deep for a socket's path gives way to /tmp.
    const QString own = u"/optarium-"_s + QString::number(::geteuid());
    QString folder = QDir::tempPath() + own;
    if (!fittedPath(folder, key)) {
        refused.append(folder + u": path too long for a socket"_s);
        folder = u"/tmp"_s + own;
    }
    if (!fittedPath(folder, key)) {
        refused.append(folder + u": path too long for a socket"_s);
    } else if (::mkdir(QFile::encodeName(folder).constData(), S_IRWXU) != 0 && errno != EEXIST) {
        const int error = errno;
        refused.append(folder + u": "_s + systemError(error));
    } else if (const QString unfit = unfitFolder(folder); !unfit.isEmpty()) {
        // One that was there already is checked as it stands, never changed.
        refused.append(folder + u": "_s + unfit);
    } else {
        return fittedPath(folder, key);
    }
    if (why)
        *why = refused.join(u"; "_s);
    return std::nullopt;
}

std::unique_ptr<SingleInstance>
SingleInstance::claim(const QString &key, const std::function<Activation()> &launch, Raise raise)
{
    std::unique_ptr<SingleInstance> instance(new SingleInstance(std::move(raise)));
    QString why;
    const std::optional<QString> path = socketPath(key, &why);
    if (!path) {
        sayRunningAlone(why);
        return instance;
    }
    // Whoever holds the lock owns the name: binding alone cannot tell a dead process's
    // socket from one whose owner is about to answer, and removing it would let two run.
    const QString lockPath = *path + u".lock"_s;
    const int lock = ::open(QFile::encodeName(lockPath).constData(),
                            O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, S_IRUSR | S_IWUSR);
    if (lock < 0) {
        const int error = errno;
        sayRunningAlone(lockPath + u": "_s + systemError(error));
        return instance;
    }
    const QDeadlineTimer deadline(handOverTimeoutMs);
    QByteArray message;
    for (;;) {
        if (::flock(lock, LOCK_EX | LOCK_NB) == 0) {
            instance->m_lock = lock;
            QLocalServer::removeServer(*path);
            if (!instance->m_server->listen(*path))
                sayRunningAlone(*path + u": "_s + instance->m_server->errorString());
            return instance;
        }
        if (const int error = errno; error != EWOULDBLOCK) {
            sayRunningAlone(lockPath + u": "_s + systemError(error));
            break;
        }
        // Another launch owns the name: it listens now or within moments.
        if (message.isEmpty())
            message = launch().message();
        const HandOver result =
            handOver(*path, message, int(std::max<qint64>(deadline.remainingTime(), 1)));
        if (result == HandOver::taken) {
            ::close(lock);
            return nullptr;
        }
        if (result == HandOver::otherUser) {
            sayRunningAlone(*path + u": answered by a process of another user"_s);
            break;
        }
        if (deadline.hasExpired()) {
            sayRunningAlone(*path + u": the running application does not answer"_s);
            break;
        }
        QThread::msleep(20);
    }
    ::close(lock);
    return instance;
}

SingleInstance::SingleInstance(Raise raise)
    : m_server(new QLocalServer(this)), m_raise(std::move(raise))
{
    // No socket options: with them Qt binds elsewhere and renames over the name, which would
    // replace a live owner's socket. The folder is closed to other users instead.
    connect(m_server, &QLocalServer::newConnection, this, &SingleInstance::accept);
}

SingleInstance::~SingleInstance()
{
    m_server->close();
    if (m_lock >= 0)
        ::close(m_lock);
}

void SingleInstance::accept()
{
    while (QLocalSocket *socket = m_server->nextPendingConnection()) {
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        if (!isOwnUser(socket->socketDescriptor())) {
            socket->abort();
            socket->deleteLater();
            continue;
        }
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
            if (!socket->canReadLine()) {
                if (socket->bytesAvailable() > maxLine) {
                    socket->abort();
                    socket->deleteLater();
                }
                return;
            }
            const std::optional<Activation> activation = Activation::parse(socket->readLine());
            if (activation && m_raise)
                m_raise(*activation);
            socket->disconnectFromServer();
        });
    }
}

bool SingleInstance::isListening() const
{
    return m_server->isListening();
}

} // namespace Optarium::Shell
