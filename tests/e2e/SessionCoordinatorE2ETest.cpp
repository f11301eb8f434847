#include "backend/http/NWPathMonitorConnectivity.h"
#include "backend/session/InMemorySecureStore.h"
#include "tests/e2e/LiveApp.h"
#include "tests/e2e/TestBackendProcess.h"
#include "tests/support/QtPrinters.h"
#include "tests/support/RunningTask.h"

#include <gtest/gtest.h>

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTemporaryDir>
#include <QUrl>

#include <functional>
#include <memory>
#include <optional>
#include <tuple>
#include <utility>
#include <vector>

using namespace LensBackend;
using namespace Qt::Literals::StringLiterals;
using RunningTask::waitUntil;

namespace {

const QString password = u"correct-horse-9"_s;

// One launch of the application over the keychain (kept in memory across launches) and the
// folder of one installation, with the system's connectivity monitor.
struct Launch : LiveApp
{
    Launch(const QString &baseURL, std::shared_ptr<SecureStore> keychain, const QString &folder,
           LensCore::Clock clock)
        : Launch(baseURL, std::move(keychain), folder, std::move(clock),
                 std::make_shared<NWPathMonitorConnectivity>())
    {}

    AuthAPI &auth() { return coordinator.auth(); }
    bool cacheFileExists() const { return QFile::exists(cacheDirectory + u"/artifact.json"_s); }
    bool hasStoredSession() { return QCoro::waitFor(session->hasSession()); }

    std::shared_ptr<NWPathMonitorConnectivity> connectivity;
    QList<qint64> handedOver; // versions given to the catalog store

private:
    Launch(const QString &baseURL, std::shared_ptr<SecureStore> keychain, const QString &folder,
           LensCore::Clock clock, std::shared_ptr<NWPathMonitorConnectivity> monitor)
        : LiveApp(baseURL, std::move(keychain), folder, std::move(clock), monitor),
          connectivity(std::move(monitor))
    {
        coordinator.setOnCatalogChange(
            [this](const CachedCatalog &catalog) { handedOver.append(catalog.snapshot.version); });
    }
};

std::optional<AuthFailure> run(QCoro::Task<> task)
{
    return failureOf<AuthFailure>(std::move(task));
}

class SessionCoordinatorFlow : public ::testing::Test
{
public:
    SessionCoordinatorFlow() { backend.control({{u"op"_s, u"reset"_s}}); }

    std::unique_ptr<Launch> launch(const QString &installation = {})
    {
        return std::make_unique<Launch>(backend.url(), keychain,
                                        installation.isEmpty() ? folder.path() : installation,
                                        [this] { return now; });
    }

    void createAccount(const QString &email, QJsonObject fields = {})
    {
        fields[u"op"_s] = u"createAccount"_s;
        fields[u"email"_s] = email;
        fields[u"password"_s] = password;
        ASSERT_FALSE(backend.control(fields).contains(u"error"_s));
    }

    // Launched, signed in through the sign-in screen's steps, catalog synced.
    std::unique_ptr<Launch> signedIn(const QString &email)
    {
        createAccount(email);
        std::unique_ptr<Launch> app = launch();
        run(app->coordinator.start());
        EXPECT_FALSE(run(app->auth().signIn(email, password, std::nullopt)));
        EXPECT_FALSE(run(app->coordinator.didAuthenticate()));
        EXPECT_TRUE(app->coordinator.isSignedIn());
        EXPECT_EQ(app->coordinator.catalogState(), CatalogState::ready());
        return app;
    }

    // Launched and signed up through the registration screen's first steps, before the
    // completion step; the consent intent's id, or empty on failure.
    QString signedUp(Launch &app, const QString &email)
    {
        run(app.coordinator.start());
        const auto *bootstrap = app.coordinator.bootstrapState().getIf<BootstrapState::Ready>();
        if (!bootstrap) {
            ADD_FAILURE() << "no bootstrap";
            return {};
        }
        const ConsentIntent intent =
            QCoro::waitFor(app.auth().prepareEmailPasswordConsent(bootstrap->bootstrap.legal));
        const SignUpOutcome outcome =
            QCoro::waitFor(app.auth().signUp(email, password, intent.intentId, std::nullopt));
        EXPECT_EQ(outcome, SignUpOutcome::created());
        return intent.intentId;
    }

    // The application comes to the front once the 30 seconds have passed.
    void activate(Launch &app)
    {
        now = now.addSecs(30);
        run(app.coordinator.becameActive());
    }

    // Holds the next request to `path`; the fault's id.
    int hold(const QString &path, const std::optional<QString> &body = std::nullopt)
    {
        QJsonObject fault{
            {u"op"_s, u"fault"_s}, {u"path"_s, path}, {u"hold"_s, true}, {u"times"_s, 1}};
        if (body) {
            fault[u"status"_s] = 200;
            fault[u"body"_s] = *body;
        }
        return backend.control(fault).value(u"faultId"_s).toInt();
    }

    void signIn(Launch &app, const QString &email)
    {
        EXPECT_FALSE(run(app.auth().signIn(email, password, std::nullopt)));
        EXPECT_FALSE(run(app.coordinator.didAuthenticate()));
    }

    int release(int faultId)
    {
        return backend.control({{u"op"_s, u"release"_s}, {u"faultId"_s, faultId}})
            .value(u"released"_s)
            .toInt();
    }

    // The next `times` requests to `path` fail with a server error.
    void failNext(const QString &path, int times = 1)
    {
        backend.control(
            {{u"op"_s, u"fault"_s}, {u"path"_s, path}, {u"status"_s, 500}, {u"times"_s, times}});
    }

    QJsonValue deletionScheduledFor(const QString &email)
    {
        return backend.control({{u"op"_s, u"account"_s}, {u"email"_s, email}})
            .value(u"account"_s)
            .toObject()
            .value(u"deletionScheduledFor"_s);
    }

    // The identity provider's callback that signs `email` in through the page `start` opened.
    QString providerCallback(Launch &app, const OAuthStart &start, const QString &email)
    {
        const QString code = backend
                                 .control({{u"op"_s, u"issueProviderCode"_s},
                                           {u"providerId"_s, u"google"_s},
                                           {u"email"_s, email}})
                                 .value(u"code"_s)
                                 .toString();
        return u"https://"_s + app.config.host + u"/auth/callback/google?code="_s + code +
               u"&state="_s + QString::fromLatin1(QUrl::toPercentEncoding(start.state));
    }

