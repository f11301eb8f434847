#include "backend/coordinator/SessionCoordinator.h"

#include "backend/session/SecureStore.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QPointer>

#include <type_traits>
#include <utility>

using namespace Qt::Literals::StringLiterals;
using LensCore::DataUpdateNotice;
using LensCore::WatchCatalogContext;

namespace LensBackend {

namespace {

// Activations closer together than this are ignored.
constexpr qint64 activeCheckIntervalMs = 30'000;

} // namespace

// Holds back the signals of the assignments made while it lives; the outermost one sends
// them, in the order they were made, once every value is in place.
class SessionCoordinator::Batch
{
public:
    explicit Batch(SessionCoordinator &owner) : m_owner(owner) { ++m_owner.m_batchDepth; }
    ~Batch()
    {
        if (--m_owner.m_batchDepth == 0)
            m_owner.flush();
    }
    Batch(const Batch &) = delete;
    Batch &operator=(const Batch &) = delete;

private:
    SessionCoordinator &m_owner;
};

// The account service as the coordinator hands it out: it tells the coordinator while a
// request that may bring an account in is under way, so that a late answer of an earlier
// session can tell whether someone else may be arriving. A finish counts whatever began its
// sign-in. A session such a request stores raises the session manager's epoch before the
// request ends.
class SessionCoordinator::WatchedAuth final : public AuthAPI
{
public:
    WatchedAuth(std::shared_ptr<AuthAPI> inner, SessionCoordinator *owner)
        : m_inner(std::move(inner)), m_owner(owner)
    {}

    QCoro::Task<AuthBootstrap> bootstrap() override { return m_inner->bootstrap(); }
    QCoro::Task<void> signIn(QString email, QString password,
                             std::optional<QString> turnstileToken) override
    {
        return bringing(
            m_inner->signIn(std::move(email), std::move(password), std::move(turnstileToken)),
            begin());
    }
    QCoro::Task<ConsentIntent> prepareEmailPasswordConsent(RegistrationLegal legal) override
    {
        return m_inner->prepareEmailPasswordConsent(std::move(legal));
    }
    QCoro::Task<SignUpOutcome> signUp(QString email, QString password, QString consentIntentId,
                                      std::optional<QString> turnstileToken) override
    {
        return signingUp(m_inner->signUp(std::move(email), std::move(password),
                                         std::move(consentIntentId), std::move(turnstileToken)),
                         begin());
    }
    QCoro::Task<void> completeEmailPasswordRegistration(QString consentIntentId) override
    {
        return m_inner->completeEmailPasswordRegistration(std::move(consentIntentId));
    }
    QCoro::Task<EmailPasswordRegistration> emailPasswordRegistrationState() override
    {
        return m_inner->emailPasswordRegistrationState();
    }
    QCoro::Task<bool> sendVerificationEmail(std::optional<QString> turnstileToken) override
    {
        return m_inner->sendVerificationEmail(std::move(turnstileToken));
    }
    QCoro::Task<void> sendPasswordResetEmail(QString email,
                                             std::optional<QString> turnstileToken) override
    {
        return m_inner->sendPasswordResetEmail(std::move(email), std::move(turnstileToken));
    }
    QCoro::Task<bool> isEmailVerified() override { return m_inner->isEmailVerified(); }
    QCoro::Task<OAuthStart> oauthStart(QString providerId) override
    {
        return m_inner->oauthStart(std::move(providerId));
    }
    QCoro::Task<void> oauthFinish(OAuthStart start, QString callbackURL) override
    {
        return bringing(m_inner->oauthFinish(std::move(start), std::move(callbackURL)), begin());
    }
    QCoro::Task<PasskeyChallenge> startPasskey() override { return m_inner->startPasskey(); }
    QCoro::Task<void> finishPasskey(QString challengeKey, PasskeyAssertion assertion) override
    {
        return bringing(m_inner->finishPasskey(std::move(challengeKey), std::move(assertion)),
                        begin());
    }
    QCoro::Task<std::optional<MeResponse>> me() override { return m_inner->me(); }
    QCoro::Task<void> acceptInitialProviderLegal() override
    {
        return m_inner->acceptInitialProviderLegal();
    }
    QCoro::Task<void> deleteUnconsentedProviderAccount() override
    {
        return m_inner->deleteUnconsentedProviderAccount();
    }
    QCoro::Task<DeletionScheduled> requestAccountDeletion() override
    {
        return m_inner->requestAccountDeletion();
    }
    QCoro::Task<void> signOut() override { return m_inner->signOut(); }

private:
    // Held by value in the coroutines below: this object may go before they end.
    AccountStep begin() { return m_owner ? m_owner->accountStep() : AccountStep(); }

