#include "backend/http/URLSessionTransport.h"

#include "backend/http/Gzip.h"

#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkRequest>
#include <QPointer>
#include <QTimer>
#include <QtConcurrent/QtConcurrentRun>

#include <QCoro/QCoroFuture>

#include <algorithm>
#include <coroutine>
#include <cstring>
#include <functional>
#include <memory>
#include <utility>

namespace LensBackend {

namespace {

// Deletes the reply later, unless its manager has deleted it already.
struct ReplyDeleter
{
    void operator()(QNetworkReply *reply) const { reply->deleteLater(); }
};

// Waits until the reply finishes, or for the next turn of the event loop, or until the reply
// is deleted. A manager that goes away deletes its replies without `finished`; a send waiting
// only for that signal would stay suspended for good and keep its callers' frames, and all
// they hold, alive.
class ReplyWait
{
public:
    enum class Until { finished, nextTurn };
    ReplyWait(QNetworkReply *reply, Until until) : m_reply(reply), m_until(until) {}

    bool await_ready() const noexcept
    {
        return m_until == Until::finished && m_reply->isFinished();
    }
    void await_suspend(std::coroutine_handle<> waiter)
    {
        m_waiter = waiter;
        // Every call goes through the context, so none outlives this awaiter.
        m_context = std::make_unique<QObject>();
        // Queued, as a signal's own awaiter is: the caller goes on after the reply's signal.
        if (m_until == Until::finished)
            QObject::connect(
                m_reply, &QNetworkReply::finished, m_context.get(), [this] { resume(); },
                Qt::QueuedConnection);
        else
            QMetaObject::invokeMethod(
                m_context.get(), [this] { resume(); }, Qt::QueuedConnection);
        QObject::connect(m_reply, &QObject::destroyed, m_context.get(), [this] {
            m_deleted = true;
            resume();
        });
    }
    // True when the reply is gone; it must not be touched then.
    bool await_resume() const noexcept { return m_deleted; }

private:
    void resume()
    {
        QObject::disconnect(m_reply, nullptr, m_context.get(), nullptr);
        if (m_waiter)
            std::exchange(m_waiter, {}).resume();
    }

    QNetworkReply *m_reply;
    Until m_until;
    std::unique_ptr<QObject> m_context;
    std::coroutine_handle<> m_waiter;
    bool m_deleted = false;
};

// Qt reports failures below HTTP with codes under 200 (network and proxy) and with
// ProtocolFailure (a broken response); other codes are its reading of an HTTP status (401,
// 500), whose response and body are intact. A refused cross-origin redirect leaves the
// redirect's own response, which stands as it is; so does a 407, which Qt files among the
// proxy codes.
bool isBelowHttp(QNetworkReply::NetworkError error, bool hasStatus)
{
    using E = QNetworkReply::NetworkError;
    if ((error == E::InsecureRedirectError || error == E::ProxyAuthenticationRequiredError) &&
        hasStatus)
        return false;
    return (error > E::NoError && error < E::ContentAccessDenied) || error == E::ProtocolFailure;
}

URLError::Code codeOf(QNetworkReply::NetworkError error)
{
    using E = QNetworkReply::NetworkError;
    using C = URLError::Code;
    switch (error) {
    case E::ConnectionRefusedError:
        return C::cannotConnectToHost;
    case E::HostNotFoundError:
        return C::cannotFindHost;
    case E::RemoteHostClosedError:
        return C::networkConnectionLost;
    case E::TimeoutError:
        return C::timedOut;
    case E::OperationCanceledError:
        return C::cancelled;
    case E::SslHandshakeFailedError:
        return C::secureConnectionFailed;
    case E::TemporaryNetworkFailureError:
    case E::NetworkSessionFailedError:
    // Qt files "Network unreachable" and "Host unreachable" (no route, cable out) here.
    case E::UnknownNetworkError:
        return C::notConnectedToInternet;
    case E::ProxyConnectionRefusedError:
    case E::ProxyNotFoundError:
        return C::cannotConnectToHost;
    case E::ProxyTimeoutError:
        return C::timedOut;
    default:
        return C::unknown;
    }
}

// The body as it arrives, in one array. Small reads are not kept apart, so what the body
// takes follows its bytes, not the number of reads (a server may send a chunk per byte); and
// a large body is not put together from pieces at its end, which would hold it twice.
class Body
{
public:
    qsizetype size() const { return m_bytes.size(); }

