#pragma once

#include "backend/http/BackendConfig.h"
#include "backend/http/BackendRoutes.h"
#include "backend/http/HTTPTransport.h"
#include "backend/session/SessionManager.h"

#include <memory>
#include <optional>

namespace LensBackend {

enum class AuthorizationMode {
    none,    // no session token is added
    session, // "Authorization: Bearer <access token>", one refresh and retry after a 401
};

// The one road of every backend request (except the session refresh): fixed headers, the
// bearer token, one timing line per attempt, token capture, one refresh-and-retry after a
// 401, and the mapping of every failure to BackendError. A value; copies share the
// transport and the session manager. Main thread.
class BackendClient
{
public:
    // The backend's tRPC error body.
    struct TRPCErrorEnvelope
    {
        QString code;
        QString message;
        std::optional<qint64> httpStatus;

        static std::optional<TRPCErrorEnvelope> decode(const QByteArray &body);
        bool operator==(const TRPCErrorEnvelope &) const = default;
    };

    BackendClient(BackendConfig config, std::shared_ptr<HTTPTransport> transport,
                  std::shared_ptr<SessionManager> session, QString clientHeader);

    // "vantrel-lenses/<version> (macos)", the value of "X-QV-Client".
    static QString clientHeader(const QString &version);

    const BackendConfig &config() const { return m_config; }
    BackendRoutes routes() const { return BackendRoutes{m_config}; }
    const std::shared_ptr<SessionManager> &session() const { return m_session; }
    const std::shared_ptr<HTTPTransport> &transport() const { return m_transport; }
    const QString &clientHeader() const { return m_clientHeader; }

    // Sends a request the caller built completely (method, URL, time-out, body, special
    // headers). Returns a response with status 200-299 or 304; throws BackendError.
    QCoro::Task<HTTPResult> send(HTTPRequest request, AuthorizationMode auth) const;

    // Status 304 and 200-299 pass; otherwise the body and status decide the BackendError.
    static HTTPResult validate(HTTPResult result);

private:
    const BackendConfig m_config;
    const std::shared_ptr<HTTPTransport> m_transport;
    const std::shared_ptr<SessionManager> m_session;
    const QString m_clientHeader;
};

} // namespace LensBackend
