/*
 * Runs the account client against a local HTTP server and checks how it turns answers into results
 * or AuthFailures. Small helpers build replies in the tRPC envelope or as plain JSON, and Fixture
 * joins a scripted server, a signed-in session and the API under test. Tables cover which of
 * several parallel failures wins, passkey encoding and errors, and the reading rules of single
 * operations. The last tests deal with the session: the refresh in me(), and sign-in when no
 * tokens arrive or the stored record is not loaded yet.
 */
#include "backend/account/LiveAuthAPI.h"
#include "tests/backend/AuthOutcome.h"
#include "tests/backend/BackendTestSupport.h"
#include "tests/backend/LoopbackBackend.h"
#include "tests/support/QtPrinters.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>

#include <functional>
#include <variant>

using namespace LensBackend;
using namespace Qt::Literals::StringLiterals;
using namespace std::chrono_literals;
using Reply = LoopbackServer::Reply;
using Request = LoopbackServer::Request;

namespace {

// Names each case of a table after its `name`.
const auto caseName = [](const auto &info) { return std::string(info.param.name); };

using AuthTest::failureOf;
using AuthTest::run;
// Holds either the result or an AuthFailure. Asking std::get for the one that is not there throws,
// which fails the test. failureOf() gives just the failure, or nullopt on success.
template <typename T>
using Outcome = AuthTest::Outcome<T>;

// For failures that carry no server text; those with a text are compared through
// AuthFailure::general.
AuthFailure kind(AuthFailure::Kind k)
{
    return AuthFailure::of(k);
}

// The body is sent as given and always labelled JSON, even where a test passes something else to
// provoke a decoding failure.
Reply json(const QByteArray &body, int status = 200, QList<LoopbackServer::Header> headers = {})
{
    Reply r;
    r.status = status;
    r.headers = std::move(headers);
    r.headers.append(LoopbackServer::Header("Content-Type", "application/json"));
    r.body = body;
    return r;
}

// The output is pasted in unescaped and so must be JSON already: "null" gives
// {"result":{"data":{"json":null}}}.
Reply trpcResult(const QByteArray &output)
{
    return json(R"({"result":{"data":{"json":)" + output + "}}}");
}

// The status goes out twice, as the HTTP status and as httpStatus in the body, so the two agree.
// Code and message are not escaped and must not contain quotes.
Reply trpcError(const QByteArray &code, const QByteArray &message, int status)
{
    return json(R"({"error":{"json":{"message":")" + message +
                    R"(","code":-32000,"data":{"code":")" + code + R"(","httpStatus":)" +
                    QByteArray::number(status) + "}}}}",
                status);
}

// A backend whose tRPC and SuperTokens answers come from one function, with a signed-in
// session whose refresh always succeeds.
struct Fixture
{
    explicit Fixture(std::function<Reply(const Request &)> answer)
        : backend([answer](const Request &r) {
              // Handled before the test's own function, which therefore need not know about
              // refreshes. The new tokens travel in headers, and the body is empty.
              if (r.path() == "/api/auth/session/refresh")
                  return Reply{200, {{"st-access-token", "a2"}, {"st-refresh-token", "r2"}}, {}};
              return answer(r);
          }),
          api(backend.client)
    {}

    // Counts the requests that reached the server, so it also shows repeats and refreshes the API
    // makes by itself.
    qsizetype count(const char *path) const { return backend.server.count(path); }
    // Gives the body of the first request to this path, or an empty array if there was none.
    QByteArray bodySentTo(const char *path) const
    {
        for (const Request &r : backend.server.requests())
            if (r.path() == path)
                return r.body;
        return {};
    }

    // Must stay before api, which is built from backend.client and is destroyed first.
    LoopbackBackend backend;
    LiveAuthAPI api;
};

// Bootstrap: which query failure wins.

