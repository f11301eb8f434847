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
#include <QHash>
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
// Main thread only. Operations are coroutines that may interleave at each co_await. Work
// begun under one session acts only on that session: a session generation, raised on every
// path that drops the session, and the session manager's epoch, raised by every step that
// stores a session, make validations, syncs, refusals, wipes and account steps that started
// under an older session discard their results. Properties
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
    // late deletion answer waits, as it does for every request that may bring an account in;
    // except that a deletion of the session still in calls off the steps that can be called
    // off (`callOff` closes the page or prompt) and applies at once.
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
        AccountStep(SessionCoordinator *owner, std::function<void()> callOff);
        QPointer<SessionCoordinator> m_owner;
        quint64 m_id = 0;
    };
    AccountStep accountStep(std::function<void()> callOff = {})
    {
        return AccountStep(this, std::move(callOff));
    }

    // After every successful sign-in step: fetches the account and enters the state it
    // calls for. Throws AuthFailure. With `since`, does nothing once that session was dropped.
    // A state shown for an earlier session gives way to `launching` while the account is asked
    // for; when that fails, or another session was stored meanwhile, to the welcome (signed out
    // without a reason), as at start-up; the stored session stays.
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
    // belongs to the account that asked, whenever it comes: while the session that asked is
    // still in it applies at once (calling off the pages left open); otherwise it waits while
    // a step that may bring an account in is under way, or while the stored session's account
    // is not named yet (such a session counts as another account); then it is applied when
    // the account that asked is in, or nobody is, and dropped otherwise. Nobody else is shown
    // its date: once an unnamed session ended, the wipe keeps the reason shown. A refusal
    // ends the session only while the session that asked is still the one in. Like the
    // consent answers, refused before anything is sent unless the state shown is the stored
    // session's and the backend has named its account.
    QCoro::Task<> deleteAccount();
    // The catalog stays. A session stored meanwhile (a sign-in from another window) stays and
    // is shown once its account is known, never the account signed out of.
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
    // The session some work began under.
    struct Under
    {
        qint64 generation = 0;
        SessionManager::Epoch epoch = 0;
    };
    // A deletion the backend scheduled, waiting to learn who is in.
    struct LateDeletion
    {
        std::optional<qint64> userId; // the account that asked
        QDateTime scheduledFor;
        std::optional<Under> asked; // absent once no session in can be the one that asked
        bool quiet = false;         // an unnamed session was in since: its date is not shown
    };
    // The account the backend named for one session.
    struct NamedSession
    {
        SessionManager::Epoch epoch = 0;
        qint64 userId = 0;
    };

    static Dependencies watchingSteps(Dependencies dependencies, SessionCoordinator *owner);
    quint64 stepBegan(std::function<void()> callOff);
    void stepEnded(quint64 id);
    // Raises the generation: the session in place ends.
    void newSessionGeneration();
    Under under() const;
    // The session begun under is still the one in.
    bool isCurrent(Under since) const;
    // The session begun under may be ended: no sign-out since, and it is still the one in or
    // ended with no other session stored since.
    QCoro::Task<bool> mayEnd(Under since);
    // The account of the stored session, once the backend named it.
    std::optional<qint64> sessionUserId() const;
    // The state shown is the stored session's own.
    bool showsStoredSession() const;
    // Before an action the user takes as the account shown: throws AuthFailure unless that is
    // the stored session's account and the backend has named it.
    void requireShownSession() const;
    // A session stored over one being ended: completed unless already shown.
    QCoro::Task<> showStoredSession();
    // Applies or drops the late deletion once nothing under way or stored can still turn out
    // to be another account.
    QCoro::Task<> settleLateDeletion();
    // Puts back a deletion whose wipe met a session stored meanwhile.
    void rearm(LateDeletion late);

    // Ends the session begun under `epoch`; another one stored since stays.
    QCoro::Task<> expireSession(std::optional<SessionManager::Epoch> epoch = std::nullopt);
    QCoro::Task<bool> validateSession();
    QCoro::Task<> syncCatalog();
    QCoro::Task<> handleCatalogFailure(CatalogSyncError error, SessionManager::Epoch epoch);
    // Removes everything held for the session in now, then signs out with `reason`, or,
    // without one, with the reason already shown. A session stored meanwhile stays, and so
    // does everything else then.
    // Whether it went through.
    QCoro::Task<bool> wipeLocalData(std::optional<SignedOutReason> reason);
    QCoro::Task<> connectivityRestored();
    QCoro::Task<> completeSignIn(qint64 generation);
    QCoro::Task<> nameStoredSession(qint64 generation);
    QCoro::Task<> enterSignedOut(std::optional<SignedOutReason> reason);
    // Passes `step`'s outcome on; a refused session is ended first, but only while the
    // session begun under may still be ended.
    template <typename T>
    QCoro::Task<T> endingSessionOnRefusal(QCoro::Task<T> step, Under since);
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
    // The session the state shown belongs to; absent while signed out or launching.
    std::optional<SessionManager::Epoch> m_shownFor;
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
    // Requests that may bring an account in, and account steps, under way now, by id; each
    // with what calls it off, if it can be.
    QHash<quint64, std::function<void()>> m_stepsUnderWay;
    quint64 m_lastStep = 0;
    std::optional<NamedSession> m_named;
    std::optional<LateDeletion> m_lateDeletion;
    // Only the bootstrap load started last may set its outcome.
    quint64 m_bootstrapLoads = 0;

    int m_batchDepth = 0;
    bool m_flushing = false;
    QList<Change> m_pending;
};

} // namespace LensBackend
