/*
 * Checks the bytes the account client puts on the wire and what it makes of the answers. The body
 * tests compare encoded bytes and the decode cases call a static decoder, so neither needs a
 * server. The wire tests run real calls against a scripted loopback backend and then inspect the
 * requests it recorded, awaiting each call before they read the records.
 */
#include "backend/account/SuperTokensClient.h"

#include "backend/http/BackendError.h"
#include "tests/backend/LoopbackBackend.h"
#include "tests/support/QtPrinters.h"

#include <gtest/gtest.h>

using namespace LensBackend;
using namespace Qt::Literals::StringLiterals;

namespace {

using Body = SuperTokensClient;

// Whole byte strings are compared because order matters at two levels: the array keeps the order
// the fields were given in, and `id` stands before `value` in each object. The password also shows
// that a quote is escaped while a slash is left alone.
TEST(SuperTokensClientBody, FormFieldsKeepTheirOrderAndIdComesFirst)
{
    const QByteArray body =
        Body::FormBody{{{u"email"_s, u"a@b.c"_s}, {u"password"_s, u"p/w \"x\""_s}}}.encode();
    EXPECT_EQ(body, QByteArray(R"({"formFields":[{"id":"email","value":"a@b.c"},)"
                               R"({"id":"password","value":"p/w \"x\""}]})"));
    EXPECT_EQ(Body::EmptyBody{}.encode(), QByteArray("{}"));
}

TEST(SuperTokensClientBody, SignInUpSortsKeysAndPutsTheVerifierInsideRedirectInfo)
{
    // The query items go in as state, then code, and come out as code, then state. The absent
    // verifier leaves no key behind, not even a null.
    Body::SignInUpBody body{u"google"_s,
                            {u"http://localhost:8080/auth/callback/google"_s,
                             {{u"state"_s, u"s1"_s}, {u"code"_s, u"c/1"_s}},
                             std::nullopt}};
    EXPECT_EQ(body.encode(), QByteArray(R"({"redirectURIInfo":{"redirectURIOnProviderDashboard":)"
                                        R"("http://localhost:8080/auth/callback/google",)"
                                        R"("redirectURIQueryParams":{"code":"c/1","state":"s1"}},)"
                                        R"("thirdPartyId":"google"})"));
    // `pkceCodeVerifier` sorts before `redirectURIOnProviderDashboard`, so finding the two side by
    // side proves both the position of the key and that it sits in the inner object.
    body.redirectURIInfo.pkceCodeVerifier = u"v"_s;
    EXPECT_TRUE(
        body.encode().contains(R"("pkceCodeVerifier":"v","redirectURIOnProviderDashboard")"));
}

struct ResponseCase
{
    // Becomes the last part of the test's name, so it must be unique in the suite and hold only
    // letters, digits and underscores.
    const char *name;
    QByteArray body;
    std::optional<SuperTokensResponse> response; // absent: decoding("supertokens.status")
};

class SuperTokensClientDecode : public testing::TestWithParam<ResponseCase>
{};

TEST_P(SuperTokensClientDecode, ReadsTheAnswer)
{
    const ResponseCase &c = GetParam();
    // A mismatch shows on either path: a body that decodes although no response is expected fails
    // the comparison with an empty optional, and one that throws although a response is expected
    // fails in the handler.
    try {
        EXPECT_EQ(SuperTokensClient::decodeResponse(c.body), c.response);
    } catch (const BackendError &e) {
        EXPECT_FALSE(c.response.has_value());
        EXPECT_EQ(e, BackendError::decoding(u"supertokens.status"_s));
    }
}

// Null counts as absent, and unknown keys such as `extra` are ignored. A form field without its
// error fails the whole body, under the same name as a missing status and not under the field's
// own path.
INSTANTIATE_TEST_SUITE_P(
    Bodies, SuperTokensClientDecode,
    testing::Values(
        ResponseCase{"onlyStatus", R"({"status":"FIELD_ERROR"})",
                     SuperTokensResponse{u"FIELD_ERROR"_s, {}, {}, {}, {}, {}}},
        ResponseCase{"nullsAreAbsent",
                     R"({"status":"OK","isVerified":null,"message":null,"extra":[1]})",
                     SuperTokensResponse{u"OK"_s, {}, {}, {}, {}, {}}},
        ResponseCase{
            "allFields",
            R"({"status":"OK","message":"m","formFields":[{"id":"email","error":"e"}],)"
            R"("isVerified":true,"urlWithQueryParams":"https://p/a?b=c","pkceCodeVerifier":"v"})",
            SuperTokensResponse{u"OK"_s, u"m"_s, QList<FieldError>{{u"email"_s, u"e"_s}}, true,
                                u"https://p/a?b=c"_s, u"v"_s}},
        ResponseCase{"empty", "", std::nullopt},
        ResponseCase{"noStatus", R"({"message":"m"})", std::nullopt},
        ResponseCase{"fieldWithoutError", R"({"status":"FIELD_ERROR","formFields":[{"id":"x"}]})",
                     std::nullopt}),
    [](const auto &info) { return std::string(info.param.name); });

} // namespace

