/*
 * Checks the steps of an OAuth sign-in that need no network: judging the callback address,
 * building the redirect addresses and the state, putting a state into the authorization address,
 * and reading percent-encoded queries. Most tests are table-driven: a row struct feeds a
 * parameterised fixture, whose single body calls OAuthFlow and compares the result with the row.
 * Refusals arrive as a thrown AuthFailure, which the bodies catch and keep as a value, so accepted
 * and refused rows share one path. The nonce is random, so it is checked for its shape and for
 * differing between two calls.
 */
#include "backend/account/OAuthFlow.h"
#include "backend/http/BackendConfig.h"

#include "tests/support/QtPrinters.h"

#include <gtest/gtest.h>

#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>

#include <variant>

using namespace Qt::Literals::StringLiterals;
using namespace LensBackend;

namespace {

// Names each case of a table after its `name`.
const auto caseName = [](const auto &info) { return std::string(info.param.name); };

using Params = QMap<QString, QString>;
using Outcome = std::variant<Params, AuthFailure>;

const QString expiredText = u"Your login session expired. Please try again."_s;

// The host is configured with a capital V, while the tables expect and send `vantrel.example`.
// Building and comparing addresses must therefore not depend on the case in which the host was
// configured.
BackendConfig config()
{
    return BackendConfig::fromString(u"https://Vantrel.example"_s);
}

// The state carries all three characters that base64 adds beyond the URL-safe set.
OAuthStart start()
{
    // The address carries the state percent-encoded (%2B, %2F, %3D) and the third value carries it
    // plain. A callback has to decode to the plain form to be accepted.
    return OAuthStart{u"google"_s,
                      u"https://idp.example/auth?state=abc%2B%2F%3D"_s,
                      u"abc+/="_s,
                      u"verifier"_s,
                      QUrl(u"https://vantrel.example/auth/callback/google"_s),
                      QUrl(u"https://vantrel.example/auth/callback/google"_s)};
}

// Turns the thrown refusal into the other alternative of Outcome, so a row can name either result.
// An exception of another type is not caught here and fails the test.
Outcome runValidate(const QString &callback)
{
    try {
        return OAuthFlow::validateCallback(callback, start(), config());
    } catch (const AuthFailure &failure) {
        return failure;
    }
}

struct CallbackCase
{
    const char *name;
    QString callback;
    Outcome expected;
};

// gtest finds this overload through the namespace of the argument and uses it when it prints the
// parameter of a test.
void PrintTo(const CallbackCase &c, std::ostream *os)
{
    *os << c.name;
}

// Text for a failed comparison. QMap iterates in key order, so the "accepted" row would read
// `params code=c1&state=abc+/=`. Outcome has two alternatives, so once the failure is ruled out,
// std::get<Params> finds its value.
std::string describe(const Outcome &o)
{
    if (const auto *f = std::get_if<AuthFailure>(&o))
        return "failure " + std::to_string(int(f->kind)) + ": " +
               f->message().value_or(u"<none>"_s).toStdString();
    QStringList items;
    const Params &p = std::get<Params>(o);
    for (auto it = p.cbegin(); it != p.cend(); ++it)
        items.append(it.key() + u'=' + it.value());
    return "params " + items.join(u'&').toStdString();
}

class ValidateCallback : public testing::TestWithParam<CallbackCase>
{};

TEST_P(ValidateCallback, DecidesInOrder)
{
    const Outcome got = runValidate(GetParam().callback);
    // Compares the whole variant: a failure where parameters are expected is a mismatch, as is the
    // reverse.
    EXPECT_TRUE(got == GetParam().expected) << describe(got);
}

const QString base = u"https://vantrel.example/auth/callback/google"_s;
const QString goodState = u"state=abc%2B%2F%3D"_s;
// Built from expiredText during static initialisation, which runs from top to bottom within a
// source file. That constant has to stay above this one.
const AuthFailure expired = AuthFailure::general(expiredText);
const AuthFailure cancelled = AuthFailure::of(AuthFailure::Kind::cancelled);

// The rows also fix which check wins. Scheme and host ignore case, the path does not. A wrong
// state beats the provider's error: `error=access_denied&state=zzz` is expired, not cancelled. A
// code is not required, as the rows with a state alone pass. For other errors the description is
// the message; an empty description stays empty, and only a missing one falls back to the error
// code. In "bareplusIsSpace" the raw plus decodes to a space, giving `abc /=`, which differs from
// `abc+/=`.
INSTANTIATE_TEST_SUITE_P(
    OAuthFlow, ValidateCallback,
    testing::Values(
        CallbackCase{"accepted", base + u"?code=c1&"_s + goodState,
                     Params{{u"code"_s, u"c1"_s}, {u"state"_s, u"abc+/="_s}}},
        CallbackCase{"capitalSchemeAndHost",
                     u"HTTPS://VANTREL.Example/auth/callback/google?"_s + goodState,
                     Params{{u"state"_s, u"abc+/="_s}}},
        CallbackCase{"fragmentIgnored", base + u"?"_s + goodState + u"#x"_s,
                     Params{{u"state"_s, u"abc+/="_s}}},
        CallbackCase{"laterCodeWins", base + u"?code=1&code=2&"_s + goodState,
                     Params{{u"code"_s, u"2"_s}, {u"state"_s, u"abc+/="_s}}},
        CallbackCase{"strayPercentKept", base + u"?x=%zz%4&"_s + goodState,
                     Params{{u"x"_s, u"%zz%4"_s}, {u"state"_s, u"abc+/="_s}}},
        CallbackCase{"httpScheme", u"http://vantrel.example/auth/callback/google?"_s + goodState,
                     expired},
        CallbackCase{"otherScheme",
                     u"optarium://vantrel.example/auth/callback/google?"_s + goodState, expired},
        CallbackCase{"otherHost", u"https://evil.example/auth/callback/google?"_s + goodState,
                     expired},
        CallbackCase{"hostSuffix",
                     u"https://vantrel.example.evil/auth/callback/google?"_s + goodState, expired},
        CallbackCase{"trailingSlash", base + u"/?"_s + goodState, expired},
        CallbackCase{"pathCase", u"https://vantrel.example/auth/callback/Google?"_s + goodState,
                     expired},
        CallbackCase{"otherProvider", u"https://vantrel.example/auth/callback/apple?"_s + goodState,
                     expired},
        CallbackCase{"notAnAddress", u"::not a url"_s, expired},
        CallbackCase{"noQuery", base, expired},
        CallbackCase{"noState", base + u"?code=c1"_s, expired},
        CallbackCase{"emptyState", base + u"?code=c1&state="_s, expired},
        CallbackCase{"bareplusIsSpace", base + u"?state=abc+%2F%3D"_s, expired},
        CallbackCase{"cancelled", base + u"?error=access_denied&"_s + goodState, cancelled},
        CallbackCase{"cancelledAuthorize", base + u"?error=user_cancelled_authorize&"_s + goodState,
                     cancelled},
        CallbackCase{"cancelWrongStateIsExpired", base + u"?error=access_denied&state=zzz"_s,
                     expired},
        CallbackCase{"errorDescription",
                     base + u"?error=server_error&error_description=Try+later%21&"_s + goodState,
                     AuthFailure::general(u"Try later!"_s)},
        CallbackCase{"emptyDescription",
                     base + u"?error=server_error&error_description=&"_s + goodState,
                     AuthFailure::general(QString())},
        CallbackCase{"errorCodeOnly", base + u"?error=server_error&"_s + goodState,
                     AuthFailure::general(u"server_error"_s)}),
    caseName);

struct AddressCase
{
    const char *providerId;
    const char *callbackPath;
    const char *dashboardPath;
    // True where the provider's dashboard has another address than the app's own callback. The
    // state must then carry the callback, or the answer could not be led back to it.
    bool stateNamesCallback;
};

class ProviderAddresses : public testing::TestWithParam<AddressCase>
{};

// Builds both addresses for one provider, feeds them to makeState and decodes the result again, so
// the three functions are checked as they are used together.
TEST_P(ProviderAddresses, DashboardAndState)
{
    const AddressCase &c = GetParam();
    const QString id = QString::fromUtf8(c.providerId);
    const QUrl callback = OAuthFlow::callbackURL(config(), id);
    const QUrl dashboard = OAuthFlow::redirectURIOnProviderDashboard(config(), id);
    EXPECT_EQ(callback.toString(),
              u"https://vantrel.example"_s + QString::fromUtf8(c.callbackPath));
    EXPECT_EQ(dashboard.toString(),
              u"https://vantrel.example"_s + QString::fromUtf8(c.dashboardPath));

    const QString state = OAuthFlow::makeState(u"n0nce"_s, dashboard, callback);
    // Plain base64 with Qt's default alphabet, so a state may contain +, / and =. That is why the
    // authorization address has to percent-encode it.
    const QByteArray json = QByteArray::fromBase64(state.toLatin1());
    QJsonObject expected{{u"state"_s, u"n0nce"_s}};
    if (c.stateNamesCallback)
        expected.insert(u"frontendRedirectURI"_s, callback.toString(QUrl::FullyEncoded));
    // Comparing objects ignores the order of the members; the byte comparison below covers order
    // and spacing.
    EXPECT_EQ(QJsonDocument::fromJson(json).object(), expected) << json.toStdString();
    // Written compactly, sorted, with slashes as they are.
    if (c.stateNamesCallback) {
        // The literal ends in `apple`, which holds because that is the one row with
        // stateNamesCallback set. Another such row would need its own expected bytes.
        EXPECT_EQ(json, "{\"frontendRedirectURI\":\"https://vantrel.example/auth/callback/"
                        "apple\",\"state\":\"n0nce\"}");
    }
}

// Provider ids are matched with their case: `Apple` is treated like an ordinary provider, with
// equal addresses and no callback in the state. The ids double as test names, so they must be
// unique and made of letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(
    OAuthFlow, ProviderAddresses,
    testing::Values(AddressCase{"apple", "/auth/callback/apple", "/api/auth/callback/apple", true},
                    AddressCase{"google", "/auth/callback/google", "/auth/callback/google", false},
                    AddressCase{"Apple", "/auth/callback/Apple", "/auth/callback/Apple", false}),
    [](const auto &info) { return std::string(info.param.providerId); });