const QByteArray providersOK = R"([{"id":"google","name":"Google","icon":null}])";
// The version ids 7 and 9 differ from the document ids 1 and 2, so reading the wrong field is
// noticed.
const QByteArray legalOK =
    R"({"terms":{"documentId":1,"versionId":7,"slug":"terms","title":"T","version":"1"},)"
    R"("privacy":{"documentId":2,"versionId":9,"slug":"privacy","title":"P","version":"1"}})";

struct BootstrapCase
{
    const char *name;
    // Replies for socialProviders, passkeysEnabled, turnstileActive, registrationLegal.
    std::array<Reply, 4> replies;
    // Absent means that bootstrap must succeed with the values checked at the end of the test.
    std::optional<AuthFailure> expected;
};

void PrintTo(const BootstrapCase &c, std::ostream *os)
{
    *os << c.name;
}

// Holds a reply back, so a case can decide which of the parallel queries fails first.
Reply slow(Reply r, std::chrono::milliseconds delay)
{
    r.delay = delay;
    return r;
}

// Leaves the request without an answer, so only the client can end it.
Reply silent()
{
    Reply r;
    r.silent = true;
    return r;
}

// The two failures differ only in their message, and that message shows which of them bootstrap
// reported.
const Reply providersFail = trpcError("TOO_MANY_REQUESTS", "providers", 429);
const Reply passkeysFail = trpcError("TOO_MANY_REQUESTS", "passkeys", 429);

class Bootstrap : public testing::TestWithParam<BootstrapCase>
{};