namespace {

TEST(SuperTokensClientWire, TurnstileHeaderOnlyWithAToken)
{
    LoopbackBackend backend([](const LoopbackServer::Request &) {
        return LoopbackServer::Reply{200, {}, R"({"status":"OK"})"};
    });
    const SuperTokensClient client(backend.client);
    // Awaited one after the other, so the reset request is sent[0] and the verification request is
    // sent[1].
    TestAsync::waitFor(client.sendPasswordResetEmail(u"a@b.c"_s, u"tok-1"_s));
    TestAsync::waitFor(client.sendVerificationEmail(std::nullopt));
    const auto &sent = backend.server.requests();
    ASSERT_EQ(sent.size(), 2);
    EXPECT_EQ(sent[0].target, "/api/auth/user/password/reset/token");
    EXPECT_EQ(sent[0].header("x-turnstile-token"), QByteArray("tok-1"));
    EXPECT_EQ(sent[0].header("rid"), QByteArray("emailpassword"));
    EXPECT_EQ(sent[0].body, QByteArray(R"({"formFields":[{"id":"email","value":"a@b.c"}]})"));
    EXPECT_FALSE(sent[1].header("x-turnstile-token").has_value());
    EXPECT_EQ(sent[1].header("rid"), QByteArray("emailverification"));
    EXPECT_EQ(sent[1].header("Content-Type"), QByteArray("application/json"));
    EXPECT_EQ(sent[1].body, QByteArray("{}"));
}

TEST(SuperTokensClientWire, SignOutSwallowsEveryFailure)
{
    // The answer is bad twice over, a 500 status and a body that is not JSON. The request must
    // still go out, as last() below needs a record.
    LoopbackBackend backend([](const LoopbackServer::Request &) {
        return LoopbackServer::Reply{500, {}, "down"};
    });
    const SuperTokensClient client(backend.client);
    EXPECT_NO_THROW(TestAsync::waitFor(client.signOut()));
    EXPECT_EQ(backend.server.requests().last().header("rid"), QByteArray("session"));
    EXPECT_FALSE(backend.server.requests().last().header("Content-Type").has_value());
}

} // namespace

namespace {

struct AuthorisationCase
{
    const char *name;
    QString providerId;
    QString redirect;
};

class SuperTokensClientAuthorisationURL : public testing::TestWithParam<AuthorisationCase>
{};

// The server must read back exactly the provider id and the address, in this order.
TEST_P(SuperTokensClientAuthorisationURL, QueryItemsDecodeToTheGivenTexts)
{
    LoopbackBackend backend([](const LoopbackServer::Request &) {
        return LoopbackServer::Reply{200, {}, R"({"status":"OK"})"};
    });
    const SuperTokensClient client(backend.client);
    const QUrl redirect(GetParam().redirect);
    TestAsync::waitFor(client.authorisationURL(GetParam().providerId, redirect));

    const LoopbackServer::Request sent = backend.server.requests().last();
    EXPECT_EQ(sent.method, "GET");
    EXPECT_EQ(sent.path(), "/api/auth/authorisationurl");
    EXPECT_EQ(sent.header("rid"), QByteArray("thirdparty"));
    EXPECT_FALSE(sent.header("Content-Type").has_value());
    EXPECT_TRUE(sent.body.isEmpty());
    // Split on the raw delimiters first and decode afterwards. For `p%41&x=1`, an unescaped `&`
    // would give a third item, and an unescaped `%` would read back as `pA`.
    QList<std::pair<QByteArray, QString>> items;
    for (const QByteArray &item : sent.target.mid(sent.target.indexOf('?') + 1).split('&')) {
        const qsizetype eq = item.indexOf('=');
        items.append({item.left(eq), QUrl::fromPercentEncoding(item.mid(eq + 1))});
    }
    // The address is expected in its encoded form, so `a%2Fb` has to travel as `a%252Fb`; sent
    // unchanged, it would decode to `a/b` and not match.
    const QList<std::pair<QByteArray, QString>> expected{
        {"thirdPartyId", GetParam().providerId},
        {"redirectURIOnProviderDashboard", redirect.toString(QUrl::FullyEncoded)}};
    EXPECT_EQ(items, expected);
}

INSTANTIATE_TEST_SUITE_P(
    Addresses, SuperTokensClientAuthorisationURL,
    testing::Values(
        AuthorisationCase{"plain", u"google"_s, u"http://127.0.0.1:1/auth/callback/google"_s},
        AuthorisationCase{"escapedSegment", u"a/b"_s, u"http://127.0.0.1:1/auth/callback/a%2Fb"_s},
        AuthorisationCase{"percentAndDelimiters", u"p%41&x=1"_s,
                          u"http://127.0.0.1:1/auth/callback/p%2541%26x%3D1"_s}),
    [](const auto &info) { return std::string(info.param.name); });

} // namespace