    // Takes `count` bytes of what `from` holds. Up to `small` bytes the array grows as it
    // goes; past that it makes room for `whole` at once, where pages never written take no
    // memory, so that it is never copied again. A body that outgrows `whole` (a server
    // whose length is less than what it sends in chunks) gets room up to `limit`, as one
    // without a length does, rather than a move of all of it with every piece.
    void read(QIODevice &from, qint64 count, qsizetype small, qsizetype whole, qsizetype limit)
    {
        const qsizetype start = m_bytes.size();
        const qsizetype needed = start + qsizetype(count);
        if (needed > m_bytes.capacity()) {
            m_reserved = needed > small;
            m_bytes.reserve(m_reserved ? std::max(needed, needed > whole ? limit : whole)
                                       : std::min(small, std::max({2 * m_bytes.capacity(), needed,
                                                                   qsizetype(4096)})));
        }
        m_bytes.resize(needed);
        const qint64 got = std::max<qint64>(0, from.read(m_bytes.data() + start, count));
        m_bytes.resize(start + qsizetype(got));
    }

    // The memory the body takes: its array's header and capacity, or only the bytes written
    // of room made for the whole.
    qsizetype memory() const
    {
        return qsizetype(sizeof(QByteArray)) + 32 +
               (m_reserved ? m_bytes.size() : m_bytes.capacity());
    }

    // The bytes the array has room for, written or not.
    qsizetype room() const { return m_bytes.capacity(); }

    // The body, without room left over; empty afterwards.
    QByteArray take()
    {
        if (m_reserved)
            m_bytes.squeeze();
        m_reserved = false;
        return std::exchange(m_bytes, {});
    }