// The queries run side by side, but their results are judged in a fixed order, so the outcome does
// not depend on which answer arrives first.
TEST_P(Bootstrap, DecidesInAwaitOrder)
{
    const auto &replies = GetParam().replies;
    Fixture f([&replies](const Request &r) {
        // The order must match the replies array, as the index found here picks the reply.
        static const QByteArray names[] = {"auth.socialProviders", "auth.passkeysEnabled",
                                           "auth.turnstileActive", "auth.registrationLegal"};
        for (int i = 0; i < 4; ++i)
            if (r.path() == "/api/trpc/" + names[i])
                return replies[i];
        return json("{}", 404);
    });
    QElapsedTimer clock;
    clock.start();
    const Outcome<AuthBootstrap> got = run(f.api.bootstrap());
    // A silent query is ended once another has failed, long before its 60 s time-out.
    EXPECT_LT(clock.elapsed(), 20'000);
    // Each query goes out exactly once in every case: a failure neither keeps the others from
    // being sent nor causes a repeat.
    for (const char *path : {"/api/trpc/auth.socialProviders", "/api/trpc/auth.passkeysEnabled",
                             "/api/trpc/auth.turnstileActive", "/api/trpc/auth.registrationLegal"})
        EXPECT_EQ(f.count(path), 1) << path;

    if (GetParam().expected) {
        EXPECT_EQ(std::get<AuthFailure>(got), *GetParam().expected);
    } else {
        const AuthBootstrap &b = std::get<AuthBootstrap>(got);
        EXPECT_EQ(b.providers, (QList<SocialProvider>{{u"google"_s, u"Google"_s, std::nullopt}}));
        EXPECT_TRUE(b.passkeysEnabled);
        EXPECT_FALSE(b.turnstileActive);
        EXPECT_EQ(b.legal.terms.versionId, 7);
        EXPECT_EQ(b.legal.privacy.versionId, 9);
    }
}

// In "earlierQueryWinsThoughItFailsLater" passkeys fails at once and providers 300 ms later, yet
// the providers failure is expected. In "undecodableIsServer" the string "yes" stands where a
// boolean belongs, so an HTTP 200 still ends as a server failure.
INSTANTIATE_TEST_SUITE_P(
    LiveAuthAPI, Bootstrap,
    testing::Values(BootstrapCase{"allSucceed",
                                  {trpcResult(providersOK), trpcResult(R"({"enabled":true})"),
                                   trpcResult(R"({"active":false})"), trpcResult(legalOK)},
                                  std::nullopt},
                    BootstrapCase{"passkeysFail",
                                  {trpcResult(providersOK), passkeysFail,
                                   trpcResult(R"({"active":false})"), trpcResult(legalOK)},
                                  AuthFailure::general(u"passkeys"_s)},
                    BootstrapCase{"earlierQueryWinsThoughItFailsLater",
                                  {slow(providersFail, 300ms), passkeysFail,
                                   trpcResult(R"({"active":false})"), trpcResult(legalOK)},
                                  AuthFailure::general(u"providers"_s)},
                    BootstrapCase{
                        "silentQueryIsAborted",
                        // The failure waits until the silent queries have surely reached
                        // the server, which counts each of them.
                        {slow(providersFail, 300ms), trpcResult(R"({"enabled":true})"), silent(),
                         silent()},
                        AuthFailure::general(u"providers"_s)},
                    BootstrapCase{"undecodableIsServer",
                                  {trpcResult(providersOK), trpcResult(R"({"enabled":"yes"})"),
                                   trpcResult(R"({"active":false})"), trpcResult(legalOK)},
                                  kind(AuthFailure::Kind::server)}),
    caseName);

// Passkeys.

struct ChallengeCase
{
    const char *name;
    QString challenge;
    // Absent means the text is refused, whereas an empty array is the valid result for an empty
    // challenge.
    std::optional<QByteArray> expected;
};

class ChallengeBytes : public testing::TestWithParam<ChallengeCase>
{};

// The text may lack its padding: "QQ" is completed to "QQ==" and gives the one byte 0x41, "A". A
// lone "Q" holds only 6 bits and is refused.
TEST_P(ChallengeBytes, RestoresPaddingAndDecodesStrictly)
{
    EXPECT_EQ(LiveAuthAPI::challengeBytes(GetParam().challenge), GetParam().expected);
}

// "-_8A" and "+/8A" both give fb ff 00, so the URL alphabet and the standard one are accepted
// alike. A space, padding in the middle or a character outside ASCII makes the whole text invalid;
// such characters are not skipped.
INSTANTIATE_TEST_SUITE_P(
    LiveAuthAPI, ChallengeBytes,
    testing::Values(ChallengeCase{"thirtyTwoBytes",
                                  QString(u"AAECAwQFBgcICQoLDA0ODxAREhMUFRYXGBkaGxwdHh8"_s),
                                  QByteArray::fromHex("000102030405060708090a0b0c0d0e0f"
                                                      "101112131415161718191a1b1c1d1e1f")},
                    ChallengeCase{"urlAlphabet", u"-_8A"_s, QByteArray::fromHex("fbff00")},
                    ChallengeCase{"twoPaddingCharacters", u"QQ"_s, QByteArray("A")},
                    ChallengeCase{"paddingAlreadyThere", u"QQ=="_s, QByteArray("A")},
                    ChallengeCase{"empty", QString(), QByteArray()},
                    ChallengeCase{"singleCharacter", u"Q"_s, std::nullopt},
                    ChallengeCase{"standardAlphabetPlus", u"+/8A"_s, QByteArray::fromHex("fbff00")},
                    ChallengeCase{"space", u"QU JD"_s, std::nullopt},
                    ChallengeCase{"innerPadding", u"Q=JD"_s, std::nullopt},
                    ChallengeCase{"nonAscii", u"QUJ\u00e9"_s, std::nullopt}),
    caseName);

struct PasskeyFailureCase
{
    const char *name;
    BackendError error;
    AuthFailure expected;
};

void PrintTo(const PasskeyFailureCase &c, std::ostream *os)
{
    *os << c.name;
}

class FinishPasskeyFailure : public testing::TestWithParam<PasskeyFailureCase>
{};

// Calls the mapping directly, without a server. Only the exact code FORBIDDEN lets the server's
// text through, and a timeout counts as offline; the other errors in the table become
// passkeyFailed.
TEST_P(FinishPasskeyFailure, MapsOwnWay)
{
    EXPECT_EQ(LiveAuthAPI::finishPasskeyFailure(GetParam().error), GetParam().expected);
}

// The code is compared with its case, so "forbidden" does not show its text. The consent marker
// gets no treatment of its own here either and ends as passkeyFailed.
INSTANTIATE_TEST_SUITE_P(
    LiveAuthAPI, FinishPasskeyFailure,
    testing::Values(
        PasskeyFailureCase{"forbiddenShowsServerText",
                           BackendError::trpc(u"FORBIDDEN"_s, u"Passkey unknown."_s, 403),
                           AuthFailure::general(u"Passkey unknown."_s)},
        PasskeyFailureCase{"forbiddenIsExact", BackendError::trpc(u"forbidden"_s, u"x"_s, 403),
                           kind(AuthFailure::Kind::passkeyFailed)},
        PasskeyFailureCase{"unauthorizedCode", BackendError::trpc(u"UNAUTHORIZED"_s, u"x"_s, 401),
                           kind(AuthFailure::Kind::passkeyFailed)},
        PasskeyFailureCase{
            "consentMarkerIsStillPasskey",
            BackendError::lensApp(
                {LensAppErrorCode::initialProviderLegalConsentRequired, u"x"_s, std::nullopt}, 403),
            kind(AuthFailure::Kind::passkeyFailed)},
        PasskeyFailureCase{"timeout", BackendError::timeout(), kind(AuthFailure::Kind::offline)},
        PasskeyFailureCase{"offline", BackendError::offline(), kind(AuthFailure::Kind::offline)},
        PasskeyFailureCase{"http", BackendError::http(500), kind(AuthFailure::Kind::passkeyFailed)},
        PasskeyFailureCase{"decoding", BackendError::decoding(u"result"_s),
                           kind(AuthFailure::Kind::passkeyFailed)},
        PasskeyFailureCase{"unauthenticated", BackendError::unauthenticated(),
                           kind(AuthFailure::Kind::passkeyFailed)}),
    caseName);

TEST(LiveAuthAPIPasskey, FinishSendsEncodedCredentialAndNeedsSession)
{
    Fixture f([](const Request &) { return trpcResult(R"({"success":true})"); });
    // Fixture starts signed in, so the session is cleared to leave nothing but the answer that
    // could provide tokens.
    QCoro::waitFor(f.backend.session->clear());
    const PasskeyAssertion assertion{QByteArray(16, '\x01'), "{}", "ad", "sig", std::nullopt};
    // Accepted, but no tokens came with the answer.
    EXPECT_EQ(failureOf(f.api.finishPasskey(u"key-1"_s, assertion)),
              kind(AuthFailure::Kind::server));
    // Compared byte for byte, so key order counts; the keys are in alphabetical order. The binary
    // fields are base64url without padding: "{}" becomes e30, "ad" becomes YWQ and "sig" becomes
    // c2ln. The value given as nullopt leaves no key behind.
    const QByteArray expected =
        R"({"json":{"challengeKey":"key-1","credential":{"authenticatorAttachment":"platform",)"
        R"("clientExtensionResults":{},"id":"AQEBAQEBAQEBAQEBAQEBAQ","rawId":"AQEBAQEBAQEBAQEBAQEBAQ",)"
        R"("response":{"authenticatorData":"YWQ","clientDataJSON":"e30","signature":"c2ln"},)"
        R"("type":"public-key"},"origin":")" +
        f.backend.config.origin.toUtf8() + R"("}})";
    EXPECT_EQ(f.bodySentTo("/api/trpc/auth.finishPasskeyAuth"), expected);
}

