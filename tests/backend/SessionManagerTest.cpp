/*
 * Runs SessionManager against a fake secure store and a transport that refuses each request. The
 * parameterised cases optionally save a record, pass one response through capture(), then compare
 * the result in that manager and in a second one built over the same store. The fixture tests
 * count store reads, writes and sends to pin down caching, storage failures and the paths that
 * must stay off the network.
 */
#include "backend/session/SessionManager.h"
#include "tests/backend/BackendTestSupport.h"
#include "tests/support/QtPrinters.h"
#include "tests/support/TestNames.h"

#include <gtest/gtest.h>

using namespace LensBackend;
using namespace Qt::Literals::StringLiterals;
using BackendTest::FakeSecureStore;

namespace {

// Transport for cases where nothing may be sent.
class NoTransport final : public HTTPTransport
{
public:
    int sends = 0;
    QCoro::Task<HTTPResult> send(HTTPRequest) override
    {
        ++sends;
        throw URLError{URLError::Code::cannotConnectToHost};
        // Never reached, but co_return makes this function a coroutine, so the exception is held
        // by the task and rethrown when awaited instead of leaving the call itself.
        co_return {};
    }
};

// Falls in the year 2096, so tokens built from it are unexpired under the system clock the
// sessions use.
const QDateTime later = QDateTime::fromMSecsSinceEpoch(4'000'000'000'000, Qt::UTC);
const QByteArray userOne = BackendTest::frontToken(u"1"_s, later);
const QByteArray userTwo = BackendTest::frontToken(u"2"_s, later);
const AccountSummary account{1, u"one@example.com"_s, {}};

struct CaptureCase
{
    const char *name;
    // nullopt skips the save, so the manager starts from an empty store.
    std::optional<SessionRecord> stored;
    QList<HTTPHeaders::Field> headers;
    std::optional<SessionRecord> expected;
};

void PrintTo(const CaptureCase &c, std::ostream *os)
{
    *os << c.name;
}

class SessionCapture : public ::testing::TestWithParam<CaptureCase>
{};

TEST_P(SessionCapture, AppliesResponseHeaders)
{
    auto store = std::make_shared<FakeSecureStore>();
    SessionManager session(BackendConfig::fromString(u"https://localhost"_s), store,
                           std::make_shared<NoTransport>(), u"c"_s, LensCore::systemClock);
    if (GetParam().stored)
        TestAsync::waitFor(session.save(*GetParam().stored));
    HTTPResponse response;
    response.status = 200;
    response.headers = HTTPHeaders(GetParam().headers);
    TestAsync::waitFor(session.capture(response));
    EXPECT_EQ(TestAsync::waitFor(session.record()), GetParam().expected);

    // What is kept in memory is what the store holds.
    SessionManager reloaded(BackendConfig::fromString(u"https://localhost"_s), store,
                            std::make_shared<NoTransport>(), u"c"_s, LensCore::systemClock);
    // This manager has nothing cached, so a capture that changed memory alone would fail here.
    EXPECT_EQ(TestAsync::waitFor(reloaded.record()), GetParam().expected);
}

const QString one = QString::fromLatin1(userOne);
const QString two = QString::fromLatin1(userTwo);

// A header that is missing or empty leaves its token alone: `a2` replaces `a` while `r` stays. The
// account survives a front token for the same user or one that can't be decoded, which is still
// stored as received. A change from user 1 to user 2 drops it, and so does a first front token,
// even though its user and the account's id are both 1. An access token alone creates no record,
// and `remove` ends the session whatever else arrives.
INSTANTIATE_TEST_SUITE_P(
    Rules, SessionCapture,
    ::testing::Values(
        CaptureCase{
            "accessOnlyWithoutRecord", std::nullopt, {{"st-access-token", "a2"}}, std::nullopt},
        CaptureCase{
            "bothTokensCreateRecord",
            std::nullopt,
            {{"st-access-token", "a2"}, {"st-refresh-token", "r2"}, {"front-token", userOne}},
            SessionRecord{{u"a2"_s, u"r2"_s, one}, std::nullopt}},
        CaptureCase{"sameUserKeepsAccount",
                    SessionRecord{{u"a"_s, u"r"_s, one}, account},
                    {{"st-access-token", "a2"}, {"front-token", userOne}},
                    SessionRecord{{u"a2"_s, u"r"_s, one}, account}},
        CaptureCase{"otherUserDropsAccount",
                    SessionRecord{{u"a"_s, u"r"_s, one}, account},
                    {{"front-token", userTwo}},
                    SessionRecord{{u"a"_s, u"r"_s, two}, std::nullopt}},
        CaptureCase{"undecodableFrontKeepsAccount",
                    SessionRecord{{u"a"_s, u"r"_s, one}, account},
                    {{"front-token", "garbage!"}},
                    SessionRecord{{u"a"_s, u"r"_s, u"garbage!"_s}, account}},
        CaptureCase{"firstFrontTokenDropsAccount",
                    SessionRecord{{u"a"_s, u"r"_s, std::nullopt}, account},
                    {{"front-token", userOne}},
                    SessionRecord{{u"a"_s, u"r"_s, one}, std::nullopt}},
        CaptureCase{
            "removeWinsOverNewTokens",
            SessionRecord{{u"a"_s, u"r"_s, one}, account},
            {{"front-token", "remove"}, {"st-access-token", "a2"}, {"st-refresh-token", "r2"}},
            std::nullopt},
        CaptureCase{"emptyRefreshHeaderIsAbsent",
                    SessionRecord{{u"a"_s, u"r"_s, std::nullopt}, std::nullopt},
                    {{"st-access-token", "a2"}, {"st-refresh-token", ""}},
                    SessionRecord{{u"a2"_s, u"r"_s, std::nullopt}, std::nullopt}}),
    TestNames::readable);

class SessionManagerStore : public ::testing::Test
{
protected:
    // Members initialise in declaration order, so store and transport must stay above session,
    // which takes both.
    std::shared_ptr<FakeSecureStore> store = std::make_shared<FakeSecureStore>();
    std::shared_ptr<NoTransport> transport = std::make_shared<NoTransport>();
    SessionManager session{BackendConfig::fromString(u"https://localhost"_s), store, transport,
                           u"c"_s, LensCore::systemClock};
};

TEST_F(SessionManagerStore, ResponseWithoutSessionHeadersDoesNotReadStore)
{
    HTTPResponse response;
    response.headers.set("Content-Type", "application/json");
    // With no session header present, capture() has to finish without loading the record.
    TestAsync::waitFor(session.capture(response));
    EXPECT_EQ(store->reads, 0);
}

TEST_F(SessionManagerStore, StoreIsReadOnceAndNotAfterClear)
{
    EXPECT_FALSE(TestAsync::waitFor(session.hasSession()));
    EXPECT_FALSE(TestAsync::waitFor(session.hasSession()));
    // The first lookup found nothing, and that absence is cached too, so the second causes no
    // read.
    EXPECT_EQ(store->reads, 1);

    SessionManager fresh{BackendConfig::fromString(u"https://localhost"_s), store, transport,
                         u"c"_s, LensCore::systemClock};
    // Clearing before anything is loaded settles the state as signed out, so record() has no need
    // to load. The count is still the 1 left by the first manager.
    TestAsync::waitFor(fresh.clear());
    EXPECT_FALSE(TestAsync::waitFor(fresh.record()));
    EXPECT_EQ(store->reads, 1);
}

TEST_F(SessionManagerStore, UndecodableItemIsNoSession)
{
    // The key is the host of the configured URL; under another key the item would go unseen and
    // the test would pass without decoding anything.
    TestAsync::waitFor(store->write("{not json", u"localhost"_s));
    EXPECT_FALSE(TestAsync::waitFor(session.hasSession()));
    EXPECT_EQ(BackendTest::errorOf(session.accessToken()), BackendError::unauthenticated());
    EXPECT_EQ(transport->sends, 0);
}

TEST_F(SessionManagerStore, SetAccountWithoutRecordWritesNothing)
{
    TestAsync::waitFor(session.setAccount(account));
    EXPECT_TRUE(store->writes.isEmpty());
    EXPECT_FALSE(TestAsync::waitFor(session.record()));
}

TEST_F(SessionManagerStore, FailedWriteKeepsRecordInMemoryAndThrows)
{
    store->failWrites = true;
    const SessionRecord record{{u"a"_s, u"r"_s, std::nullopt}, std::nullopt};
    // The error reaches the caller, yet the new tokens stay usable for the life of this manager.
    EXPECT_THROW(TestAsync::waitFor(session.save(record)), SecureStoreError);
    EXPECT_EQ(TestAsync::waitFor(session.record()), record);
}

// A signed-out session must not come back at the next launch even when the keychain
// refuses to delete the item.
TEST_F(SessionManagerStore, FailedDeleteLogsAndBlanksTheItem)
{
    TestAsync::waitFor(session.save({{u"a"_s, u"r"_s, std::nullopt}, std::nullopt}));
    store->failRemoves = true;
    BackendTest::LogCapture log;
    // The failed removal is logged and not thrown; the item is then overwritten with empty bytes,
    // which a new manager reads as no session.
    TestAsync::waitFor(session.clear());
    EXPECT_EQ(log.lines(),
              QStringList{u"app.optarium.Optarium.auth C Clearing the stored session failed"_s});
    EXPECT_EQ(store->writes.last(), QByteArray());

    SessionManager nextLaunch{BackendConfig::fromString(u"https://localhost"_s), store, transport,
                              u"c"_s, LensCore::systemClock};
    EXPECT_FALSE(TestAsync::waitFor(nextLaunch.hasSession()));
}

TEST_F(SessionManagerStore, RefreshAfterReplacedTokenSendsNothing)
{
    TestAsync::waitFor(session.save({{u"new"_s, u"r"_s, std::nullopt}, std::nullopt}));
    // The stored token `new` already differs from `old`, so the call succeeds with no request. Had
    // it sent one, NoTransport would have thrown.
    EXPECT_EQ(BackendTest::errorOf(session.refreshAfter(u"old"_s)), std::nullopt);
    EXPECT_EQ(transport->sends, 0);
}

} // namespace