struct AuthorizationCase
{
    const char *name;
    QString input;
    std::optional<QString> expected; // absent: refused as a server failure
};

void PrintTo(const AuthorizationCase &c, std::ostream *os)
{
    *os << c.name;
}

class AuthorizationURL : public testing::TestWithParam<AuthorizationCase>
{};

// Exactly one of `got` and `failure` is filled by the call. A refusal leaves `got` empty, which
// equals an absent expectation, and the kind is then checked separately.
TEST_P(AuthorizationURL, ReplacesStateKeepingOtherItems)
{
    const AuthorizationCase &c = GetParam();
    std::optional<QString> got;
    std::optional<AuthFailure> failure;
    try {
        // The new state decodes to itself only if it is escaped: the rows expect `a+b/c=` as
        // `a%2Bb%2Fc%3D`.
        got = OAuthFlow::authorizationURL(c.input, u"a+b/c="_s);
    } catch (const AuthFailure &f) {
        failure = f;
    }
    EXPECT_EQ(got, c.expected);
    if (!c.expected) {
        EXPECT_EQ(failure, AuthFailure::of(AuthFailure::Kind::server));
    }
}

// The other items must come through byte for byte, including lower-case hex, `%41`, a plus and the
// empty item in `&&`; parsing and rebuilding the query would alter them. Each item literally named
// `state` goes, also one without a value, so `state=old&x=1&state&y=2&state=older` leaves
// `x=1&y=2`. `st%61te` stays, since names are compared undecoded. An empty query gets no leading
// `&`, and the new state goes before the fragment.
INSTANTIATE_TEST_SUITE_P(
    OAuthFlow, AuthorizationURL,
    testing::Values(
        AuthorizationCase{"keepsBytes",
                          u"https://idp.example/o/auth?client_id=a%7eb%41&scope=openid+email&"
                          u"redirect_uri=https%3a%2F%2Fv.example&&flag"_s,
                          u"https://idp.example/o/auth?client_id=a%7eb%41&scope=openid+email&"
                          u"redirect_uri=https%3a%2F%2Fv.example&&flag&state=a%2Bb%2Fc%3D"_s},
        AuthorizationCase{"dropsEveryState",
                          u"https://idp.example/auth?state=old&x=1&state&y=2&state=older"_s,
                          u"https://idp.example/auth?x=1&y=2&state=a%2Bb%2Fc%3D"_s},
        AuthorizationCase{"encodedNameIsNotState", u"https://idp.example/auth?st%61te=1"_s,
                          u"https://idp.example/auth?st%61te=1&state=a%2Bb%2Fc%3D"_s},
        AuthorizationCase{"noQuery", u"https://idp.example/auth"_s,
                          u"https://idp.example/auth?state=a%2Bb%2Fc%3D"_s},
        AuthorizationCase{"emptyQuery", u"https://idp.example/auth?"_s,
                          u"https://idp.example/auth?state=a%2Bb%2Fc%3D"_s},
        AuthorizationCase{"fragmentStaysLast", u"HTTPS://idp.example/auth?x=1#top"_s,
                          u"HTTPS://idp.example/auth?x=1&state=a%2Bb%2Fc%3D#top"_s},
        AuthorizationCase{"http", u"http://idp.example/auth?x=1"_s, std::nullopt},
        AuthorizationCase{"noScheme", u"idp.example/auth?x=1"_s, std::nullopt},
        AuthorizationCase{"strayPercent", u"https://idp.example/auth?x=%zz"_s, std::nullopt},
        AuthorizationCase{"spaces", u"https://idp example/auth"_s, std::nullopt},
        AuthorizationCase{"empty", QString(), std::nullopt}),
    caseName);

