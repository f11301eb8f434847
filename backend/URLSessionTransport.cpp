#include "backend/URLSessionTransport.h"

#include <QNetworkAccessManager>
#include <QNetworkRequest>
#include <QPointer>
#include <QTimer>

#include <QCoro/QCoroNetworkReply>

#include <memory>

namespace LensBackend {

namespace {

struct ReplyDeleter
{
    void operator()(QNetworkReply *reply) const { reply->deleteLater(); }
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

} // namespace

URLSessionTransport::URLSessionTransport(QNetworkAccessManager *manager) : m_manager(manager) {}

std::optional<URLError> URLSessionTransport::failure(std::optional<int> status,
                                                     QNetworkReply::NetworkError error,
                                                     bool timedOut)
{
    if (timedOut)
        return URLError{URLError::Code::timedOut};
    if (isBelowHttp(error, status.has_value()))
        return URLError{codeOf(error)};
    if (!status)
        return URLError{error == QNetworkReply::NoError ? URLError::Code::badServerResponse
                                                        : URLError::Code::unknown};
    return std::nullopt;
}

QCoro::Task<HTTPResult> URLSessionTransport::send(HTTPRequest request)
{
    QNetworkRequest qrequest(request.url);
    for (const auto &[name, value] : request.headers.fields())
        qrequest.setRawHeader(name, value);
    qrequest.setAttribute(QNetworkRequest::CookieLoadControlAttribute, QNetworkRequest::Manual);
    qrequest.setAttribute(QNetworkRequest::CookieSaveControlAttribute, QNetworkRequest::Manual);
    qrequest.setAttribute(QNetworkRequest::CacheLoadControlAttribute,
                          QNetworkRequest::AlwaysNetwork);
    qrequest.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
    qrequest.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                          QNetworkRequest::SameOriginRedirectPolicy);

    const QByteArray method = request.method.isEmpty() ? QByteArrayLiteral("GET") : request.method;
    std::unique_ptr<QNetworkReply, ReplyDeleter> reply(
        m_manager->sendCustomRequest(qrequest, method, request.body));

    // Qt's own transfer time-out ends a reply as "cancelled"; ours is marked so that it
    // reads as a time-out.
    bool timedOut = false;
    QTimer idle;
    idle.setSingleShot(true);
    idle.setTimerType(Qt::PreciseTimer);
    idle.setInterval(request.timeout.value_or(defaultTimeout));
    QNetworkReply *raw = reply.get();
    QObject::connect(&idle, &QTimer::timeout, raw, [raw, &timedOut] {
        timedOut = true;
        // Queued: aborting finishes the reply, which would end this coroutine (and the
        // timer) inside the timer's own signal.
        QMetaObject::invokeMethod(raw, &QNetworkReply::abort, Qt::QueuedConnection);
    });
    const auto activity = [&idle] { idle.start(); };
    QObject::connect(raw, &QNetworkReply::metaDataChanged, &idle, activity);
    QObject::connect(raw, &QNetworkReply::downloadProgress, &idle, activity);
    QObject::connect(raw, &QNetworkReply::uploadProgress, &idle, activity);
    idle.start();
    if (request.abort) {
        // Queued for the same reason as the time-out's abort.
        QObject::connect(request.abort, &AbortSignal::aborted, raw, &QNetworkReply::abort,
                         Qt::QueuedConnection);
        if (request.abort->isAborted())
            QMetaObject::invokeMethod(raw, &QNetworkReply::abort, Qt::QueuedConnection);
    }

    if (!raw->isFinished())
        co_await qCoro(raw).waitForFinished();
    idle.stop();

    const QVariant statusAttribute = raw->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    const std::optional<int> status =
        statusAttribute.isValid() ? std::optional<int>(statusAttribute.toInt()) : std::nullopt;
    if (const std::optional<URLError> error = failure(status, raw->error(), timedOut))
        throw *error;

    HTTPResult result;
    result.body = raw->readAll();
    result.response.status = *status;
    result.response.url = raw->url();
    result.response.headers = HTTPHeaders(raw->rawHeaderPairs());
    co_return result;
}

} // namespace LensBackend
