#pragma once

#include "backend/account/AuthAPI.h"
#include "backend/catalog/CatalogRepository.h"
#include "backend/coordinator/AuthState.h"
#include "backend/coordinator/BootstrapState.h"
#include "backend/coordinator/CatalogState.h"
#include "backend/http/BackendConfig.h"
#include "backend/http/BackendRoutes.h"
#include "backend/http/ConnectivityMonitor.h"
#include "backend/session/SessionManager.h"
#include "core/Clock.h"
#include "core/DataUpdateNotice.h"
#include "core/NoticeStore.h"
#include "core/WatchCatalogContext.h"

#include <QDateTime>
#include <QList>
#include <QObject>
#include <QPointer>

#include <QCoro/QCoroTask>

#include <functional>
#include <memory>
#include <optional>

namespace LensBackend {

// The application's one state machine for the session, the sign-in bootstrap and the
// catalog. The windows read its states and call its operations for every change of session
// state; single account steps go straight to auth().
//
// Main thread only. Operations are coroutines that may interleave at each co_await; a
// session generation, raised on every path that drops the session, makes validations, syncs
// and account steps that started under an older session discard their results. Properties
// notify only on a real change, except `catalog`, which notifies on every assignment.
// Assignments made in a row are announced together once the last of them is stored, so a
// slot never sees a half-made transition.
//
// Operations that can fail throw AuthFailure (didAuthenticate, continueFromVerification,
// acceptProviderConsent, declineProviderConsent, deleteAccount); the others never fail and
// turn every failure into a state. The coordinator may be destroyed while an operation is
// suspended: the operation then ends quietly.
class SessionCoordinator final : public QObject
{
    Q_OBJECT
    Q_PROPERTY(LensBackend::AuthState authState READ authState NOTIFY authStateChanged)
    Q_PROPERTY(
        LensBackend::BootstrapState bootstrapState READ bootstrapState NOTIFY bootstrapStateChanged)
    Q_PROPERTY(LensBackend::CatalogState catalogState READ catalogState NOTIFY catalogStateChanged)
    Q_PROPERTY(std::optional<LensBackend::CachedCatalog> catalog READ catalog NOTIFY catalogChanged)
    Q_PROPERTY(std::optional<LensCore::DataUpdateNotice> notice READ notice NOTIFY noticeChanged)
    Q_PROPERTY(std::optional<QDateTime> signedUpAt READ signedUpAt NOTIFY signedUpAtChanged)

public:
    // The services the coordinator is built from. The coordinator shares ownership.
    struct Dependencies
    {
        BackendConfig config;
        std::shared_ptr<SessionManager> session;
        std::shared_ptr<AuthAPI> auth;
        std::shared_ptr<CatalogRepository> catalog;
        LensCore::NoticeStore notices;
        std::shared_ptr<ConnectivityMonitor> connectivity;
        LensCore::Clock now; // callable from any thread
    };

    using CatalogChangeHandler = std::function<void(const CachedCatalog &)>;
    // The context and, while signed in with a catalog, the cache file's location.
    using WatchContextHandler =
        std::function<void(const LensCore::WatchCatalogContext &, const std::optional<QString> &)>;

    // Reads nothing and calls no dependency; start() begins the work.
    explicit SessionCoordinator(Dependencies dependencies, QObject *parent = nullptr);
    ~SessionCoordinator() override;

    const AuthState &authState() const { return m_authState; }
    const BootstrapState &bootstrapState() const { return m_bootstrapState; }
    const CatalogState &catalogState() const { return m_catalogState; }
    const std::optional<CachedCatalog> &catalog() const { return m_catalog; }
    const std::optional<LensCore::DataUpdateNotice> &notice() const { return m_notice; }
    // The moment of the last hand-over to the e-mail verification screen; never cleared.
    const std::optional<QDateTime> &signedUpAt() const { return m_signedUpAt; }

    // The account service here is the one given, seen through the coordinator: it notes each
    // request that may bring an account in, which a late deletion answer must not undo.
    const Dependencies &dependencies() const { return m_deps; }
    const BackendConfig &config() const { return m_deps.config; }
    BackendRoutes routes() const { return BackendRoutes{m_deps.config}; }
    AuthAPI &auth() const { return *m_deps.auth; }
    bool isSignedIn() const { return m_authState.is<AuthState::SignedIn>(); }
    // The account while signed in, absent otherwise.
    std::optional<AccountSummary> account() const;

    // Called with each catalog the coordinator takes on (the cached one at start, each
    // updated one after a sync), never when it drops one. Set before start().
    void setOnCatalogChange(CatalogChangeHandler handler)
    {
        m_onCatalogChange = std::move(handler);
    }
    void setOnWatchContextChange(WatchContextHandler handler)
    {
        m_onWatchContextChange = std::move(handler);
    }

    // Runs once; a later call, also during the first, returns at once.
    QCoro::Task<> start();
    // Re-validates and re-syncs (signed in) or reloads the bootstrap (signed out), at most
    // once per 30 seconds counted from start() or the previous check.
    QCoro::Task<> becameActive();
    QCoro::Task<> loadBootstrap();
    // The session in place now. A screen takes it before an account step whose reply
    // completes the sign-in, so that a reply landing after that session ended changes nothing.
    struct SessionMark
    {
        qint64 generation = 0;
    };
    SessionMark sessionMark() const { return {m_sessionGeneration}; }

