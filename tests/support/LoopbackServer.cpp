/*
 * Takes in connections, gathers each socket's bytes until a whole request is there, records it,
 * and turns the handler's reply into raw HTTP. What is known about a connection (unparsed bytes,
 * its index, whether more requests are read) lives in dynamic properties of its socket. The work
 * is driven by socket signals and timers, so a test has to keep the event loop running to be
 * served.
 */
#include "tests/support/LoopbackServer.h"

#include <QHostAddress>
#include <QTcpSocket>
#include <QTimer>

#include <algorithm>
#include <utility>

std::optional<QByteArray> LoopbackServer::Request::header(const QByteArray &name) const
{
    for (const Header &h : headers) {
        if (h.first.compare(name, Qt::CaseInsensitive) == 0)
            return h.second;
    }
    return std::nullopt;
}

LoopbackServer::LoopbackServer(Handler handler, QObject *parent)
    : QObject(parent), m_handler(std::move(handler))
{
    // Port 0 lets the system pick a free port, which port() then reports.
    if (!m_server.listen(QHostAddress::LocalHost, 0))
        qFatal("loopback server cannot listen");
    connect(&m_server, &QTcpServer::newConnection, this, &LoopbackServer::accept);
}

QString LoopbackServer::base() const
{
    return QStringLiteral("http://127.0.0.1:%1").arg(port());
}

QUrl LoopbackServer::url(const QString &path) const
{
    return QUrl(base() + path);
}

qsizetype LoopbackServer::count(const QByteArray &path) const
{
    return std::count_if(m_requests.cbegin(), m_requests.cend(),
                         [&](const Request &r) { return r.path() == path; });
}

bool LoopbackServer::isOpen(int connection) const
{
    // value() yields a null pointer for an index out of range, and the QPointer is null once the
    // socket is deleted; both read as closed.
    const QTcpSocket *socket = m_connections.value(connection);
    return socket && socket->state() == QAbstractSocket::ConnectedState;
}

void LoopbackServer::accept()
{
    // One newConnection signal can stand for several pending sockets.
    while (QTcpSocket *socket = m_server.nextPendingConnection()) {
        socket->setParent(this);
        // Set before the append, so the number equals the socket's position in m_connections, as
        // isOpen() expects.
        socket->setProperty("connection", int(m_connections.size()));
        m_connections.append(socket);
        connect(socket, &QTcpSocket::readyRead, this, [this, socket] { readFrom(socket); });
        connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
    }
}

void LoopbackServer::readFrom(QTcpSocket *socket)
{
    // A request may arrive in several pieces, so earlier bytes are kept until head and body are
    // complete.
    QByteArray buffer = socket->property("buffer").toByteArray() + socket->readAll();
    socket->setProperty("buffer", buffer);
    const qsizetype headerEnd = buffer.indexOf("\r\n\r\n");
    if (headerEnd < 0 || socket->property("answered").toBool())
        return;

    Request request;
    // Splitting at '\n' leaves a '\r' on the lines, which trimmed() removes.
    const QList<QByteArray> lines = buffer.left(headerEnd).split('\n');
    const QList<QByteArray> requestLine = lines.value(0).trimmed().split(' ');
    request.method = requestLine.value(0);
    request.target = requestLine.value(1);
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const qsizetype colon = lines[i].indexOf(':');
        if (colon > 0)
            request.headers.append(
                {lines[i].left(colon).trimmed(), lines[i].mid(colon + 1).trimmed()});
    }
    // A missing or non-numeric length counts as 0.
    const qsizetype length = request.header("Content-Length").value_or("0").toLongLong();
    // With the head ending at 50 and a length of 10, 64 bytes are needed. Until then the head is
    // parsed afresh on each readyRead.
    if (buffer.size() < headerEnd + 4 + length)
        return;
    request.body = buffer.mid(headerEnd + 4, length);
    request.connection = socket->property("connection").toInt();
    socket->setProperty("buffer", buffer.mid(headerEnd + 4 + length));
    // Recorded before the handler runs, so the handler already finds this request in requests().
    m_requests.append(request);

    const Reply reply = m_handler ? m_handler(request) : Reply{};
    // Set before any delay, so bytes arriving meanwhile cannot start a second answer.
    socket->setProperty("answered", !reply.keepAlive);
    if (reply.silent)
        return;
    // The socket is the timer's context: if it is deleted during the delay, the answer is dropped.
    if (reply.delay.count() > 0)
        QTimer::singleShot(reply.delay, socket, [this, socket, reply] { answer(socket, reply); });
    else
        answer(socket, reply);
}

