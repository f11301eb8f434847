#pragma once

#include "backend/http/HTTPTransport.h"

#include <QNetworkReply>
#include <QPointer>

#include <functional>
#include <optional>

class QNetworkAccessManager;

namespace LensBackend {

// HTTP over the application's one QNetworkAccessManager, or over one of its own once an
// answer was refused as misframed: no cookies stored or sent, no cache, redirects followed only
// within the same origin (so tokens never reach another host), an idle time-out of 30 s unless the
// request sets its own. Main thread only; encoded bodies are inflated on a worker. The transport
// follows redirects itself, a request per hop, and ends each redirect at its header: nothing of a
// redirect's own body is read.
class URLSessionTransport final : public HTTPTransport
{
public:
    static constexpr std::chrono::seconds defaultTimeout{30};
    // The idle time-out restarts with every byte, so a server that drips could hold a
    // request forever; each request also ends, as timed out, after this many idle time-outs.
    static constexpr int deadlineFactor = 3;
    // API answers are a few kilobytes; requests for more set their own limit.
    static constexpr qint64 defaultMaxBodyBytes = 1024 * 1024;
    // The content codings offered: those zlib reads. The transport inflates them itself, off
    // the main thread, and fails a body whose stream does not end as cannotDecodeContentData;
    // maxBodyBytes bounds the inflated content as well.
    static constexpr const char *acceptEncoding = "gzip, deflate";
    // A body grows as it arrives up to this size; a larger one gets room for all of it at once
    // (its announced length, else its limit), so that it is not copied to grow; one that
    // outgrows its announced length is copied once more, to room up to its limit. Encoded
    // bodies are inflated on a worker.
    static constexpr qsizetype smallBodyBytes = 64 * 1024;
    // What Qt may hold of a body before this side takes it: the most the main thread copies
    // at once.
    static constexpr qint64 readBufferBytes = 1024 * 1024;
    // Redirects followed for one request; one more fails it as unknown.
    static constexpr int redirectLimit = 50;

    // Called each time a piece of a body is taken, with the bytes taken so far, the memory
    // that holds them and the bytes there is room for, written or not; lets tests see what a
    // body costs as it arrives.
    std::function<void(qsizetype bytes, qsizetype memory, qsizetype room)> onBodyTaken;

    // `manager` is not owned and must outlive every send.
    explicit URLSessionTransport(QNetworkAccessManager *manager);

    // A HEAD fails as unknown without going out: Qt would read a body sent after its answer
    // as the answer to the next request on the connection.
    QCoro::Task<HTTPResult> send(HTTPRequest request) override;

    // How a finished reply ends: absent when its response stands (an HTTP status arrived and
    // the body came whole), else the failure. `timedOut` marks our own time-outs, `tooLarge`
    // our own stop at the body limit.
    static std::optional<URLError> failure(std::optional<int> status,
                                           QNetworkReply::NetworkError error, bool timedOut,
                                           bool tooLarge = false);

    // The length of the body a response's header announces: absent without one Content-Length
    // of digits, or beside a Transfer-Encoding, whose framing then decides where the body ends
    // (RFC 9112, section 6.3).
    static std::optional<qint64> announcedLength(const HTTPHeaders &headers);

    // True when where a response's body ends is in doubt, and it is refused as a bad server
    // response (RFC 9112, section 6.3): Content-Length values that differ, in fields of their
    // own or in one list, unless chunked is the last transfer coding; or a Content-Length
    // beside transfer codings that do not end in chunked, where Qt would frame the body by
    // the first length. Repeats of one value are that value.
    static bool misframed(const HTTPHeaders &headers);

    // How a request goes on after a redirect of `status` (301, 302, 303, 305, 307 or 308) to
    // `location`, the Location field as sent: to the request for it, on the same origin
    // only; a redirect elsewhere stands as the answer. One without a Location, or to a scheme
    // other than http or https, fails the request; a Location that is no reference to a host
    // (absolute, or relative to the request) fails it as a bad server response. Raw bytes
    // outside printable ASCII are percent-encoded as they are.
    struct Redirect
    {
        enum class Step { follow, stand, fail, malformed };
        Step step;
        HTTPRequest request; // the next hop's, when followed
    };
    static Redirect redirect(const HTTPRequest &from, int status,
                             const std::optional<QByteArray> &location);

private:
    // The manager requests go out on: the given one until an answer is refused as misframed,
    // then one of this transport's own.
    QNetworkAccessManager *manager() const;
    // Requests no longer go out on `used`, which holds the connection of a misframed answer:
    // Qt keeps a connection whose answer it deems whole, and would read the rest of that
    // answer as the answer to the next request on it. A manager of this transport's own is
    // deleted, and its connections closed, once its last reply is gone.
    void leave(QNetworkAccessManager *used);

    QNetworkAccessManager *m_given;
    QPointer<QNetworkAccessManager> m_own;
};

} // namespace LensBackend