    // A sign-in under way while the user is away from the app (a provider's page, a passkey
    // prompt): held from before the first request until the finish is back. Until it ends a
    // late deletion answer waits, as it does for every request that may bring an account in.
    class AccountStep
    {
    public:
        AccountStep() = default;
        AccountStep(AccountStep &&other) noexcept;
        AccountStep &operator=(AccountStep &&other) noexcept;
        AccountStep(const AccountStep &) = delete;
        AccountStep &operator=(const AccountStep &) = delete;
        ~AccountStep() { end(); }
        void end();

    private:
        friend class SessionCoordinator;
        explicit AccountStep(SessionCoordinator *owner);
        QPointer<SessionCoordinator> m_owner;
    };
    AccountStep accountStep() { return AccountStep(this); }

    // After every successful sign-in step: fetches the account and enters the state it
    // calls for. Throws AuthFailure. With `since`, does nothing once that session was dropped.
    QCoro::Task<> didAuthenticate();
    QCoro::Task<> didAuthenticate(SessionMark since);
    QCoro::Task<> continueFromVerification();
    QCoro::Task<> continueFromVerification(SessionMark since);
    // A registration is done; waits for the e-mail verification.
    void didRegister(QString email);
    // Both change nothing local when the consent's session was dropped before the answer.
    QCoro::Task<> acceptProviderConsent();
    QCoro::Task<> declineProviderConsent();
    // Schedules the account's deletion, wipes the local data and signs out. The answer
    // belongs to the account that asked, whenever it comes: it waits while a step that may
    // bring an account in is under way, or while the stored session's account is not named
    // yet (such a session counts as another account); then it is applied when the account
    // that asked is in, or nobody is, and dropped otherwise. A refusal ends the session only
    // while the session that asked is still the one in.
    QCoro::Task<> deleteAccount();
    // The catalog stays.
    QCoro::Task<> signOut();
    QCoro::Task<> retryCatalog();
    void dismissNotice();

Q_SIGNALS:
    void authStateChanged();
    void bootstrapStateChanged();
    void catalogStateChanged();
    void catalogChanged();
    void noticeChanged();
    void signedUpAtChanged();

private:
    enum class Change { authState, bootstrapState, catalogState, catalog, notice, signedUpAt };
    class Batch;
    class WatchedAuth;
    // A deletion the backend scheduled, waiting to learn who is in.
    struct LateDeletion
    {
        std::optional<qint64> userId; // the account that asked
        QDateTime scheduledFor;
    };

    static Dependencies watchingSteps(Dependencies dependencies, SessionCoordinator *owner);
    void stepBegan() { ++m_stepsUnderWay; }
    void stepEnded();
    // A step stored a session: whose it is, only the backend can say.
    void sessionStored();
    // Raises the generation: the session in place ends.
    void newSessionGeneration();
    // Applies or drops the late deletion once nothing under way or stored can still turn out
    // to be another account.
    QCoro::Task<> settleLateDeletion();

    QCoro::Task<> expireSession();
    QCoro::Task<bool> validateSession();
    QCoro::Task<> syncCatalog();
    QCoro::Task<> handleCatalogFailure(CatalogSyncError error);
    // Removes everything held for the account, then signs out with `reason`.
    QCoro::Task<> wipeLocalData(SignedOutReason reason);
    QCoro::Task<> connectivityRestored();
    QCoro::Task<> completeSignIn(qint64 generation);
    QCoro::Task<> enterSignedOut(std::optional<SignedOutReason> reason);
    // Passes `step`'s outcome on; a refused session is ended first, but with `generation`
    // only while that session is still the current one.
    template <typename T>
    QCoro::Task<T> endingSessionOnRefusal(QCoro::Task<T> step,
                                          std::optional<qint64> generation = std::nullopt);
    void registerReconnectHandler();
    void publishWatchContext();
    std::optional<QString> currentEmail() const;

    void setAuthState(AuthState value);
    void setBootstrapState(BootstrapState value);
    void setCatalogState(CatalogState value);
    void setCatalog(std::optional<CachedCatalog> value);
    void setNotice(std::optional<LensCore::DataUpdateNotice> value);
    void notify(Change change);
    void flush();

    const Dependencies m_deps;

    AuthState m_authState;
    BootstrapState m_bootstrapState;
    CatalogState m_catalogState;
    std::optional<CachedCatalog> m_catalog;
    std::optional<LensCore::DataUpdateNotice> m_notice;
    std::optional<QDateTime> m_signedUpAt;
    CatalogChangeHandler m_onCatalogChange;
    WatchContextHandler m_onWatchContextChange;

    bool m_started = false;
    std::optional<QDateTime> m_lastActiveCheck;
    qint64 m_sessionGeneration = 0;
    // Requests that may bring an account in, and account steps, under way now.
    int m_stepsUnderWay = 0;
    // Sessions stored by those steps, ever.
    quint64 m_sessionsStored = 0;
    // The account of the stored session, once the backend named it.
    std::optional<qint64> m_sessionUserId;
    std::optional<LateDeletion> m_lateDeletion;
    // Only the bootstrap load started last may set its outcome.
    quint64 m_bootstrapLoads = 0;

    int m_batchDepth = 0;
    bool m_flushing = false;
    QList<Change> m_pending;
};

} // namespace LensBackend
