/*
 * Carries a request from the caller to a checked result. In session mode, send runs perform once
 * and, after a 401, refreshes the session and runs it again; validate then turns the answer into a
 * result or a BackendError. The token and epoch that perform hands back in Attempt tie the
 * refresh, the retry and the final clear to the session the first attempt used.
 */
#include "backend/session/BackendClient.h"

#include "backend/http/BackendError.h"
#include "backend/http/Log.h"
#include "core/JsonReader.h"

using namespace Qt::Literals::StringLiterals;

namespace LensBackend {

namespace {

struct Attempt
{
    HTTPResult result;
    // Token and epoch stay absent when the mode is none; send relies on this to tell whether there
    // is a token to refresh.
    std::optional<QString> token;
    std::optional<SessionManager::Epoch> epoch;
};

// One attempt. With `requiredEpoch`, the token must belong to that session, else nothing is
// sent and the attempt fails as unauthenticated.
QCoro::Task<Attempt> perform(HTTPRequest request, AuthorizationMode mode,
                             std::shared_ptr<HTTPTransport> transport,
                             std::shared_ptr<SessionManager> session, QString clientHeader,
                             std::optional<SessionManager::Epoch> requiredEpoch)
{
    request.headers.set("st-auth-mode", "header");
    request.headers.set("X-QV-Client", clientHeader.toUtf8());
    if (!request.headers.contains("Accept"))
        request.headers.set("Accept", "application/json");
    // Removed after the caller's headers are in place, so neither goes out even if the caller set
    // it.
    request.headers.remove("Origin");
    request.headers.remove("Cookie");

    Attempt attempt;
    if (mode == AuthorizationMode::session) {
        // Awaited outside the try below, so a failure to get tokens reaches the caller as thrown,
        // not wrapped as a transport error.
        const SessionManager::Access access = co_await session->validTokens();
        // The session may have been replaced while the refresh ran; a request begun under one
        // session must not go out with another's token.
        if (requiredEpoch && access.epoch != *requiredEpoch)
            throw BackendError::unauthenticated();
        request.headers.set("Authorization", "Bearer " + access.token.toUtf8());
        attempt.token = access.token;
        attempt.epoch = access.epoch;
    }

    const auto start = std::chrono::system_clock::now();
    try {
        attempt.result = co_await transport->send(request);
    } catch (...) {
        Log::request(request, 0, true, start);
        throw BackendError::transport(std::current_exception());
    }
    Log::request(request, attempt.result.response.status, false, start);

    // Runs for every status, before validate can throw, so error answers are captured too. A
    // failure here is only logged: the answer has already arrived and still goes to the caller.
    try {
        co_await session->capture(attempt.result.response, attempt.epoch);
    } catch (...) {
        qCCritical(Log::auth(), "Storing the session failed");
    }
    co_return attempt;
}

} // namespace

BackendClient::BackendClient(BackendConfig config, std::shared_ptr<HTTPTransport> transport,
                             std::shared_ptr<SessionManager> session, QString clientHeader)
    : m_config(std::move(config)), m_transport(std::move(transport)), m_session(std::move(session)),
      m_clientHeader(std::move(clientHeader))
{}

QString BackendClient::clientHeader(const QString &version)
{
    return u"vantrel-lenses/"_s + version + u" (macos)"_s;
}

std::optional<BackendClient::TRPCErrorEnvelope>
BackendClient::TRPCErrorEnvelope::decode(const QByteArray &body)
{
    using LensCore::JsonReader;
    try {
        const JsonReader reader = JsonReader::parse(body);
        return reader.object("error"_L1, [](const JsonReader &error) {
            return error.object("json"_L1, [](const JsonReader &json) {
                TRPCErrorEnvelope envelope;
                envelope.message = json.text("message"_L1);
                json.object("data"_L1, [&](const JsonReader &data) {
                    envelope.code = data.text("code"_L1);
                    envelope.httpStatus = data.optInteger("httpStatus"_L1);
                    // The callback fills envelope by reference; the 0 is only a value to return.
                    return 0;
                });
                return envelope;
            });
        });
    } catch (const LensCore::JsonDecodeError &) {
        return std::nullopt;
    }
}

HTTPResult BackendClient::validate(HTTPResult result)
{
    const int status = result.response.status;
    if (status == 304 || (status >= 200 && status <= 299))
        return result;
    // The body is tried before the bare status, so a 401 with a readable error body throws lensApp
    // or trpc, not unauthenticated.
    if (std::optional<LensAppError> error = LensAppError::decode(result.body))
        throw BackendError::lensApp(std::move(*error), status);
    // The status inside the envelope wins: an HTTP 500 whose body says 404 is reported as 404, and
    // as 500 when the body gives none.
    if (std::optional<TRPCErrorEnvelope> envelope = TRPCErrorEnvelope::decode(result.body))
        throw BackendError::trpc(envelope->code, envelope->message,
                                 envelope->httpStatus.value_or(status));
    if (status == 401)
        throw BackendError::unauthenticated();
    throw BackendError::http(status);
}

QCoro::Task<HTTPResult> BackendClient::send(HTTPRequest request, AuthorizationMode auth) const
{
    // Copied: the client may be gone before the request ends.
    const std::shared_ptr<HTTPTransport> transport = m_transport;
    const std::shared_ptr<SessionManager> session = m_session;
    const QString clientHeader = m_clientHeader;

    Attempt first = co_await perform(request, auth, transport, session, clientHeader, std::nullopt);
    if (first.result.response.status != 401 || auth != AuthorizationMode::session || !first.token)
        co_return validate(std::move(first.result));

    co_await session->refreshAfter(*first.token, first.epoch);
    // perform changed only its own copy of the request, so the retry starts again from the
    // caller's headers and gets the new token.
    Attempt second = co_await perform(request, AuthorizationMode::session, transport, session,
                                      clientHeader, first.epoch);
    // A fresh token was refused as well, so the session of that epoch is cleared and there is no
    // third attempt.
    if (second.result.response.status == 401) {
        co_await session->clear(first.epoch);
        throw BackendError::unauthenticated();
    }
    co_return validate(std::move(second.result));
}

} // namespace LensBackend