    int requestsTo(const QString &path)
    {
        return int(backend.control({{u"op"_s, u"requests"_s}, {u"path"_s, path}})
                       .value(u"requests"_s)
                       .toArray()
                       .size());
    }

    TestBackendProcess backend;
    QTemporaryDir folder;
    std::shared_ptr<SecureStore> keychain = std::make_shared<InMemorySecureStore>();
    QDateTime now = QDateTime::currentDateTimeUtc();
};

TEST_F(SessionCoordinatorFlow, SignInSyncsAndTheNextLaunchStartsFromTheCache)
{
    std::unique_ptr<Launch> first = signedIn(u"flow1@optarium.test"_s);
    ASSERT_TRUE(first->coordinator.catalog());
    const qint64 version = first->coordinator.catalog()->snapshot.version;
    EXPECT_EQ(first->coordinator.account()->email, u"flow1@optarium.test"_s);
    EXPECT_EQ(first->handedOver, QList<qint64>{version});
    first.reset();

    // The next launch shows the catalog before the backend has answered anything.
    backend.control({{u"op"_s, u"fault"_s},
                     {u"path"_s, u"/api/trpc/auth.me"_s},
                     {u"delayMs"_s, 1500},
                     {u"times"_s, 1}});
    backend.control({{u"op"_s, u"clearRequests"_s}});
    std::unique_ptr<Launch> second = launch();
    Running start(second->coordinator.start());
    ASSERT_TRUE(waitUntil([&] { return second->coordinator.isSignedIn(); }));
    EXPECT_EQ(second->coordinator.catalogState(), CatalogState::ready());
    EXPECT_EQ(second->handedOver, QList<qint64>{version});
    EXPECT_FALSE(start.done());

    std::exception_ptr error;
    ASSERT_TRUE(start.wait(error));
    EXPECT_TRUE(second->coordinator.isSignedIn());
    EXPECT_EQ(second->coordinator.catalogState(), CatalogState::ready());
    EXPECT_EQ(second->handedOver, QList<qint64>{version}); // up to date: nothing new
    EXPECT_EQ(requestsTo(u"/api/lens-app/catalog/manifest"_s), 1);
}

TEST_F(SessionCoordinatorFlow, NewCatalogArrivesOnActivationWithANoticeThatOutlivesARestart)
{
    std::unique_ptr<Launch> app = signedIn(u"flow2@optarium.test"_s);
    const qint64 first = app->coordinator.catalog()->snapshot.version;
    const QJsonObject published = backend.control({{u"op"_s, u"publishCatalog"_s}});
    const qint64 next = published[u"manifest"_s][u"version"_s].toInteger();
    ASSERT_GT(next, first);

    now = now.addSecs(29);
    run(app->coordinator.becameActive()); // too soon after the start
    EXPECT_EQ(app->coordinator.catalog()->snapshot.version, first);

    activate(*app);
    EXPECT_EQ(app->coordinator.catalog()->snapshot.version, next);
    EXPECT_EQ(app->handedOver, (QList<qint64>{first, next}));
    ASSERT_TRUE(app->coordinator.notice());
    const LensCore::DataUpdateNotice notice = *app->coordinator.notice();
    EXPECT_EQ(notice.version, u"v"_s + QString::number(next));
    EXPECT_TRUE(notice.hasChanges());
    app.reset();

    std::unique_ptr<Launch> restarted = launch();
    run(restarted->coordinator.start());
    EXPECT_EQ(restarted->coordinator.notice(), notice);
    restarted->coordinator.dismissNotice();
    EXPECT_FALSE(restarted->coordinator.notice());
    restarted.reset();

    std::unique_ptr<Launch> again = launch();
    run(again->coordinator.start());
    EXPECT_FALSE(again->coordinator.notice());
}

TEST_F(SessionCoordinatorFlow, ExpiredTokenRefreshesSilentlyARefusedRefreshEndsTheSession)
{
    const QString email = u"flow3@optarium.test"_s;
    std::unique_ptr<Launch> app = signedIn(email);
    backend.control({{u"op"_s, u"expireAccessTokens"_s}});
    activate(*app);
    EXPECT_TRUE(app->coordinator.isSignedIn());
    EXPECT_EQ(requestsTo(u"/api/auth/session/refresh"_s), 1);

    backend.control({{u"op"_s, u"revokeSessions"_s}, {u"email"_s, email}});
    activate(*app);
    EXPECT_EQ(app->coordinator.authState(),
              AuthState::signedOut(SignedOutReason::sessionExpired()));
    EXPECT_FALSE(app->hasStoredSession());
    EXPECT_TRUE(app->coordinator.catalog()); // an ended session keeps the catalog
    EXPECT_TRUE(app->coordinator.bootstrapState().is<BootstrapState::Ready>());
}

TEST_F(SessionCoordinatorFlow, BlockedAccountWipesTheInstallation)
{
    const QString email = u"flow4@optarium.test"_s;
    std::unique_ptr<Launch> app = signedIn(email);
    ASSERT_TRUE(app->cacheFileExists());
    backend.control({{u"op"_s, u"updateAccount"_s},
                     {u"email"_s, email},
                     {u"blocked"_s, u"Blocked while we review your account."_s}});
    activate(*app);

    EXPECT_EQ(app->coordinator.authState(), AuthState::signedOut(SignedOutReason::accountBlocked(
                                                u"Blocked while we review your account."_s)));
    EXPECT_FALSE(app->coordinator.catalog());
    EXPECT_EQ(app->coordinator.catalogState(), CatalogState::empty());
    EXPECT_FALSE(app->cacheFileExists());
    EXPECT_FALSE(app->hasStoredSession());
}

TEST_F(SessionCoordinatorFlow, RegistrationWaitsForTheVerifiedAddress)
{
    const QString email = u"flow5@optarium.test"_s;
    std::unique_ptr<Launch> app = launch();
    const QString intentId = signedUp(*app, email);
    ASSERT_FALSE(intentId.isEmpty());
    ASSERT_FALSE(run(app->auth().completeEmailPasswordRegistration(intentId)));
    app->coordinator.didRegister(email);
    EXPECT_EQ(app->coordinator.authState(), AuthState::emailVerificationPending(email));
    EXPECT_EQ(app->coordinator.signedUpAt(), now);

    // The verification screen: the mail goes out, the user opens its link.
    EXPECT_FALSE(QCoro::waitFor(app->auth().sendVerificationEmail(std::nullopt)));
    const QJsonArray mail = backend.control({{u"op"_s, u"outbox"_s}})[u"messages"_s].toArray();
    ASSERT_FALSE(mail.isEmpty());
    backend.get(mail.last()[u"link"_s].toString());
    EXPECT_TRUE(QCoro::waitFor(app->auth().isEmailVerified()));
    EXPECT_FALSE(run(app->coordinator.continueFromVerification()));
    EXPECT_EQ(app->coordinator.account()->email, email);
    EXPECT_EQ(app->coordinator.catalogState(), CatalogState::ready());
}

TEST_F(SessionCoordinatorFlow, StoredSessionOfAnUnfinishedRegistrationAsksToFinishIt)
{
    const QString email = u"flow5b@optarium.test"_s;
    std::unique_ptr<Launch> app = launch();
    ASSERT_FALSE(signedUp(*app, email).isEmpty());
    app.reset(); // quit before the completion step

    std::unique_ptr<Launch> next = launch();
    run(next->coordinator.start());
    EXPECT_EQ(next->coordinator.authState(), AuthState::registrationIncomplete(email));
}

TEST_F(SessionCoordinatorFlow, OfflineStartUsesTheCacheOrWaitsForTheNetwork)
{
    const QString email = u"flow6@optarium.test"_s;
    signedIn(email).reset();
    backend.control({{u"op"_s, u"fault"_s}, {u"path"_s, u"*"_s}, {u"drop"_s, true}});

    std::unique_ptr<Launch> cached = launch();
    run(cached->coordinator.start());
    EXPECT_TRUE(cached->coordinator.isSignedIn());
    EXPECT_EQ(cached->coordinator.catalogState(), CatalogState::ready());
    EXPECT_TRUE(cached->coordinator.catalog());
    cached.reset();

    // Another installation with the same stored session but no cache file.
    QTemporaryDir bare;
    std::unique_ptr<Launch> app = launch(bare.path());
    run(app->coordinator.start());
    EXPECT_TRUE(app->coordinator.isSignedIn());
    EXPECT_EQ(app->coordinator.catalogState(), CatalogState::needsConnection());

    backend.control({{u"op"_s, u"clearFaults"_s}});
    app->connectivity->pathUpdate(false);
    app->connectivity->pathUpdate(true);
    ASSERT_TRUE(
        waitUntil([&] { return app->coordinator.catalogState() == CatalogState::ready(); }));
    EXPECT_TRUE(app->coordinator.catalog());
    EXPECT_TRUE(app->cacheFileExists());
}

TEST_F(SessionCoordinatorFlow, DeletionWipesSignOutKeepsTheCatalog)
{
    std::unique_ptr<Launch> leaving = signedIn(u"flow7@optarium.test"_s);
    EXPECT_FALSE(run(leaving->coordinator.deleteAccount()));
    const auto *out = leaving->coordinator.authState().getIf<AuthState::SignedOut>();
    ASSERT_TRUE(out && out->reason);
    const auto *scheduled = std::get_if<SignedOutReason::DeletionScheduled>(&out->reason->value);
    ASSERT_TRUE(scheduled);
    EXPECT_GT(scheduled->date, QDateTime::currentDateTimeUtc().addDays(29));
    EXPECT_FALSE(leaving->coordinator.catalog());
    EXPECT_FALSE(leaving->cacheFileExists());
    leaving.reset();

    std::unique_ptr<Launch> staying = signedIn(u"flow7b@optarium.test"_s);
    run(staying->coordinator.signOut());
    EXPECT_EQ(staying->coordinator.authState(), AuthState::signedOut(SignedOutReason::signedOut()));
    EXPECT_TRUE(staying->coordinator.catalog());
    EXPECT_EQ(staying->coordinator.catalogState(), CatalogState::ready());
    EXPECT_TRUE(staying->cacheFileExists());
    EXPECT_FALSE(staying->hasStoredSession());
}

// A deletion confirmed while a provider's page opened earlier is still open: the session that
// asked is still in, so the page is called off and the deletion applies at once; a step that
// cannot be called off keeps it waiting, and the sheet's caller learns nothing either way.
TEST_F(SessionCoordinatorFlow, DeletionCallsOffAPageLeftOpen)
{
    std::unique_ptr<Launch> app = signedIn(u"flow-page@optarium.test"_s);
    int calledOff = 0;
    std::optional<SessionCoordinator::AccountStep> page;
    page.emplace(app->coordinator.accountStep([&] {
        ++calledOff;
        page.reset(); // the page closes, as if the user had closed it
    }));
    EXPECT_FALSE(run(app->coordinator.deleteAccount()));
    EXPECT_EQ(calledOff, 1);
    EXPECT_FALSE(page);
    EXPECT_TRUE(waitUntil([&] {
        const auto *out = app->coordinator.authState().getIf<AuthState::SignedOut>();
        return out && out->reason &&
               std::holds_alternative<SignedOutReason::DeletionScheduled>(out->reason->value) &&
               app->coordinator.bootstrapState().is<BootstrapState::Ready>();
    }));
    EXPECT_FALSE(app->hasStoredSession());
    EXPECT_FALSE(app->cacheFileExists());
}

// Who is on the installation when an answer held by the backend comes back, after the user
// signed out of the session that asked.
enum class Who { anotherAccount, nobody, sameAccount };

// How they came in: signed in by then, or by a step still under way, held where the app does
// not know the account yet.
enum class Step {
    none,
    signIn,           // credentials accepted, the account query waits
    signInMistyped,   // as signIn, and a second sign-in with a mistyped password failed
    signInRetried,    // credentials accepted, the account query failed, a retry was mistyped
    registration,     // the sign-up waits
    signUpUnfinished, // the sign-up stored a session; its completion and a fresh consent failed
    provider,         // the provider's page is open, nothing sent yet
    passkey,          // the passkey's answer waits
    // The account that asked signs in again, its account query held; the other signs in over
    // that session without a sign-out and is in; then the held query answers.
    signInOver,
    // Opened before the request, and nobody signed out: the finish waits, or, for a refusal,
    // is in and the asking session revoked.
    providerBefore,
    passkeyBefore,
};

bool begunBefore(Step step)
{
    return step == Step::providerBefore || step == Step::passkeyBefore;
}

struct Since
{
    Who who = Who::nobody;
    Step underWay = Step::none;
};

std::string nameOf(Since since)
{
    if (since.underWay == Step::none) {
        switch (since.who) {
        case Who::anotherAccount:
            return "AnotherAccountIn";
        case Who::nobody:
            return "NobodyIn";
        case Who::sameAccount:
            return "SameAccountBack";
        }
    }
    std::string name = since.who == Who::sameAccount ? "SameAccount" : "AnotherAccount";
    switch (since.underWay) {
    case Step::none:
        break;
    case Step::signIn:
        return name + "SigningIn";
    case Step::signInMistyped:
        return name + "SigningInBesideAMistypedSignIn";
    case Step::signInRetried:
        return name + "SigningInAfterAFailedQueryAndRetry";
    case Step::registration:
        return name + "Registering";
    case Step::signUpUnfinished:
        return name + "SignedUpWithoutCompletion";
    case Step::provider:
        return name + "ViaProvider";
    case Step::passkey:
        return name + "ViaPasskey";
    case Step::signInOver:
        return name + "InOverAHeldAccountQuery";
    case Step::providerBefore:
        return name + "ViaProviderOpenedBefore";
    case Step::passkeyBefore:
        return name + "ViaPasskeyOpenedBefore";
    }
    return name;
}

constexpr Since anotherAccountIn{Who::anotherAccount};
constexpr Since nobodyIn{Who::nobody};
constexpr Since sameAccountBack{Who::sameAccount};

// A backend answer given for the held request instead of its own.
struct LateAnswer
{
    const char *name;
    const char *path;
    std::optional<QString> body; // absent: the backend answers itself, refusing the old session
};

// The registration screen's steps up to the e-mail verification.
QCoro::Task<> registering(Launch &app, QString email, RegistrationLegal legal)
{
    QCoro::Task<ConsentIntent> preparing = app.auth().prepareEmailPasswordConsent(legal);
    const ConsentIntent intent = co_await std::move(preparing);
    QCoro::Task<SignUpOutcome> signingUp =
        app.auth().signUp(email, password, intent.intentId, std::nullopt);
    const SignUpOutcome outcome = co_await std::move(signingUp);
    if (outcome.kind == SignUpOutcome::Kind::failed)
        throw outcome.failure.value_or(AuthFailure::of(AuthFailure::Kind::server));
    QCoro::Task<> completing = app.auth().completeEmailPasswordRegistration(intent.intentId);
    co_await std::move(completing);
    app.coordinator.didRegister(email);
}

// The registration screen's retry once the sign-up is in: a fresh consent, the completion.
QCoro::Task<> finishingRegistration(Launch &app, QString email, RegistrationLegal legal)
{
    QCoro::Task<ConsentIntent> preparing = app.auth().prepareEmailPasswordConsent(legal);
    const ConsentIntent intent = co_await std::move(preparing);
    QCoro::Task<> completing = app.auth().completeEmailPasswordRegistration(intent.intentId);
    co_await std::move(completing);
    app.coordinator.didRegister(email);
}

// An account step of a screen, then the completion of the sign-in, as the screens chain them;
// `away` is the step a screen holds while the user is on a provider's page or passkey prompt.
QCoro::Task<> thenCompleted(Launch &app, QCoro::Task<> step,
                            SessionCoordinator::AccountStep away = {})
{
    co_await std::move(step);
    away.end();
    QCoro::Task<> completing = app.coordinator.didAuthenticate();
    co_await std::move(completing);
}

// Late answers to account steps: the step's request is held by the backend while the user
// signs out and, maybe, in again; then it is let go.
class LateAnswerFlow : public SessionCoordinatorFlow,
                       public ::testing::WithParamInterface<std::tuple<LateAnswer, Since>>
{
public:
    const LateAnswer &answer() const { return std::get<0>(GetParam()); }
    Since since() const { return std::get<1>(GetParam()); }

    using SessionCoordinatorFlow::hold;
    // Holds the next request to the answer's path.
    int hold() { return hold(QString::fromLatin1(answer().path), answer().body); }

    // Once the step's request waits: signs out, then in as `since` says. A step under way is
    // left waiting for finishStep().
    void signOutAndBack(Launch &app, const QString &first, const QString &other)
    {
        ASSERT_TRUE(waitUntil([&] { return requestsTo(QString::fromLatin1(answer().path)) == 1; }));
        run(app.coordinator.signOut());
        const Who who = since().who;
        // A registration brings an address the backend does not know yet.
        if (who == Who::anotherAccount && since().underWay != Step::registration &&
            since().underWay != Step::signUpUnfinished)
            createAccount(other);
        const QString email = who == Who::sameAccount ? first : other;
        m_first = first;
        if (since().underWay != Step::none) {
            ASSERT_NO_FATAL_FAILURE(startStep(app, email));
            return;
        }
        if (who != Who::nobody)
            signIn(app, email);
        if (who == Who::anotherAccount) {
            ASSERT_EQ(app.coordinator.account().value_or(AccountSummary{}).email, other);
        }
        ASSERT_EQ(app.hasStoredSession(), who != Who::nobody);
    }

    // Starts the step of `since` for `email` and leaves it where the account is not known yet.
    void startStep(Launch &app, const QString &email)
    {
        m_stepEmail = email;
        switch (since().underWay) {
        case Step::none:
            break;
        case Step::signIn:
        case Step::signInMistyped: {
            ASSERT_FALSE(run(app.auth().signIn(email, password, std::nullopt)));
            m_stepFault = holdUntilAsked(
                u"/api/trpc/auth.me"_s, [&] { m_step.emplace(app.coordinator.didAuthenticate()); });
            // Back and Sign in again, or a second window.
            if (since().underWay == Step::signInMistyped) {
                ASSERT_TRUE(run(app.auth().signIn(email, u"mistyped"_s, std::nullopt)));
            }
            break;
        }
        case Step::signInRetried: {
            ASSERT_FALSE(run(app.auth().signIn(email, password, std::nullopt)));
            failNext(u"/api/trpc/auth.me"_s);
            ASSERT_TRUE(run(app.coordinator.didAuthenticate()));
            ASSERT_TRUE(run(app.auth().signIn(email, u"mistyped"_s, std::nullopt)));
            m_finish = [&app, email] {
                return thenCompleted(app, app.auth().signIn(email, password, std::nullopt));
            };
            break;
        }
        case Step::signInOver: {
            ASSERT_FALSE(run(app.auth().signIn(m_first, password, std::nullopt)));
            const int held = holdUntilAsked(
                u"/api/trpc/auth.me"_s, [&] { m_step.emplace(app.coordinator.didAuthenticate()); });
            // Back, then Sign in.
            signIn(app, email);
            ASSERT_EQ(app.coordinator.account().value_or(AccountSummary{}).email, email);
            EXPECT_EQ(release(held), 1);
            ASSERT_TRUE(waitUntil([&] { return m_step->done(); }));
            // The late answer named nobody: whoever came in over it is still in.
            ASSERT_EQ(app.coordinator.account().value_or(AccountSummary{}).email, email);
            return;
        }
        case Step::registration: {
            const RegistrationLegal legal = registrationLegal(app);
            m_stepFault = holdUntilAsked(u"/api/auth/signup"_s,
                                         [&] { m_step.emplace(registering(app, email, legal)); });
            break;
        }
        case Step::signUpUnfinished: {
            const RegistrationLegal legal = registrationLegal(app);
            const QString completion = u"/api/trpc/auth.completeEmailPasswordRegistration"_s;
            const ConsentIntent intent =
                QCoro::waitFor(app.auth().prepareEmailPasswordConsent(legal));
            ASSERT_EQ(
                QCoro::waitFor(app.auth().signUp(email, password, intent.intentId, std::nullopt)),
                SignUpOutcome::created());
            // The completion fails, and so does the screen's retry: the kept intent, then a
            // fresh one.
            for (int attempt = 0; attempt < 2; ++attempt) {
                failNext(completion);
                ASSERT_TRUE(run(app.auth().completeEmailPasswordRegistration(intent.intentId)));
            }
            failNext(u"/api/trpc/auth.prepareRegistrationConsent"_s);
            ASSERT_TRUE(run(finishingRegistration(app, email, legal)));
            ASSERT_EQ(requestsTo(completion), 2);
            ASSERT_TRUE(app.hasStoredSession());
            m_finish = [&app, email, legal] { return finishingRegistration(app, email, legal); };
            break;
        }
        case Step::provider:
        case Step::providerBefore:
            // The provider's page is open in the browser; its callback comes later.
            m_away = app.coordinator.accountStep();
            m_providerStart = QCoro::waitFor(app.auth().oauthStart(u"google"_s));
            m_finish = [this, &app] { return providerFinish(app); };
            break;
        case Step::passkey:
        case Step::passkeyBefore: {
            m_away = app.coordinator.accountStep();
            backend.control({{u"op"_s, u"registerPasskey"_s},
                             {u"email"_s, email},
                             {u"credentialId"_s, base64url(credential(email))}});
            const PasskeyChallenge challenge = QCoro::waitFor(app.auth().startPasskey());
            m_finish = [this, &app, challenge] { return passkeyFinish(app, challenge); };
            if (since().underWay == Step::passkey) {
                ASSERT_NO_FATAL_FAILURE(sendFinish(u"/api/trpc/auth.finishPasskeyAuth"_s));
            }
            break;
        }
        }
        ASSERT_FALSE(m_step && m_step->done());
    }

    // A step opened before the request, once the request waits: its finish is sent and held;
    // for a refusal it comes in, and the sessions of the account that asked are revoked.
    void finishBegunBefore(const QString &first)
    {
        ASSERT_TRUE(waitUntil([&] { return requestsTo(QString::fromLatin1(answer().path)) == 1; }));
        const QString path = since().underWay == Step::providerBefore
                                 ? u"/api/auth/signinup"_s
                                 : u"/api/trpc/auth.finishPasskeyAuth"_s;
        if (answer().body) {
            ASSERT_NO_FATAL_FAILURE(sendFinish(path));
            return;
        }
        m_step.emplace(m_finish());
        ASSERT_FALSE(failureOf<AuthFailure>(*m_step));
        backend.control({{u"op"_s, u"revokeSessions"_s}, {u"email"_s, first}});
    }

    // Lets the step under way go on to its end; what it threw, if anything.
    std::optional<AuthFailure> finishStep()
    {
        if (m_stepFault != 0)
            EXPECT_EQ(release(std::exchange(m_stepFault, 0)), 1);
        else if (!m_step)
            m_step.emplace(m_finish());
        return failureOf<AuthFailure>(*m_step);
    }

    // The scheduled deletion has ended the account's use here; its server sign-out and local
    // wipe may still be under way after a refused step.
    static void expectDeletionApplied(Launch &app)
    {
        const AuthState applied = AuthState::signedOut(SignedOutReason::deletionScheduled(
            QDateTime(QDate(2030, 1, 2), QTime(3, 4, 5), Qt::UTC)));
        EXPECT_TRUE(waitUntil([&] {
            return app.coordinator.authState() == applied &&
                   app.coordinator.bootstrapState().is<BootstrapState::Ready>();
        }));
        EXPECT_FALSE(app.hasStoredSession());
        EXPECT_FALSE(app.coordinator.catalog());
        EXPECT_EQ(app.coordinator.catalogState(), CatalogState::empty());
        EXPECT_FALSE(app.cacheFileExists());
    }

    // Whoever is in keeps the session, the catalog and its cache file.
    static void expectKept(Launch &app)
    {
        EXPECT_TRUE(app.hasStoredSession());
        EXPECT_TRUE(app.coordinator.catalog());
        EXPECT_EQ(app.coordinator.catalogState(), CatalogState::ready());
        EXPECT_TRUE(app.cacheFileExists());
    }

private:
    // Holds the next request to `path`, then `start`s what sends it and waits until it is held.
    int holdUntilAsked(const QString &path, const std::function<void()> &start)
    {
        const int asked = requestsTo(path);
        const int faultId = hold(path);
        start();
        EXPECT_TRUE(waitUntil([&] { return requestsTo(path) == asked + 1; }));
        return faultId;
    }

    // The step's finish, held by the backend at `path`.
    void sendFinish(const QString &path)
    {
        m_stepFault = holdUntilAsked(path, [&] { m_step.emplace(m_finish()); });
    }

    static RegistrationLegal registrationLegal(Launch &app)
    {
        const auto *bootstrap = app.coordinator.bootstrapState().getIf<BootstrapState::Ready>();
        EXPECT_TRUE(bootstrap);
        return bootstrap ? bootstrap->bootstrap.legal : RegistrationLegal{};
    }

    static QByteArray credential(const QString &email)
    {
        return QCryptographicHash::hash(email.toUtf8(), QCryptographicHash::Sha256).left(16);
    }

    static QString base64url(const QByteArray &bytes)
    {
        return QString::fromLatin1(
            bytes.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
    }

    QCoro::Task<> providerFinish(Launch &app)
    {
        const QString callback = providerCallback(app, *m_providerStart, m_stepEmail);
        return thenCompleted(app, app.auth().oauthFinish(*m_providerStart, callback),
                             std::move(m_away));
    }

    QCoro::Task<> passkeyFinish(Launch &app, const PasskeyChallenge &challenge)
    {
        const QJsonObject clientData{{u"type"_s, u"webauthn.get"_s},
                                     {u"challenge"_s, base64url(challenge.challenge)},
                                     {u"origin"_s, app.config.origin}};
        const PasskeyAssertion assertion{credential(m_stepEmail),
                                         QJsonDocument(clientData).toJson(QJsonDocument::Compact),
                                         QByteArray(37, '\x01'), "sig", std::nullopt};
        return thenCompleted(app, app.auth().finishPasskey(challenge.challengeKey, assertion),
                             std::move(m_away));
    }

    QString m_first;
    QString m_stepEmail;
    int m_stepFault = 0;
    std::optional<OAuthStart> m_providerStart;
    SessionCoordinator::AccountStep m_away;
    // Sends the step's last request and completes it as the screen does.
    std::function<QCoro::Task<>()> m_finish;
    std::optional<Running> m_step;
};

void PrintTo(Since since, std::ostream *os)
{
    *os << nameOf(since);
}

void PrintTo(const LateAnswer &answer, std::ostream *os)
{
    *os << answer.name;
}

std::string nameOf(const ::testing::TestParamInfo<std::tuple<LateAnswer, Since>> &info)
{
    return std::string(std::get<0>(info.param).name) + nameOf(std::get<1>(info.param));
}

const QString trpcSuccess = uR"({"result":{"data":{"json":{"success":true}}}})"_s;

// The provider consent's answer belongs to the session that asked: it changes nothing here
// once that session is gone, whoever is in by then.
using LateConsentAnswer = LateAnswerFlow;

TEST_P(LateConsentAnswer, ChangesNothingHere)
{
    const QString first = u"late-consent-a@optarium.test"_s;
    const QString other = u"late-consent-b@optarium.test"_s;
    createAccount(first, {{u"providerConsentRequired"_s, true}});
    const int faultId = hold();
    std::unique_ptr<Launch> app = launch();
    run(app->coordinator.start());
    signIn(*app, first);
    ASSERT_EQ(app->coordinator.authState(), AuthState::providerConsentRequired(first));

    const bool accepting = QString::fromLatin1(answer().path).endsWith(u"Legal"_s);
    Running step(accepting ? app->coordinator.acceptProviderConsent()
                           : app->coordinator.declineProviderConsent());
    ASSERT_NO_FATAL_FAILURE(signOutAndBack(*app, first, other));
    const AuthState before = app->coordinator.authState();
    backend.control({{u"op"_s, u"clearRequests"_s}});

    EXPECT_EQ(release(faultId), 1);
    const std::optional<AuthFailure> failure = failureOf<AuthFailure>(step);
    if (answer().body)
        EXPECT_FALSE(failure);
    else
        EXPECT_EQ(failure, AuthFailure::of(AuthFailure::Kind::unauthenticated));
    EXPECT_EQ(app->coordinator.authState(), before);
    EXPECT_EQ(app->hasStoredSession(), since().who != Who::nobody);
    // Nor is the sign-in completed again from whatever session is in now.
    EXPECT_EQ(requestsTo(u"/api/trpc/auth.me"_s), 0);
    EXPECT_EQ(requestsTo(u"/api/lens-app/catalog/manifest"_s), 0);
}

INSTANTIATE_TEST_SUITE_P(
    All, LateConsentAnswer,
    ::testing::Combine(
        ::testing::Values(
            LateAnswer{"AcceptRefused", "/api/trpc/auth.acceptInitialProviderLegal", {}},
            LateAnswer{"Accepted", "/api/trpc/auth.acceptInitialProviderLegal", trpcSuccess},
            LateAnswer{"DeclineRefused", "/api/trpc/auth.deleteUnconsentedProviderAccount", {}},
            LateAnswer{"Declined", "/api/trpc/auth.deleteUnconsentedProviderAccount", trpcSuccess}),
        ::testing::Values(anotherAccountIn, nobodyIn, sameAccountBack)),
    [](const auto &info) { return nameOf(info); });

// The deletion's answer, after the sheet was closed and the user signed out, or while a
// sign-in opened before it finishes: a schedule still ends the account's use here (also when
// the same account came back), except over another account; a refusal of the old session
// changes nothing. A step under way, or a stored session the backend has not named yet, counts
// as another account until its account is known: the answer waits for that, and never ends
// the step's session or shows its date to another account.
using LateDeletionAnswer = LateAnswerFlow;

TEST_P(LateDeletionAnswer, AppliesUnlessAnotherAccountIsIn)
{
    const QString first = u"late-deletion-a@optarium.test"_s;
    const QString other = u"late-deletion-b@optarium.test"_s;
    const Since in = since();
    const int faultId = hold();
    std::unique_ptr<Launch> app = signedIn(first);
    if (begunBefore(in.underWay)) {
        if (in.who == Who::anotherAccount)
            createAccount(other);
        ASSERT_NO_FATAL_FAILURE(startStep(*app, in.who == Who::sameAccount ? first : other));
    }
    Running deletion(app->coordinator.deleteAccount());
    if (begunBefore(in.underWay))
        ASSERT_NO_FATAL_FAILURE(finishBegunBefore(first));
    else
        ASSERT_NO_FATAL_FAILURE(signOutAndBack(*app, first, other));
    const AuthState before = app->coordinator.authState();
    const bool storedBefore = app->hasStoredSession();

    EXPECT_EQ(release(faultId), 1);
    const std::optional<AuthFailure> failure = failureOf<AuthFailure>(deletion);
    const bool scheduled = answer().body.has_value();
    if (scheduled)
        EXPECT_FALSE(failure);
    else
        EXPECT_EQ(failure, AuthFailure::of(AuthFailure::Kind::unauthenticated));

    if (in.underWay != Step::none) {
        // Nothing is decided while the step's account is unknown.
        EXPECT_EQ(app->coordinator.authState(), before);
        EXPECT_EQ(app->hasStoredSession(), storedBefore);
        EXPECT_TRUE(app->cacheFileExists());
        const std::optional<AuthFailure> stepFailure = finishStep();
        // The same address cannot register again; every other step ends well.
        const bool refusedSignUp = in.underWay == Step::registration && in.who == Who::sameAccount;
        EXPECT_EQ(stepFailure.has_value(), refusedSignUp);
    }

    if (scheduled && in.who != Who::anotherAccount) {
        expectDeletionApplied(*app);
    } else if (in.underWay == Step::none ||
               (in.underWay == Step::registration && in.who == Who::sameAccount)) {
        // A refusal of the old session, with nobody new in: nothing changed.
        EXPECT_EQ(app->coordinator.authState(), before);
        EXPECT_EQ(app->hasStoredSession(), in.who != Who::nobody && in.underWay == Step::none);
        EXPECT_TRUE(app->coordinator.catalog());
        EXPECT_EQ(app->coordinator.catalogState(), CatalogState::ready());
        EXPECT_TRUE(app->cacheFileExists());
    } else {
        // The step's account is in: its session, the catalog and no word of a deletion.
        const QString email = in.who == Who::sameAccount ? first : other;
        if (in.underWay == Step::registration || in.underWay == Step::signUpUnfinished)
            EXPECT_EQ(app->coordinator.authState(), AuthState::emailVerificationPending(email));
        else
            EXPECT_EQ(app->coordinator.account().value_or(AccountSummary{}).email, email);
        expectKept(*app);
    }
    // Nor was the answer taken as a refusal of the new session and retried with it.
    EXPECT_TRUE(deletionScheduledFor(first).isNull());
    if (in.who == Who::anotherAccount) {
        EXPECT_TRUE(deletionScheduledFor(other).isNull());
    }
}

const LateAnswer deletionRefused{"Refused", "/api/trpc/accountDeletion.requestDeletion", {}};
const LateAnswer deletionScheduled{
    "Scheduled", "/api/trpc/accountDeletion.requestDeletion",
    uR"({"result":{"data":{"json":{"success":true,"scheduledFor":"2030-01-02T03:04:05.000Z"}}}})"_s};

// Every way in, same account and another, with a schedule. A refusal after a sign-out, which
// must not end what came in since; and a refusal once a sign-in opened before it has brought
// another account in without a sign-out, where only the stored session tells them apart.
std::vector<std::tuple<LateAnswer, Since>> lateDeletionRows()
{
    std::vector<std::tuple<LateAnswer, Since>> rows;
    const auto both = [&](const LateAnswer &answer, Step step) {
        rows.emplace_back(answer, Since{Who::anotherAccount, step});
        rows.emplace_back(answer, Since{Who::sameAccount, step});
    };
    for (const LateAnswer &answer : {deletionRefused, deletionScheduled}) {
        for (const Since since : {anotherAccountIn, nobodyIn, sameAccountBack})
            rows.emplace_back(answer, since);
        for (const Step step : {Step::signIn, Step::registration, Step::provider, Step::passkey})
            both(answer, step);
    }
    for (const Step step :
         {Step::signInMistyped, Step::signInRetried, Step::providerBefore, Step::passkeyBefore})
        both(deletionScheduled, step);
    // The backend refuses a second sign-up of the address that asked: another account only.
    rows.emplace_back(deletionScheduled, Since{Who::anotherAccount, Step::signUpUnfinished});
    // A late account query of the account that asked, over another's session.
    rows.emplace_back(deletionScheduled, Since{Who::anotherAccount, Step::signInOver});
    rows.emplace_back(deletionRefused, Since{Who::anotherAccount, Step::signInOver});
    // The same account's new session would carry the request through.
    rows.emplace_back(deletionRefused, Since{Who::anotherAccount, Step::providerBefore});
    rows.emplace_back(deletionRefused, Since{Who::anotherAccount, Step::passkeyBefore});
    return rows;
}

INSTANTIATE_TEST_SUITE_P(All, LateDeletionAnswer, ::testing::ValuesIn(lateDeletionRows()),
                         [](const auto &info) { return nameOf(info); });

// The deletion's answer waits for a session the backend has not named yet, and that session
// ends before it is named (revoked while its account query is held): the local data still
// goes, but whoever was signing in is not shown the date.
using LateDeletionOverAnEndedSignIn = LateAnswerFlow;

TEST_P(LateDeletionOverAnEndedSignIn, WipesWithoutTheDate)
{
    const QString first = u"late-ended-a@optarium.test"_s;
    const QString other = u"late-ended-b@optarium.test"_s;
    const int faultId = hold();
    std::unique_ptr<Launch> app = signedIn(first);
    Running deletion(app->coordinator.deleteAccount());
    ASSERT_NO_FATAL_FAILURE(signOutAndBack(*app, first, other));
    EXPECT_EQ(release(faultId), 1);
    EXPECT_FALSE(failureOf<AuthFailure>(deletion));
    EXPECT_TRUE(app->cacheFileExists());

    backend.control({{u"op"_s, u"revokeSessions"_s}, {u"email"_s, other}});
    EXPECT_FALSE(finishStep());
    EXPECT_TRUE(waitUntil([&] {
        return !app->cacheFileExists() &&
               app->coordinator.bootstrapState().is<BootstrapState::Ready>();
    }));
    EXPECT_EQ(app->coordinator.authState(),
              AuthState::signedOut(SignedOutReason::sessionExpired()));
    EXPECT_FALSE(app->hasStoredSession());
    EXPECT_FALSE(app->coordinator.catalog());
    EXPECT_EQ(app->coordinator.catalogState(), CatalogState::empty());
}

INSTANTIATE_TEST_SUITE_P(All, LateDeletionOverAnEndedSignIn,
                         ::testing::Combine(::testing::Values(deletionScheduled),
                                            ::testing::Values(Since{Who::anotherAccount,
                                                                    Step::signIn})),
                         [](const auto &info) { return nameOf(info); });

// A sign-out, or the wipe of a deletion decided while the account that asked is in: its server
// sign-out is held while someone signs in from another window and is in. That session stays:
// a sign-out leaves it alone, and a deletion waits until the backend names its account and ends
// it, with the date, only when it is the account that asked.
using ServerSignOutDuringSignIn = LateAnswerFlow;

TEST_P(ServerSignOutDuringSignIn, EndsOnlyTheSessionItBeganUnder)
{
    const QString first = u"server-sign-out-a@optarium.test"_s;
    const QString other = u"server-sign-out-b@optarium.test"_s;
    const QString signOutPath = u"/api/auth/signout"_s;
    const bool another = since().who == Who::anotherAccount;
    const bool deleting = answer().body.has_value();
    if (another)
        createAccount(other);
    std::unique_ptr<Launch> app = signedIn(first);
    const int signingOut = hold(signOutPath);
    std::optional<Running> ending;
    if (deleting) {
        const int answering = hold();
        ending.emplace(app->coordinator.deleteAccount());
        ASSERT_TRUE(waitUntil([&] { return requestsTo(QString::fromLatin1(answer().path)) == 1; }));
        EXPECT_EQ(release(answering), 1);
    } else {
        ending.emplace(app->coordinator.signOut());
    }
    ASSERT_TRUE(waitUntil([&] { return requestsTo(signOutPath) == 1; }));

    const QString email = another ? other : first;
    signIn(*app, email);
    ASSERT_EQ(app->coordinator.account().value_or(AccountSummary{}).email, email);
    EXPECT_EQ(release(signingOut), 1);
    EXPECT_FALSE(failureOf<AuthFailure>(*ending));

    if (deleting && !another) {
        expectDeletionApplied(*app);
        return;
    }
    EXPECT_EQ(app->coordinator.account().value_or(AccountSummary{}).email, email);
    expectKept(*app);
    EXPECT_TRUE(deletionScheduledFor(email).isNull());
}

const LateAnswer signedOut{"SignOut", "/api/auth/signout", {}};

INSTANTIATE_TEST_SUITE_P(All, ServerSignOutDuringSignIn,
                         ::testing::Combine(::testing::Values(deletionScheduled, signedOut),
                                            ::testing::Values(anotherAccountIn, sameAccountBack)),
                         [](const auto &info) { return nameOf(info); });

// A provider's page opened on the welcome before the user signed in with the password finishes
// late as another account, over the account shown: signed in, or being signed out of with its
// server sign-out held. The page's account query fails once, or every time. From the moment
// its tokens are stored the app never shows the account they replaced, and "Delete account…"
// deletes the account of the stored session when the app shows it, else nobody's.
enum class Over { signedIn, signingOut };

struct StoredOverCase
{
    const char *name;
    Over over;
    int failedQueries; // of the page's account, in a row
    bool showsThePagesAccount;
};

void PrintTo(const StoredOverCase &row, std::ostream *os)
{
    *os << row.name;
}

class StoredOverTheShownAccount : public SessionCoordinatorFlow,
                                  public ::testing::WithParamInterface<StoredOverCase>
{};

TEST_P(StoredOverTheShownAccount, OnlyTheStoredSessionsAccountIsShownOrDeleted)
{
    const StoredOverCase &row = GetParam();
    const QString first = u"stored-over-a@optarium.test"_s;
    const QString other = u"stored-over-b@optarium.test"_s;
    const QString signOutPath = u"/api/auth/signout"_s;
    const QString deletionPath = u"/api/trpc/accountDeletion.requestDeletion"_s;
    createAccount(first);
    createAccount(other);
    std::unique_ptr<Launch> app = launch();
    run(app->coordinator.start());
    SessionCoordinator::AccountStep page = app->coordinator.accountStep();
    const OAuthStart start = QCoro::waitFor(app->auth().oauthStart(u"google"_s));
    signIn(*app, first);
    ASSERT_EQ(app->coordinator.account().value_or(AccountSummary{}).email, first);

    std::optional<Running> signingOut;
    int signOutHeld = 0;
    if (row.over == Over::signingOut) {
        signOutHeld = hold(signOutPath);
        signingOut.emplace(app->coordinator.signOut());
        ASSERT_TRUE(waitUntil([&] { return requestsTo(signOutPath) == 1; }));
    }

    // Every account shown once the page's tokens are stored.
    QStringList shown;
    QObject watching;
    QObject::connect(&app->coordinator, &SessionCoordinator::authStateChanged, &watching, [&] {
        if (const std::optional<AccountSummary> in = app->coordinator.account())
            shown.append(in->email.value_or(QString()));
    });
    failNext(u"/api/trpc/auth.me"_s, row.failedQueries);
    const QString callback = providerCallback(*app, start, other);
    EXPECT_EQ(run(thenCompleted(*app, app->auth().oauthFinish(start, callback), std::move(page))),
              AuthFailure::of(AuthFailure::Kind::server));
    EXPECT_FALSE(app->coordinator.account());
    if (signingOut) {
        EXPECT_EQ(release(signOutHeld), 1);
        EXPECT_FALSE(failureOf<AuthFailure>(*signingOut));
    }
    EXPECT_TRUE(app->hasStoredSession());
    const QString expected = row.showsThePagesAccount ? other : QString();
    EXPECT_EQ(app->coordinator.account().value_or(AccountSummary{}).email.value_or(QString()),
              expected);
    EXPECT_EQ(shown, row.showsThePagesAccount ? QStringList{other} : QStringList{});

    // "Delete account…" of the screen shown now.
    const std::optional<AuthFailure> deletion = run(app->coordinator.deleteAccount());
    EXPECT_TRUE(deletionScheduledFor(first).isNull());
    if (row.showsThePagesAccount) {
        EXPECT_FALSE(deletion);
        EXPECT_TRUE(deletionScheduledFor(other).isString());
        const auto *out = app->coordinator.authState().getIf<AuthState::SignedOut>();
        EXPECT_TRUE(out && out->reason && out->reason->is<SignedOutReason::DeletionScheduled>());
        EXPECT_FALSE(app->hasStoredSession());
        return;
    }
    ASSERT_TRUE(deletion);
    EXPECT_EQ(deletion->kind, AuthFailure::Kind::general);
    EXPECT_EQ(requestsTo(deletionPath), 0);
    EXPECT_TRUE(deletionScheduledFor(other).isNull());
    EXPECT_EQ(app->coordinator.authState(), AuthState::signedOut());

    // The next start names the stored session.
    app.reset();
    std::unique_ptr<Launch> next = launch();
    run(next->coordinator.start());
    EXPECT_EQ(next->coordinator.account().value_or(AccountSummary{}).email, other);
}

INSTANTIATE_TEST_SUITE_P(
    All, StoredOverTheShownAccount,
    ::testing::Values(StoredOverCase{"SignedInQueryFailed", Over::signedIn, 1, false},
                      StoredOverCase{"SigningOutQueryFailedOnce", Over::signingOut, 1, true},
                      StoredOverCase{"SigningOutQueryFailing", Over::signingOut, 2, false}),
    [](const auto &info) { return std::string(info.param.name); });

} // namespace