    void clear()
    {
        m_bytes = QByteArray();
        m_reserved = false;
    }

private:
    QByteArray m_bytes;
    bool m_reserved = false;
};

// The statuses whose answer is followed to its Location, as Qt's own following did.
bool isFollowedRedirect(int status)
{
    return status == 301 || status == 302 || status == 303 || status == 305 || status == 307 ||
           status == 308;
}

enum class Coding { identity, inflate, unknown };

Coding codingOf(const QByteArray &header)
{
    const QByteArray name = header.trimmed().toLower();
    if (name.isEmpty() || name == "identity")
        return Coding::identity;
    if (name == "gzip" || name == "x-gzip" || name == "deflate")
        return Coding::inflate;
    return Coding::unknown;
}

// The body's content, decoded as its Content-Encoding says, or why that failed. Runs on a
// worker thread (a future carries no exception of ours).
struct Decoded
{
    QByteArray bytes;
    std::optional<URLError> failure;
};

Decoded decodeBody(QByteArray body, qint64 maxBody)
{
    QList<QByteArray> pieces;
    pieces.append(std::move(body));
    Gzip::Content content = Gzip::inflateContent(std::move(pieces), qsizetype(maxBody));
    switch (content.status) {
    case Gzip::Content::Status::complete:
        return {std::move(content.bytes), std::nullopt};
    case Gzip::Content::Status::tooLarge:
        return {{}, URLError{URLError::Code::dataLengthExceedsMaximum}};
    case Gzip::Content::Status::corrupt:
        break;
    }
    return {{}, URLError{URLError::Code::cannotDecodeContentData}};
}

} // namespace

URLSessionTransport::URLSessionTransport(QNetworkAccessManager *manager) : m_given(manager) {}

QNetworkAccessManager *URLSessionTransport::manager() const
{
    return m_own ? m_own.data() : m_given;
}

void URLSessionTransport::leave(QNetworkAccessManager *used)
{
    if (used != manager())
        return; // left already, on an earlier refusal
    // A child of the given manager, so that it goes with it and its replies end as that one's
    // do.
    auto *fresh = new QNetworkAccessManager(m_given);
    fresh->setProxy(m_given->proxy());
    m_own = fresh;
    if (used == m_given)
        return; // not ours to close: nothing here sends on its connections again
    const auto deleteWhenIdle = [used] {
        if (used->findChildren<QNetworkReply *>(Qt::FindDirectChildrenOnly).isEmpty())
            used->deleteLater();
    };
    // Queued: a reply is still its manager's child while it signals its end.
    for (QNetworkReply *reply : used->findChildren<QNetworkReply *>(Qt::FindDirectChildrenOnly))
        QObject::connect(reply, &QObject::destroyed, used, deleteWhenIdle, Qt::QueuedConnection);
    deleteWhenIdle();
}

std::optional<URLError> URLSessionTransport::failure(std::optional<int> status,
                                                     QNetworkReply::NetworkError error,
                                                     bool timedOut, bool tooLarge)
{
    if (timedOut)
        return URLError{URLError::Code::timedOut};
    if (tooLarge)
        return URLError{URLError::Code::dataLengthExceedsMaximum};
    if (isBelowHttp(error, status.has_value()))
        return URLError{codeOf(error)};
    // Qt's reading of an HTTP status is always one of 400 and up; an error beside a lower
    // status broke the body, as a failed Content-Encoding decompression does.
    if (status && *status < 400 && error != QNetworkReply::NoError &&
        error != QNetworkReply::InsecureRedirectError)
        return URLError{error == QNetworkReply::UnknownContentError
                            ? URLError::Code::cannotDecodeContentData
                            : URLError::Code::unknown};
    if (!status)
        return URLError{error == QNetworkReply::NoError ? URLError::Code::badServerResponse
                                                        : URLError::Code::unknown};
    return std::nullopt;
}

std::optional<qint64> URLSessionTransport::announcedLength(const HTTPHeaders &headers)
{
    if (headers.contains("Transfer-Encoding"))
        return std::nullopt;
    const QByteArray length = headers.value("Content-Length").value_or(QByteArray()).trimmed();
    if (length.isEmpty() ||
        !std::all_of(length.cbegin(), length.cend(), [](char c) { return c >= '0' && c <= '9'; }))
        return std::nullopt;
    bool ok = false;
    const qint64 value = length.toLongLong(&ok);
    return ok ? std::optional<qint64>(value) : std::nullopt;
}

bool URLSessionTransport::misframed(const HTTPHeaders &headers)
{
    // Repeated fields are one list, as HTTP allows, in the order they came.
    const auto listOf = [&headers](const char *field) {
        QByteArrayList items;
        for (const auto &[name, value] : headers.fields()) {
            if (name.compare(field, Qt::CaseInsensitive) == 0) {
                for (const QByteArray &item : value.split(','))
                    items.append(item.trimmed());
            }
        }
        return items;
    };
    const QByteArrayList codings = listOf("Transfer-Encoding");
    const QByteArrayList lengths = listOf("Content-Length");
    if (!codings.isEmpty() && codings.last().toLower() == "chunked")
        return false;
    if (!codings.isEmpty())
        return !lengths.isEmpty();
    return std::any_of(lengths.cbegin(), lengths.cend(),
                       [&](const QByteArray &length) { return length != lengths.first(); });
}

URLSessionTransport::Redirect
URLSessionTransport::redirect(const HTTPRequest &from, int status,
                              const std::optional<QByteArray> &location)
{
    if (!location || location->trimmed().isEmpty())
        return {Redirect::Step::fail, {}};
    // QUrl would read raw bytes as UTF-8, and put a replacement character for each that is not.
    QByteArray encoded;
    for (const char c : location->trimmed()) {
        if (c > ' ' && c < '\x7f')
            encoded += c;
        else
            encoded += '%' + QByteArray::number(uchar(c), 16).toUpper().rightJustified(2, '0');
    }
    QUrl target = QUrl::fromEncoded(encoded);
    if (!target.isValid())
        return {Redirect::Step::malformed, {}};
    target = from.url.resolved(target);
    const QString scheme = target.scheme();
    if (scheme != u"http" && scheme != u"https")
        return {Redirect::Step::fail, {}};
    // "http:somehost" or "//": no reference to a host, whatever it may have meant.
    if (target.host().isEmpty())
        return {Redirect::Step::malformed, {}};
    const int defaultPort = scheme == u"https" ? 443 : 80;
    // Only the same origin sees the request's fields (its Authorization above all).
    if (target.scheme() != from.url.scheme() || target.host() != from.url.host() ||
        target.port(defaultPort) != from.url.port(defaultPort))
        return {Redirect::Step::stand, {}};

    HTTPRequest next = from;
    next.url = target;
    // 307 and 308 repeat the request as it was; the others go on with a GET without content.
    if (status != 307 && status != 308) {
        next.method = "GET";
        next.body.clear();
        next.headers.remove("Content-Length");
        next.headers.remove("Content-Type");
    }
    return {Redirect::Step::follow, std::move(next)};
}

QCoro::Task<HTTPResult> URLSessionTransport::send(HTTPRequest request)
{
    if (request.method.isEmpty())
        request.method = QByteArrayLiteral("GET");
    // Qt keeps the connection after the answer to a HEAD, even when asked to close it, and
    // reads a body the server sends anyway as the answer to the next request on it. No caller
    // needs a HEAD.
    if (request.method == "HEAD")
        throw URLError{URLError::Code::unknown};
    // Qt inflates what it asked for itself on the main thread, and takes a stream that breaks
    // off for a whole one. Asking ourselves leaves the body to us.
    if (!request.headers.contains("Accept-Encoding"))
        request.headers.set("Accept-Encoding", acceptEncoding);
    // Methods whose content has a meaning still announce it empty.
    if (request.body.isEmpty() && !request.headers.contains("Content-Length") &&
        (request.method == "POST" || request.method == "PUT" || request.method == "PATCH"))
        request.headers.set("Content-Length", "0");

    // The hop under way: every redirect is a request of its own.
    std::unique_ptr<QNetworkReply, ReplyDeleter> reply;
    QNetworkReply *raw = nullptr;
    // Queued: aborting finishes the reply, which would end this coroutine (and the timers)
    // inside the signal that asked for it.
    const auto abortLater = [](QNetworkReply *hop) {
        QMetaObject::invokeMethod(hop, &QNetworkReply::abort, Qt::QueuedConnection);
    };
    // Qt's own transfer time-out ends a reply as "cancelled"; ours is marked so that it
    // reads as a time-out. Both time-outs cover the whole chain of redirects.
    bool timedOut = false;
    const auto timeOut = [&] {
        timedOut = true;
        abortLater(raw);
    };
    const std::chrono::milliseconds idleTimeout = request.timeout.value_or(defaultTimeout);
    QTimer idle;
    idle.setSingleShot(true);
    idle.setTimerType(Qt::PreciseTimer);
    idle.setInterval(idleTimeout);
    QObject::connect(&idle, &QTimer::timeout, &idle, timeOut);
    QTimer deadline;
    deadline.setSingleShot(true);
    deadline.setTimerType(Qt::PreciseTimer);
    deadline.setInterval(idleTimeout * deadlineFactor);
    QObject::connect(&deadline, &QTimer::timeout, &idle, timeOut);
    if (request.abort) {
        // Queued for the same reason as the time-out's abort. A cancel between two hops is
        // seen before the next one starts.
        QObject::connect(request.abort, &AbortSignal::aborted, &idle, [&] { abortLater(raw); });
    }
    idle.start();
    deadline.start();

    const qint64 maxBody = request.maxBodyBytes.value_or(defaultMaxBodyBytes);
    const auto activity = [&idle] { idle.start(); };
    // Of the answer under way.
    std::optional<qint64> announced;
    bool tooLarge = false;
    bool unframed = false;
    bool redirecting = false;
    const auto stop = [&](bool &why) {
        why = true;
        abortLater(raw);
    };
    Body body;
    // Takes one read buffer's worth at most, so that the main thread never copies more at
    // once; true while Qt holds more. The limit is checked on what Qt holds, before any of
    // it is copied.
    const auto takePiece = [&] {
        const qint64 held = raw->bytesAvailable();
        if (tooLarge || held <= 0)
            return false;
        if (body.size() + held > maxBody) {
            body.clear();
            stop(tooLarge);
            return false;
        }
        body.read(*raw, std::min(held, readBufferBytes), smallBodyBytes,
                  qsizetype(announced.value_or(maxBody)), qsizetype(maxBody));
        if (onBodyTaken)
            onBodyTaken(body.size(), body.memory(), body.room());
        return raw->bytesAvailable() > 0;
    };
    // What is left after a piece is taken on a later turn of the event loop.
    bool moreQueued = false;
    std::function<void()> take;
    take = [&] {
        if (!takePiece() || moreQueued)
            return;
        moreQueued = true;
        QMetaObject::invokeMethod(
            &idle,
            [&] {
                moreQueued = false;
                take();
            },
            Qt::QueuedConnection);
    };

    for (int redirects = 0;; ++redirects) {
        if (timedOut)
            throw URLError{URLError::Code::timedOut};
        if (request.abort && request.abort->isAborted())
            throw URLError{URLError::Code::cancelled};

        QNetworkRequest qrequest(request.url);
        for (const auto &[name, value] : request.headers.fields())
            qrequest.setRawHeader(name, value);
        qrequest.setAttribute(QNetworkRequest::CookieLoadControlAttribute, QNetworkRequest::Manual);
        qrequest.setAttribute(QNetworkRequest::CookieSaveControlAttribute, QNetworkRequest::Manual);
        qrequest.setAttribute(QNetworkRequest::CacheLoadControlAttribute,
                              QNetworkRequest::AlwaysNetwork);
        qrequest.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
        // Qt would read a redirect's whole body before it follows, and go on reading it after
        // the request ended; each hop ends at its header instead.
        qrequest.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                              QNetworkRequest::ManualRedirectPolicy);
        // Without a body, no device: Qt then starts the request at once and keeps the read
        // buffer size set below.
        const bool bodiless = request.body.isEmpty();
        QNetworkAccessManager *const via = manager();
        reply.reset(bodiless ? via->sendCustomRequest(qrequest, request.method)
                             : via->sendCustomRequest(qrequest, request.method, request.body));
        raw = reply.get();
        announced.reset();
        redirecting = false;

        QObject::connect(raw, &QNetworkReply::metaDataChanged, &idle, [&] {
            idle.start();
            const QVariant status = raw->attribute(QNetworkRequest::HttpStatusCodeAttribute);
            if (status.isValid() && isFollowedRedirect(status.toInt())) {
                // Nothing of a redirect's body is of use: the hop ends here, so that none of
                // it is read.
                redirecting = true;
                abortLater(raw);
                return;
            }
            const HTTPHeaders headers(raw->rawHeaderPairs());
            // Such an answer has no sure end: none of it is taken.
            if (misframed(headers)) {
                stop(unframed);
                return;
            }
            announced = announcedLength(headers);
            if (!tooLarge && announced && *announced > maxBody)
                stop(tooLarge);
        });
        // Bounded, so Qt stops reading the socket until this side has taken what it holds.
        raw->setReadBufferSize(readBufferBytes);
        // Qt starts a request with a body from the event loop and forgets a size set before
        // then: set again once it has started.
        if (!bodiless) {
            QMetaObject::invokeMethod(
                raw, [hop = raw] { hop->setReadBufferSize(readBufferBytes); },
                Qt::QueuedConnection);
        }
        QObject::connect(raw, &QIODevice::readyRead, &idle, [&] {
            if (redirecting || unframed)
                return;
            idle.start();
            take();
        });
        QObject::connect(raw, &QNetworkReply::downloadProgress, &idle, activity);
        QObject::connect(raw, &QNetworkReply::uploadProgress, &idle, activity);

        if (co_await ReplyWait(raw, ReplyWait::Until::finished)) {
            // Deleted with its manager: the request ends as cancelled, touching nothing of it.
            (void)reply.release();
            throw URLError{URLError::Code::cancelled};
        }
        QObject::disconnect(raw, nullptr, &idle, nullptr);
        if (!redirecting || timedOut)
            break;
        const int status = raw->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        const QByteArray location = raw->rawHeader("Location");
        // The limit Qt's own following kept.
        if (redirects == redirectLimit)
            throw URLError{URLError::Code::unknown};
        Redirect next =
            redirect(request, status,
                     raw->hasRawHeader("Location") ? std::optional(location) : std::nullopt);
        if (next.step == Redirect::Step::fail)
            throw URLError{URLError::Code::unknown};
        if (next.step == Redirect::Step::malformed)
            throw URLError{URLError::Code::badServerResponse};
        if (next.step == Redirect::Step::stand) {
            HTTPResult result;
            result.response.status = status;
            result.response.url = raw->url();
            result.response.headers = HTTPHeaders(raw->rawHeaderPairs());
            co_return result;
        }
        request = std::move(next.request);
    }
    idle.stop();
    deadline.stop();

