#pragma once

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QTcpServer>
#include <QUrl>

#include <chrono>
#include <functional>
#include <optional>
#include <utility>

class QTcpSocket;

// A scripted HTTP/1.1 server on 127.0.0.1 for transport-level tests: every request is
// recorded as it arrived on the wire and answered by the handler (one request per
// connection, unless a reply keeps it alive). Main thread.
class LoopbackServer final : public QObject
{
    Q_OBJECT
public:
    using Header = std::pair<QByteArray, QByteArray>;

    struct Request
    {
        QByteArray method;
        QByteArray target; // path and query as sent
        QList<Header> headers;
        QByteArray body;
        int connection = 0; // the connections counted in the order they were accepted

        QByteArray path() const
        {
            return target.contains('?') ? target.left(target.indexOf('?')) : target;
        }
        // Value of the first header of that name (case-insensitive).
        std::optional<QByteArray> header(const QByteArray &name) const;
    };

    struct Reply
    {
        int status = 200;
        QList<Header> headers;
        QByteArray body;
        std::chrono::milliseconds delay{0};
        bool silent = false; // read the request, never answer
        // When set, the body follows the head one byte at a time, this far apart.
        std::chrono::milliseconds drip{0};
        // Without Content-Length: the body ends when the connection closes.
        bool unsized = false;
        // When set, the body goes in the chunked transfer coding, in chunks of this many
        // bytes, all written at once.
        qsizetype chunkBytes = 0;
        // After `body`, the connection stays open: the test goes on with write() and finish().
        bool held = false;
        // Without "Connection: close": after a body written at once, the connection stays
        // open and its next request is read and answered too.
        bool keepAlive = false;
        // After the head, chunks of `body` without end, as fast as the peer takes them,
        // until the connection ends.
        bool endless = false;
    };

    using Handler = std::function<Reply(const Request &)>;

    explicit LoopbackServer(Handler handler = {}, QObject *parent = nullptr);

    void setHandler(Handler handler) { m_handler = std::move(handler); }
    quint16 port() const { return m_server.serverPort(); }
    // "http://127.0.0.1:<port>"
    QString base() const;
    QUrl url(const QString &path) const;

    const QList<Request> &requests() const { return m_requests; }
    // More bytes on the wire of the held reply, and its end.
    void write(const QByteArray &bytes);
    void finish();
    qsizetype count(const QByteArray &path) const;
    // False once either side has closed that connection.
    bool isOpen(int connection) const;

    // Of endless answers: the bytes handed to the system so far, and how many still go on.
    qint64 endlessBytes() const { return m_endlessBytes; }
    int endlessGoing() const { return m_endlessGoing; }

private:
    void accept();
    void readFrom(QTcpSocket *socket);
    void answer(QTcpSocket *socket, const Reply &reply);
    void drip(QTcpSocket *socket, QByteArray rest, std::chrono::milliseconds interval);
    void stream(QTcpSocket *socket, const QByteArray &chunk);

    QTcpServer m_server;
    Handler m_handler;
    QList<Request> m_requests;
    QPointer<QTcpSocket> m_held;
    QList<QPointer<QTcpSocket>> m_connections;
    qint64 m_endlessBytes = 0;
    int m_endlessGoing = 0;
};
