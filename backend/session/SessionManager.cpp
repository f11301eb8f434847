/*
 * Turns stored bytes and response headers into one in-memory session record and hands out access
 * tokens from it. Callers go through load, which fills m_cached from the store; validTokens adds a
 * refresh when expiry is near, and a refresh sends the refresh token and passes a successful reply
 * to capture, which saves the new tokens. Coroutines interleave at each co_await, so steps that
 * carry an epoch compare it with m_epoch after waiting. Memory changes before the store does, so
 * later callers see the new state at once.
 */
#include "backend/session/SessionManager.h"

#include "backend/http/BackendError.h"
#include "backend/http/BackendRoutes.h"
#include "backend/http/Log.h"
#include "backend/session/FrontToken.h"

#include <QPointer>

using namespace Qt::Literals::StringLiterals;

namespace LensBackend {

namespace {

constexpr std::chrono::seconds refreshTimeout{60};
constexpr qint64 expiryMarginSeconds = 60;

// A header's text; an empty value counts as absent.
std::optional<QString> headerText(const HTTPResponse &response, const QByteArray &name)
{
    const std::optional<QByteArray> value = response.headers.value(name);
    if (!value || value->isEmpty())
        return std::nullopt;
    return QString::fromUtf8(*value);
}

std::optional<QString> userIdOf(const std::optional<QString> &frontToken)
{
    if (!frontToken)
        return std::nullopt;
    const std::optional<FrontToken> decoded = FrontToken::decode(*frontToken);
    return decoded ? std::optional<QString>(decoded->userId) : std::nullopt;
}

} // namespace

SessionManager::SessionManager(BackendConfig config, std::shared_ptr<SecureStore> store,
                               std::shared_ptr<HTTPTransport> transport, QString clientHeader,
                               LensCore::Clock now, QObject *parent)
    : QObject(parent), m_config(std::move(config)), m_store(std::move(store)),
      m_transport(std::move(transport)), m_clientHeader(std::move(clientHeader)),
      m_now(std::move(now))
{}

QCoro::Task<std::optional<SessionRecord>> SessionManager::load()
{
    // Returned as copies: QCoro's co_return moves from a non-const lvalue.
    using Copy = std::optional<SessionRecord>;
    if (m_loaded)
        co_return Copy(m_cached);
    // A read is already under way, so this caller waits for it and does not start a second one.
    // The local pointer keeps the outcome alive, because the first caller drops m_pendingLoad
    // before finishing it.
    if (const std::shared_ptr<SharedOutcome> pending = m_pendingLoad) {
        co_await pending->wait();
        co_return Copy(m_cached);
    }
    const auto pending = std::make_shared<SharedOutcome>();
    m_pendingLoad = pending;
    std::optional<QByteArray> bytes;
    try {
        bytes = co_await m_store->read(m_config.namespace_);
    } catch (...) {
        // An unreadable store counts as no session.
    }
    // A save or clear during the read wins over what was read.
    if (!m_loaded) {
        m_cached = bytes ? SessionRecord::fromJson(*bytes) : std::nullopt;
        m_loaded = true;
    }
    m_pendingLoad.reset();
    pending->finish();
    co_return Copy(m_cached);
}

QCoro::Task<std::optional<SessionRecord>> SessionManager::record()
{
    co_return co_await load();
}

QCoro::Task<bool> SessionManager::hasSession()
{
    const std::optional<SessionRecord> record = co_await load();
    co_return record.has_value();
}

QCoro::Task<> SessionManager::setAccount(std::optional<AccountSummary> account,
                                         std::optional<Epoch> epoch)
{
    std::optional<SessionRecord> current = co_await load();
    // Checked after load, since another session may have been saved while the store was being
    // read.
    if (!current || (epoch && *epoch != m_epoch))
        co_return;
    current->account = std::move(account);
    co_await save(*current);
}

QCoro::Task<QString> SessionManager::authorizationHeader()
{
    const auto tokens = co_await validTokens();
    co_return u"Bearer "_s + tokens.token;
}

QCoro::Task<QString> SessionManager::accessToken()
{
    const auto tokens = co_await validTokens();
    co_return tokens.token;
}

QCoro::Task<SessionManager::Access> SessionManager::validTokens()
{
    const std::optional<SessionRecord> current = co_await load();
    if (!current)
        throw BackendError::unauthenticated();
    if (current->tokens.frontToken) {
        const std::optional<FrontToken> front = FrontToken::decode(*current->tokens.frontToken);
        // With the clock at 12:00:00, an expiry of 12:00:30 refreshes first, while one of exactly
        // 12:01:00 does not. When the front token is absent or cannot be decoded, the access token
        // is handed out as it is.
        if (front && front->accessTokenExpiry < m_now().addSecs(expiryMarginSeconds))
            co_await refresh();
    }
    // The refresh may have replaced the tokens or cleared the session, so the record is fetched
    // again. It is in memory by now, so load does not suspend and the token and m_epoch returned
    // below belong together.
    const std::optional<SessionRecord> after = co_await load();
    if (!after)
        throw BackendError::unauthenticated();
    co_return Access{after->tokens.accessToken, m_epoch};
}

QCoro::Task<> SessionManager::refreshAfter(QString rejected, std::optional<Epoch> epoch)
{
    const std::optional<SessionRecord> current = co_await load();
    if (!current || (epoch && *epoch != m_epoch))
        throw BackendError::unauthenticated();
    // Suppose two requests are rejected with token A. The first refreshes to B; the second then
    // finds B stored and returns without another refresh, ready to be sent again with B.
    if (current->tokens.accessToken == rejected)
        co_await refresh();
}

QCoro::Task<> SessionManager::refresh()
{
    // A refresh still running for an earlier session serves nobody now.
    if (!m_inFlightRefresh || m_inFlightRefresh->epoch != m_epoch) {
        // The flight is stored before runRefresh is called, because a QCoro task runs at once up
        // to its first suspension. The returned task is dropped; the coroutine goes on by itself
        // and keeps the flight alive through its parameter.
        auto flight = std::make_shared<RefreshFlight>(RefreshFlight{m_epoch, {}});
        m_inFlightRefresh = flight;
        runRefresh(flight);
    }
    // Each caller holds its own pointer, since the first one to resume drops m_inFlightRefresh
    // while others still have to read the outcome.
    const std::shared_ptr<RefreshFlight> flight = m_inFlightRefresh;
    std::exception_ptr error;
    try {
        co_await flight->outcome.wait();
    } catch (...) {
        error = std::current_exception();
    }
    // A refresh begun meanwhile for a newer session is left in place, so that its callers can
    // still join it.
    if (m_inFlightRefresh == flight)
        m_inFlightRefresh.reset();
    if (error)
        throw BackendError::transport(error);
}

// Detached from every caller: a caller that goes away does not stop the refresh.
QCoro::Task<> SessionManager::runRefresh(std::shared_ptr<RefreshFlight> flight)
{
    std::exception_ptr error;
    try {
        co_await performRefresh(flight->epoch);
    } catch (...) {
        error = std::current_exception();
    }
    // Nobody awaits this task, so a failure reaches the callers only through the outcome.
    flight->outcome.finish(error);
}

QCoro::Task<> SessionManager::performRefresh(Epoch epoch)
{
    // The request may outlast this object. The transport is therefore held by its own pointer, and
    // self tells afterwards whether members may still be touched.
    const QPointer<SessionManager> self(this);
    const std::shared_ptr<HTTPTransport> transport = m_transport;
    const std::optional<SessionRecord> current = co_await load();
    if (!self || !current || m_epoch != epoch)
        throw BackendError::unauthenticated();

    HTTPRequest request;
    request.method = QByteArrayLiteral("POST");
    request.url = BackendRoutes{m_config}.url(BackendRoutes::sessionRefresh);
    request.timeout = refreshTimeout;
    // The refresh token authorizes this request, not the access token that is about to be
    // replaced.
    request.headers.set("Authorization", "Bearer " + current->tokens.refreshToken.toUtf8());
    request.headers.set("st-auth-mode", "header");
    request.headers.set("X-QV-Client", m_clientHeader.toUtf8());
    request.headers.set("rid", "session");

    const auto start = std::chrono::system_clock::now();
    HTTPResult result;
    try {
        result = co_await transport->send(request);
    } catch (...) {
        Log::request(request, 0, true, start);
        throw BackendError::transport(std::current_exception());
    }
    const int status = result.response.status;
    Log::request(request, status, false, start);

    // Comes before the status is looked at, so that a reply for a session since replaced, even a
    // 401, has no effect on the new one.
    if (!self || m_epoch != epoch)
        throw BackendError::unauthenticated();
    if (status >= 200 && status <= 299) {
        try {
            co_await capture(result.response, epoch);
        } catch (...) {
            // The new tokens then live in memory only.
        }
        co_return;
    }
    // Only a 401 ends the session here. Another failure status, such as 503, keeps the record, so
    // a later refresh can try again with the same token.
    if (status == 401) {
        co_await clear(epoch);
        throw BackendError::unauthenticated();
    }
    throw BackendError::http(status);
}

QCoro::Task<> SessionManager::capture(HTTPResponse response, std::optional<Epoch> epoch)
{
    const std::optional<QString> front = headerText(response, "front-token");
    // Handled before the token headers are read, so tokens in the same response are ignored.
    if (front == u"remove"_s) {
        co_await clear(epoch);
        co_return;
    }
    const std::optional<QString> access = headerText(response, "st-access-token");
    const std::optional<QString> refresh = headerText(response, "st-refresh-token");
    if (!front && !access && !refresh)
        co_return;

    std::optional<SessionRecord> current = co_await load();
    if (epoch && *epoch != m_epoch)
        co_return;
    if (current) {
        // Read before the front token is overwritten below; otherwise the new user would be
        // compared with itself.
        const std::optional<QString> previousUser = userIdOf(current->tokens.frontToken);
        if (access)
            current->tokens.accessToken = *access;
        if (refresh)
            current->tokens.refreshToken = *refresh;
        bool anotherUser = false;
        if (front) {
            current->tokens.frontToken = front;
            // If the stored token names user "7" and the new one "9", the account summary is
            // dropped and the epoch rises even for a renewal. If the previous user is unknown, the
            // summary is dropped too, but a renewal keeps its epoch.
            if (const std::optional<FrontToken> decoded = FrontToken::decode(*front)) {
                if (!previousUser || decoded->userId != *previousUser)
                    current->account.reset();
                anotherUser = previousUser && decoded->userId != *previousUser;
            }
        }
        // Tokens from a step sent without the session (a sign-in, a sign-up, a finish) are a
        // new session, whoever it turns out to be; renewed ones are the same session unless
        // they name another user. What was begun for the old one must not go on with these.
        if (!epoch || anotherUser)
            ++m_epoch;
        // A record is already cached, so save does not raise the epoch a second time.
        co_await save(*current);
    } else if (access && refresh) {
        // Named, not built inside the co_await: GCC 12 destroys such a temporary twice when
        // the awaited task throws.
        const SessionRecord created{SessionTokens{*access, *refresh, front}, std::nullopt};
        // A first record needs both tokens. Nothing was cached before it, so save raises the
        // epoch.
        co_await save(created);
    }
}

QCoro::Task<> SessionManager::clear(std::optional<Epoch> epoch)
{
    if (epoch && *epoch != m_epoch)
        co_return;
    // Memory is emptied before the first suspension, so callers see no session at once. Setting
    // m_loaded also keeps a read still under way from bringing the old record back.
    m_cached.reset();
    m_loaded = true;
    ++m_epoch;
    const std::shared_ptr<SecureStore> store = m_store;
    const QString account = m_config.namespace_;
    const QPointer<SessionManager> self(this);
    bool removed = true;
    try {
        co_await store->remove(account);
    } catch (...) {
        removed = false;
    }
    if (removed)
        co_return;
    qCCritical(Log::auth(), "Clearing the stored session failed");
    // An empty item reads as no session, so the next launch stays signed out; unless a new
    // session was saved meanwhile, whose write already replaced the item.
    if (!self || m_cached)
        co_return;
    try {
        co_await store->write(QByteArray(), account);
    } catch (...) {
        // Nothing more can be done; the failure is already logged.
    }
}

QCoro::Task<> SessionManager::save(SessionRecord record)
{
    // Only going from no cached record to one counts as a new session here. Replacing a record
    // keeps the epoch, which is why capture raises it itself where needed.
    if (!m_cached)
        ++m_epoch;
    // Set before the write, so the new record is in use even when the store throws.
    m_cached = record;
    m_loaded = true;
    co_await m_store->write(record.toJson(), m_config.namespace_);
}

} // namespace LensBackend