// Operations whose answers are read by their own rules.

using Check = std::function<void(LiveAuthAPI &)>;

struct AnswerCase
{
    const char *name;
    Reply reply;
    // Calls the operation and makes the assertions itself, since the result type differs from case
    // to case.
    Check check;
};

void PrintTo(const AnswerCase &c, std::ostream *os)
{
    *os << c.name;
}

class Answers : public testing::TestWithParam<AnswerCase>
{};

TEST_P(Answers, AreRead)
{
    const Reply reply = GetParam().reply;
    // Every path gets the same reply, except the refresh that Fixture answers on its own.
    Fixture f([reply](const Request &) { return reply; });
    GetParam().check(f.api);
}

// The quotes are part of the value, so it can be pasted into a JSON text as it is.
const QByteArray date = R"("2026-01-15T10:00:00.000Z")";
const QDateTime dateValue = QDateTime(QDate(2026, 1, 15), QTime(10, 0), Qt::UTC);

// Success is not read the same way everywhere: the same {"success":false} fails the deletion of an
// unconsented account but is ignored when a registration is completed. Each case therefore fixes
// the rule of one operation, and a shared reader would have to keep these differences.
INSTANTIATE_TEST_SUITE_P(
    LiveAuthAPI, Answers,
    testing::Values(
        AnswerCase{"deletionScheduled",
                   trpcResult(R"({"success":true,"scheduledFor":)" + date + "}"),
                   [](LiveAuthAPI &api) {
                       // The second field tells whether the deletion had been requested before;
                       // here it is new.
                       EXPECT_EQ(std::get<DeletionScheduled>(run(api.requestAccountDeletion())),
                                 (DeletionScheduled{dateValue, false}));
                   }},
        AnswerCase{"deletionAlreadyRequested",
                   trpcResult(R"({"success":false,"scheduledFor":)" + date + R"(,"error":"x"})"),
                   [](LiveAuthAPI &api) {
                       // A refusal that still names a date is not a failure: it means the deletion
                       // is already scheduled, and the error text is dropped.
                       EXPECT_EQ(std::get<DeletionScheduled>(run(api.requestAccountDeletion())),
                                 (DeletionScheduled{dateValue, true}));
                   }},
        AnswerCase{"deletionWithoutDate", trpcResult(R"({"success":true,"scheduledFor":null})"),
                   [](LiveAuthAPI &api) {
                       // The date is required even when the answer reports success, because the
                       // result has nothing else to show.
                       EXPECT_EQ(failureOf(api.requestAccountDeletion()),
                                 kind(AuthFailure::Kind::server));
                   }},
        AnswerCase{"unconsentedDeletionRefused", trpcResult(R"({"success":false})"),
                   [](LiveAuthAPI &api) {
                       EXPECT_EQ(failureOf(api.deleteUnconsentedProviderAccount()),
                                 kind(AuthFailure::Kind::server));
                   }},
        AnswerCase{"completionIgnoresSuccess", trpcResult(R"({"success":false})"),
                   [](LiveAuthAPI &api) {
                       EXPECT_EQ(failureOf(api.completeEmailPasswordRegistration(u"i"_s)),
                                 std::nullopt);
                   }},
        AnswerCase{"consentWithoutIntent",
                   trpcResult(R"({"intentId":null,"expiresAt":)" + date + "}"),
                   [](LiveAuthAPI &api) {
                       // Both the intent id and the expiry are needed; this case has a null id,
                       // the next one lacks the expiry.
                       EXPECT_EQ(failureOf(api.prepareEmailPasswordConsent({})),
                                 kind(AuthFailure::Kind::server));
                   }},
        AnswerCase{"consentWithoutExpiry", trpcResult(R"({"intentId":"i1"})"),
                   [](LiveAuthAPI &api) {
                       EXPECT_EQ(failureOf(api.prepareEmailPasswordConsent({})),
                                 kind(AuthFailure::Kind::server));
                   }},
        AnswerCase{"unknownRegistrationState", trpcResult(R"({"status":"done"})"),
                   [](LiveAuthAPI &api) {
                       // A status outside the known set is a failure and is not mapped to some
                       // default state.
                       EXPECT_EQ(failureOf(api.emailPasswordRegistrationState()),
                                 kind(AuthFailure::Kind::server));
                   }},
        AnswerCase{"registrationStateWithoutEmail",
                   trpcResult(R"({"status":"completion_required","email":null})"),
                   [](LiveAuthAPI &api) {
                       // A null email is accepted here; only the status is indispensable.
                       EXPECT_EQ(
                           std::get<EmailPasswordRegistration>(
                               run(api.emailPasswordRegistrationState())),
                           EmailPasswordRegistration(
                               EmailPasswordRegistrationState::completion_required, std::nullopt));
                   }},
        AnswerCase{"alreadyVerified", json(R"({"status":"EMAIL_ALREADY_VERIFIED_ERROR"})"),
                   [](LiveAuthAPI &api) {
                       // True means there was nothing to send because the address is verified
                       // already; the next case expects false for a mail that went out.
                       EXPECT_EQ(std::get<bool>(run(api.sendVerificationEmail(std::nullopt))),
                                 true);
                   }},
        AnswerCase{"verificationSent", json(R"({"status":"OK"})"),
                   [](LiveAuthAPI &api) {
                       EXPECT_EQ(std::get<bool>(run(api.sendVerificationEmail(std::nullopt))),
                                 false);
                   }},
        AnswerCase{"resetNotAllowedIsDone", json(R"({"status":"PASSWORD_RESET_NOT_ALLOWED"})"),
                   [](LiveAuthAPI &api) {
                       // Reported as success, so the caller cannot tell this answer from a mail
                       // that was sent.
                       EXPECT_EQ(failureOf(api.sendPasswordResetEmail(u"a@b.c"_s, std::nullopt)),
                                 std::nullopt);
                   }},
        AnswerCase{"resetStatusOutsideTable", json(R"({"status":"ok"})"),
                   [](LiveAuthAPI &api) {
                       // Statuses are compared with their case: "ok" is not "OK" and counts as an
                       // unknown answer.
                       EXPECT_EQ(failureOf(api.sendPasswordResetEmail(u"a@b.c"_s, std::nullopt)),
                                 kind(AuthFailure::Kind::server));
                   }},
        AnswerCase{
            "verifiedMissingIsFalse", json(R"({"status":"OK","isVerified":null})"),
            [](LiveAuthAPI &api) { EXPECT_EQ(std::get<bool>(run(api.isEmailVerified())), false); }},
        AnswerCase{"oauthStartWithoutAddress", json(R"({"status":"OK"})"),
                   [](LiveAuthAPI &api) {
                       // An OK status alone is not enough, as the sign-in cannot go on without an
                       // address to open.
                       EXPECT_EQ(failureOf(api.oauthStart(u"google"_s)),
                                 kind(AuthFailure::Kind::server));
                   }},
        AnswerCase{"oauthStartGeneralError",
                   json(R"({"status":"GENERAL_ERROR","message":"Provider down"})"),
                   [](LiveAuthAPI &api) {
                       // The message of a GENERAL_ERROR reaches the user as it is, unlike the
                       // other failures of this call shown here.
                       EXPECT_EQ(failureOf(api.oauthStart(u"google"_s)),
                                 AuthFailure::general(u"Provider down"_s));
                   }},
        AnswerCase{"oauthStartInsecureAddress",
                   json(R"({"status":"OK","urlWithQueryParams":"http://idp.example/a"})"),
                   [](LiveAuthAPI &api) {
                       // The address is refused because it uses plain http, although the answer is
                       // otherwise complete.
                       EXPECT_EQ(failureOf(api.oauthStart(u"google"_s)),
                                 kind(AuthFailure::Kind::server));
                   }}),
    caseName);

// me(): one refresh and one repeat at most.

TEST(LiveAuthAPIMe, NullThenRefreshThenNullIsAbsent)
{
    // The server says null each time. The first null leads to a refresh and a second query; the
    // second null is taken as the answer, which keeps the two from looping.
    Fixture f([](const Request &) { return trpcResult("null"); });
    EXPECT_EQ(std::get<std::optional<MeResponse>>(run(f.api.me())), std::nullopt);
    EXPECT_EQ(f.count("/api/trpc/auth.me"), 2);
    EXPECT_EQ(f.count("/api/auth/session/refresh"), 1);
}

TEST(LiveAuthAPIMe, WithoutSessionSendsNothing)
{
    Fixture f([](const Request &) { return trpcResult("null"); });
    QCoro::waitFor(f.backend.session->clear());
    EXPECT_EQ(std::get<std::optional<MeResponse>>(run(f.api.me())), std::nullopt);
    // No session means there is no one to ask about, so neither the query nor a refresh may be
    // sent.
    EXPECT_TRUE(f.backend.server.requests().isEmpty());
}

TEST(LiveAuthAPIMe, ServerErrorFails)
{
    // The failure must not look like an absent user, or a broken server would seem to have signed
    // the user out.
    Fixture f([](const Request &) { return json("<html>", 500); });
    EXPECT_EQ(failureOf(f.api.me()), kind(AuthFailure::Kind::server));
}

TEST(LiveAuthAPISignIn, AcceptedWithoutTokensIsServerFailure)
{
    // The status is OK but no token headers come with it, and the session was cleared, so there is
    // nothing to continue with.
    Fixture f([](const Request &) { return json(R"({"status":"OK"})"); });
    QCoro::waitFor(f.backend.session->clear());
    EXPECT_EQ(failureOf(f.api.signIn(u"a@b.c"_s, u"pw"_s, std::nullopt)),
              kind(AuthFailure::Kind::server));
}

// Called straight away, before anything loaded the session record: the check for the
// stored session then waits on the store.
struct UnloadedSessionCase
{
    const char *name;
    // Decides whether a session record lies in the store before the session manager is created.
    bool stored;
    std::optional<AuthFailure> expected;
};

void PrintTo(const UnloadedSessionCase &c, std::ostream *os)
{
    *os << c.name;
}

class SignInBeforeSessionLoaded : public testing::TestWithParam<UnloadedSessionCase>
{};

// Built piece by piece and not through Fixture, so that the store can be filled before a
// SessionManager exists. The server accepts the sign-in but sends no tokens, which makes the
// outcome depend on the stored record alone.
TEST_P(SignInBeforeSessionLoaded, WaitsForTheStoredRecord)
{
    LoopbackServer server([](const Request &) { return json(R"({"status":"OK"})"); });
    const BackendConfig config = BackendConfig::fromString(server.base());
    auto store = std::make_shared<BackendTest::FakeSecureStore>();
    // The record goes under the namespace derived from the server's address, the same config the
    // session manager gets.
    if (GetParam().stored)
        TestAsync::waitFor(
            store->write(SessionRecord{{u"a"_s, u"r"_s, std::nullopt}, std::nullopt}.toJson(),
                         config.namespace_));
    // Set after the record is written and before the API is used, so the session's first read is
    // the one that takes time.
    store->slowReads = true;
    // Declared before the transport that keeps a pointer to it, and so destroyed after it.
    QNetworkAccessManager manager;
    const auto transport = std::make_shared<URLSessionTransport>(&manager);
    const auto session =
        std::make_shared<SessionManager>(config, store, transport, u"t"_s, LensCore::systemClock);
    LiveAuthAPI api(BackendClient(config, transport, session, u"t"_s));

    EXPECT_EQ(failureOf(api.signIn(u"a@b.c"_s, u"pw"_s, std::nullopt)), GetParam().expected);
    // Exactly one read: the sign-in waits for the record to load and does not fetch it again.
    EXPECT_EQ(store->reads, 1);
}

// With a record the sign-in passes without new tokens; without one the same answer is a server
// failure. Judging before the read finished would make the first case fail.
INSTANTIATE_TEST_SUITE_P(Records, SignInBeforeSessionLoaded,
                         testing::Values(UnloadedSessionCase{"stored", true, std::nullopt},
                                         UnloadedSessionCase{"none", false,
                                                             kind(AuthFailure::Kind::server)}),
                         caseName);

} // namespace