struct DecodeCase
{
    const char *name;
    QString input;
    QString expected;
};

class PercentDecode : public testing::TestWithParam<DecodeCase>
{};

TEST_P(PercentDecode, Decodes)
{
    EXPECT_EQ(OAuthFlow::percentDecode(GetParam().input), GetParam().expected);
}

// A percent sign without two hex digits is kept, and reading goes on at the next character: in
// `%%41` the first sign stays and `%41` becomes A. Escapes are gathered as bytes before UTF-8
// decoding, so `%E2%82%AC` gives one character, while the lone byte FF becomes U+FFFD.
INSTANTIATE_TEST_SUITE_P(OAuthFlow, PercentDecode,
                         testing::Values(DecodeCase{"encodedPlus", u"a%2Bb"_s, u"a+b"_s},
                                         DecodeCase{"plusIsSpace", u"a+b"_s, u"a b"_s},
                                         DecodeCase{"mixedCaseHex", u"%7e%7E%41%2f"_s, u"~~A/"_s},
                                         DecodeCase{"notHex", u"%zz%g1"_s, u"%zz%g1"_s},
                                         DecodeCase{"oneHexThenEnd", u"x%4"_s, u"x%4"_s},
                                         DecodeCase{"percentAtEnd", u"100%"_s, u"100%"_s},
                                         DecodeCase{"percentBeforeEscape", u"%%41"_s, u"%A"_s},
                                         DecodeCase{"utf8", u"%E2%82%AC"_s, u"\u20AC"_s},
                                         DecodeCase{"invalidUtf8", u"a%FFb"_s, u"a\uFFFDb"_s},
                                         DecodeCase{"rawNonAscii", u"\u00E9"_s, u"\u00E9"_s},
                                         DecodeCase{"empty", QString(), QString()}),
                         caseName);

