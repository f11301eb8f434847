#pragma once

#include "backend/http/BackendConfig.h"
#include "backend/http/HTTPTransport.h"
#include "backend/session/SecureStore.h"
#include "backend/session/SessionRecord.h"
#include "backend/session/SharedOutcome.h"
#include "core/Clock.h"

#include <QObject>

#include <memory>
#include <optional>

namespace LensBackend {

// Owns the signed-in session: reads the record from the secure store once, keeps it in
// memory, writes every change back, captures tokens from responses, refreshes the access
// token (one refresh at a time for the application) and forgets the session.
//
// Main thread. Operations are coroutines that may interleave at each co_await; state read
// before an await is checked again after it. Failures: BackendError, and SecureStoreError
// from writes. The object must outlive the operations it started, except a refresh, which
// ends quietly when the object is gone.
//
// The session epoch rises when the session is cleared, when a record is made where there
// was none, when a step sent without the session (a sign-in, a sign-up, a finish) stores
// tokens, and when a renewal names another user. A renewal of the same session keeps it. Work
// begun for one session (a refresh, a retry, a capture, an account summary, a clear) changes
// nothing once the epoch has moved on.
class SessionManager final : public QObject
{
    Q_OBJECT
public:
    using Epoch = quint64;

    // The access token to send and the session it belongs to.
    struct Access
    {
        QString token;
        Epoch epoch;
    };

    SessionManager(BackendConfig config, std::shared_ptr<SecureStore> store,
                   std::shared_ptr<HTTPTransport> transport, QString clientHeader,
                   LensCore::Clock now, QObject *parent = nullptr);

    Epoch epoch() const { return m_epoch; }

    QCoro::Task<std::optional<SessionRecord>> record();
    QCoro::Task<bool> hasSession();
    // Does nothing without a stored record; with an epoch, nothing once it has moved on.
    QCoro::Task<> setAccount(std::optional<AccountSummary> account,
                             std::optional<Epoch> epoch = std::nullopt);
    // "Bearer " + the access token.
    QCoro::Task<QString> authorizationHeader();
    QCoro::Task<QString> accessToken();
    // Refreshes first when the front token says the access token expires within 60 s.
    QCoro::Task<Access> validTokens();
    // After the backend rejected `rejected`: refreshes unless the token was already
    // replaced. With an epoch, fails with `unauthenticated` when that session is gone.
    QCoro::Task<> refreshAfter(QString rejected, std::optional<Epoch> epoch = std::nullopt);
    // Runs or joins the single refresh of the current session.
    QCoro::Task<> refresh();
    // Applies the session headers of one response. With an epoch (the response belongs to a
    // request sent with that session's token), does nothing once the epoch has moved on;
    // without one, tokens it brings over a record start a new session.
    QCoro::Task<> capture(HTTPResponse response, std::optional<Epoch> epoch = std::nullopt);
    // Forgets the session; with an epoch only while that session is current.
    QCoro::Task<> clear(std::optional<Epoch> epoch = std::nullopt);
    QCoro::Task<> save(SessionRecord record);

private:
    struct RefreshFlight
    {
        Epoch epoch;
        SharedOutcome outcome;
    };

    QCoro::Task<std::optional<SessionRecord>> load();
    QCoro::Task<> runRefresh(std::shared_ptr<RefreshFlight> flight);
    QCoro::Task<> performRefresh(Epoch epoch);

    const BackendConfig m_config;
    const std::shared_ptr<SecureStore> m_store;
    const std::shared_ptr<HTTPTransport> m_transport;
    const QString m_clientHeader;
    const LensCore::Clock m_now;

    std::optional<SessionRecord> m_cached;
    bool m_loaded = false;
    std::shared_ptr<SharedOutcome> m_pendingLoad;
    std::shared_ptr<RefreshFlight> m_inFlightRefresh;
    Epoch m_epoch = 0;
};

} // namespace LensBackend