namespace {

// Needs chunkBytes above 0. Ten bytes in chunks of 4 give sizes 4, 4 and 2, in hexadecimal, then
// the closing zero chunk.
QByteArray chunked(const QByteArray &body, qsizetype chunkBytes)
{
    QByteArray out;
    const QByteArray fullHead = QByteArray::number(chunkBytes, 16) + "\r\n";
    out.reserve(body.size() + (body.size() / chunkBytes + 1) * (fullHead.size() + 2) + 5);
    for (qsizetype at = 0; at < body.size(); at += chunkBytes) {
        const qsizetype size = std::min(chunkBytes, body.size() - at);
        out += size == chunkBytes ? fullHead : QByteArray::number(size, 16) + "\r\n";
        out.append(body.constData() + at, size);
        out += "\r\n";
    }
    out += "0\r\n\r\n";
    return out;
}

} // namespace

// The first matching mode wins: endless, chunked, drip, then a body written at once. Only the last
// heeds `held`, which in turn goes before `keepAlive`.
void LoopbackServer::answer(QTcpSocket *socket, const Reply &reply)
{
    QByteArray out = "HTTP/1.1 " + QByteArray::number(reply.status) + " Status\r\n";
    for (const Header &h : reply.headers)
        out += h.first + ": " + h.second + "\r\n";
    if (reply.chunkBytes > 0 || reply.endless)
        out += "Transfer-Encoding: chunked\r\n";
    else if (!reply.unsized)
        out += "Content-Length: " + QByteArray::number(reply.body.size()) + "\r\n";
    out += reply.keepAlive ? "\r\n" : "Connection: close\r\n\r\n";
    if (reply.endless) {
        socket->write(out);
        stream(socket, QByteArray::number(reply.body.size(), 16) + "\r\n" + reply.body + "\r\n");
        return;
    }
    if (reply.chunkBytes > 0) {
        socket->write(out + chunked(reply.body, reply.chunkBytes));
        // Bytes still waiting are sent before the connection closes.
        socket->disconnectFromHost();
        return;
    }
    if (reply.drip.count() > 0) {
        socket->write(out);
        drip(socket, reply.body, reply.drip);
        return;
    }
    out += reply.body;
    socket->write(out);
    if (reply.held)
        m_held = socket;
    else if (!reply.keepAlive)
        socket->disconnectFromHost();
}

void LoopbackServer::stream(QTcpSocket *socket, const QByteArray &chunk)
{
    ++m_endlessGoing;
    // Topped up as the system takes what was written, so that the socket's own buffer
    // stays small and what is counted went on the wire.
    const auto topUp = [socket, chunk] {
        // A 1024-byte body makes a 1031-byte chunk, so writing pauses once 4124 bytes are pending.
        while (socket->state() == QAbstractSocket::ConnectedState &&
               socket->bytesToWrite() < 4 * chunk.size())
            socket->write(chunk);
    };
    connect(socket, &QTcpSocket::bytesWritten, this, [this, topUp](qint64 bytes) {
        m_endlessBytes += bytes;
        topUp();
    });
    connect(socket, &QAbstractSocket::stateChanged, this,
            [this, socket, ended = false](QAbstractSocket::SocketState state) mutable {
                if (ended || state == QAbstractSocket::ConnectedState)
                    return;
                // abort() changes the state again and re-enters this lambda; the flag keeps the
                // count from falling twice.
                ended = true;
                --m_endlessGoing;
                socket->abort();
            });
    connect(socket, &QAbstractSocket::errorOccurred, socket, &QAbstractSocket::abort);
    topUp();
}

void LoopbackServer::write(const QByteArray &bytes)
{
    if (m_held)
        m_held->write(bytes);
}

void LoopbackServer::finish()
{
    // Clearing m_held first turns later write() and finish() calls into no-ops.
    if (m_held)
        std::exchange(m_held, {})->disconnectFromHost();
}

// Sends one byte and schedules itself with the rest: "abc" at 10 ms goes out at about 0, 10 and 20
// ms, and the close follows at 30.
void LoopbackServer::drip(QTcpSocket *socket, QByteArray rest, std::chrono::milliseconds interval)
{
    if (rest.isEmpty() || socket->state() != QAbstractSocket::ConnectedState) {
        socket->disconnectFromHost();
        return;
    }
    socket->write(rest.left(1));
    QTimer::singleShot(interval, socket, [this, socket, rest = rest.mid(1), interval] {
        drip(socket, rest, interval);
    });
}