    // The step ends as soon as the request does, not when the task is destroyed.
    static QCoro::Task<void> bringing(QCoro::Task<void> task, AccountStep step)
    {
        try {
            co_await std::move(task);
        } catch (...) {
            step.end();
            throw;
        }
        step.end();
    }

    static QCoro::Task<SignUpOutcome> signingUp(QCoro::Task<SignUpOutcome> task, AccountStep step)
    {
        std::optional<SignUpOutcome> outcome;
        try {
            outcome = co_await std::move(task);
        } catch (...) {
            step.end();
            throw;
        }
        step.end();
        co_return std::move(*outcome);
    }

    const std::shared_ptr<AuthAPI> m_inner;
    const QPointer<SessionCoordinator> m_owner;
};

SessionCoordinator::AccountStep::AccountStep(SessionCoordinator *owner,
                                             std::function<void()> callOff)
    : m_owner(owner)
{
    if (m_owner)
        m_id = m_owner->stepBegan(std::move(callOff));
}

SessionCoordinator::AccountStep::AccountStep(AccountStep &&other) noexcept
    : m_owner(std::exchange(other.m_owner, nullptr)), m_id(std::exchange(other.m_id, 0))
{}

SessionCoordinator::AccountStep &
SessionCoordinator::AccountStep::operator=(AccountStep &&other) noexcept
{
    if (this != &other) {
        end();
        m_owner = std::exchange(other.m_owner, nullptr);
        m_id = std::exchange(other.m_id, 0);
    }
    return *this;
}

void SessionCoordinator::AccountStep::end()
{
    if (SessionCoordinator *owner = std::exchange(m_owner, nullptr))
        owner->stepEnded(std::exchange(m_id, 0));
}

SessionCoordinator::Dependencies SessionCoordinator::watchingSteps(Dependencies dependencies,
                                                                   SessionCoordinator *owner)
{
    if (dependencies.auth)
        dependencies.auth = std::make_shared<WatchedAuth>(std::move(dependencies.auth), owner);
    return dependencies;
}

SessionCoordinator::SessionCoordinator(Dependencies dependencies, QObject *parent)
    : QObject(parent), m_deps(watchingSteps(std::move(dependencies), this))
{}

SessionCoordinator::~SessionCoordinator() = default;

std::optional<AccountSummary> SessionCoordinator::account() const
{
    if (const auto *signedIn = m_authState.getIf<AuthState::SignedIn>())
        return signedIn->account;
    return std::nullopt;
}

std::optional<QString> SessionCoordinator::currentEmail() const
{
    return std::visit(
        [](const auto &state) -> std::optional<QString> {
            using T = std::decay_t<decltype(state)>;
            if constexpr (std::is_same_v<T, AuthState::SignedIn>)
                return state.account.email;
            else if constexpr (std::is_same_v<T, AuthState::SignedOut> ||
                               std::is_same_v<T, AuthState::Launching>)
                return std::nullopt;
            else
                return state.email;
        },
        m_authState.value);
}

// ---- change notification

void SessionCoordinator::setAuthState(AuthState value)
{
    // Every state but these is entered for the session stored at that moment.
    if (value.is<AuthState::SignedOut>() || value.is<AuthState::Launching>())
        m_shownFor.reset();
    else
        m_shownFor = m_deps.session->epoch();
    const bool changed = !(value == m_authState);
    m_authState = std::move(value);
    if (changed)
        notify(Change::authState);
}

void SessionCoordinator::setBootstrapState(BootstrapState value)
{
    const bool changed = !(value == m_bootstrapState);
    m_bootstrapState = std::move(value);
    if (changed)
        notify(Change::bootstrapState);
}

void SessionCoordinator::setCatalogState(CatalogState value)
{
    const bool changed = !(value == m_catalogState);
    m_catalogState = std::move(value);
    if (changed)
        notify(Change::catalogState);
}

void SessionCoordinator::setCatalog(std::optional<CachedCatalog> value)
{
    m_catalog = std::move(value);
    notify(Change::catalog);
}

void SessionCoordinator::setNotice(std::optional<DataUpdateNotice> value)
{
    const bool changed = !(value == m_notice);
    m_notice = std::move(value);
    if (changed)
        notify(Change::notice);
}

void SessionCoordinator::notify(Change change)
{
    m_pending.append(change);
    if (m_batchDepth == 0)
        flush();
}

void SessionCoordinator::flush()
{
    // A slot that changes a value again while we send only queues its signal behind ours.
    if (m_flushing)
        return;
    m_flushing = true;
    const QPointer<SessionCoordinator> self(this);
    while (!m_pending.isEmpty()) {
        switch (m_pending.takeFirst()) {
        case Change::authState:
            Q_EMIT authStateChanged();
            break;
        case Change::bootstrapState:
            Q_EMIT bootstrapStateChanged();
            break;
        case Change::catalogState:
            Q_EMIT catalogStateChanged();
            break;
        case Change::catalog:
            Q_EMIT catalogChanged();
            break;
        case Change::notice:
            Q_EMIT noticeChanged();
            break;
        case Change::signedUpAt:
            Q_EMIT signedUpAtChanged();
            break;
        }
        if (!self)
            return;
    }
    m_flushing = false;
}

void SessionCoordinator::publishWatchContext()
{
    if (!m_onWatchContextChange)
        return;
    const QDateTime now = m_deps.now();
    if (isSignedIn() && m_catalog) {
        const WatchCatalogContext context{true, m_catalog->sha256, m_catalog->snapshot.version,
                                          m_notice, now};
        m_onWatchContextChange(context, m_deps.catalog->cacheFileURL());
        return;
    }
    m_onWatchContextChange(WatchCatalogContext::signedOut(now), std::nullopt);
}

// ---- bootstrap, validation, sync, wipe

QCoro::Task<> SessionCoordinator::loadBootstrap()
{
    const QPointer<SessionCoordinator> self(this);
    const quint64 load = ++m_bootstrapLoads;
    setBootstrapState(BootstrapState::loading());
    const std::shared_ptr<AuthAPI> auth = m_deps.auth;
    const BackendConfig config = m_deps.config;

    BootstrapState outcome;
    try {
        const AuthBootstrap bootstrap = co_await auth->bootstrap();
        outcome = BootstrapState::ready(bootstrap.limited(config));
    } catch (const AuthFailure &failure) {
        if (failure.kind == AuthFailure::Kind::offline) {
            outcome = BootstrapState::offline();
        } else {
            outcome = BootstrapState::failed(
                failure.message().value_or(*AuthFailure::of(AuthFailure::Kind::server).message()));
        }
    }
    // An older load that ends late (say after its time-out) must not undo a newer result.
    if (!self || load != m_bootstrapLoads)
        co_return;
    setBootstrapState(std::move(outcome));
}

QCoro::Task<> SessionCoordinator::enterSignedOut(std::optional<SignedOutReason> reason)
{
    QCoro::Task<> load;
    {
        Batch batch(*this);
        setAuthState(AuthState::signedOut(std::move(reason)));
        publishWatchContext();
        // Runs up to its first suspension inside the batch: `loading` is announced together
        // with the sign-out.
        load = loadBootstrap();
    }
    co_await std::move(load);
}

QCoro::Task<> SessionCoordinator::expireSession(std::optional<SessionManager::Epoch> epoch)
{
    const QPointer<SessionCoordinator> self(this);
    newSessionGeneration();
    const std::shared_ptr<SessionManager> session = m_deps.session;
    co_await session->clear(epoch);
    if (!self)
        co_return;
    co_await enterSignedOut(SignedOutReason::sessionExpired());
    if (self)
        co_await settleLateDeletion();
}

QCoro::Task<bool> SessionCoordinator::validateSession()
{
    const QPointer<SessionCoordinator> self(this);
    const Under since = under();
    const std::shared_ptr<AuthAPI> auth = m_deps.auth;
    const std::shared_ptr<SessionManager> session = m_deps.session;
    const auto current = [&] { return self && isCurrent(since); };

    std::optional<MeResponse> me;
    bool refused = false;
    try {
        me = co_await auth->me();
    } catch (const AuthFailure &failure) {
        if (failure.kind != AuthFailure::Kind::unauthenticated) {
            // Offline or a server failure: keep the signed-in state; the sync that follows
            // reports the problem in its own terms.
            co_return current();
        }
        refused = true;
    }
    if (refused || !me) {
        // The session asked about ended; one stored since stays.
        if (self && co_await mayEnd(since))
            co_await expireSession(since.epoch);
        co_return false;
    }
    if (!current())
        co_return false;

    const AccountSummary summary = me->account();
    m_named = NamedSession{since.epoch, summary.userId};
    try {
        co_await session->setAccount(summary, since.epoch);
    } catch (const SecureStoreError &) {
        // The stored summary only speeds up the next start.
    }
    // A sign-out while the summary was stored must not be undone.
    if (!current())
        co_return false;
    if (me->initialProviderLegalConsentRequired) {
        Batch batch(*this);
        setAuthState(AuthState::providerConsentRequired(me->email));
        publishWatchContext();
        co_return false;
    }
    setAuthState(AuthState::signedIn(summary));
    co_return true;
}

QCoro::Task<> SessionCoordinator::syncCatalog()
{
    const QPointer<SessionCoordinator> self(this);
    const Under since = under();
    setCatalogState(CatalogState::downloading(m_catalog.has_value()));
    const std::shared_ptr<CatalogRepository> repository = m_deps.catalog;

    CatalogSyncResult result = co_await repository->sync(m_catalog);
    if (!self || m_sessionGeneration != since.generation)
        co_return;
    // A session stored meanwhile syncs for itself; this one's failure must not end it.
    if (!isCurrent(since) && !co_await mayEnd(since))
        co_return;

    switch (result.kind) {
    case CatalogSyncResult::Kind::updated: {
        Batch batch(*this);
        const CachedCatalog catalog = std::move(*result.catalog);
        setCatalog(catalog);
        if (m_onCatalogChange)
            m_onCatalogChange(catalog);
        if (result.notice)
            setNotice(std::move(result.notice));
        setCatalogState(CatalogState::ready());
        publishWatchContext();
        break;
    }
    case CatalogSyncResult::Kind::upToDate:
        setCatalogState(CatalogState::ready());
        break;
    case CatalogSyncResult::Kind::failed:
        co_await handleCatalogFailure(std::move(*result.error), since.epoch);
        break;
    }
}

QCoro::Task<> SessionCoordinator::handleCatalogFailure(CatalogSyncError error,
                                                       SessionManager::Epoch epoch)
{
    using Error = CatalogSyncError;
    // Asked now, not when the sync began: another sync may have installed a catalog since.
    const bool hasCache = m_catalog.has_value();

    if (const auto *blocked = std::get_if<Error::AccountBlocked>(&error.value)) {
        co_await wipeLocalData(SignedOutReason::accountBlocked(blocked->message));
    } else if (error.is<Error::Unauthenticated>()) {
        co_await expireSession(epoch);
    } else if (error.is<Error::Offline>()) {
        setCatalogState(hasCache ? CatalogState::ready() : CatalogState::needsConnection());
    } else if (error.is<Error::ProviderConsentRequired>()) {
        Batch batch(*this);
        setAuthState(AuthState::providerConsentRequired(currentEmail()));
        setCatalogState(hasCache ? CatalogState::ready() : CatalogState::empty());
        publishWatchContext();
    } else {
        setCatalogState(hasCache ? CatalogState::ready() : CatalogState::failed(std::move(error)));
    }
}

QCoro::Task<bool> SessionCoordinator::wipeLocalData(std::optional<SignedOutReason> reason)
{
    const QPointer<SessionCoordinator> self(this);
    newSessionGeneration();
    const SessionManager::Epoch epoch = m_deps.session->epoch();
    const std::shared_ptr<AuthAPI> auth = m_deps.auth;
    const std::shared_ptr<SessionManager> session = m_deps.session;
    const std::shared_ptr<CatalogRepository> repository = m_deps.catalog;

    // The stored data goes even when the coordinator is gone meanwhile; but a session stored
    // during the server sign-out (a sign-in from another window) is not this wipe's to end,
    // and it keeps the catalog it may be syncing and the state it shows.
    co_await auth->signOut();
    if (session->epoch() != epoch) {
        const bool stored = co_await session->hasSession();
        if (stored) {
            if (self)
                co_await showStoredSession();
            co_return false;
        }
    }
    co_await session->clear(epoch);
    repository->clear();
    if (!self)
        co_return true;
    if (!reason) {
        const auto *out = m_authState.getIf<AuthState::SignedOut>();
        reason = out ? out->reason : SignedOutReason::signedOut();
    }

    QCoro::Task<> load;
    {
        Batch batch(*this);
        setCatalog(std::nullopt);
        setNotice(std::nullopt);
        setCatalogState(CatalogState::empty());
        setAuthState(AuthState::signedOut(SignedOutReason::signedOut()));
        publishWatchContext();
        setAuthState(AuthState::signedOut(std::move(reason)));
        load = loadBootstrap();
    }
    co_await std::move(load);
    co_return true;
}

// ---- start-up, activation, reconnect

QCoro::Task<> SessionCoordinator::start()
{
    if (m_started)
        co_return;
    m_started = true;
    const QPointer<SessionCoordinator> self(this);
    const std::shared_ptr<CatalogRepository> repository = m_deps.catalog;
    const std::shared_ptr<SessionManager> session = m_deps.session;

    m_lastActiveCheck = m_deps.now();
    setNotice(m_deps.notices.load());

    std::optional<CachedCatalog> cached = co_await repository->loadCached();
    if (!self)
        co_return;
    if (cached) {
        Batch batch(*this);
        setCatalog(*cached);
        if (m_onCatalogChange)
            m_onCatalogChange(*cached);
    }

    registerReconnectHandler();

    const std::optional<SessionRecord> record = co_await session->record();
    if (!self)
        co_return;

    if (!record) {
        co_await enterSignedOut(std::nullopt);
        co_return;
    }

    if (!record->account) {
        // A sign-in that did not finish: finish it now.
        bool failed = false;
        try {
            co_await didAuthenticate();
        } catch (const AuthFailure &) {
            failed = true;
        }
        if (!self)
            co_return;
        if (failed) {
            co_await enterSignedOut(std::nullopt);
        } else if (m_authState.is<AuthState::SignedOut>() &&
                   m_bootstrapState.is<BootstrapState::Idle>()) {
            // The session was gone: the welcome screen needs its bootstrap.
            co_await loadBootstrap();
        }
        co_return;
    }

    m_named = NamedSession{session->epoch(), record->account->userId};
    {
        Batch batch(*this);
        setAuthState(AuthState::signedIn(*record->account));
        if (m_catalog)
            setCatalogState(CatalogState::ready());
        publishWatchContext();
    }
    const bool goOn = co_await validateSession();
    if (goOn && self)
        co_await syncCatalog();
}

void SessionCoordinator::registerReconnectHandler()
{
    const QPointer<SessionCoordinator> weak(this);
    m_deps.connectivity->onBecameOnline([weak] {
        // Called on the monitor's thread: only the main thread may look at the coordinator.
        QCoreApplication *app = QCoreApplication::instance();
        if (!app)
            return;
        QMetaObject::invokeMethod(
            app,
            [weak] {
                if (weak)
                    weak->connectivityRestored(); // never fails; runs on by itself
            },
            Qt::QueuedConnection);
    });
}

QCoro::Task<> SessionCoordinator::becameActive()
{
    const QPointer<SessionCoordinator> self(this);
    const QDateTime now = m_deps.now();
    // A clock set back gives a negative difference, which counts as too soon.
    if (m_lastActiveCheck && m_lastActiveCheck->msecsTo(now) < activeCheckIntervalMs)
        co_return;
    m_lastActiveCheck = now;

    if (isSignedIn()) {
        const bool goOn = co_await validateSession();
        if (goOn && self)
            co_await syncCatalog();
    } else if (m_authState.is<AuthState::SignedOut>()) {
        if (!m_bootstrapState.is<BootstrapState::Loading>() &&
            !m_bootstrapState.is<BootstrapState::Ready>())
            co_await loadBootstrap();
    }
}

QCoro::Task<> SessionCoordinator::connectivityRestored()
{
    const QPointer<SessionCoordinator> self(this);
    if (m_bootstrapState.is<BootstrapState::Offline>()) {
        co_await loadBootstrap();
        if (!self)
            co_return;
    }
    if (isSignedIn() && m_catalogState.is<CatalogState::NeedsConnection>())
        co_await syncCatalog();
}

// ---- account actions

QCoro::Task<> SessionCoordinator::didAuthenticate()
{
    co_await completeSignIn(m_sessionGeneration);
}

QCoro::Task<> SessionCoordinator::didAuthenticate(SessionMark since)
{
    co_await completeSignIn(since.generation);
}

QCoro::Task<> SessionCoordinator::completeSignIn(qint64 generation)
{
    const QPointer<SessionCoordinator> self(this);
    if (m_sessionGeneration != generation)
        co_return;
    // Tokens stored over a session shown (a page that finished late, a sign-in from another
    // window) are not that account's: nobody is shown, and nothing acts as anyone, until the
    // backend names them.
    const bool confirming = m_shownFor && *m_shownFor != m_deps.session->epoch();
    if (confirming) {
        Batch batch(*this);
        setAuthState(AuthState::launching());
        publishWatchContext();
    }
    std::exception_ptr failure;
    try {
        co_await nameStoredSession(generation);
    } catch (...) {
        failure = std::current_exception();
    }
    // Nothing was decided for the stored session: the welcome, as at start-up when its query
    // fails. The session stays for the next sign-in step or start.
    if (confirming && self && m_sessionGeneration == generation &&
        m_authState.is<AuthState::Launching>())
        co_await enterSignedOut(std::nullopt);
    if (failure)
        std::rethrow_exception(failure);
}

QCoro::Task<> SessionCoordinator::nameStoredSession(qint64 generation)
{
    const QPointer<SessionCoordinator> self(this);
    // A sign-out (or expiry) before or during these awaits wins: nothing is entered then.
    const std::shared_ptr<AuthAPI> auth = m_deps.auth;
    const std::shared_ptr<SessionManager> session = m_deps.session;
    // The answers belong to the session stored now: one stored while they are awaited (a
    // sign-in over this one) is completed by its own step.
    if (!self || m_sessionGeneration != generation)
        co_return;
    const SessionManager::Epoch epoch = session->epoch();
    const auto signedOutSince = [&] { return !self || m_sessionGeneration != generation; };
    const auto current = [&] { return !signedOutSince() && session->epoch() == epoch; };

    const std::optional<MeResponse> me = co_await auth->me();
    if (signedOutSince())
        co_return;

    if (!me || !current()) {
        const bool hasSession = co_await session->hasSession();
        if (signedOutSince())
            co_return;
        if (!hasSession) {
            setAuthState(AuthState::signedOut(SignedOutReason::sessionExpired()));
            co_await settleLateDeletion();
            co_return;
        }
        if (!current())
            co_return;
        const EmailPasswordRegistration registration =
            co_await auth->emailPasswordRegistrationState();
        if (!current())
            co_return;
        if (registration.first != EmailPasswordRegistrationState::completion_required)
            throw AuthFailure::of(AuthFailure::Kind::server);
        setAuthState(AuthState::registrationIncomplete(registration.second));
        co_return;
    }

    const AccountSummary summary = me->account();
    m_named = NamedSession{epoch, summary.userId};
    if (m_lateDeletion) {
        // The account is known now: a deletion it asked for earlier ends this sign-in.
        co_await settleLateDeletion();
        if (!current())
            co_return;
    }
    try {
        co_await session->setAccount(summary, epoch);
    } catch (const SecureStoreError &) {
        // The stored summary only speeds up the next start.
    }
    if (!current())
        co_return;
    if (me->initialProviderLegalConsentRequired) {
        setAuthState(AuthState::providerConsentRequired(me->email));
        co_return;
    }

    QCoro::Task<> sync;
    {
        Batch batch(*this);
        setAuthState(AuthState::signedIn(summary));
        publishWatchContext();
        sync = syncCatalog();
    }
    co_await std::move(sync);
}

QCoro::Task<> SessionCoordinator::continueFromVerification()
{
    co_await didAuthenticate();
}

QCoro::Task<> SessionCoordinator::continueFromVerification(SessionMark since)
{
    co_await didAuthenticate(since);
}

void SessionCoordinator::didRegister(QString email)
{
    Batch batch(*this);
    const std::optional<QDateTime> now = m_deps.now();
    const bool changed = now != m_signedUpAt;
    m_signedUpAt = now;
    if (changed)
        notify(Change::signedUpAt);
    setAuthState(AuthState::emailVerificationPending(std::move(email)));
}

template <typename T>
QCoro::Task<T> SessionCoordinator::endingSessionOnRefusal(QCoro::Task<T> step, Under since)
{
    const QPointer<SessionCoordinator> self(this);
    std::optional<AuthFailure> refusal;
    try {
        if constexpr (std::is_void_v<T>) {
            co_await std::move(step);
            co_return;
        } else {
            co_return co_await std::move(step);
        }
    } catch (const AuthFailure &failure) {
        if (failure.kind != AuthFailure::Kind::unauthenticated)
            throw;
        refusal = failure;
    }
    // The screen showing the failure is replaced by the welcome screen first, unless the
    // refused session was dropped meanwhile and another one may be in place.
    if (self && co_await mayEnd(since))
        co_await expireSession(since.epoch);
    throw *refusal;
}

QCoro::Task<> SessionCoordinator::acceptProviderConsent()
{
    requireShownSession();
    const QPointer<SessionCoordinator> self(this);
    // The answer may outlast its session (a sign-out, and maybe another sign-in, while it
    // waits): it then changes nothing here.
    const Under since = under();
    const std::shared_ptr<AuthAPI> auth = m_deps.auth;
    co_await endingSessionOnRefusal(auth->acceptInitialProviderLegal(), since);
    if (!self || !isCurrent(since))
        co_return;
    co_await completeSignIn(since.generation);
}

QCoro::Task<> SessionCoordinator::declineProviderConsent()
{
    requireShownSession();
    const QPointer<SessionCoordinator> self(this);
    const Under since = under();
    const std::shared_ptr<AuthAPI> auth = m_deps.auth;
    const std::shared_ptr<SessionManager> session = m_deps.session;
    co_await endingSessionOnRefusal(auth->deleteUnconsentedProviderAccount(), since);
    // The stored session is no longer the deleted account's; one stored since is not its.
    if (!self || !co_await mayEnd(since))
        co_return;
    newSessionGeneration();
    co_await session->clear(since.epoch);
    if (!self)
        co_return;
    co_await enterSignedOut(SignedOutReason::providerAccountDeleted());
}

quint64 SessionCoordinator::stepBegan(std::function<void()> callOff)
{
    const quint64 id = ++m_lastStep;
    m_stepsUnderWay.insert(id, std::move(callOff));
    return id;
}

void SessionCoordinator::stepEnded(quint64 id)
{
    m_stepsUnderWay.remove(id);
    if (m_lateDeletion)
        settleLateDeletion(); // runs on by itself
}

void SessionCoordinator::newSessionGeneration()
{
    ++m_sessionGeneration;
    m_named.reset();
}

SessionCoordinator::Under SessionCoordinator::under() const
{
    return {m_sessionGeneration, m_deps.session->epoch()};
}

bool SessionCoordinator::isCurrent(Under since) const
{
    return m_sessionGeneration == since.generation && m_deps.session->epoch() == since.epoch;
}

QCoro::Task<bool> SessionCoordinator::mayEnd(Under since)
{
    const QPointer<SessionCoordinator> self(this);
    const std::shared_ptr<SessionManager> session = m_deps.session;
    if (m_sessionGeneration != since.generation)
        co_return false;
    if (session->epoch() == since.epoch)
        co_return true;
    const bool stored = co_await session->hasSession();
    co_return self &&m_sessionGeneration == since.generation && !stored;
}

std::optional<qint64> SessionCoordinator::sessionUserId() const
{
    if (m_named && m_named->epoch == m_deps.session->epoch())
        return m_named->userId;
    return std::nullopt;
}

bool SessionCoordinator::showsStoredSession() const
{
    return m_shownFor && *m_shownFor == m_deps.session->epoch();
}

void SessionCoordinator::requireShownSession() const
{
    if (!showsStoredSession() || !sessionUserId())
        throw AuthFailure::general(
            u"Your account is not confirmed yet. Please try again in a moment."_s);
}

QCoro::Task<> SessionCoordinator::showStoredSession()
{
    if (showsStoredSession())
        co_return;
    try {
        co_await completeSignIn(m_sessionGeneration);
    } catch (const AuthFailure &) {
        // Not known yet: the welcome shows, as for a failed start.
    }
}

QCoro::Task<> SessionCoordinator::settleLateDeletion()
{
    if (!m_lateDeletion)
        co_return;
    const QPointer<SessionCoordinator> self(this);
    const std::shared_ptr<SessionManager> session = m_deps.session;
    if (m_lateDeletion->asked && isCurrent(*m_lateDeletion->asked)) {
        // The session that asked is still in: a page left open is called off, a request that
        // may bring an account in is waited for.
        for (const std::function<void()> &callOff : std::as_const(m_stepsUnderWay)) {
            if (!callOff)
                co_return;
        }
        const LateDeletion late = *std::exchange(m_lateDeletion, std::nullopt);
        const QList<std::function<void()>> callOffs = m_stepsUnderWay.values();
        // Started first: the wipe ends the session before a page's end can act on it.
        QCoro::Task<bool> wipe =
            wipeLocalData(SignedOutReason::deletionScheduled(late.scheduledFor));
        for (const std::function<void()> &callOff : callOffs)
            callOff();
        if (!co_await std::move(wipe) && self)
            rearm(late);
        co_return;
    }
    if (!m_stepsUnderWay.isEmpty())
        co_return;
    const bool stored = co_await session->hasSession();
    // Asked again: a step may have begun, or another settling taken the answer, meanwhile.
    if (!self || !m_lateDeletion || !m_stepsUnderWay.isEmpty())
        co_return;
    const std::optional<qint64> named = sessionUserId();
    // A stored session nobody has named yet is another account until the backend names it.
    if (stored && !named) {
        m_lateDeletion->quiet = true;
        co_return;
    }
    const LateDeletion late = *std::exchange(m_lateDeletion, std::nullopt);
    // The account that asked is in, or nobody is; after an unnamed session ended, whoever
    // was signing in is not shown the date.
    std::optional<SignedOutReason> reason;
    if (stored && named != late.userId)
        co_return;
    if (stored || !late.quiet)
        reason = SignedOutReason::deletionScheduled(late.scheduledFor);
    if (!co_await wipeLocalData(std::move(reason)) && self)
        rearm(late);
}

void SessionCoordinator::rearm(LateDeletion late)
{
    // A session was stored during the wipe's server sign-out: the answer waits to learn whose.
    late.asked.reset();
    m_lateDeletion = std::move(late);
    settleLateDeletion(); // runs on by itself
}

QCoro::Task<> SessionCoordinator::deleteAccount()
{
    const QPointer<SessionCoordinator> self(this);
    // The request may outlast its session: the sheet is closed, the user signs out, someone
    // signs in, a provider's page left open finishes. The answer is the asking account's.
    // The request carries the stored session's token, so its account is the one deleted.
    requireShownSession();
    const Under asked = under();
    const std::optional<qint64> deleting = sessionUserId();
    const std::shared_ptr<AuthAPI> auth = m_deps.auth;
    std::optional<DeletionScheduled> deletion;
    std::optional<AuthFailure> refusal;
    try {
        deletion = co_await auth->requestAccountDeletion();
    } catch (const AuthFailure &failure) {
        if (failure.kind != AuthFailure::Kind::unauthenticated)
            throw;
        refusal = failure;
    }
    if (refusal) {
        // Only the refused session ends, never one stored since.
        if (self && co_await mayEnd(asked))
            co_await expireSession(asked.epoch);
        throw *refusal;
    }
    if (!self)
        co_return;
    // Whether the deletion had been requested before makes no difference.
    m_lateDeletion = LateDeletion{deleting, deletion->scheduledFor, asked};
    co_await settleLateDeletion();
}

QCoro::Task<> SessionCoordinator::signOut()
{
    const QPointer<SessionCoordinator> self(this);
    newSessionGeneration();
    const SessionManager::Epoch epoch = m_deps.session->epoch();
    const std::shared_ptr<AuthAPI> auth = m_deps.auth;
    const std::shared_ptr<SessionManager> session = m_deps.session;
    // Best effort on the server; the local session goes whatever it answered. A session
    // stored meanwhile (a sign-in from another window) stays, and so does what it shows.
    co_await auth->signOut();
    co_await session->clear(epoch);
    const bool storedSince = co_await session->hasSession();
    if (!self)
        co_return;
    if (storedSince) {
        co_await showStoredSession();
        co_return;
    }

    QCoro::Task<> rest;
    {
        Batch batch(*this);
        // The catalog, the notice and the cache file stay.
        setCatalogState(m_catalog ? CatalogState::ready() : CatalogState::empty());
        rest = enterSignedOut(SignedOutReason::signedOut());
    }
    co_await std::move(rest);
    if (self)
        co_await settleLateDeletion();
}

QCoro::Task<> SessionCoordinator::retryCatalog()
{
    co_await syncCatalog();
}

void SessionCoordinator::dismissNotice()
{
    Batch batch(*this);
    setNotice(std::nullopt);
    m_deps.notices.clear();
    publishWatchContext();
}

} // namespace LensBackend
