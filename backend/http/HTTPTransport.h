#pragma once

#include "backend/http/AbortSignal.h"

#include <QByteArray>
#include <QList>
#include <QPointer>
#include <QUrl>

#include <QCoro/QCoroTask>

#include <chrono>
#include <optional>
#include <utility>

namespace LensBackend {

// Header fields in the order set; names compare without regard to case.
class HTTPHeaders
{
public:
    using Field = std::pair<QByteArray, QByteArray>;

    HTTPHeaders() = default;
    HTTPHeaders(QList<Field> fields) : m_fields(std::move(fields)) {}

    std::optional<QByteArray> value(const QByteArray &name) const;
    bool contains(const QByteArray &name) const { return value(name).has_value(); }
    // Replaces every field of that name with one.
    void set(const QByteArray &name, const QByteArray &value);
    void remove(const QByteArray &name);
    const QList<Field> &fields() const { return m_fields; }

    bool operator==(const HTTPHeaders &) const = default;

private:
    QList<Field> m_fields;
};

struct HTTPRequest
{
    QByteArray method; // empty means GET
    QUrl url;
    HTTPHeaders headers;
    QByteArray body;
    // Idle time after which the request fails as timed out; absent means the transport's default.
    // The whole request, however busy, also ends as timed out after a small multiple of it.
    std::optional<std::chrono::milliseconds> timeout;
    // Largest body accepted, in bytes; absent means the transport's default. A response that
    // announces or delivers more fails as soon as it does, without reading the rest.
    std::optional<qint64> maxBodyBytes;
    // When set, abort() on it ends the request, which then fails as cancelled.
    QPointer<AbortSignal> abort;
};

struct HTTPResponse
{
    int status = 0;
    QUrl url;
    HTTPHeaders headers;
};

struct HTTPResult
{
    QByteArray body;
    HTTPResponse response;
};

// A failure below HTTP, in the URL-loading codes the error mapping knows.
struct URLError
{
    enum class Code : int {
        unknown = -1,
        cancelled = -999,
        timedOut = -1001,
        cannotFindHost = -1003,
        cannotConnectToHost = -1004,
        networkConnectionLost = -1005,
        dnsLookupFailed = -1006,
        notConnectedToInternet = -1009,
        badServerResponse = -1011,
        cannotDecodeContentData = -1016,
        internationalRoamingOff = -1018,
        dataNotAllowed = -1020,
        dataLengthExceedsMaximum = -1103,
        secureConnectionFailed = -1200,
    };
    Code code;

    bool operator==(const URLError &) const = default;
};

// Sends one HTTP request. Coroutines run on the main thread; a failure below HTTP throws
// URLError, and any HTTP status (error statuses included) is a result.
class HTTPTransport
{
public:
    virtual ~HTTPTransport() = default;
    virtual QCoro::Task<HTTPResult> send(HTTPRequest request) = 0;
};

} // namespace LensBackend
