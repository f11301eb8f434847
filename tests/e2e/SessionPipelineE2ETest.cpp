/*
 * Runs sign-in, token refresh and session loss over real HTTP requests to the local backend. Each
 * test puts a session manager over a secret store and a client over that session, then signs in
 * with the account that the fixture has created. Two of the tests then change the backend's state
 * through its control route and send an authorized call. The checks read the session's record as
 * well as the answer, so they cover what the client keeps and not just what it receives.
 */
#include "backend/session/BackendClient.h"
#include "backend/session/InMemorySecureStore.h"
#include "backend/session/KeychainSecureStore.h"
#include "tests/backend/BackendTestSupport.h"
#include "tests/e2e/LoopbackFixture.h"
#include "tests/support/PrivateKeyring.h"
#include "tests/support/QtPrinters.h"
#include "tests/support/WaitFor.h"

#include <QJsonArray>
#include <QUuid>

#include <gtest/gtest.h>

using namespace LensBackend;
using namespace Qt::Literals::StringLiterals;

namespace {

const QString email = u"pipeline@optarium.test"_s;
const QString password = u"correct-horse-9"_s;

// The request pipeline and session manager against the local test backend.
class SessionPipelineE2E : public LoopbackPipeline
{
protected:
    void SetUp() override
    {
        backend.control(
            {{u"op"_s, u"createAccount"_s}, {u"email"_s, email}, {u"password"_s, password}});
    }

    // The client is taken by value because a coroutine's parameters are copied into its frame. A
    // reference could dangle if the caller's object went away while the send is suspended.
    static QCoro::Task<HTTPResult> signIn(BackendClient client)
    {
        const QJsonObject body{
            {u"formFields"_s,
             QJsonArray{QJsonObject{{u"id"_s, u"email"_s}, {u"value"_s, email}},
                        QJsonObject{{u"id"_s, u"password"_s}, {u"value"_s, password}}}}};
        HTTPRequest request;
        request.method = "POST";
        request.url = client.routes().url(BackendRoutes::signIn);
        request.headers.set("Content-Type", "application/json");
        request.headers.set("rid", "emailpassword");
        request.body = QJsonDocument(body).toJson(QJsonDocument::Compact);
        request.timeout = std::chrono::seconds(60);
        // No session exists before this call, so it goes out without authorization.
        co_return co_await client.send(request, AuthorizationMode::none);
    }

    static HTTPRequest me(const BackendClient &client)
    {
        HTTPRequest request;
        request.url = client.routes().trpc(u"auth.me"_s);
        return request;
    }
};

TEST_F(SessionPipelineE2E, SignInCapturesTheTokensIntoTheKeychain)
{
    if (!privateKeyringAvailable())
        GTEST_SKIP() << "no private keyring; run through scripts/test";
    // A fresh UUID keeps records left by another run from being read as this run's result.
    const QString service = u"app.optarium.Optarium.e2e-"_s + QUuid::createUuid().toString();
    const auto session = sessionOver(std::make_shared<KeychainSecureStore>(service));
    const BackendClient client(config, transport, session, u"e2e"_s);
    const HTTPResult answer = TestAsync::waitFor(signIn(client));
    EXPECT_TRUE(answer.body.contains("\"OK\"")) << answer.body.constData();

    // What a next launch reads from the keychain.
    const auto nextLaunch = sessionOver(std::make_shared<KeychainSecureStore>(service));
    const std::optional<SessionRecord> stored = TestAsync::waitFor(nextLaunch->record());
    // Stops the test here, since the next lines dereference the record.
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored, TestAsync::waitFor(session->record()));
    EXPECT_FALSE(stored->tokens.accessToken.isEmpty());
    EXPECT_TRUE(stored->tokens.frontToken);
    // No later run reuses this service name, so a record left here would never be overwritten.
    TestAsync::waitFor(nextLaunch->clear());
}

TEST_F(SessionPipelineE2E, ExpiredAccessTokenRefreshesAndTheCallSucceeds)
{
    const auto session = sessionOver(std::make_shared<InMemorySecureStore>());
    const BackendClient client(config, transport, session, u"e2e"_s);
    TestAsync::waitFor(signIn(client));
    const QString before = TestAsync::waitFor(session->record())->tokens.accessToken;
    // Changes only the backend's side: the client still holds the old token and has to learn of
    // the expiry from its next call.
    backend.control({{u"op"_s, u"expireAccessTokens"_s}});

    const HTTPResult answer =
        TestAsync::waitFor(client.send(me(client), AuthorizationMode::session));
    EXPECT_TRUE(answer.body.contains(email.toUtf8())) << answer.body.constData();
    const std::optional<SessionRecord> after = TestAsync::waitFor(session->record());
    ASSERT_TRUE(after);
    // The answer alone could also come from an old token that was still accepted; a changed token
    // shows that a refresh took place.
    EXPECT_NE(after->tokens.accessToken, before);
}

TEST_F(SessionPipelineE2E, RejectedRefreshClearsTheSession)
{
    const auto session = sessionOver(std::make_shared<InMemorySecureStore>());
    const BackendClient client(config, transport, session, u"e2e"_s);
    TestAsync::waitFor(signIn(client));
    backend.control({{u"op"_s, u"revokeSessions"_s}, {u"email"_s, email}});

    EXPECT_EQ(BackendTest::errorOf(client.send(me(client), AuthorizationMode::session)),
              BackendError::unauthenticated());
    // Asked after the failed call, because the rejected refresh during that call is what drops the
    // session.
    EXPECT_FALSE(TestAsync::waitFor(session->hasSession()));
}

} // namespace