    if (unframed) {
        leave(raw->manager());
        if (!timedOut)
            throw URLError{URLError::Code::badServerResponse};
    }
    const QVariant statusAttribute = raw->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    const std::optional<int> status =
        statusAttribute.isValid() ? std::optional<int>(statusAttribute.toInt()) : std::nullopt;
    if (const std::optional<URLError> error = failure(status, raw->error(), timedOut, tooLarge))
        throw *error;
    // The rest Qt holds, a piece a turn.
    while (takePiece()) {
        if (co_await ReplyWait(raw, ReplyWait::Until::nextTurn)) {
            (void)reply.release();
            throw URLError{URLError::Code::cancelled};
        }
    }
    if (tooLarge)
        throw URLError{URLError::Code::dataLengthExceedsMaximum};

    HTTPResult result;
    const Coding coding = codingOf(raw->rawHeader("Content-Encoding"));
    if (coding != Coding::inflate || body.size() == 0) {
        result.body = body.take();
    } else {
        // The manager may go away while the worker decodes, and its replies with it.
        const QPointer<QNetworkReply> alive(raw);
        // The worker's own body, so that it is freed there as soon as it is read through.
        QFuture<Decoded> decoding = QtConcurrent::run([bytes = body.take(), maxBody]() mutable {
            return decodeBody(std::move(bytes), maxBody);
        });
        Decoded decoded = co_await std::move(decoding);
        if (!alive) {
            (void)reply.release();
            throw URLError{URLError::Code::cancelled};
        }
        if (decoded.failure)
            throw *decoded.failure;
        result.body = std::move(decoded.bytes);
    }
    result.response.status = *status;
    result.response.url = raw->url();
    result.response.headers = HTTPHeaders(raw->rawHeaderPairs());
    co_return result;
}

} // namespace LensBackend
