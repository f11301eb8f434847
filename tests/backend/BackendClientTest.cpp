/*
 * Drives the client, session manager and transport over real HTTP against a loopback server, and
 * checks what goes out on the wire, what stays stored and which error reaches the caller. A test
 * scripts the server's answers through `api` and `refresh`, usually stores a session with
 * `signIn`, sends a request, then inspects `server.requests()` and `stored()`. The server's
 * handler looks both scripts up at every request, so they can be replaced at any point before the
 * request they are meant for. Several scripts change the session from inside the handler, which
 * places that change between a request's arrival and its answer.
 */
#include "backend/session/BackendClient.h"
#include "backend/http/URLSessionTransport.h"
#include "tests/backend/BackendTestSupport.h"
#include "tests/support/LoopbackServer.h"
#include "tests/support/QtPrinters.h"
#include "tests/support/TestNames.h"

#include <QNetworkAccessManager>
#include <QRegularExpression>

#include <gtest/gtest.h>

using namespace LensBackend;
using namespace Qt::Literals::StringLiterals;
using BackendTest::errorOf;
using Reply = LoopbackServer::Reply;
using Request = LoopbackServer::Request;

namespace {

const QByteArray refreshPath = "/api/auth/session/refresh";

// The real pipeline over the real QNetworkAccessManager against a scripted loopback server.
// The server answers the refresh route with new tokens "a2"/"r2" unless a test says
// otherwise, and every other route with `api`.
class Pipeline : public ::testing::Test
{
protected:
    // Members are initialised in this order and destroyed in reverse, and the later ones depend on
    // the earlier: `transport` gets the address of `nam`, `config` needs the server's address,
    // `session` needs the three before it, and `client` needs the session. Reordering them would
    // hand out members that do not exist yet.
    QNetworkAccessManager nam;
    LoopbackServer server;
    std::shared_ptr<BackendTest::FakeSecureStore> store =
        std::make_shared<BackendTest::FakeSecureStore>();
    std::shared_ptr<URLSessionTransport> transport = std::make_shared<URLSessionTransport>(&nam);
    // A fixed clock for the session manager. Its lambda reads this member at each call, so expiry
    // times computed from `now` in a test are exact and do not depend on how long the test runs.
    QDateTime now = QDateTime::fromMSecsSinceEpoch(1'700'000'000'000, Qt::UTC);
    BackendConfig config = BackendConfig::fromString(server.base());
    std::shared_ptr<SessionManager> session = std::make_shared<SessionManager>(
        config, store, transport, u"test/1"_s, [this] { return now; });
    BackendClient client{config, transport, session, u"test/1"_s};

    std::function<Reply(const Request &)> refresh = [](const Request &) {
        return Reply{200, {{"st-access-token", "a2"}, {"st-refresh-token", "r2"}}, {}};
    };
    std::function<Reply(const Request &)> api = [](const Request &) {
        return Reply{200, {}, "{}"};
    };

    void SetUp() override
    {
        // Captures the fixture rather than copies of the two functions, so a script assigned after
        // SetUp still takes effect.
        server.setHandler(
            [this](const Request &r) { return r.path() == refreshPath ? refresh(r) : api(r); });
    }

    // Writes the session straight through the manager, without a request, so the server's list
    // stays empty and a test may count from zero. The refresh token is "r1" in every case; without
    // `front` the record carries no front token and so no expiry from one.
    void signIn(const QString &access = u"a1"_s, std::optional<QString> front = std::nullopt)
    {
        TestAsync::waitFor(session->save({{access, u"r1"_s, front}, std::nullopt}));
    }

    HTTPRequest request(const QString &path, QByteArray method = "GET")
    {
        HTTPRequest r;
        r.method = method;
        r.url = server.url(path);
        return r;
    }

    // Yields one entry per request to the path, in the order the server lists them, with "(none)"
    // where the header was absent. Comparing the whole list therefore checks the number of
    // attempts as well as their tokens.
    QList<QByteArray> bearersSentTo(const QByteArray &path) const
    {
        QList<QByteArray> out;
        for (const Request &r : server.requests()) {
            if (r.path() == path)
                out.append(r.header("Authorization").value_or("(none)"));
        }
        return out;
    }