struct QueryCase
{
    const char *name;
    QString query;
    Params expected;
};

class QueryParameters : public testing::TestWithParam<QueryCase>
{};

TEST_P(QueryParameters, Reads)
{
    EXPECT_EQ(OAuthFlow::queryParameters(GetParam().query), GetParam().expected);
}

// The query is split at `&` and at the first `=` before anything is decoded. So `a%3Db=c%26d+e` is
// one item named `a=b` with the value `c&d e`, and `k=a=b` keeps the second sign in its value. A
// repeated name keeps its last value.
INSTANTIATE_TEST_SUITE_P(
    OAuthFlow, QueryParameters,
    testing::Values(QueryCase{"none", QString(), {}}, QueryCase{"emptyItemsSkipped", u"&&"_s, {}},
                    QueryCase{"nameOnly", u"flag"_s, {{u"flag"_s, QString()}}},
                    QueryCase{"emptyName", u"=v"_s, {{QString(), u"v"_s}}},
                    QueryCase{"laterWins", u"a=1&a=2"_s, {{u"a"_s, u"2"_s}}},
                    QueryCase{"decodesBoth", u"a%3Db=c%26d+e"_s, {{u"a=b"_s, u"c&d e"_s}}},
                    QueryCase{"firstEqualsSplits", u"k=a=b"_s, {{u"k"_s, u"a=b"_s}}}),
    caseName);

// In base64url without padding, 32 bytes are 256 bits, and 256 / 6 rounded up gives 43 characters.
// Two equal nonces in a row would mean the value is not drawn anew for each call.
TEST(OAuthFlowNonce, Is43Base64UrlCharactersAndFresh)
{
    static const QRegularExpression shape(u"^[A-Za-z0-9_-]{43}$"_s);
    const QString a = OAuthFlow::makeNonce();
    const QString b = OAuthFlow::makeNonce();
    EXPECT_TRUE(shape.match(a).hasMatch()) << a.toStdString();
    EXPECT_TRUE(shape.match(b).hasMatch()) << b.toStdString();
    EXPECT_NE(a, b);
}

} // namespace
