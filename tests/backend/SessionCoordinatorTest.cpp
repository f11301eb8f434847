/*
 * Drives a SessionCoordinator through launch, sign-in, catalog sync, activation, reconnect and
 * sign-out, with fakes in place of the backend, the secure store's medium, connectivity and the
 * clock. The fixture owns these dependencies, and its make() records what an observer sees at each
 * signal. Tests prepare or hold the fakes' answers first, then either run an operation to its end
 * or keep it as a Running and act while it waits. Afterwards they compare the states, the stored
 * session, the cache file and the number of requests. The later tests answer requests after the
 * session they began under was dropped or replaced.
 */
#include "backend/coordinator/SessionCoordinator.h"

#include "backend/catalog/FileCatalogCache.h"
#include "backend/catalog/LiveCatalogAPI.h"
#include "backend/http/BackendError.h"
#include "backend/session/InMemorySecureStore.h"
#include "core/PublishedOptariumArtifact.h"
#include "core/Sha256.h"
#include "core/UserDefaults.h"
#include "tests/backend/BackendTestSupport.h"
#include "tests/backend/FakeAuthAPI.h"
#include "tests/backend/FakeCatalogAPI.h"
#include "tests/backend/FakeConnectivityMonitor.h"
#include "tests/support/QtPrinters.h"
#include "tests/support/RunningTask.h"
#include "tests/support/TestNames.h"
#include "tests/support/TestPaths.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <ostream>

using namespace LensBackend;
using namespace BackendTest;
using namespace Qt::Literals::StringLiterals;
using LensCore::DataUpdateNotice;
using SyncError = CatalogSyncError;
using Kind = AuthFailure::Kind;

namespace LensBackend {
// Readable failures: the case index of each state, and the payloads that tell cases apart.
void PrintTo(const AuthState &s, std::ostream *os)
{
    // Indexed by the variant's alternative, so the names must stand in the order in which
    // AuthState declares its cases. A case added there needs a name here, or the lookup runs past
    // the array.
    static const char *names[] = {"signedOut",
                                  "registrationIncomplete",
                                  "emailVerificationPending",
                                  "providerConsentRequired",
                                  "signedIn",
                                  "launching"};
    *os << names[s.value.index()];
    // The reason is printed as its index only; a sign-out without a reason prints no bracket,
    // which keeps the two apart in a failed comparison.
    if (const auto *out = s.getIf<AuthState::SignedOut>(); out && out->reason)
        *os << "(reason " << out->reason->value.index() << ')';
    if (const auto *in = s.getIf<AuthState::SignedIn>())
        *os << '(' << in->account.userId << ')';
}
void PrintTo(const CatalogState &s, std::ostream *os)
{
    // In the order of CatalogState's alternatives, as the index selects the name.
    static const char *names[] = {"downloading", "failed", "empty", "ready", "needsConnection"};
    *os << names[s.value.index()];
    if (const auto *failed = s.getIf<CatalogState::Failed>())
        *os << "(error " << failed->error.value.index() << ')';
}
void PrintTo(const BootstrapState &s, std::ostream *os)
{
    // In the order of BootstrapState's alternatives, for the same lookup by index.
    static const char *names[] = {"ready", "failed", "idle", "loading", "offline"};
    *os << names[s.value.index()];
}
void PrintTo(const AuthFailure &f, std::ostream *os)
{
    *os << "AuthFailure(" << int(f.kind) << ", " << f.message().value_or(QString()).toStdString()
        << ')';
}
} // namespace LensBackend

