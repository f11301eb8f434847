/*
 * Builds the HTTP requests for tRPC calls and translates decoding failures into backend errors.
 * Queries and mutations share encodeEnvelope, which refuses input that JSON cannot carry before
 * anything is sent; the call template in the header picks the builder, sends the request and
 * decodes the reply.
 */
#include "backend/session/TRPCClient.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <cmath>

using namespace Qt::Literals::StringLiterals;
using namespace std::chrono_literals;

namespace LensBackend {

namespace {

constexpr auto timeout = 60s;

// JSON has no text for NaN or infinity; Qt would quietly write null.
bool encodable(const QJsonValue &value)
{
    if (value.isDouble())
        return std::isfinite(value.toDouble());
    if (value.isArray()) {
        const QJsonArray array = value.toArray();
        return std::all_of(array.begin(), array.end(),
                           [](const QJsonValue &v) { return encodable(v); });
    }
    if (value.isObject()) {
        const QJsonObject object = value.toObject();
        return std::all_of(object.begin(), object.end(),
                           [](const QJsonValue &v) { return encodable(v); });
    }
    // Null, booleans and strings pass; an undefined value has no JSON form and is refused, also
    // when nested in an array or object.
    return !value.isUndefined();
}

} // namespace

const QByteArray &TRPCClient::noInputBody()
{
    static const QByteArray body = "{\"json\":null,\"meta\":{\"values\":[\"undefined\"]}}";
    return body;
}

QByteArray TRPCClient::encodeEnvelope(const QJsonValue &input)
{
    if (!encodable(input))
        throw BackendError::decoding(u"trpc.input"_s);
    // QJsonObject keeps its keys sorted and the writer leaves "/" unescaped.
    return QJsonDocument(QJsonObject{{u"json"_s, input}}).toJson(QJsonDocument::Compact);
}

HTTPRequest TRPCClient::queryRequest(const QString &procedure,
                                     const std::optional<QJsonValue> &input) const
{
    QUrl url = m_client.routes().trpc(procedure);
    // Without input the query item is left out entirely. The input "a/b" becomes {"json":"a/b"}
    // and is sent as input=%7B%22json%22%3A%22a%2Fb%22%7D.
    if (input) {
        // Only the unreserved characters stay; "/" becomes %2F.
        const QByteArray value = encodeEnvelope(*input).toPercentEncoding();
        // Strict mode takes the text as already encoded and does not repair it; a malformed query
        // leaves the URL invalid, which the next check reports.
        url.setQuery(QString::fromLatin1("input=" + value), QUrl::StrictMode);
    }
    if (!url.isValid())
        throw BackendError::decoding(u"trpc.url"_s);
    HTTPRequest request;
    request.method = "GET";
    request.url = std::move(url);
    request.timeout = timeout;
    return request;
}

HTTPRequest TRPCClient::mutationRequest(const QString &procedure,
                                        const std::optional<QJsonValue> &input) const
{
    HTTPRequest request;
    request.method = "POST";
    request.url = m_client.routes().trpc(procedure);
    request.timeout = timeout;
    request.headers.set("Content-Type", "application/json");
    // An absent input and a JSON null differ: null is sent as {"json":null}, while an absent one
    // also carries the "undefined" marker.
    request.body = input ? encodeEnvelope(*input) : noInputBody();
    return request;
}

BackendError TRPCClient::decodingError(const LensCore::JsonDecodeError &error)
{
    using Kind = LensCore::JsonDecodeError::Kind;
    // The first three kinds concern one particular value, so its path is reported; for the others
    // the result as a whole is named.
    switch (error.kind()) {
    case Kind::Missing:
    case Kind::Null:
    case Kind::WrongType:
        return BackendError::decoding(error.path());
    case Kind::NotJson:
    case Kind::Corrupt:
        break;
    }
    return BackendError::decoding(u"trpc.result"_s);
}

} // namespace LensBackend