    // Asks the session manager, not the store, so it can return a record that exists only in
    // memory. Tests that care about the store itself build a second manager over it.
    std::optional<SessionRecord> stored() { return TestAsync::waitFor(session->record()); }
};

// Origin and Cookie set by the caller must not reach the wire, while an Accept set by the caller
// replaces the default even when its name is in lower case. Two requests are needed: the first
// reply sets a cookie, and only a later request can show whether it was kept and sent back.
TEST_F(Pipeline, FixedHeadersOnTheWire)
{
    signIn();
    HTTPRequest first = request(u"/api/x"_s);
    first.headers.set("Origin", "https://evil.example");
    first.headers.set("Cookie", "sid=1");
    api = [](const Request &) { return Reply{200, {{"Set-Cookie", "sid=2; Path=/"}}, "{}"}; };
    TestAsync::waitFor(client.send(first, AuthorizationMode::session));

    HTTPRequest second = request(u"/api/y"_s);
    second.headers.set("accept", "text/html");
    TestAsync::waitFor(client.send(second, AuthorizationMode::none));

    ASSERT_EQ(server.requests().size(), 2);
    const Request &a = server.requests()[0];
    EXPECT_EQ(a.header("Accept"), "application/json");
    EXPECT_EQ(a.header("st-auth-mode"), "header");
    EXPECT_EQ(a.header("X-QV-Client"), "test/1");
    EXPECT_EQ(a.header("Authorization"), "Bearer a1");
    EXPECT_FALSE(a.header("Origin"));
    EXPECT_FALSE(a.header("Cookie"));
    const Request &b = server.requests()[1];
    EXPECT_EQ(b.header("Accept"), "text/html");
    EXPECT_FALSE(b.header("Authorization"));
    EXPECT_FALSE(b.header("Cookie")) << "a Set-Cookie was echoed";
}

// The call has to fail before the transport is reached: there is neither a request at the server
// nor a timing line in the log.
TEST_F(Pipeline, SessionModeWithoutSessionSendsNothing)
{
    BackendTest::LogCapture log;
    EXPECT_EQ(errorOf(client.send(request(u"/api/x"_s), AuthorizationMode::session)),
              BackendError::unauthenticated());
    EXPECT_TRUE(server.requests().isEmpty());
    EXPECT_TRUE(log.lines().isEmpty());
}

// Only "Bearer a2" is accepted, so the exchange is fixed: /api/x with a1 gives 401, the refresh
// with r1 gives a2 and r2, and /api/x with a2 gives 200.
TEST_F(Pipeline, RejectedTokenRefreshesOnceAndRetries)
{
    signIn();
    api = [](const Request &r) {
        return r.header("Authorization") == "Bearer a2" ? Reply{200, {}, "done"}
                                                        : Reply{401, {}, {}};
    };
    BackendTest::LogCapture log;
    const HTTPResult result =
        TestAsync::waitFor(client.send(request(u"/api/x"_s), AuthorizationMode::session));
    EXPECT_EQ(result.body, "done");
    EXPECT_EQ(bearersSentTo("/api/x"), (QList<QByteArray>{"Bearer a1", "Bearer a2"}));
    EXPECT_EQ(bearersSentTo(refreshPath), QList<QByteArray>{"Bearer r1"});
    // Index 1 is the refresh, between the two attempts at /api/x. It is authorised by the refresh
    // token and goes without the Accept header that ordinary requests get by default.
    const Request &refreshRequest = server.requests()[1];
    EXPECT_EQ(refreshRequest.method, "POST");
    EXPECT_EQ(refreshRequest.header("rid"), "session");
    EXPECT_EQ(refreshRequest.header("st-auth-mode"), "header");
    EXPECT_FALSE(refreshRequest.header("Accept"));
    EXPECT_FALSE(refreshRequest.header("Content-Type"));
    EXPECT_EQ(stored()->tokens, (SessionTokens{u"a2"_s, u"r2"_s, std::nullopt}));

    // One timing line per attempt, the refresh included; method and path only.
    const QRegularExpression line(
        uR"(^app\.optarium\.Optarium\.http I (GET /api/x → (401|200)|POST /api/auth/session/refresh → 200) in \d+ ms$)"_s);
    ASSERT_EQ(log.lines().size(), 3) << log.lines().join(u'\n').toStdString();
    for (const QString &l : log.lines())
        EXPECT_TRUE(line.match(l).hasMatch()) << l.toStdString();
}

// The token has 30 seconds left, which is inside the 60-second margin, so each request needs a
// refresh before it may go out. That every path sees only "Bearer a2" shows that none was sent
// early with a1.
TEST_F(Pipeline, ConcurrentExpiringRequestsShareOneRefresh)
{
    signIn(u"a1"_s, QString::fromLatin1(BackendTest::frontToken(u"1"_s, now.addSecs(30))));
    // The 100 ms delay keeps the refresh in flight long enough for the other requests to find it
    // running and join it.
    refresh = [](const Request &) {
        return Reply{200,
                     {{"st-access-token", "a2"}, {"st-refresh-token", "r2"}},
                     {},
                     std::chrono::milliseconds(100)};
    };
    // All three calls are started before the first is awaited. Awaiting each in turn would let the
    // first finish the refresh alone, and nothing would be shared.
    auto one = client.send(request(u"/api/1"_s), AuthorizationMode::session);
    auto two = client.send(request(u"/api/2"_s), AuthorizationMode::session);
    auto three = client.send(request(u"/api/3"_s), AuthorizationMode::session);
    TestAsync::waitFor(std::move(one));
    TestAsync::waitFor(std::move(two));
    TestAsync::waitFor(std::move(three));
    EXPECT_EQ(server.count(refreshPath), 1);
    for (const char *path : {"/api/1", "/api/2", "/api/3"})
        EXPECT_EQ(bearersSentTo(path), QList<QByteArray>{"Bearer a2"}) << path;
}

// Milliseconds from now to the access token's expiry, and the refreshes that follow.
class ExpiryMargin : public Pipeline, public ::testing::WithParamInterface<std::pair<double, int>>
{};

// A refresh is due when strictly less than 60,000 ms remain: 59,999.5 gives one, 60,000 gives
// none. The server accepts any token here, so a refresh counted can only come from the expiry
// check and not from a 401.
TEST_P(ExpiryMargin, RefreshesOnlyWithinSixtySeconds)
{
    const auto [msAhead, refreshes] = GetParam();
    signIn(u"a1"_s, QString::fromLatin1(BackendTest::frontToken(
                        u"1"_s, double(now.toMSecsSinceEpoch()) + msAhead)));
    TestAsync::waitFor(client.send(request(u"/api/x"_s), AuthorizationMode::session));
    EXPECT_EQ(server.count(refreshPath), refreshes);
}

// The half millisecond guards against rounding the expiry: rounded up, 59,999.5 would become
// 60,000 and the refresh would be skipped.
INSTANTIATE_TEST_SUITE_P(Milliseconds, ExpiryMargin,
                         ::testing::Values(std::pair{59'000.0, 1}, std::pair{61'000.0, 0},
                                           std::pair{59'999.5, 1}, std::pair{60'000.0, 0}),
                         TestNames::readable);

// The refresh succeeds, but the retry with the new token is refused too, which ends the session.
// The error code in the body must not surface: the caller gets plain `unauthenticated`, so it sees
// one outcome for a lost session.
TEST_F(Pipeline, SecondRejectionClearsSessionWhateverTheBody)
{
    signIn();
    api = [](const Request &) {
        return Reply{401, {}, R"({"code":"ACCOUNT_BLOCKED","message":"m"})"};
    };
    EXPECT_EQ(errorOf(client.send(request(u"/api/x"_s), AuthorizationMode::session)),
              BackendError::unauthenticated());
    EXPECT_EQ(server.count("/api/x"), 2);
    EXPECT_FALSE(stored());
    // A fresh manager has nothing in memory, so its answer shows that the record is gone from the
    // store as well.
    SessionManager nextLaunch(config, store, transport, u"c"_s, LensCore::systemClock);
    EXPECT_FALSE(TestAsync::waitFor(nextLaunch.hasSession()));
}

// A 401 in this mode says nothing about the stored session, so there is no refresh, no retry and
// no clearing, even though a session exists. A body with a known error code becomes that error
// with its status; an empty one falls back to `unauthenticated`.
TEST_F(Pipeline, ModeNoneIsNeverRetried)
{
    signIn();
    api = [](const Request &r) {
        return r.path() == "/lensapp" ? Reply{401, {}, R"({"code":"UNAUTHORIZED","message":"m"})"}
                                      : Reply{401, {}, {}};
    };
    EXPECT_EQ(errorOf(client.send(request(u"/lensapp"_s), AuthorizationMode::none)),
              BackendError::lensApp({LensAppErrorCode::unauthorized, u"m"_s, {}}, 401));
    EXPECT_EQ(errorOf(client.send(request(u"/empty"_s), AuthorizationMode::none)),
              BackendError::unauthenticated());
    EXPECT_EQ(server.requests().size(), 2);
    EXPECT_TRUE(stored());
}

// A front-token of "remove" is the server's word that the session is over. Refreshing would be
// pointless, so the session is dropped at once and the refresh route is not called.
TEST_F(Pipeline, RemoveOnRejectionEndsSessionWithoutRefresh)
{
    signIn();
    api = [](const Request &) { return Reply{401, {{"front-token", "remove"}}, {}}; };
    EXPECT_EQ(errorOf(client.send(request(u"/api/x"_s), AuthorizationMode::session)),
              BackendError::unauthenticated());
    EXPECT_EQ(server.count(refreshPath), 0);
    EXPECT_FALSE(stored());
}

// Tokens are taken from the headers whatever the status, before the error is reported. If they
// were skipped on a 500, the client would go on using a1 although the server had already issued
// a9.
TEST_F(Pipeline, TokensOnAnErrorResponseAreCaptured)
{
    signIn();
    api = [](const Request &) { return Reply{500, {{"st-access-token", "a9"}}, "<html>"}; };
    EXPECT_EQ(errorOf(client.send(request(u"/api/x"_s), AuthorizationMode::session)),
              BackendError::http(500));
    EXPECT_EQ(stored()->tokens.accessToken, u"a9"_s);
}

// A sign-in that the server accepted must not fail because its tokens could not be written. The
// caller gets the normal result, the failure goes to the log, and the session lasts as long as
// this manager does.
TEST_F(Pipeline, StoreFailureDuringCaptureIsLoggedAndSwallowed)
{
    api = [](const Request &) {
        return Reply{200, {{"st-access-token", "a"}, {"st-refresh-token", "r"}}, "{}"};
    };
    store->failWrites = true;
    BackendTest::LogCapture log;
    EXPECT_EQ(TestAsync::waitFor(
                  client.send(request(u"/api/auth/signin"_s, "POST"), AuthorizationMode::none))
                  .body,
              "{}");
    EXPECT_TRUE(log.lines().contains(u"app.optarium.Optarium.auth C Storing the session failed"_s));
    EXPECT_TRUE(stored()) << "the tokens are kept in memory";
}

struct RefreshOutcome
{
    int status;
    QList<LoopbackServer::Header> headers;
    BackendError error; // of the request whose token was rejected
    bool sessionKept;
    // Compared only when `sessionKept` is true; the other cases leave it empty.
    QString accessAfter;
};

class RefreshAnswer : public Pipeline, public ::testing::WithParamInterface<RefreshOutcome>
{};

// The API route refuses every token, so what the caller sees and whether the session survives
// depend on the refresh alone. A 500 does not prove that the refresh token is bad, so that error
// is passed on and a1 stays; a 401 does, so the session goes.
TEST_P(RefreshAnswer, DecidesTheSession)
{
    signIn();
    refresh = [](const Request &) { return Reply{GetParam().status, GetParam().headers, {}}; };
    api = [](const Request &) { return Reply{401, {}, {}}; };
    EXPECT_EQ(errorOf(client.send(request(u"/api/x"_s), AuthorizationMode::session)),
              GetParam().error);
    EXPECT_EQ(stored().has_value(), GetParam().sessionKept);
    if (GetParam().sessionKept) {
        EXPECT_EQ(stored()->tokens.accessToken, GetParam().accessAfter);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Statuses, RefreshAnswer,
    ::testing::Values(
        // 200 without tokens: the retry goes out with the old token, is rejected again.
        RefreshOutcome{200, {}, BackendError::unauthenticated(), false, {}},
        RefreshOutcome{500, {}, BackendError::http(500), true, u"a1"_s},
        RefreshOutcome{401, {}, BackendError::unauthenticated(), false, {}}),
    TestNames::readable);

// Calls the refresh directly, without a request that would be retried afterwards, so the record
// can be examined before a second rejection would clear it.
TEST_F(Pipeline, RefreshWithoutTokensLeavesTokensAsTheyWere)
{
    signIn();
    refresh = [](const Request &) { return Reply{200, {}, {}}; };
    EXPECT_EQ(errorOf(session->refresh()), std::nullopt);
    EXPECT_EQ(stored()->tokens, (SessionTokens{u"a1"_s, u"r1"_s, std::nullopt}));
}

// Sign-out during a refresh must stick: the refresh's answer arrives for a session that
// no longer exists.
TEST_F(Pipeline, ClearDuringRefreshSticks)
{
    signIn();
    api = [](const Request &) { return Reply{401, {}, {}}; };
    // The session is cleared while the server still holds the refresh, so tokens for the old
    // session arrive after the sign-out. Storing them would sign the user in again.
    refresh = [this](const Request &) {
        session->clear();
        return Reply{200, {{"st-access-token", "a2"}, {"st-refresh-token", "r2"}}, {}};
    };
    EXPECT_EQ(errorOf(client.send(request(u"/api/x"_s), AuthorizationMode::session)),
              BackendError::unauthenticated());
    EXPECT_FALSE(stored());
    EXPECT_EQ(server.count("/api/x"), 1) << "no retry for a cleared session";
    // Reads the store afresh: a late write of a2 would show up here even if the first manager had
    // forgotten its session.
    SessionManager nextLaunch(config, store, transport, u"c"_s, LensCore::systemClock);
    EXPECT_FALSE(TestAsync::waitFor(nextLaunch.hasSession()));
}

// Another user signs in while the first user's refresh is in flight: whatever that refresh
// answers, the new user's session stays.
class SignInDuringRefresh : public Pipeline, public ::testing::WithParamInterface<int>
{};

// Each status tempts the client into a different mistake: 200 could overwrite b1 with a2, and 401
// could clear the session that b1 belongs to. In both cases the first request must end as
// `unauthenticated` and the second user's tokens must stay.
TEST_P(SignInDuringRefresh, NewSessionIsUntouched)
{
    signIn();
    api = [](const Request &r) {
        return r.path() == "/api/auth/signin"
                   ? Reply{200, {{"st-access-token", "b1"}, {"st-refresh-token", "rb1"}}, "{}"}
                   : Reply{401, {}, {}};
    };
    // Runs while the refresh is pending: the first session is cleared, then a sign-in goes through
    // the same client and server and stores b1 and rb1. Only then is the refresh's reply returned,
    // with a further 200 ms of delay.
    refresh = [this](const Request &) {
        session->clear();
        // Signed in before the refresh answers, however slow the machine.
        TestAsync::waitFor(
            client.send(request(u"/api/auth/signin"_s, "POST"), AuthorizationMode::none));
        return Reply{GetParam(),
                     {{"st-access-token", "a2"}, {"st-refresh-token", "r2"}},
                     {},
                     std::chrono::milliseconds(200)};
    };
    EXPECT_EQ(errorOf(client.send(request(u"/api/x"_s), AuthorizationMode::session)),
              BackendError::unauthenticated());
    EXPECT_EQ(stored()->tokens, (SessionTokens{u"b1"_s, u"rb1"_s, std::nullopt}));
    EXPECT_EQ(bearersSentTo("/api/x"), QList<QByteArray>{"Bearer a1"})
        << "the first user's request is not retried with the new user's token";
}

INSTANTIATE_TEST_SUITE_P(RefreshStatus, SignInDuringRefresh, ::testing::Values(200, 401),
                         TestNames::readable);

// Front tokens as the record and the sign-in's answer carry them: absent, unreadable, or
// naming a user.
struct SignInOverCase
{
    // Also serves as the test's name suffix, so it must be unique in the list and hold only
    // characters GoogleTest accepts there.
    const char *name;
    std::optional<QString> storedUser; // absent: the record has no front token
    std::optional<QString> answerUser; // absent: the answer has none; "?": unreadable
};

// GoogleTest finds this by argument-dependent lookup, so it has to share the type's namespace.
// Without it a failure would print the struct's raw bytes.
void PrintTo(const SignInOverCase &c, std::ostream *os)
{
    *os << c.name;
}

class SignInOverTheSession : public Pipeline, public ::testing::WithParamInterface<SignInOverCase>
{
protected:
    // Builds the front token for either side of a case: nothing for an absent user, bytes that do
    // not parse for "?", and otherwise a token naming the user with the given expiry.
    static std::optional<QByteArray> front(const std::optional<QString> &user,
                                           const QDateTime &expiry)
    {
        if (!user)
            return std::nullopt;
        if (*user == u"?"_s)
            return QByteArray("not-a-front-token");
        return BackendTest::frontToken(*user, expiry);
    }
};

// Someone signs in over the session, with no sign-out between (a provider's page left open),
// while the first user's request waits: whatever the front tokens say or fail to say, a
// sign-in stores a new session, so the refusal is neither retried with the new token nor
// taken as a refusal of the new session.
TEST_P(SignInOverTheSession, ARefusalIsNotRetriedWithTheNewSession)
{
    // An hour ahead lies well outside the 60-second margin. A nearer expiry would cause a refresh
    // before the request is sent, and the count of zero refreshes below could not hold.
    const QDateTime later = now.addSecs(3600);
    const std::optional<QByteArray> storedFront = front(GetParam().storedUser, later);
    signIn(u"a1"_s, storedFront ? std::optional(QString::fromLatin1(*storedFront)) : std::nullopt);
    api = [this, later](const Request &r) {
        if (r.path() == "/api/auth/signin") {
            Reply reply{200, {{"st-access-token", "b1"}, {"st-refresh-token", "rb1"}}, "{}"};
            if (const std::optional<QByteArray> answer = front(GetParam().answerUser, later))
                reply.headers.append({"front-token", *answer});
            return reply;
        }
        // Signs in before refusing, so the 401 for a1 arrives when b1 is already stored. The check
        // on a1 matters: a wrong retry with b1 gets a plain 401 and appears as a second bearer,
        // instead of starting another sign-in.
        if (r.header("Authorization") == "Bearer a1")
            TestAsync::waitFor(
                client.send(request(u"/api/auth/signin"_s, "POST"), AuthorizationMode::none));
        return Reply{401, {}, {}};
    };
    EXPECT_EQ(errorOf(client.send(request(u"/api/x"_s), AuthorizationMode::session)),
              BackendError::unauthenticated());
    EXPECT_EQ(bearersSentTo("/api/x"), QList<QByteArray>{"Bearer a1"});
    EXPECT_EQ(server.count(refreshPath), 0);
    ASSERT_TRUE(stored());
    EXPECT_EQ(stored()->tokens.accessToken, u"b1"_s);
}

// Even `sameUserAgain` expects a new session, so comparing user ids is not enough to recognise
// one. The cases with an absent or unreadable front token rule out relying on that token at all.
INSTANTIATE_TEST_SUITE_P(
    Fronts, SignInOverTheSession,
    ::testing::Values(SignInOverCase{"anotherUser", u"1"_s, u"2"_s},
                      SignInOverCase{"sameUserAgain", u"1"_s, u"1"_s},
                      SignInOverCase{"recordWithoutFront", std::nullopt, u"2"_s},
                      SignInOverCase{"answerWithoutFront", u"1"_s, std::nullopt},
                      SignInOverCase{"unreadableAnswer", u"1"_s, u"?"_s},
                      SignInOverCase{"unreadableRecord", u"?"_s, u"2"_s},
                      SignInOverCase{"neitherHasOne", std::nullopt, std::nullopt}),
    [](const auto &info) { return std::string(info.param.name); });

// The server takes the request and never answers, so only the request's own 300 ms limit can end
// the call. A failed attempt still leaves exactly one log line, with the method, path and duration
// but no status.
TEST_F(Pipeline, SilentServerTimesOut)
{
    api = [](const Request &) {
        Reply reply;
        reply.silent = true;
        return reply;
    };
    HTTPRequest r = request(u"/slow"_s);
    r.timeout = std::chrono::milliseconds(300);
    BackendTest::LogCapture log;
    EXPECT_EQ(errorOf(client.send(r, AuthorizationMode::none)), BackendError::timeout());
    ASSERT_EQ(log.lines().size(), 1);
    EXPECT_TRUE(
        QRegularExpression(uR"(^app\.optarium\.Optarium\.http C GET /slow failed after \d+ ms$)"_s)
            .match(log.lines()[0])
            .hasMatch())
        << log.lines()[0].toStdString();
}

TEST_F(Pipeline, ClosedPortIsOffline)
{
    quint16 closedPort = 0;
    {
        // Borrows a port from a live server and gives it back when the scope ends, so the
        // connection below is refused rather than left waiting.
        LoopbackServer gone;
        closedPort = gone.port();
    }
    HTTPRequest r;
    // The query is there for the log check: the failure line may name the path but must not carry
    // the query's value.
    r.url = QUrl(u"http://127.0.0.1:%1/x?token=secret"_s.arg(closedPort));
    BackendTest::LogCapture log;
    EXPECT_EQ(errorOf(client.send(r, AuthorizationMode::none)), BackendError::offline());
    ASSERT_EQ(log.lines().size(), 1);
    EXPECT_FALSE(log.lines()[0].contains(u"secret"_s));
}

// A redirect within the origin is followed with the token still attached. One to another server,
// which differs by its port, is not followed: the 302 itself becomes the error, and the other
// server sees no request at all.
TEST_F(Pipeline, RedirectsStayWithinTheOrigin)
{
    signIn();
    LoopbackServer elsewhere;
    api = [&](const Request &r) {
        if (r.path() == "/same")
            return Reply{302, {{"Location", "/final"}}, {}};
        if (r.path() == "/away")
            return Reply{302, {{"Location", elsewhere.url(u"/stolen"_s).toEncoded()}}, {}};
        return Reply{200, {}, "final"};
    };
    EXPECT_EQ(TestAsync::waitFor(client.send(request(u"/same"_s), AuthorizationMode::session)).body,
              "final");
    EXPECT_EQ(bearersSentTo("/final"), QList<QByteArray>{"Bearer a1"});

    EXPECT_EQ(errorOf(client.send(request(u"/away"_s), AuthorizationMode::session)),
              BackendError::http(302));
    EXPECT_TRUE(elsewhere.requests().isEmpty()) << "the token left the origin";
}

// A server that misbehaves after its status line: the call fails, nothing of the body is
// taken for an answer, and the session stays as it was.
struct HostileCase
{
    const char *name;
    // A function rather than a finished reply, so the oversized bodies are built when the server
    // answers and not held by the parameter list.
    std::function<Reply()> answer;
    std::optional<qint64> maxBodyBytes; // absent: the transport's default
    BackendError expected;
    // Short only where the case is about time: a slow machine must not turn a refused
    // body into a time-out.
    std::optional<std::chrono::milliseconds> timeout = std::nullopt;
};

void PrintTo(const HostileCase &c, std::ostream *os)
{
    *os << c.name;
}

// With 40 bytes at 50 ms each and a limit of 200 ms, a timer restarted by every byte would never
// fire. The case passes only if the limit covers the whole call.
Reply dripping()
{
    Reply r{200, {}, QByteArray(40, 'x')};
    r.drip = std::chrono::milliseconds(50); // two seconds in all, never idle for long
    return r;
}

// Leaves the length undeclared, so an oversized body can be noticed only by counting the bytes as
// they arrive.
Reply unsized(QByteArray body)
{
    Reply r{200, {}, std::move(body)};
    r.unsized = true;
    return r;
}

// A gzip body whose deflate data breaks off: Qt's decompression fails partway.
Reply brokenEncoding()
{
    // The explicit length is needed because the header contains zero bytes; without it QByteArray
    // would stop at the first one and keep 3 bytes of the 10.
    const QByteArray header("\x1f\x8b\x08\x00\x00\x00\x00\x00\x00\x03", 10);
    return Reply{200, {{"Content-Encoding", "gzip"}}, header + QByteArray(64, '\xff')};
}

class HostileServer : public Pipeline, public ::testing::WithParamInterface<HostileCase>
{};

// None of these failures is a statement about the session, so both tokens must come through
// unchanged. An absent timeout or limit in the case leaves the request's field empty.
TEST_P(HostileServer, FailsAndKeepsTheSession)
{
    signIn();
    api = [](const Request &) { return GetParam().answer(); };
    HTTPRequest r = request(u"/api/trpc/auth.me"_s);
    r.timeout = GetParam().timeout;
    r.maxBodyBytes = GetParam().maxBodyBytes;
    EXPECT_EQ(errorOf(client.send(r, AuthorizationMode::session)), GetParam().expected);
    const std::optional<SessionRecord> after = TestAsync::waitFor(session->record());
    ASSERT_TRUE(after.has_value());
    EXPECT_EQ(after->tokens.accessToken, u"a1"_s);
    EXPECT_EQ(after->tokens.refreshToken, u"r1"_s);
}

// One byte more than this is the smallest body that the default limit has to refuse.
const qint64 apiLimit = URLSessionTransport::defaultMaxBodyBytes;

// `http(0)` stands for a failure with no usable status: the server did send 200, but reporting
// that would make a refused or broken body look like an answer.
INSTANTIATE_TEST_SUITE_P(
    Answers, HostileServer,
    ::testing::Values(
        HostileCase{"drip", dripping, std::nullopt, BackendError::timeout(),
                    std::chrono::milliseconds(200)},
        HostileCase{"declaredTooLarge",
                    [] {
                        return Reply{200, {}, QByteArray(apiLimit + 1, 'x')};
                    },
                    std::nullopt, BackendError::http(0)},
        HostileCase{"sentTooLarge", [] { return unsized(QByteArray(apiLimit + 1, 'x')); },
                    std::nullopt, BackendError::http(0)},
        HostileCase{"ownLimit", [] { return unsized(QByteArray(11, 'x')); }, 10,
                    BackendError::http(0)},
        HostileCase{"brokenContentEncoding", brokenEncoding, std::nullopt, BackendError::http(0)}),
    [](const auto &info) { return std::string(info.param.name); });

// Together with `ownLimit` this fixes the boundary as inclusive: 10 bytes pass a limit of 10, and
// 11 do not.
TEST_F(Pipeline, BodyAtTheLimitPasses)
{
    api = [](const Request &) { return unsized(QByteArray(10, 'x')); };
    HTTPRequest r = request(u"/ok"_s);
    r.maxBodyBytes = 10;
    EXPECT_EQ(TestAsync::waitFor(client.send(r, AuthorizationMode::none)).body,
              QByteArray(10, 'x'));
}

} // namespace
