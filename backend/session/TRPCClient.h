#pragma once

#include "backend/http/BackendError.h"
#include "backend/session/BackendClient.h"
#include "core/JsonReader.h"

#include <QByteArray>
#include <QJsonValue>
#include <QString>

#include <QCoro/QCoroTask>

#include <optional>
#include <utility>

namespace LensBackend {

// One backend tRPC procedure call per request: queries as GET with the input in the
// query item "input", mutations as POST with the input in the body, results read from
// {"result":{"data":{"json": output}}}. Immutable; any number of calls may run at once.
//
// An output is read by `as(const LensCore::JsonReader &data)`, which reads the key
// "json" of the "data" object (e.g. `data.object(TRPCClient::outputKey, MeResponse::read)`),
// so a failure names its path from the top of the body. Inputs are JSON values whose
// absent optional members the caller leaves out. Every call throws BackendError.
class TRPCClient
{
public:
    static constexpr QLatin1StringView outputKey{"json"};

    explicit TRPCClient(BackendClient client) : m_client(std::move(client)) {}

    const BackendClient &client() const { return m_client; }

    template <typename F>
    auto query(QString procedure, AuthorizationMode auth, F as) const
        -> QCoro::Task<std::invoke_result_t<F &, const LensCore::JsonReader &>>
    {
        return query(std::move(procedure), std::nullopt, auth, std::move(as));
    }
    template <typename F>
    auto query(QString procedure, std::optional<QJsonValue> input, AuthorizationMode auth,
               F as) const -> QCoro::Task<std::invoke_result_t<F &, const LensCore::JsonReader &>>
    {
        return call(&TRPCClient::queryRequest, std::move(procedure), std::move(input), auth,
                    std::move(as));
    }

    template <typename F>
    auto mutation(QString procedure, AuthorizationMode auth, F as) const
        -> QCoro::Task<std::invoke_result_t<F &, const LensCore::JsonReader &>>
    {
        return mutation(std::move(procedure), std::nullopt, auth, std::move(as));
    }
    template <typename F>
    auto mutation(QString procedure, std::optional<QJsonValue> input, AuthorizationMode auth,
                  F as) const
        -> QCoro::Task<std::invoke_result_t<F &, const LensCore::JsonReader &>>
    {
        return call(&TRPCClient::mutationRequest, std::move(procedure), std::move(input), auth,
                    std::move(as));
    }

    // The body of a mutation without input: 45 bytes, exactly as the backend expects it.
    static const QByteArray &noInputBody();

    // {"json": input}, compact, keys sorted, "/" unescaped. Throws decoding("trpc.input").
    static QByteArray encodeEnvelope(const QJsonValue &input);

    // Throws decoding: the path of a missing, null or mistyped value, or "trpc.result"
    // when the body is not JSON or a value is unreadable (a date in neither form).
    template <typename F>
    static auto decodeResult(const QByteArray &body, F &as)
    {
        try {
            const LensCore::JsonReader top = LensCore::JsonReader::parse(body);
            return top.object(QLatin1StringView("result"), [&as](const LensCore::JsonReader &r) {
                return r.object(QLatin1StringView("data"), as);
            });
        } catch (const LensCore::JsonDecodeError &e) {
            throw decodingError(e);
        }
    }

    // Requests as sent; throw decoding("trpc.input") or decoding("trpc.url").
    HTTPRequest queryRequest(const QString &procedure,
                             const std::optional<QJsonValue> &input) const;
    HTTPRequest mutationRequest(const QString &procedure,
                                const std::optional<QJsonValue> &input) const;

private:
    using RequestBuilder = HTTPRequest (TRPCClient::*)(const QString &,
                                                       const std::optional<QJsonValue> &) const;

    // Builds the request inside the task, so that a failure to build it is the task's too.
    template <typename F>
    auto call(RequestBuilder build, QString procedure, std::optional<QJsonValue> input,
              AuthorizationMode auth, F as) const
        -> QCoro::Task<std::invoke_result_t<F &, const LensCore::JsonReader &>>
    {
        // The call may outlive this value; and GCC 12 does not destroy temporaries inside a
        // co_await expression reliably, so the awaited task is a named local.
        const BackendClient client = m_client;
        QCoro::Task<HTTPResult> sending = client.send((this->*build)(procedure, input), auth);
        const HTTPResult result = co_await std::move(sending);
        co_return decodeResult(result.body, as);
    }

    static BackendError decodingError(const LensCore::JsonDecodeError &error);

    BackendClient m_client;
};

} // namespace LensBackend