namespace {

// Table rows print as their name.
template <typename Case>
requires requires(const Case &row)
{
    row.name;
}
// The constraint leaves out types without a `name`. Tuples from Combine are printed by gtest
// itself, which then comes back here for a row inside the tuple.
void PrintTo(const Case &row, std::ostream *os)
{
    *os << row.name;
}

// The fixture's artifact has version 7, on which the expected version numbers below rely. It is
// read during static initialisation and has to stand above catalogV8, which is derived from it.
const QByteArray catalogV7 = TestPaths::readFixture(u"artifact-realistic.json"_s);

// Parses and writes the artifact again, so the bytes are compact JSON whatever the layout of the
// input. Applied to text that is already compact, only the given field changes.
QByteArray withField(const QByteArray &artifact, const QString &key, const QJsonValue &value)
{
    QJsonObject root = QJsonDocument::fromJson(artifact).object();
    root[key] = value;
    return QJsonDocument(root).toJson(QJsonDocument::Compact);
}

// The next version: one lens added, so the two yield a data-update notice.
QByteArray nextVersion(const QByteArray &artifact)
{
    QJsonObject root = QJsonDocument::fromJson(artifact).object();
    QJsonArray definitions = root[u"definitions"_s].toArray();
    // Starts from a copy of the first definition, so the added lens has all the members a valid
    // one needs. The key gets a suffix because it has to differ from the original's; otherwise the
    // comparison would not see a new lens.
    QJsonObject added = definitions[0].toObject();
    added[u"stableKey"_s] = added[u"stableKey"_s].toString() + u"-ii"_s;
    added[u"displayName"_s] = added[u"displayName"_s].toString() + u" II"_s;
    definitions.append(added);
    root[u"definitions"_s] = definitions;
    root[u"version"_s] = root[u"version"_s].toInteger() + 1;
    return QJsonDocument(root).toJson(QJsonDocument::Compact);
}

const QByteArray catalogV8 = nextVersion(catalogV7);

// Describes exactly these bytes: version and key come from the decoded artifact, hash and size
// from the bytes themselves. A manifest made here therefore agrees with a download of the same
// bytes, and a mismatch has to be brought in on purpose.
LensAppCatalogManifest manifestOf(const QByteArray &bytes)
{
    const auto artifact = LensCore::PublishedOptariumArtifact::decode(bytes);
    return {artifact.registryKey,   artifact.version,
            artifact.schemaVersion, LensCore::sha256Hex(bytes),
            bytes.size(),           QDateTime::fromSecsSinceEpoch(1'740'000'000, Qt::UTC),
            artifact.counts(),      u"/api/lens-app/catalog/artifact"_s};
}

CatalogDownload downloadOf(const QByteArray &bytes)
{
    return CatalogDownload::artifact(bytes, std::nullopt, std::nullopt, std::nullopt);
}

// ada and adaRenamed share the id 42 and differ in the display name, so they are one user before
// and after a rename. bob is another user; his id 7 is the one passed to storeOver.
const AccountSummary ada{42, u"ada@example.test"_s, u"Ada"_s};
const AccountSummary adaRenamed{42, u"ada@example.test"_s, u"Ada L."_s};
const AccountSummary bob{7, u"bob@example.test"_s, u"Bob"_s};

// Leaves `name` unset, so the account's name comes from displayName alone unless a test changes
// the answer.
MeResponse meOf(const AccountSummary &account, bool consentRequired = false)
{
    MeResponse me;
    me.id = account.userId;
    me.email = account.email;
    me.displayName = account.displayName;
    me.initialProviderLegalConsentRequired = consentRequired;
    return me;
}

// A bootstrap as the backend would send it. The fixture's address is http, so the coordinator is
// expected to show it without providers and passkeys, and tests compare with overHttp or
// limited(config) instead of this value.
AuthBootstrap sampleBootstrap()
{
    AuthBootstrap b;
    b.providers = {SocialProvider{u"google"_s, u"Google"_s, std::nullopt}};
    b.passkeysEnabled = true;
    b.turnstileActive = true;
    b.legal.terms = {1, 11, u"terms"_s, u"Terms"_s, u"3"_s};
    b.legal.privacy = {2, 21, u"privacy"_s, u"Privacy"_s, u"5"_s};
    return b;
}

// Identity providers and passkeys are offered only over https.
AuthBootstrap overHttp(AuthBootstrap bootstrap)
{
    bootstrap.providers.clear();
    bootstrap.passkeysEnabled = false;
    return bootstrap;
}

BackendError lensAppError(LensAppErrorCode code, int status, QString message = {})
{
    return BackendError::lensApp(LensAppError{code, std::move(message), std::nullopt}, status);
}

using RunningTask::drainEvents;
using RunningTask::waitUntil;

// Waits for an operation that was started earlier and returns the AuthFailure it ended with, or
// nothing when it succeeded.
std::optional<AuthFailure> finish(Running &operation)
{
    return failureOf<AuthFailure>(operation);
}

// The same for a task that is run to its end on the spot. The answers it needs must be prepared
// before, because the test does not get control back while it waits.
std::optional<AuthFailure> run(QCoro::Task<> task)
{
    return failureOf<AuthFailure>(std::move(task));
}

// The secure store in memory; writes can be held to stop a coordinator while it stores.
class GatedSecureStore final : public SecureStore
{
public:
    // Looked at when a write begins. A write that already waits is not released by clearing the
    // flag; it goes on once `writes` is answered.
    bool gateWrites = false;
    bool failWrites = false;
    HeldCall<void> writes;

    QCoro::Task<std::optional<QByteArray>> read(QString account) override
    {
        co_return co_await m_items.read(account);
    }
    QCoro::Task<> write(QByteArray data, QString account) override
    {
        if (gateWrites)
            co_await writes.call();
        // Checked after the gate, so a write can be held first and still fail on release. Reads
        // and removals are neither held nor failed, which lets a sign-out finish while a write is
        // waiting.
        if (failWrites)
            throw SecureStoreError::status(-25308);
        co_await m_items.write(data, account);
    }
    QCoro::Task<> remove(QString account) override { co_await m_items.remove(account); }

private:
    InMemorySecureStore m_items;
};

// The coordinator never refreshes; the session manager needs a transport all the same.
class NoTransport final : public HTTPTransport
{
public:
    QCoro::Task<HTTPResult> send(HTTPRequest) override
    {
        // The co_return below is not reached, but it makes this function a coroutine. The error
        // then travels through the task to whoever awaits it instead of being thrown at the call
        // itself.
        throw URLError{URLError::Code::notConnectedToInternet};
        co_return HTTPResult{};
    }
};

void manifestFails(FakeCatalogAPI &api, BackendError error)
{
    api.manifestCalls.fails(error);
}

// v8 announced, these bytes delivered.
void delivers(FakeCatalogAPI &api, const QByteArray &bytes,
              std::function<void(LensAppCatalogManifest &)> adjust = {})
{
    // The manifest describes v8 whatever bytes are delivered, so other bytes produce a mismatch.
    // `adjust` changes the manifest instead, for rows that deliver the right bytes under a wrong
    // announcement.
    LensAppCatalogManifest manifest = manifestOf(catalogV8);
    if (adjust)
        adjust(manifest);
    api.manifestCalls.returns(manifest);
    api.downloadCalls.returns(downloadOf(bytes));
}

// What an observer sees at each signal.
struct Observation
{
    // The values are copies taken inside the signal handler. Reading the coordinator after the
    // operation would show only the final state and miss a signal sent halfway through a
    // transition.
    QString signal;
    AuthState auth;
    CatalogState catalogState;
    bool hasCatalog = false;
    bool hasNotice = false;
};

// The members are public because the lambdas in the tables are not members of the fixture and
// still arrange its fakes and call its coordinator.
class SessionCoordinatorTest : public ::testing::Test
{
public:
    // Members are initialised in the order of their declaration: the directory comes before the
    // paths inside it, and the configuration before the key derived from its namespace.
    SessionCoordinatorTest()
        : config(BackendConfig::fromString(u"http://127.0.0.1:8787"_s)),
          defaults(std::make_shared<LensCore::SettingsUserDefaults>(dir.filePath(u"d.ini"_s))),
          noticeKey(LensCore::NoticeStore::key(config.namespace_)),
          cacheDir(dir.filePath(u"cache"_s))
    {
        // Standing answers, so tests in which a bootstrap load or a server sign-out is a side
        // effect need no set-up. A test that cares calls hold() first and then gives its own
        // answers.
        auth->calls.bootstrap.alwaysReturns(sampleBootstrap());
        auth->calls.signOut.always([] {});
        // The clock is a lambda reading `now` from the fixture, here and in make(). Assigning
        // `now` moves time for the session manager and the coordinator together.
        session = std::make_shared<SessionManager>(config, store, std::make_shared<NoTransport>(),
                                                   u"optarium-tests"_s, [this] { return now; });
        auto api = std::make_unique<FakeCatalogAPI>();
        // The repository takes ownership of the fake, so a plain pointer is kept for giving
        // answers and counting calls. It is valid as long as the repository lives.
        catalogApi = api.get();
        repository = std::make_shared<CatalogRepository>(
            std::move(api), std::make_unique<FileCatalogCache>(cacheDir), notices());
    }

    // Each call makes a new store over the same settings and key. A notice saved by a test is thus
    // the one the repository and the coordinator find.
    LensCore::NoticeStore notices() const { return {defaults, noticeKey}; }

    // Builds the coordinator without starting it. The observers are connected first, so signals
    // from the start onwards are recorded; a test that wants only later ones clears
    // `observations`. Calling it again replaces the previous coordinator.
    SessionCoordinator &make()
    {
        coordinator = std::make_unique<SessionCoordinator>(SessionCoordinator::Dependencies{
            config, session, auth, repository, notices(), connectivity, [this] { return now; }});
        SessionCoordinator *c = coordinator.get();
        // Reads the getters at the moment of the signal, which is what a bound view would do. A
        // signal sent before the whole transition is in place shows up here as a mixed state.
        const auto observe = [this, c](QString name) {
            observations.append({name, c->authState(), c->catalogState(), c->catalog().has_value(),
                                 c->notice().has_value()});
        };
        QObject::connect(c, &SessionCoordinator::authStateChanged, [=] { observe(u"auth"_s); });
        QObject::connect(c, &SessionCoordinator::bootstrapStateChanged,
                         [=] { observe(u"bootstrap"_s); });
        QObject::connect(c, &SessionCoordinator::catalogStateChanged,
                         [=] { observe(u"catalogState"_s); });
        QObject::connect(c, &SessionCoordinator::catalogChanged, [=] { observe(u"catalog"_s); });
        QObject::connect(c, &SessionCoordinator::noticeChanged, [=] { observe(u"notice"_s); });
        QObject::connect(c, &SessionCoordinator::signedUpAtChanged,
                         [=] { observe(u"signedUpAt"_s); });
        // Records versions only, in the order they were handed over. Tests use the list to show
        // that the same catalog is not given out twice.
        c->setOnCatalogChange(
            [this](const CachedCatalog &catalog) { handedOver.append(catalog.snapshot.version); });
        return *c;
    }

    int signalCount(const QString &name) const
    {
        return int(std::count_if(observations.begin(), observations.end(),
                                 [&](const Observation &o) { return o.signal == name; }));
    }

    // An absent account stands for tokens that a sign-in step has stored before the backend named
    // their user. With an account, the session is one that was confirmed earlier.
    void storeRecord(std::optional<AccountSummary> account)
    {
        QCoro::waitFor(session->save(SessionRecord{{u"access"_s, u"refresh"_s, {}}, account}));
    }
    std::optional<SessionRecord> storedRecord() { return QCoro::waitFor(session->record()); }
    // A sign-in step of user `uid` lands: its tokens are stored over the session in place,
    // with no sign-out between.
    void storeOver(const QString &uid)
    {
        // Goes through the response headers, as a real answer would, instead of save(). The access
        // token becomes `access-7` for user 7, by which a test can tell whose tokens are stored.
        // The front token names the user and runs out an hour after `now`.
        HTTPResponse response;
        response.status = 200;
        response.headers = HTTPHeaders({{"st-access-token", "access-" + uid.toUtf8()},
                                        {"st-refresh-token", "refresh-" + uid.toUtf8()},
                                        {"front-token", frontToken(uid, now.addSecs(3600))}});
        QCoro::waitFor(session->capture(response));
    }
    // Writes through a cache object of its own, straight to the directory, so it has to be called
    // before the coordinator starts if the catalog is to be found there.
    void cacheCatalog(const QByteArray &bytes) { FileCatalogCache(cacheDir).write(bytes); }
    bool cacheFileExists() const { return QFile::exists(cacheDir + u"/artifact.json"_s); }
    // Standing answers for manifest and download, made from the same bytes. Later syncs get them
    // too, until a test publishes something else or holds the calls.
    void publish(const QByteArray &bytes)
    {
        catalogApi->manifestCalls.alwaysReturns(manifestOf(bytes));
        catalogApi->downloadCalls.alwaysReturns(downloadOf(bytes));
    }

    // Started from a stored account, the session confirmed and catalog v7 synced.
    SessionCoordinator &startSignedIn()
    {
        // Leaves one account query and one manifest request counted, the state signed in as ada,
        // and v7 held. Tests that call this count their own requests from there. Without a cache
        // file beforehand the sync has nothing to compare with, so no notice arises.
        storeRecord(ada);
        auth->calls.me.alwaysReturns(std::optional(meOf(ada)));
        publish(catalogV7);
        SessionCoordinator &c = make();
        run(c.start());
        return c;
    }

    // Declared first and therefore destroyed last, after the objects that keep their files in it.
    QTemporaryDir dir;
    QDateTime now = QDateTime::fromSecsSinceEpoch(1'750'000'000, Qt::UTC);
    BackendConfig config;
    std::shared_ptr<LensCore::SettingsUserDefaults> defaults;
    QString noticeKey;
    QString cacheDir;
    std::shared_ptr<FakeAuthAPI> auth = std::make_shared<FakeAuthAPI>();
    std::shared_ptr<GatedSecureStore> store = std::make_shared<GatedSecureStore>();
    std::shared_ptr<SessionManager> session;
    // Not owned; set in the constructor.
    FakeCatalogAPI *catalogApi = nullptr;
    std::shared_ptr<CatalogRepository> repository;
    std::shared_ptr<FakeConnectivityMonitor> connectivity =
        std::make_shared<FakeConnectivityMonitor>();
    std::unique_ptr<SessionCoordinator> coordinator;
    QList<Observation> observations;
    QList<qint64> handedOver; // versions given to the catalog-change callback
};

// ---- state and notification

TEST_F(SessionCoordinatorTest, ANewCoordinatorIsLaunchingAndHasAskedNothing)
{
    // Building the object must have no effect outside it: no request is sent and no connectivity
    // handler is registered until start() is called.
    SessionCoordinator &c = make();
    EXPECT_EQ(c.authState(), AuthState::launching());
    EXPECT_EQ(c.bootstrapState(), BootstrapState::idle());
    EXPECT_EQ(c.catalogState(), CatalogState::empty());
    EXPECT_FALSE(c.catalog());
    EXPECT_FALSE(c.notice());
    EXPECT_FALSE(c.signedUpAt());
    EXPECT_FALSE(c.isSignedIn());
    EXPECT_FALSE(c.account());
    EXPECT_EQ(auth->calls.bootstrap.count() + auth->calls.me.count(), 0);
    EXPECT_EQ(catalogApi->manifestCalls.count(), 0);
    EXPECT_EQ(connectivity->handlerCount(), 0);
    EXPECT_EQ(c.routes().legal(u"terms"_s).toString(), u"http://127.0.0.1:8787/legal/terms"_s);
}

TEST_F(SessionCoordinatorTest, SignalsComeOnceTheWholeTransitionIsInPlace)
{
    SessionCoordinator &c = startSignedIn();
    ASSERT_TRUE(c.catalog());
    publish(catalogV8);
    // publish() left a standing answer, so the call is held before the failure is queued; the
    // retry below then meets the failure.
    catalogApi->manifestCalls.hold();
    catalogApi->manifestCalls.fails(lensAppError(LensAppErrorCode::accountBlocked, 403, u"Nope"_s));
    observations.clear();

    run(c.retryCatalog());

    const AuthState blocked = AuthState::signedOut(SignedOutReason::accountBlocked(u"Nope"_s));
    ASSERT_EQ(c.authState(), blocked);
    // The wipe passes through a plain sign-out before the reason is set: two signals, and
    // every observer of the wipe already sees the finished state.
    EXPECT_EQ(signalCount(u"auth"_s), 2);
    EXPECT_EQ(signalCount(u"catalog"_s), 1);
    // Even the first of the two auth signals must already show the blocked state, with catalog and
    // notice gone. An observer that reacts to one signal by reading another property would
    // otherwise act on a state that does not exist.
    for (const Observation &o : observations) {
        if (o.signal == u"catalogState"_s && o.catalogState.is<CatalogState::Downloading>())
            continue; // the sync's own start
        EXPECT_EQ(o.auth, blocked) << o.signal.toStdString();
        EXPECT_FALSE(o.hasCatalog);
        EXPECT_FALSE(o.hasNotice);
        EXPECT_EQ(o.catalogState, CatalogState::empty());
    }
}

TEST_F(SessionCoordinatorTest, CatalogNotifiesOnEveryAssignmentOtherValuesOnlyOnChange)
{
    SessionCoordinator &c = make();
    // Both loads stay pending, so the second sets "loading" over "loading". Equal values give no
    // signal, hence the count of one.
    auth->calls.bootstrap.hold();
    Running first(c.loadBootstrap());
    Running second(c.loadBootstrap());
    EXPECT_EQ(signalCount(u"bootstrap"_s), 1); // loading, then loading again
    auth->calls.bootstrap.returns(sampleBootstrap());
    auth->calls.bootstrap.returns(sampleBootstrap());
    finish(first);
    finish(second);
    auth->calls.bootstrap.alwaysReturns(sampleBootstrap());

    // Deleting without a catalog assigns "no catalog" to "no catalog": still a signal.
    storeRecord(std::nullopt);
    auth->calls.me.returns(std::optional(meOf(ada)));
    // The account is confirmed but its first sync is offline, which gives a signed-in state
    // without a catalog. That is the starting point the deletion below needs.
    catalogApi->manifestCalls.fails(BackendError::offline());
    EXPECT_FALSE(run(c.didAuthenticate()));
    ASSERT_EQ(c.authState(), AuthState::signedIn(ada));
    ASSERT_FALSE(c.catalog());
    observations.clear();
    auth->calls.requestAccountDeletion.returns(DeletionScheduled{now.addDays(30), false});
    EXPECT_FALSE(run(c.deleteAccount()));
    // The catalog signal comes although nothing was held before or after, while the notice, also
    // empty before and after, stays silent.
    EXPECT_EQ(signalCount(u"catalog"_s), 1);
    EXPECT_EQ(signalCount(u"notice"_s), 0);
}

TEST_F(SessionCoordinatorTest, WatchContextFollowsTheSessionAndTheCatalog)
{
    QList<std::pair<LensCore::WatchCatalogContext, std::optional<QString>>> contexts;
    storeRecord(ada);
    auth->calls.me.hold();
    SessionCoordinator &c = make();
    // Set before start(), so the contexts of the launch itself are recorded as well.
    c.setOnWatchContextChange(
        [&](const LensCore::WatchCatalogContext &context, const std::optional<QString> &file) {
            contexts.append({context, file});
        });
    publish(catalogV7);
    Running start(c.start());
    // With the account query held, the coordinator already shows the stored account but has not
    // synced anything.
    ASSERT_TRUE(waitUntil([&] { return auth->calls.me.waiting(); }));
    // Signed in without a catalog yet: nothing to offer.
    ASSERT_EQ(contexts.size(), 1);
    EXPECT_FALSE(contexts[0].first.signedIn);
    EXPECT_FALSE(contexts[0].second);

    auth->calls.me.returns(std::optional(meOf(ada)));
    finish(start);
    // Confirmation and sync together add one context, not one per step. It names the artifact by
    // hash and version and gives the path of the cache file, so the receiver can check the file it
    // gets.
    ASSERT_EQ(contexts.size(), 2);
    EXPECT_TRUE(contexts[1].first.signedIn);
    EXPECT_EQ(contexts[1].first.catalogSha256, LensCore::sha256Hex(catalogV7));
    EXPECT_EQ(contexts[1].first.catalogVersion, 7);
    EXPECT_EQ(contexts[1].first.sentAt, now);
    EXPECT_EQ(contexts[1].second, repository->cacheFileURL());
}

// ---- bootstrap

struct BootstrapCase
{
    const char *name;
    // Absent when the load succeeds.
    std::optional<AuthFailure> failure;
    BootstrapState expected;
};

class BootstrapOutcomeTest : public SessionCoordinatorTest,
                             public ::testing::WithParamInterface<BootstrapCase>
{};

TEST_P(BootstrapOutcomeTest, LoadEndsInItsState)
{
    // Replaces the fixture's standing answer, so that the one queued next is used for the single
    // load of this test.
    auth->calls.bootstrap.hold();
    if (GetParam().failure)
        auth->calls.bootstrap.fails(*GetParam().failure);
    else
        auth->calls.bootstrap.returns(sampleBootstrap());
    SessionCoordinator &c = make();
    run(c.loadBootstrap());
    EXPECT_EQ(c.bootstrapState(), GetParam().expected);
}

// Being offline has a state of its own, because a reconnect can resume it. Other failures end in
// "failed" with a message: the failure's own text if it has one, otherwise the general sentence,
// as the cancelled kind shows.
INSTANTIATE_TEST_SUITE_P(
    All, BootstrapOutcomeTest,
    ::testing::Values(
        // Over http identity providers and passkeys are not offered.
        BootstrapCase{"Loaded", std::nullopt, BootstrapState::ready(overHttp(sampleBootstrap()))},
        BootstrapCase{"Offline", AuthFailure::of(Kind::offline), BootstrapState::offline()},
        BootstrapCase{"ServerFailure", AuthFailure::of(Kind::server),
                      BootstrapState::failed(u"Something went wrong. Please try again."_s)},
        BootstrapCase{"WithoutMessage", AuthFailure::of(Kind::cancelled),
                      BootstrapState::failed(u"Something went wrong. Please try again."_s)},
        BootstrapCase{"OwnMessage", AuthFailure::general(u"Maintenance until noon"_s),
                      BootstrapState::failed(u"Maintenance until noon"_s)}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(SessionCoordinatorTest, TheBootstrapLoadStartedLastDecides)
{
    SessionCoordinator &c = make();
    auth->calls.bootstrap.hold();
    // Both loads are on their way at once. Only the newer one is answered first, to make the order
    // of the answers the reverse of the order of the calls.
    Running older(c.loadBootstrap());
    Running newer(c.loadBootstrap());
    auth->calls.bootstrap.answerNewest([] { return sampleBootstrap(); });
    finish(newer);
    ASSERT_EQ(c.bootstrapState(), BootstrapState::ready(overHttp(sampleBootstrap())));

    // The older load ends later, say after its time-out: it changes nothing.
    auth->calls.bootstrap.fails(AuthFailure::of(Kind::offline));
    finish(older);
    EXPECT_EQ(c.bootstrapState(), BootstrapState::ready(overHttp(sampleBootstrap())));
}

// ---- validation

struct ValidationCase
{
    const char *name;
    // Queues the answer to the account query before the coordinator asks for it.
    std::function<void(HeldCall<std::optional<MeResponse>> &)> answer;
    AuthState expected;
    // Whether a catalog sync follows the validation. It does so exactly when the row ends signed
    // in.
    bool syncs;
    bool storeFails = false;
};

class ValidationTest : public SessionCoordinatorTest,
                       public ::testing::WithParamInterface<ValidationCase>
{};

// The cache holds v7 and the backend offers v8, so the version held at the end tells whether a
// sync ran: 8 if it did, 7 if not.
TEST_P(ValidationTest, StartValidatesTheStoredSession)
{
    const ValidationCase &row = GetParam();
    storeRecord(ada);
    // Set after storeRecord, whose own write would fail otherwise, and before start(), whose write
    // is the one meant to fail.
    store->failWrites = row.storeFails;
    cacheCatalog(catalogV7);
    publish(catalogV8);
    auth->calls.me.hold();
    row.answer(auth->calls.me);
    SessionCoordinator &c = make();
    run(c.start());

    EXPECT_EQ(c.authState(), row.expected);
    EXPECT_EQ(catalogApi->manifestCalls.count(), row.syncs ? 1 : 0);
    ASSERT_TRUE(c.catalog());
    // An ended session keeps the catalog it had.
    EXPECT_EQ(c.catalog()->snapshot.version, row.syncs ? 8 : 7);
    // Only an expired session loses its record and loads the bootstrap for the welcome screen. The
    // consent case keeps the record, since the session is still needed to accept or decline.
    const bool expired = row.expected == AuthState::signedOut(SignedOutReason::sessionExpired());
    EXPECT_EQ(storedRecord().has_value(), !expired);
    EXPECT_EQ(auth->calls.bootstrap.count(), expired ? 1 : 0);
    if (const auto *in = row.expected.getIf<AuthState::SignedIn>()) {
        // Read through the session manager. The row whose store writes fail expects the new
        // account here as well, although the write did not reach the store.
        EXPECT_EQ(storedRecord()->account, in->account);
    }
}

// Only a clear word from the backend ends the session: no account, or a refusal. Being offline or
// a server failure says nothing about the session, so the stored account stays signed in and the
// sync is still tried.
INSTANTIATE_TEST_SUITE_P(
    All, ValidationTest,
    ::testing::Values(
        ValidationCase{"Valid",
                       [](auto &me) {
                           // The answer has no display name, only a name, and the stored account
                           // says "Ada". The state has to take "Ada L." from the answer and not
                           // keep the stored summary.
                           MeResponse answer = meOf(ada);
                           answer.displayName.reset();
                           answer.name = u"Ada L."_s; // the name stands in for a display name
                           me.returns(std::optional(answer));
                       },
                       AuthState::signedIn(adaRenamed), true},
        // Storing the summary is best effort: the session goes on from the answer.
        ValidationCase{"StoringTheAccountFails",
                       [](auto &me) { me.returns(std::optional(meOf(adaRenamed))); },
                       AuthState::signedIn(adaRenamed), true, true},
        ValidationCase{"ConsentRequired",
                       [](auto &me) { me.returns(std::optional(meOf(ada, true))); },
                       AuthState::providerConsentRequired(ada.email), false},
        ValidationCase{"NoAccount", [](auto &me) { me.returns(std::optional<MeResponse>()); },
                       AuthState::signedOut(SignedOutReason::sessionExpired()), false},
        ValidationCase{"Refused",
                       [](auto &me) { me.fails(AuthFailure::of(Kind::unauthenticated)); },
                       AuthState::signedOut(SignedOutReason::sessionExpired()), false},
        ValidationCase{"Offline", [](auto &me) { me.fails(AuthFailure::of(Kind::offline)); },
                       AuthState::signedIn(ada), true},
        ValidationCase{"ServerFailure", [](auto &me) { me.fails(AuthFailure::of(Kind::server)); },
                       AuthState::signedIn(ada), true}),
    [](const auto &info) { return std::string(info.param.name); });

// ---- catalog sync failures

struct SyncFailureCase
{
    const char *name;
    // Arranges the first sync. The repository is passed along for the one row that wipes it during
    // a download.
    std::function<void(FakeCatalogAPI &, CatalogRepository &)> serve;
    SyncError expected; // compared by case
};

// Each row runs twice, once with v7 in the cache and once without, because a held catalog decides
// whether a failure is shown at all.
class SyncFailureTest
    : public SessionCoordinatorTest,
      public ::testing::WithParamInterface<std::tuple<SyncFailureCase, bool /* cached */>>
{};

// Goes from the gravest result to the mildest and returns early: a block wipes everything, a
// refused session ends but keeps the catalog, a missing consent changes only the sign-in state.
// What is left keeps the user signed in.
TEST_P(SyncFailureTest, FailureBecomesAState)
{
    const auto &[row, cached] = GetParam();
    storeRecord(ada);
    if (cached)
        cacheCatalog(catalogV7);
    auth->calls.me.alwaysReturns(std::optional(meOf(ada)));
    row.serve(*catalogApi, *repository);
    SessionCoordinator &c = make();
    run(c.start());

    const auto &expected = row.expected;
    // The cached and the empty variant end alike here, because the wipe removes the catalog, the
    // session record and the cache file.
    if (expected.is<SyncError::AccountBlocked>()) {
        EXPECT_EQ(c.authState(),
                  AuthState::signedOut(SignedOutReason::accountBlocked(u"Blocked by support"_s)));
        EXPECT_FALSE(c.catalog());
        EXPECT_EQ(c.catalogState(), CatalogState::empty());
        EXPECT_FALSE(storedRecord());
        EXPECT_FALSE(cacheFileExists());
        EXPECT_EQ(auth->calls.bootstrap.count(), 1);
        return;
    }
    // From here on a catalog that was there before the sync is still there after it.
    EXPECT_EQ(c.catalog().has_value(), cached);
    if (expected.is<SyncError::Unauthenticated>()) {
        EXPECT_EQ(c.authState(), AuthState::signedOut(SignedOutReason::sessionExpired()));
        EXPECT_FALSE(storedRecord());
        EXPECT_EQ(auth->calls.bootstrap.count(), 1);
        return;
    }
    if (expected.is<SyncError::ProviderConsentRequired>()) {
        EXPECT_EQ(c.authState(), AuthState::providerConsentRequired(ada.email));
        EXPECT_EQ(c.catalogState(), cached ? CatalogState::ready() : CatalogState::empty());
        return;
    }
    EXPECT_EQ(c.authState(), AuthState::signedIn(ada));
    // With a catalog to browse, the failed update is not shown: the state is ready and the version
    // stays 7. Without one, being offline asks for a connection, and other errors are shown as
    // failed.
    if (cached) {
        EXPECT_EQ(c.catalogState(), CatalogState::ready());
        EXPECT_EQ(c.catalog()->snapshot.version, 7);
    } else if (expected.is<SyncError::Offline>()) {
        EXPECT_EQ(c.catalogState(), CatalogState::needsConnection());
    } else {
        const auto *failed = c.catalogState().getIf<CatalogState::Failed>();
        ASSERT_TRUE(failed);
        // The index tells the cases apart without comparing the payload, which the table leaves at
        // its default.
        EXPECT_EQ(failed->error.value.index(), expected.value.index());
    }
}

// The table maps what the backend or the download does to one case of CatalogSyncError, and the
// test body turns that case into the expected state. Combine with Bool() adds the cached and the
// empty variant.
INSTANTIATE_TEST_SUITE_P(All, SyncFailureTest,
                         ::testing::Combine(::testing::Values(
                                                SyncFailureCase{
                                                    "AccountBlocked",
                                                    [](auto &api, auto &) {
                                                        manifestFails(
                                                            api,
                                                            lensAppError(
                                                                LensAppErrorCode::accountBlocked,
                                                                403, u"Blocked by support"_s));
                                                    },
                                                    {SyncError::AccountBlocked{}}},
                                                SyncFailureCase{
                                                    "Unauthenticated",
                                                    [](auto &api, auto &) {
                                                        manifestFails(
                                                            api, lensAppError(
                                                                     LensAppErrorCode::unauthorized,
                                                                     401));
                                                    },
                                                    {SyncError::Unauthenticated{}}},
                                                SyncFailureCase{"Offline",
                                                                [](auto &api, auto &) {
                                                                    manifestFails(
                                                                        api,
                                                                        BackendError::offline());
                                                                },
                                                                {SyncError::Offline{}}},
                                                SyncFailureCase{"TimedOut",
                                                                [](auto &api, auto &) {
                                                                    // A time-out is treated as being offline, so without
                                                                    // a catalog it too ends in needsConnection and can
                                                                    // be resumed by a reconnect.
                                                                    manifestFails(
                                                                        api,
                                                                        BackendError::timeout());
                                                                },
                                                                {SyncError::Offline{}}},
                                                SyncFailureCase{
                                                    "ProviderConsentRequired",
                                                    [](auto &api, auto &) {
                                                        manifestFails(
                                                            api,
                                                            lensAppError(
                                                                LensAppErrorCode::
                                                                    initialProviderLegalConsentRequired,
                                                                403));
                                                    },
                                                    {SyncError::ProviderConsentRequired{}}},
                                                SyncFailureCase{"RateLimited",
                                                                [](auto &api, auto &) {
                                                                    manifestFails(
                                                                        api, lensAppError(
                                                                                 LensAppErrorCode::
                                                                                     rateLimited,
                                                                                 429));
                                                                },
                                                                {SyncError::RateLimited{}}},
                                                SyncFailureCase{"Unavailable",
                                                                [](auto &api, auto &) {
                                                                    manifestFails(
                                                                        api,
                                                                        BackendError::http(503));
                                                                },
                                                                {SyncError::Unavailable{}}},
                                                SyncFailureCase{
                                                    "Decoding",
                                                    [](auto &api, auto &) {
                                                        // A 404 counts as an answer that cannot be
                                                        // understood, unlike the 503 above, which counts as
                                                        // unavailable.
                                                        manifestFails(api, BackendError::http(404));
                                                    },
                                                    {SyncError::Decoding{}}},
                                                SyncFailureCase{"Decompression",
                                                                [](auto &api, auto &) {
                                                                    api.manifestCalls.returns(
                                                                        manifestOf(catalogV8));
                                                                    // The manifest is fine and the download fails. The
                                                                    // decoding error carries
                                                                    // LiveCatalogAPI::gzipFailure, and for that the row
                                                                    // expects Decompression and not Decoding.
                                                                    api.downloadCalls.fails(
                                                                        BackendError::decoding(
                                                                            LiveCatalogAPI::
                                                                                gzipFailure));
                                                                },
                                                                {SyncError::Decompression{}}},
                                                SyncFailureCase{"ChecksumMismatch",
                                                                [](auto &api, auto &) {
                                                                    // v8 is announced, but the delivered bytes say
                                                                    // version 9. 8 and 9 are both one digit and
                                                                    // catalogV8 is already compact, so the size agrees
                                                                    // and only the hash is wrong.
                                                                    delivers(api,
                                                                             withField(catalogV8,
                                                                                       u"version"_s,
                                                                                       9));
                                                                },
                                                                {SyncError::ChecksumMismatch{}}},
                                                SyncFailureCase{"SizeMismatch",
                                                                [](auto &api, auto &) {
                                                                    // Here the bytes and their hash are right, and the
                                                                    // announced size is one byte too large.
                                                                    delivers(api, catalogV8,
                                                                             [](auto &m) {
                                                                                 m.byteSize += 1;
                                                                             });
                                                                },
                                                                {SyncError::SizeMismatch{}}},
                                                SyncFailureCase{"WrongRegistryKey",
                                                                [](auto &api, auto &) {
                                                                    // The manifest is made from the altered bytes, so
                                                                    // hash and size agree and only the registry key is
                                                                    // left to object to.
                                                                    const QByteArray bytes =
                                                                        withField(catalogV8,
                                                                                  u"registryKey"_s,
                                                                                  u"other"_s);
                                                                    api.manifestCalls.returns(
                                                                        manifestOf(bytes));
                                                                    api.downloadCalls.returns(
                                                                        downloadOf(bytes));
                                                                },
                                                                {SyncError::WrongRegistryKey{}}},
                                                SyncFailureCase{
                                                    "Superseded",
                                                    [](auto &api, CatalogRepository &repository) {
                                                        api.manifestCalls.returns(
                                                            manifestOf(catalogV8));
                                                        // A wipe of the repository alone, while it
                                                        // downloads.
                                                        api.downloadCalls.answer([&repository] {
                                                            // Runs while the download is being answered, so the
                                                            // bytes reach a repository that was cleared after
                                                            // the sync began. The coordinator itself is not told
                                                            // and goes on with the catalog it holds.
                                                            repository.clear();
                                                            return downloadOf(catalogV8);
                                                        });
                                                    },
                                                    {SyncError::Superseded{}}}),
                                            ::testing::Bool()),
                         [](const auto &info) {
                             // Both halves are needed in the name, since each row appears twice
                             // and gtest requires unique names.
                             return std::string(std::get<0>(info.param).name) +
                                    (std::get<1>(info.param) ? "_Cached" : "_Empty");
                         });

// Covers both ways an update can end: without a notice of its own it must not erase the one the
// user has yet to read, and with one it replaces it.
TEST_F(SessionCoordinatorTest, UpdateWithoutNoticeKeepsTheNoticeShown)
{
    const DataUpdateNotice stored{u"v6"_s, u"2025-01-01"_s, 1, 0, 0, 0, 0, {}, 40};
    notices().save(stored);
    SessionCoordinator &c = startSignedIn(); // no previous cache file: nothing to compare
    EXPECT_EQ(c.notice(), stored);
    EXPECT_EQ(c.catalog()->snapshot.version, 7);
    EXPECT_EQ(handedOver, QList<qint64>{7});

    // Now v7 is held, and v8 has one lens more, so the comparison yields a notice with one lens
    // added. It has to be stored as well as shown, to survive a restart.
    publish(catalogV8);
    run(c.retryCatalog());
    ASSERT_TRUE(c.notice());
    EXPECT_EQ(c.notice()->lensesAdded, 1);
    EXPECT_EQ(notices().load(), c.notice());
    EXPECT_EQ(handedOver, (QList<qint64>{7, 8}));
}

// ---- start

TEST_F(SessionCoordinatorTest, StartWithoutSessionShowsTheCacheAndTheWelcome)
{
    cacheCatalog(catalogV7);
    const DataUpdateNotice stored{u"v7"_s, u"2025-01-01"_s, 2, 0, 0, 0, 0, {}, 7};
    notices().save(stored);
    SessionCoordinator &c = make();
    run(c.start());

    EXPECT_EQ(c.authState(), AuthState::signedOut());
    EXPECT_EQ(c.bootstrapState(), BootstrapState::ready(sampleBootstrap().limited(config)));
    EXPECT_EQ(c.notice(), stored);
    EXPECT_EQ(handedOver, QList<qint64>{7});
    EXPECT_EQ(c.catalogState(), CatalogState::empty()); // ready only for a stored account
    EXPECT_EQ(auth->calls.me.count(), 0);
    // start() registers the handler also when nobody is signed in, because a welcome screen that
    // is offline has to resume on reconnect.
    EXPECT_EQ(connectivity->handlerCount(), 1);
}

TEST_F(SessionCoordinatorTest, StartWithAccountShowsTheCatalogBeforeAskingTheBackend)
{
    storeRecord(ada);
    cacheCatalog(catalogV7);
    // Holding the account query stops the launch between showing the cache and hearing from the
    // backend, so the state in between can be checked.
    auth->calls.me.hold();
    publish(catalogV8);
    SessionCoordinator &c = make();
    Running start(c.start());
    ASSERT_TRUE(waitUntil([&] { return auth->calls.me.waiting(); }));
    EXPECT_EQ(c.authState(), AuthState::signedIn(ada));
    EXPECT_EQ(c.catalogState(), CatalogState::ready());
    EXPECT_EQ(c.account(), ada);

    // Called while the first start is still suspended. The guard must be set before the first
    // wait, or this call would query the account a second time.
    Running second(c.start());
    EXPECT_TRUE(second.done()); // runs once, also while the first still waits
    auth->calls.me.returns(std::optional(meOf(ada)));
    finish(start);
    EXPECT_EQ(auth->calls.me.count(), 1);
    EXPECT_EQ(c.catalog()->snapshot.version, 8);
    // The cached catalog is handed over first and the synced one after it. The step from 7 to 8
    // also yields the notice checked below.
    EXPECT_EQ(handedOver, (QList<qint64>{7, 8}));
    ASSERT_TRUE(c.notice());
    EXPECT_EQ(c.notice()->version, u"v8"_s);
    EXPECT_EQ(connectivity->handlerCount(), 1);
}

struct UnfinishedSignInCase
{
    const char *name;
    // Gets the session manager as well, so that a row can end the session from within an answer.
    std::function<void(FakeAuthAPI &, SessionManager &)> answer;
    AuthState expected;
    bool loadsBootstrap;
};

class UnfinishedSignInTest : public SessionCoordinatorTest,
                             public ::testing::WithParamInterface<UnfinishedSignInCase>
{};

// The record has tokens but no account: the app was closed in the middle of a sign-in. The launch
// must then settle who this is before it shows anyone.
TEST_P(UnfinishedSignInTest, StartFinishesTheSignIn)
{
    storeRecord(std::nullopt);
    publish(catalogV7);
    GetParam().answer(*auth, *session);
    SessionCoordinator &c = make();
    run(c.start());
    EXPECT_EQ(c.authState(), GetParam().expected);
    EXPECT_EQ(auth->calls.bootstrap.count(), GetParam().loadsBootstrap ? 1 : 0);
    const bool signedIn = c.isSignedIn();
    // A sync is allowed only once the account is known; the other rows must not send a request for
    // the catalog.
    EXPECT_EQ(catalogApi->manifestCalls.count(), signedIn ? 1 : 0);
    if (signedIn) {
        EXPECT_EQ(storedRecord()->account, ada);
    }
}

// If the backend knows no account, the registration state decides: an open registration is taken
// up again with its address, a finished one leads to the welcome. Being offline also leads to the
// welcome, without a reason, since there is no stored account to fall back on. The rows that end
// signed out load the bootstrap.
INSTANTIATE_TEST_SUITE_P(
    All, UnfinishedSignInTest,
    ::testing::Values(
        UnfinishedSignInCase{
            "CompletionRequired",
            [](FakeAuthAPI &auth, SessionManager &) {
                auth.calls.me.returns(std::optional<MeResponse>());
                auth.calls.emailPasswordRegistrationState.returns(EmailPasswordRegistration{
                    EmailPasswordRegistrationState::completion_required, u"new@example.test"_s});
            },
            AuthState::registrationIncomplete(u"new@example.test"_s), false},
        UnfinishedSignInCase{"NothingToComplete",
                             [](FakeAuthAPI &auth, SessionManager &) {
                                 auth.calls.me.returns(std::optional<MeResponse>());
                                 auth.calls.emailPasswordRegistrationState.returns(
                                     EmailPasswordRegistration{
                                         EmailPasswordRegistrationState::ready, std::nullopt});
                             },
                             AuthState::signedOut(), true},
        // The session ends while the account is asked for: the welcome still gets its
        // bootstrap.
        UnfinishedSignInCase{"SessionGone",
                             [](FakeAuthAPI &auth, SessionManager &session) {
                                 // The session is cleared before the empty answer is returned. The
                                 // coordinator thus finds no session on return and reports it as
                                 // expired; no answer is prepared for the registration state.
                                 auth.calls.me.answer([&session] {
                                     QCoro::waitFor(session.clear());
                                     return std::optional<MeResponse>();
                                 });
                             },
                             AuthState::signedOut(SignedOutReason::sessionExpired()), true},
        UnfinishedSignInCase{"Unreachable",
                             [](FakeAuthAPI &auth, SessionManager &) {
                                 auth.calls.me.fails(AuthFailure::of(Kind::offline));
                             },
                             AuthState::signedOut(), true},
        UnfinishedSignInCase{"AccountFound",
                             [](FakeAuthAPI &auth, SessionManager &) {
                                 auth.calls.me.returns(std::optional(meOf(ada)));
                             },
                             AuthState::signedIn(ada), false}),
    [](const auto &info) { return std::string(info.param.name); });

// ---- activation

struct ActivationCase
{
    const char *name;
    // Relative to the start that made the first check; negative when the clock was set back.
    qint64 msAfterStart;
    bool checks;
};

class ActivationTest : public SessionCoordinatorTest,
                       public ::testing::WithParamInterface<ActivationCase>
{};

// startSignedIn() has already made one account query and one sync, so a check that runs brings
// both counts to two.
TEST_P(ActivationTest, ChecksAtMostEveryThirtySeconds)
{
    SessionCoordinator &c = startSignedIn();
    const QDateTime started = now;
    now = started.addMSecs(GetParam().msAfterStart);
    run(c.becameActive());
    EXPECT_EQ(auth->calls.me.count(), GetParam().checks ? 2 : 1);
    EXPECT_EQ(catalogApi->manifestCalls.count(), GetParam().checks ? 2 : 1);

    // A skipped check leaves the stamp alone; a check that ran moves it.
    now = started.addMSecs(30'000);
    // "TooSoon" was skipped at 29.9 s and kept the stamp of the start, so at 30 s a full interval
    // has passed and the check runs. "ThirtySeconds" ran at 30 s and moved its stamp, so this call
    // at the same moment is skipped. Both paths end at two queries.
    run(c.becameActive());
    EXPECT_EQ(auth->calls.me.count(), 2);
}

// The limit itself counts as due: 30,000 ms runs and 29,900 ms does not. A clock set back gives a
// negative interval, which is skipped and not taken for a long one.
INSTANTIATE_TEST_SUITE_P(All, ActivationTest,
                         ::testing::Values(ActivationCase{"TooSoon", 29'900, false},
                                           ActivationCase{"ClockSetBack", -1'000, false},
                                           ActivationCase{"ThirtySeconds", 30'000, true}),
                         [](const auto &info) { return std::string(info.param.name); });

struct SignedOutActivationCase
{
    const char *name;
    // Queues the answer of the load made by start(), or leaves that load pending when it does
    // nothing.
    std::function<void(HeldCall<AuthBootstrap> &)> firstLoad;
    bool reloads;
};

class SignedOutActivationTest : public SessionCoordinatorTest,
                                public ::testing::WithParamInterface<SignedOutActivationCase>
{};

// With nobody signed in, activation looks after the bootstrap instead of the account. It loads
// again only when the last attempt ended without a result.
TEST_P(SignedOutActivationTest, ReloadsABootstrapThatIsNotThere)
{
    auth->calls.bootstrap.hold();
    GetParam().firstLoad(auth->calls.bootstrap);
    SessionCoordinator &c = make();
    Running start(c.start());
    // start() is kept as a Running and only the request is awaited, because in the "Loading" row
    // it does not end before the test answers it.
    ASSERT_TRUE(waitUntil([&] { return auth->calls.bootstrap.count() == 1; }));
    auth->calls.bootstrap.alwaysReturns(sampleBootstrap());
    // A full interval passes, so the time limit lets the check through and the bootstrap state
    // alone decides.
    now = now.addSecs(30);
    run(c.becameActive());
    EXPECT_EQ(auth->calls.bootstrap.count(), GetParam().reloads ? 2 : 1);
    // A load still held would keep its coroutines, and the fakes they hold, past the test.
    while (auth->calls.bootstrap.waiting())
        auth->calls.bootstrap.returns(sampleBootstrap());
}

// Ready needs nothing, and loading already has a request on its way that a second one would
// double. Offline and failed are the two states worth another try.
INSTANTIATE_TEST_SUITE_P(
    All, SignedOutActivationTest,
    ::testing::Values(
        SignedOutActivationCase{"Ready", [](auto &b) { b.returns(sampleBootstrap()); }, false},
        SignedOutActivationCase{"Loading", [](auto &) {}, false},
        SignedOutActivationCase{"Offline", [](auto &b) { b.fails(AuthFailure::of(Kind::offline)); },
                                true},
        SignedOutActivationCase{"Failed", [](auto &b) { b.fails(AuthFailure::of(Kind::server)); },
                                true}),
    [](const auto &info) { return std::string(info.param.name); });

// Reaches the welcome with a bootstrap that is still idle: a signed-in launch does not load it,
// and neither does a completion that finds no session. Activation is then what fetches it.
TEST_F(SessionCoordinatorTest, ActivationWhileSignedOutReloadsANeverLoadedBootstrap)
{
    SessionCoordinator &c = startSignedIn();
    // No stored session any more: the completion signs out without loading the bootstrap.
    QCoro::waitFor(session->clear());
    auth->calls.me.hold();
    auth->calls.me.returns(std::optional<MeResponse>());
    EXPECT_FALSE(run(c.didAuthenticate()));
    ASSERT_EQ(c.authState(), AuthState::signedOut(SignedOutReason::sessionExpired()));
    ASSERT_EQ(c.bootstrapState(), BootstrapState::idle());

    now = now.addSecs(30);
    run(c.becameActive());
    EXPECT_EQ(auth->calls.bootstrap.count(), 1);
}

// The stamp moves on activation even in a state with nothing to check, here a pending e-mail
// verification. The test shows it through its effect on the next activation.
TEST_F(SessionCoordinatorTest, ActivationInOtherStatesOnlyStampsTheTime)
{
    auth->calls.bootstrap.hold();
    auth->calls.bootstrap.fails(AuthFailure::of(Kind::offline));
    SessionCoordinator &c = make();
    run(c.start());
    c.didRegister(u"new@example.test"_s);
    EXPECT_EQ(c.authState(), AuthState::emailVerificationPending(u"new@example.test"_s));
    EXPECT_EQ(c.signedUpAt(), now);

    const QDateTime registered = now;
    now = registered.addSecs(30);
    // Thirty seconds after the start the check is due, so it stamps this time, but no request is
    // sent: the count stays at the one load from start().
    run(c.becameActive());
    EXPECT_EQ(auth->calls.bootstrap.count() + auth->calls.me.count(), 1);

    // Signed out again with an offline bootstrap: the check above still counts.
    auth->calls.bootstrap.fails(AuthFailure::of(Kind::offline));
    // Loads the bootstrap again, and offline again, so the state alone would call for a reload on
    // activation.
    run(c.signOut());
    const int loads = auth->calls.bootstrap.count();
    auth->calls.bootstrap.alwaysReturns(sampleBootstrap());
    // 59 s after the start but only 29 s after the activation at 30 s. Had that one not been
    // stamped, 59 s would be over the limit and this would reload.
    now = registered.addSecs(59);
    run(c.becameActive());
    EXPECT_EQ(auth->calls.bootstrap.count(), loads);
}

// ---- reconnect

class ReconnectTest;

struct ReconnectCase
{
    const char *name;
    // Takes the whole fixture, which is declared ahead because the two types refer to each other:
    // the fixture is parameterised with this struct.
    std::function<void(ReconnectTest &)> arrange;
    bool syncs;
    bool reloadsBootstrap;
};

class ReconnectTest : public SessionCoordinatorTest,
                      public ::testing::WithParamInterface<ReconnectCase>
{
public:
    // Signed in from a stored account whose first sync fails with `error`.
    void signedInAfterFailedSync(BackendError error, bool cached)
    {
        storeRecord(ada);
        if (cached)
            cacheCatalog(catalogV7);
        auth->calls.me.alwaysReturns(std::optional(meOf(ada)));
        catalogApi->manifestCalls.fails(error);
        run(make().start());
    }
    // Only the first load gets the given result. Later loads succeed, so a reload after the
    // reconnect can be seen by the state it reaches.
    void signedOutWithBootstrap(std::optional<AuthFailure> failure)
    {
        auth->calls.bootstrap.hold();
        if (failure)
            auth->calls.bootstrap.fails(*failure);
        else
            auth->calls.bootstrap.returns(sampleBootstrap());
        run(make().start());
        auth->calls.bootstrap.alwaysReturns(sampleBootstrap());
    }
};

// Compares the counts with those before the reconnect, because the arrangement of a row has
// already made requests of its own.
TEST_P(ReconnectTest, ReconnectResumesWhatWaitedForTheNetwork)
{
    const ReconnectCase &row = GetParam();
    row.arrange(*this);
    // Comes after the arrangement, whose first sync has to fail; from now on a sync would succeed
    // with v8.
    publish(catalogV8);
    const int syncs = catalogApi->manifestCalls.count();
    const int loads = auth->calls.bootstrap.count();
    ASSERT_EQ(connectivity->handlerCount(), 1);

    // The reconnect hands no task back to wait for, so what it starts is awaited through its
    // effects below.
    connectivity->reconnect();
    if (row.reloadsBootstrap) {
        ASSERT_TRUE(waitUntil([&] { return auth->calls.bootstrap.count() == loads + 1; }));
    }
    if (row.syncs) {
        ASSERT_TRUE(
            waitUntil([&] { return coordinator->catalogState() == CatalogState::ready(); }));
        EXPECT_EQ(coordinator->catalog()->snapshot.version, 8);
    }
    // Gives work that should not have started a chance to show. Without this, the rows that expect
    // nothing could pass before a wrong request is made.
    drainEvents();
    EXPECT_EQ(catalogApi->manifestCalls.count(), syncs + (row.syncs ? 1 : 0));
    EXPECT_EQ(auth->calls.bootstrap.count(), loads + (row.reloadsBootstrap ? 1 : 0));
    if (row.reloadsBootstrap) {
        EXPECT_TRUE(coordinator->bootstrapState().is<BootstrapState::Ready>());
    }
}

// Only what stopped for want of a network is resumed. A catalog that is ready from the cache waits
// for the next regular check, and a 503 is not cured by a new connection. The two resumptions are
// independent: the last row is signed in, yet its welcome bootstrap is still offline and reloads
// too.
INSTANTIATE_TEST_SUITE_P(
    All, ReconnectTest,
    ::testing::Values(
        ReconnectCase{"NeedsConnection",
                      [](auto &t) { t.signedInAfterFailedSync(BackendError::offline(), false); },
                      true, false},
        ReconnectCase{"ReadyFromCache",
                      [](auto &t) { t.signedInAfterFailedSync(BackendError::offline(), true); },
                      false, false},
        ReconnectCase{"Failed",
                      [](auto &t) { t.signedInAfterFailedSync(BackendError::http(503), false); },
                      false, false},
        ReconnectCase{"BootstrapOffline",
                      [](auto &t) { t.signedOutWithBootstrap(AuthFailure::of(Kind::offline)); },
                      false, true},
        ReconnectCase{"BootstrapReady", [](auto &t) { t.signedOutWithBootstrap(std::nullopt); },
                      false, false},
        // Signed in after an offline welcome, with the first sync offline too: both resume.
        ReconnectCase{"SignedInWithOfflineBootstrap",
                      [](auto &t) {
                          auto &test = t;
                          test.signedOutWithBootstrap(AuthFailure::of(Kind::offline));
                          test.storeRecord(std::nullopt);
                          test.auth->calls.me.alwaysReturns(std::optional(meOf(ada)));
                          // Leaves the state at needsConnection, while the bootstrap is offline
                          // from the launch before.
                          test.catalogApi->manifestCalls.fails(BackendError::offline());
                          run(test.coordinator->didAuthenticate());
                      },
                      true, true}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(SessionCoordinatorTest, ReconnectAfterTheCoordinatorIsGoneDoesNothing)
{
    auth->calls.bootstrap.hold();
    auth->calls.bootstrap.fails(AuthFailure::of(Kind::offline));
    run(make().start());
    // The connectivity monitor is shared and outlives the coordinator, so a handler left behind
    // must not reach the destroyed object or start a load.
    coordinator.reset();
    connectivity->reconnect();
    drainEvents();
    EXPECT_EQ(auth->calls.bootstrap.count(), 1);
}

// ---- account actions

TEST_F(SessionCoordinatorTest, SignOutKeepsTheCatalogAndALaterSignInFindsItCurrent)
{
    cacheCatalog(catalogV7);
    // The cached v7 matches the published manifest, so this launch downloads nothing. The one
    // download counted at the end is that of v8.
    SessionCoordinator &c = startSignedIn();
    publish(catalogV8);
    run(c.retryCatalog());
    ASSERT_TRUE(c.notice());
    const int signOuts = auth->calls.signOut.count();

    run(c.signOut());
    EXPECT_EQ(c.authState(), AuthState::signedOut(SignedOutReason::signedOut()));
    EXPECT_EQ(c.catalogState(), CatalogState::ready());
    EXPECT_EQ(c.catalog()->snapshot.version, 8);
    EXPECT_TRUE(c.notice());
    EXPECT_TRUE(cacheFileExists());
    EXPECT_FALSE(storedRecord());
    // The user's own sign-out is also reported to the server, once, and is followed by a bootstrap
    // load for the welcome screen.
    EXPECT_EQ(auth->calls.signOut.count(), signOuts + 1);
    EXPECT_EQ(auth->calls.bootstrap.count(), 1);

    storeRecord(std::nullopt); // what the sign-in screen's step leaves behind
    EXPECT_FALSE(run(c.didAuthenticate()));
    EXPECT_EQ(c.authState(), AuthState::signedIn(ada));
    EXPECT_EQ(c.catalogState(), CatalogState::ready());
    EXPECT_EQ(catalogApi->downloadCalls.count(), 1); // the manifest matched the held catalog
    // The kept catalog is not handed over again after the new sign-in, since it has not changed.
    EXPECT_EQ(handedOver, (QList<qint64>{7, 8}));
}

// The opposite of a plain sign-out: catalog, notice, session record and cache file go, both in
// memory and on disk, and the reason carries the date the backend gave.
TEST_F(SessionCoordinatorTest, DeletingTheAccountWipesEverythingLocal)
{
    cacheCatalog(catalogV7);
    notices().save(DataUpdateNotice{u"v7"_s, {}, 1, 0, 0, 0, 0, {}, 7});
    SessionCoordinator &c = startSignedIn();
    const QDateTime date = now.addDays(30);
    auth->calls.requestAccountDeletion.returns(DeletionScheduled{date, true});

    EXPECT_FALSE(run(c.deleteAccount()));
    EXPECT_EQ(c.authState(), AuthState::signedOut(SignedOutReason::deletionScheduled(date)));
    EXPECT_FALSE(c.catalog());
    EXPECT_FALSE(c.notice());
    EXPECT_EQ(c.catalogState(), CatalogState::empty());
    EXPECT_FALSE(storedRecord());
    EXPECT_FALSE(cacheFileExists());
    EXPECT_FALSE(notices().load());
    EXPECT_EQ(auth->calls.bootstrap.count(), 1);
    EXPECT_EQ(handedOver, QList<qint64>{7}); // dropping a catalog is not handed over
}

TEST_F(SessionCoordinatorTest, AcceptingTheConsentSignsIn)
{
    storeRecord(std::nullopt);
    publish(catalogV7);
    // Queued for a single query. The second answer is given only after the acceptance, so the test
    // fails if the coordinator signs in without asking again.
    auth->calls.me.returns(std::optional(meOf(ada, true)));
    SessionCoordinator &c = make();
    run(c.start());
    ASSERT_EQ(c.authState(), AuthState::providerConsentRequired(ada.email));
    EXPECT_EQ(catalogApi->manifestCalls.count(), 0);

    auth->calls.acceptInitialProviderLegal.succeeds();
    auth->calls.me.returns(std::optional(meOf(ada)));
    // Acceptance changes nothing locally by itself: the account is queried anew, and only an
    // answer without the consent flag signs in and starts the sync held back before.
    EXPECT_FALSE(run(c.acceptProviderConsent()));
    EXPECT_EQ(c.authState(), AuthState::signedIn(ada));
    EXPECT_EQ(c.catalogState(), CatalogState::ready());
}

TEST_F(SessionCoordinatorTest, DecliningTheConsentDeletesTheAccountAndSignsOut)
{
    storeRecord(std::nullopt);
    auth->calls.me.returns(std::optional(meOf(ada, true)));
    SessionCoordinator &c = make();
    run(c.start());
    // Declining is a request to the backend that removes the account; only after its success is
    // the session ended here, with a reason of its own.
    auth->calls.deleteUnconsentedProviderAccount.succeeds();

    EXPECT_FALSE(run(c.declineProviderConsent()));
    EXPECT_EQ(c.authState(), AuthState::signedOut(SignedOutReason::providerAccountDeleted()));
    EXPECT_FALSE(storedRecord());
    EXPECT_EQ(auth->calls.bootstrap.count(), 1);
}

enum class Action { accept, decline, deleteAccount };

class RefusedActionTest
    : public SessionCoordinatorTest,
      public ::testing::WithParamInterface<std::tuple<Action, AuthFailure::Kind>>
{};

// Crosses the three account actions with two kinds of failure. A refusal proves the session is
// dead, so it is ended before the caller hears of it; with another failure the user stays where
// they were and can try again.
TEST_P(RefusedActionTest, RefusedSessionEndsFirstOtherFailuresChangeNothing)
{
    const auto [action, kind] = GetParam();
    // The general kind carries a text, so it is built with one; the other kind needs nothing more.
    const AuthFailure failure =
        kind == Kind::general ? AuthFailure::general(u"Try later"_s) : AuthFailure::of(kind);
    SessionCoordinator &c = startSignedIn();
    QCoro::Task<> task;
    switch (action) {
    case Action::accept:
        auth->calls.acceptInitialProviderLegal.fails(failure);
        task = c.acceptProviderConsent();
        break;
    case Action::decline:
        auth->calls.deleteUnconsentedProviderAccount.fails(failure);
        task = c.declineProviderConsent();
        break;
    case Action::deleteAccount:
        auth->calls.requestAccountDeletion.fails(failure);
        task = c.deleteAccount();
        break;
    }
    // The caller gets the same failure in both cases, also when the session has already been ended
    // for it, so the screen can react to it.
    EXPECT_EQ(run(std::move(task)), failure);
    const bool refused = kind == Kind::unauthenticated;
    EXPECT_EQ(c.authState(), refused ? AuthState::signedOut(SignedOutReason::sessionExpired())
                                     : AuthState::signedIn(ada));
    EXPECT_EQ(storedRecord().has_value(), !refused);
    // Ending a refused session is not a wipe: the catalog stays.
    EXPECT_EQ(c.catalog()->snapshot.version, 7);
}

INSTANTIATE_TEST_SUITE_P(
    All, RefusedActionTest,
    ::testing::Combine(::testing::Values(Action::accept, Action::decline, Action::deleteAccount),
                       ::testing::Values(Kind::unauthenticated, Kind::general)),
    TestNames::readable);

// The same empty answer means two things. Without a session it was simply dropped and the caller
// has nothing to report; with one, the backend failed to name the account it had just signed in.
TEST_F(SessionCoordinatorTest, CompletionWithoutSessionSignsOutWithoutFailing)
{
    SessionCoordinator &c = make();
    auth->calls.me.returns(std::optional<MeResponse>());
    EXPECT_FALSE(run(c.didAuthenticate()));
    EXPECT_EQ(c.authState(), AuthState::signedOut(SignedOutReason::sessionExpired()));
    EXPECT_EQ(auth->calls.bootstrap.count(), 0);

    // With a session but nothing to complete, the screen gets a server failure.
    storeRecord(std::nullopt);
    auth->calls.me.returns(std::optional<MeResponse>());
    auth->calls.emailPasswordRegistrationState.returns(
        EmailPasswordRegistration{EmailPasswordRegistrationState::ready, std::nullopt});
    EXPECT_EQ(run(c.continueFromVerification()), AuthFailure::of(Kind::server));
    // The failed continuation leaves the state as the first half of the test set it.
    EXPECT_EQ(c.authState(), AuthState::signedOut(SignedOutReason::sessionExpired()));
}

TEST_F(SessionCoordinatorTest, DismissingTheNoticeClearsTheStoredOneAlways)
{
    notices().save(DataUpdateNotice{u"v7"_s, {}, 1, 0, 0, 0, 0, {}, 7});
    SessionCoordinator &c = make();
    run(c.start());
    ASSERT_TRUE(c.notice());
    observations.clear();
    c.dismissNotice();
    EXPECT_FALSE(c.notice());
    EXPECT_EQ(signalCount(u"notice"_s), 1);
    // The key itself must be gone, not merely hold an empty value.
    EXPECT_FALSE(defaults->value(noticeKey).isValid());

    // An unreadable stored value shows no notice, and dismissing still removes it.
    defaults->setValue(noticeKey, QByteArray("{broken"));
    observations.clear();
    c.dismissNotice();
    EXPECT_EQ(signalCount(u"notice"_s), 0);
    EXPECT_FALSE(defaults->value(noticeKey).isValid());
}

// ---- a session dropped while an answer is on its way

enum class HeldAt { account, storingAccount };

class DroppedSessionTest
    : public SessionCoordinatorTest,
      public ::testing::WithParamInterface<std::tuple<bool /* completion */, HeldAt>>
{};

// Covers both operations that ask for the account, launch validation and sign-in completion, at
// both places where they wait. After each wait the operation has to check that its session is
// still the current one.
TEST_P(DroppedSessionTest, SignOutWinsOverALateAnswer)
{
    const auto [completion, heldAt] = GetParam();
    publish(catalogV7);
    auth->calls.me.hold();
    SessionCoordinator &c = make();
    // Running is created in one of two branches, hence the optional.
    std::optional<Running> operation;
    if (completion) {
        run(c.start());            // no session: the welcome
        storeRecord(std::nullopt); // what a sign-in step leaves behind
        operation.emplace(c.didAuthenticate());
    } else {
        storeRecord(ada);
        operation.emplace(c.start());
    }
    ASSERT_TRUE(waitUntil([&] { return auth->calls.me.waiting(); }));
    if (heldAt == HeldAt::storingAccount) {
        // Closed before the query is answered, so that the write following the answer is caught.
        store->gateWrites = true;
        auth->calls.me.returns(std::optional(meOf(ada)));
        ASSERT_TRUE(waitUntil([&] { return store->writes.waiting(); }));
        // Only the write that already waits stays held; a write made from now on goes through.
        store->gateWrites = false;
    }

    // The sign-out runs to its end while the other operation is still suspended, which makes the
    // answer given next a late one.
    EXPECT_FALSE(run(c.signOut()));
    if (heldAt == HeldAt::storingAccount)
        store->writes.succeeds();
    else
        auth->calls.me.returns(std::optional(meOf(ada)));
    // Being overtaken by a sign-out is not an error for the caller of the earlier operation.
    EXPECT_FALSE(finish(*operation));

    EXPECT_EQ(c.authState(), AuthState::signedOut(SignedOutReason::signedOut()));
    // A sync after the sign-out would ask for the catalog on behalf of a session that is gone.
    EXPECT_EQ(catalogApi->manifestCalls.count(), 0);
    EXPECT_FALSE(c.catalog());
}

INSTANTIATE_TEST_SUITE_P(
    All, DroppedSessionTest,
    ::testing::Combine(::testing::Bool(),
                       ::testing::Values(HeldAt::account, HeldAt::storingAccount)),
    [](const auto &info) {
        return std::string(std::get<0>(info.param) ? "SignInCompletion" : "Validation") +
               (std::get<1>(info.param) == HeldAt::account ? "_AtAccount" : "_AtStoringTheAccount");
    });

TEST_F(SessionCoordinatorTest, SignOutDuringASyncDropsItsResult)
{
    storeRecord(ada);
    auth->calls.me.alwaysReturns(std::optional(meOf(ada)));
    SessionCoordinator &c = make();
    Running start(c.start());
    // No catalog was published, so the manifest request stays open and the sync can be caught
    // halfway.
    ASSERT_TRUE(waitUntil([&] { return catalogApi->manifestCalls.waiting(); }));
    EXPECT_EQ(c.catalogState(), CatalogState::downloading(false));

    run(c.signOut());
    // These answers are valid and would install v7. They come after the sign-out, so neither the
    // catalog nor the callback may see them.
    catalogApi->manifestCalls.returns(manifestOf(catalogV7));
    catalogApi->downloadCalls.returns(downloadOf(catalogV7));
    finish(start);
    EXPECT_FALSE(c.catalog());
    EXPECT_EQ(c.catalogState(), CatalogState::empty());
    EXPECT_TRUE(handedOver.isEmpty());
}

TEST_F(SessionCoordinatorTest, AFailureAsksForTheCatalogWhenItArrives)
{
    storeRecord(ada);
    auth->calls.me.alwaysReturns(std::optional(meOf(ada)));
    SessionCoordinator &c = make();
    Running start(c.start()); // its sync begins without a catalog
    ASSERT_TRUE(waitUntil([&] { return catalogApi->manifestCalls.waiting(); }));
    // A second sync beside the first. Both manifest requests are open, and the test chooses which
    // one ends first.
    Running retry(c.retryCatalog());

    // The retry installs a catalog first...
    catalogApi->manifestCalls.answerNewest([] { return manifestOf(catalogV7); });
    catalogApi->downloadCalls.returns(downloadOf(catalogV7));
    finish(retry);
    ASSERT_TRUE(c.catalog());

    // ...then the first sync fails: a catalog is held now, so the user keeps browsing it.
    catalogApi->manifestCalls.fails(BackendError::http(503));
    finish(start);
    // Whether a failure is shown depends on the catalog held when the failure arrives. A decision
    // taken when the first sync began would see none and replace a usable catalog with an error.
    EXPECT_EQ(c.catalogState(), CatalogState::ready());
}

// ---- a session stored over the one shown

const AuthFailure unconfirmed =
    AuthFailure::general(u"Your account is not confirmed yet. Please try again in a moment."_s);

struct StoredOverCase
{
    const char *name;
    std::function<void(HeldCall<std::optional<MeResponse>> &, SessionManager &)> answer;
    AuthState expected;
    // What the completion reports to the screen that called it; absent when it ends without a
    // failure.
    std::optional<AuthFailure> failure;
};

class StoredOverTheShownTest : public SessionCoordinatorTest,
                               public ::testing::WithParamInterface<StoredOverCase>
{};

// A page that finishes late stores another account's tokens over the account shown. Until the
// backend names them nobody is shown and nothing acts as anyone; a query that fails leaves the
// welcome, never the account that was shown.
TEST_P(StoredOverTheShownTest, NobodyIsShownUntilTheBackendNamesTheStoredSession)
{
    const StoredOverCase &row = GetParam();
    SessionCoordinator &c = startSignedIn();
    // Held before the tokens are replaced, so the gap between storing them and learning whose they
    // are stays open for the checks below.
    auth->calls.me.hold();
    storeOver(u"7"_s);
    Running completion(c.didAuthenticate());
    ASSERT_TRUE(waitUntil([&] { return auth->calls.me.waiting(); }));
    EXPECT_EQ(c.authState(), AuthState::launching());
    EXPECT_FALSE(c.account());
    // Refused before any request goes out. It would be sent with the stored tokens, which belong
    // to user 7, while the user last saw ada, so it could delete the wrong account.
    EXPECT_EQ(run(c.deleteAccount()), unconfirmed);
    EXPECT_EQ(run(c.acceptProviderConsent()), unconfirmed);
    EXPECT_EQ(auth->calls.requestAccountDeletion.count() +
                  auth->calls.acceptInitialProviderLegal.count(),
              0);

    row.answer(auth->calls.me, *session);
    EXPECT_EQ(finish(completion), row.failure);
    EXPECT_EQ(c.authState(), row.expected);
    const bool ended = row.expected == AuthState::signedOut(SignedOutReason::sessionExpired());
    ASSERT_EQ(storedRecord().has_value(), !ended);
    if (!ended) {
        // A failed query must not cost the new session: its tokens stay stored, and only the row
        // that cleared the session has none.
        EXPECT_EQ(storedRecord()->tokens.accessToken, u"access-7"_s);
    }
    if (c.account() || c.authState().is<AuthState::ProviderConsentRequired>()) {
        // The stored session's own account, and only it, may be deleted now.
        auth->calls.requestAccountDeletion.returns(DeletionScheduled{now.addDays(30), false});
        EXPECT_FALSE(run(c.deleteAccount()));
        EXPECT_EQ(auth->calls.requestAccountDeletion.count(), 1);
    } else {
        // In the rows that name nobody the deletion is still refused, and the request count proves
        // that nothing was sent.
        EXPECT_TRUE(run(c.deleteAccount()));
        EXPECT_EQ(auth->calls.requestAccountDeletion.count(), 0);
    }
}

// Unlike the launch validation, an offline or failed query does not fall back to a stored account,
// because the only account known belongs to the tokens that were replaced. These rows end signed
// out without a reason, and the failure goes to the caller.
INSTANTIATE_TEST_SUITE_P(
    All, StoredOverTheShownTest,
    ::testing::Values(
        StoredOverCase{"Named", [](auto &me, auto &) { me.returns(std::optional(meOf(bob))); },
                       AuthState::signedIn(bob), std::nullopt},
        StoredOverCase{"ConsentRequired",
                       [](auto &me, auto &) { me.returns(std::optional(meOf(bob, true))); },
                       AuthState::providerConsentRequired(bob.email), std::nullopt},
        StoredOverCase{"QueryFailed",
                       [](auto &me, auto &) { me.fails(AuthFailure::of(Kind::server)); },
                       AuthState::signedOut(), AuthFailure::of(Kind::server)},
        StoredOverCase{"Offline",
                       [](auto &me, auto &) { me.fails(AuthFailure::of(Kind::offline)); },
                       AuthState::signedOut(), AuthFailure::of(Kind::offline)},
        StoredOverCase{"SessionGone",
                       [](auto &me, SessionManager &session) {
                           me.answer([&session] {
                               QCoro::waitFor(session.clear());
                               return std::optional<MeResponse>();
                           });
                       },
                       AuthState::signedOut(SignedOutReason::sessionExpired()), std::nullopt}),
    [](const auto &info) { return std::string(info.param.name); });

// A sign-out whose server sign-out is held while another account's tokens are stored, and
// whose own query failed: the sign-out shows the stored session once it is named, never the
// account signed out of.
TEST_F(SessionCoordinatorTest, SignOutShowsASessionStoredMeanwhile)
{
    SessionCoordinator &c = startSignedIn();
    // Holds the server's part of the sign-out, so a new sign-in can land before it ends.
    auth->calls.signOut.hold();
    Running signingOut(c.signOut());
    ASSERT_TRUE(waitUntil([&] { return auth->calls.signOut.waiting(); }));
    auth->calls.me.hold();
    storeOver(u"7"_s);
    auth->calls.me.fails(AuthFailure::of(Kind::server));
    // The completion fails, so the tokens of user 7 are stored but unnamed when the sign-out goes
    // on.
    EXPECT_EQ(run(c.didAuthenticate()), AuthFailure::of(Kind::server));
    EXPECT_FALSE(c.account());

    // Answers the query the sign-out makes itself, once it finds a session that is not the one it
    // ended.
    auth->calls.me.returns(std::optional(meOf(bob)));
    auth->calls.signOut.succeeds();
    EXPECT_FALSE(finish(signingOut));
    EXPECT_EQ(c.authState(), AuthState::signedIn(bob));
    // The sign-out must not remove the newer session: it stays stored and gets its account.
    EXPECT_EQ(storedRecord()->account, bob);
}

// Work begun under one account whose answer lands after another account signed in over it,
// without a sign-out between: only the session's own epoch tells them apart.
struct LateOverCase
{
    const char *name;
    bool consent; // the earlier account waits at the provider consent
    // Starts the work under the earlier account and returns its task; it must stop at a held call.
    std::function<QCoro::Task<>(SessionCoordinatorTest &)> begin;
    // Gives that work its answer after the other account has signed in.
    std::function<void(SessionCoordinatorTest &)> answer;
};

class LateAnswerOverTest : public SessionCoordinatorTest,
                           public ::testing::WithParamInterface<LateOverCase>
{};

// Interleaves two users: ada's work is begun and held, bob's sign-in completes, and then ada's
// answer arrives. Nothing of it may touch bob's state, his record or his catalog.
TEST_P(LateAnswerOverTest, LeavesTheAccountThatSignedInOverIt)
{
    const LateOverCase &row = GetParam();
    // For the consent rows the session is stored without an account, so the launch asks the
    // backend and stops at the consent. The others launch as ada and sync v7.
    storeRecord(row.consent ? std::nullopt : std::optional(ada));
    auth->calls.me.returns(std::optional(meOf(ada, row.consent)));
    publish(catalogV7);
    SessionCoordinator &c = make();
    run(c.start());
    auth->calls.me.hold();
    catalogApi->manifestCalls.hold();
    // A full interval after the launch, so becameActive() is due and really sends its query. The
    // other rows do not depend on it.
    now = now.addSecs(30);
    Running late(row.begin(*this));
    ASSERT_FALSE(late.done());

    storeOver(u"7"_s);
    Running over(c.didAuthenticate());
    // The newest query is the newcomer's, the newest manifest its sync's.
    ASSERT_TRUE(waitUntil([&] { return auth->calls.me.waiting(); }));
    auth->calls.me.answerNewest([] { return std::optional(meOf(bob)); });
    ASSERT_TRUE(waitUntil([&] { return catalogApi->manifestCalls.waiting(); }));
    // For most rows v7 is already held, so the manifest alone settles the sync. The consent rows
    // have not synced yet and take the download that publish() left standing.
    catalogApi->manifestCalls.answerNewest([] { return manifestOf(catalogV7); });
    EXPECT_FALSE(finish(over));
    ASSERT_EQ(c.authState(), AuthState::signedIn(bob));
    // Taken before the late answer. An accepted consent, for example, would normally query the
    // account again, and here it must not.
    const int queries = auth->calls.me.count();

    row.answer(*this);
    finish(late);
    EXPECT_EQ(c.authState(), AuthState::signedIn(bob));
    EXPECT_EQ(c.catalogState(), CatalogState::ready());
    ASSERT_TRUE(storedRecord());
    EXPECT_EQ(storedRecord()->account, bob);
    EXPECT_TRUE(c.catalog());
    EXPECT_EQ(auth->calls.me.count(), queries);
    // A late refusal or decline must not sign out at the server either, since that would end bob's
    // session.
    EXPECT_EQ(auth->calls.signOut.count(), 0);
}

// Each answer would change the state if it came in time: refusals end the session, a block wipes
// the catalog, a consent demand leaves the signed-in state, and a named account replaces the one
// shown. That makes each row fail if its late answer is not recognised as belonging to an earlier
// session.
INSTANTIATE_TEST_SUITE_P(
    All, LateAnswerOverTest,
    ::testing::Values(
        LateOverCase{"SyncRefused", false, [](auto &t) { return t.coordinator->retryCatalog(); },
                     [](auto &t) {
                         t.catalogApi->manifestCalls.fails(
                             lensAppError(LensAppErrorCode::unauthorized, 401));
                     }},
        LateOverCase{"SyncBlocked", false, [](auto &t) { return t.coordinator->retryCatalog(); },
                     [](auto &t) {
                         t.catalogApi->manifestCalls.fails(
                             lensAppError(LensAppErrorCode::accountBlocked, 403, u"No"_s));
                     }},
        LateOverCase{"SyncAsksForConsent", false,
                     [](auto &t) { return t.coordinator->retryCatalog(); },
                     [](auto &t) {
                         t.catalogApi->manifestCalls.fails(lensAppError(
                             LensAppErrorCode::initialProviderLegalConsentRequired, 403));
                     }},
        LateOverCase{
            "ValidationRefused", false, [](auto &t) { return t.coordinator->becameActive(); },
            [](auto &t) { t.auth->calls.me.fails(AuthFailure::of(Kind::unauthenticated)); }},
        LateOverCase{"ValidationNamesTheEarlierAccount", false,
                     [](auto &t) { return t.coordinator->becameActive(); },
                     [](auto &t) { t.auth->calls.me.returns(std::optional(meOf(ada))); }},
        LateOverCase{"ConsentAccepted", true,
                     [](auto &t) { return t.coordinator->acceptProviderConsent(); },
                     [](auto &t) { t.auth->calls.acceptInitialProviderLegal.succeeds(); }},
        LateOverCase{"ConsentAcceptRefused", true,
                     [](auto &t) { return t.coordinator->acceptProviderConsent(); },
                     [](auto &t) {
                         t.auth->calls.acceptInitialProviderLegal.fails(
                             AuthFailure::of(Kind::unauthenticated));
                     }},
        LateOverCase{"ConsentDeclined", true,
                     [](auto &t) { return t.coordinator->declineProviderConsent(); },
                     [](auto &t) { t.auth->calls.deleteUnconsentedProviderAccount.succeeds(); }}),
    [](const auto &info) { return std::string(info.param.name); });

} // namespace
