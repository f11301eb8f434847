/*
 * Table-driven checks of three pure functions behind web sign-in and passkeys: whether a URL is
 * the awaited callback, whether a relying party id fits a host, and how authenticator data is
 * taken out of a byte string wrapper. Each table row is a struct that GoogleTest hands to one
 * parameterized test body, which makes a single call and compares the result with the row's last
 * field. The rows share no state and can run in any order, so a new rule needs only a new row.
 */
#include "Optarium/Platform/PasskeyAuthenticator.h"
#include "Optarium/Platform/WebAuthSession.h"

#include <gtest/gtest.h>

using namespace Optarium::Platform;
using namespace Qt::Literals::StringLiterals;

namespace {

struct CallbackCase
{
    // Becomes the end of the test's name through the lambda at the suite's foot, so it must be
    // unique in its table and hold only letters, digits and underscores.
    const char *name;
    const char *url;
    bool matches;
};

class WebAuthCallbackMatch : public testing::TestWithParam<CallbackCase>
{
};

TEST_P(WebAuthCallbackMatch, NeedsHttpsTheHostAndTheExactPath)
{
    const WebAuthCallback callback{u"api.vantrel.test"_s, u"/auth/callback/google"_s};
    EXPECT_EQ(callback.matches(QUrl(QString::fromUtf8(GetParam().url))), GetParam().matches);
}

// Port and query play no part in the match, while the path is compared decoded: "goo%67le" counts
// as "google" because %67 is "g". A longer path, even by one slash, is refused.
INSTANTIATE_TEST_SUITE_P(
    Addresses, WebAuthCallbackMatch,
    testing::Values(
        CallbackCase{"withCodeAndState", "https://api.vantrel.test/auth/callback/google?code=a&state=b", true},
        CallbackCase{"bare", "https://api.vantrel.test/auth/callback/google", true},
        CallbackCase{"otherPort", "https://api.vantrel.test:8443/auth/callback/google?code=a", true},
        CallbackCase{"upperCaseHost", "https://API.Vantrel.test/auth/callback/google", true},
        CallbackCase{"escapedPath", "https://api.vantrel.test/auth/callback/goo%67le", true},
        CallbackCase{"http", "http://api.vantrel.test/auth/callback/google?code=a", false},
        CallbackCase{"otherHost", "https://idp.example/auth/callback/google?code=a", false},
        CallbackCase{"hostSuffix", "https://api.vantrel.test.evil.test/auth/callback/google", false},
        CallbackCase{"otherProvider", "https://api.vantrel.test/auth/callback/apple", false},
        CallbackCase{"longerPath", "https://api.vantrel.test/auth/callback/google/x", false},
        CallbackCase{"trailingSlash", "https://api.vantrel.test/auth/callback/google/", false},
        CallbackCase{"pathInQuery", "https://idp.example/?r=https://api.vantrel.test/auth/callback/google", false},
        CallbackCase{"customScheme", "vantrel://api.vantrel.test/auth/callback/google", false}),
    [](const auto &info) { return std::string(info.param.name); });

struct RelyingPartyCase
{
    const char *name;
    // Both are plain strings, so order matters: the rule runs one way, and a child domain of the
    // host is refused.
    const char *rpId;
    const char *host;
    bool allowed;
};

class PasskeyRelyingParty : public testing::TestWithParam<RelyingPartyCase>
{
};

TEST_P(PasskeyRelyingParty, IsTheHostOrAParentDomainAtADot)
{
    const RelyingPartyCase &c = GetParam();
    EXPECT_EQ(relyingPartyAllowed(QString::fromUtf8(c.rpId), QString::fromUtf8(c.host)), c.allowed);
}

INSTANTIATE_TEST_SUITE_P(
    Pairs, PasskeyRelyingParty,
    testing::Values(RelyingPartyCase{"sameHost", "api.vantrel.test", "api.vantrel.test", true},
                    RelyingPartyCase{"parentDomain", "vantrel.test", "api.vantrel.test", true},
                    RelyingPartyCase{"caseDiffers", "Vantrel.Test", "api.vantrel.test", true},
                    RelyingPartyCase{"loopbackAddress", "127.0.0.1", "127.0.0.1", true},
                    RelyingPartyCase{"suffixWithoutDot", "rel.test", "api.vantrel.test", false},
                    RelyingPartyCase{"childDomain", "login.api.vantrel.test", "api.vantrel.test", false},
                    RelyingPartyCase{"otherDomain", "evil.test", "api.vantrel.test", false},
                    RelyingPartyCase{"empty", "", "api.vantrel.test", false},
                    RelyingPartyCase{"leadingDot", ".vantrel.test", "api.vantrel.test", false},
                    RelyingPartyCase{"addressTail", "0.0.1", "127.0.0.1", false}),
    [](const auto &info) { return std::string(info.param.name); });

struct UnwrapCase
{
    const char *name;
    QByteArray input;
    // No value means the input is refused, which differs from an empty array.
    std::optional<QByteArray> expected;
};

// The fill bytes are not CBOR byte string headers, so unwrapped data can't be mistaken for
// wrapped.
const QByteArray raw37(37, '\x11');
const QByteArray raw200(200, '\x22');
const QByteArray raw300(300, '\x33');

class AuthenticatorDataUnwrap : public testing::TestWithParam<UnwrapCase>
{
};

TEST_P(AuthenticatorDataUnwrap, TakesTheByteStringThatSpansTheInput)
{
    EXPECT_EQ(unwrapAuthenticatorData(GetParam().input), GetParam().expected);
}

// The header's length must cover exactly the rest: 0x25 is 37, 0xc8 is 200, 0x012c is 300. With
// 0x30 it claims 48 where 37 follow, so all 39 bytes come back untouched. Under 37 bytes nothing
// is returned. Headers are built with an explicit size because a zero byte would otherwise end the
// literal early.
INSTANTIATE_TEST_SUITE_P(
    Inputs, AuthenticatorDataUnwrap,
    testing::Values(
        UnwrapCase{"raw", raw37, raw37},
        UnwrapCase{"oneByteLength", QByteArray("\x58\x25", 2) + raw37, raw37},
        UnwrapCase{"oneByteLengthLong", QByteArray("\x58\xc8", 2) + raw200, raw200},
        UnwrapCase{"twoByteLength", QByteArray("\x59\x01\x2c", 3) + raw300, raw300},
        UnwrapCase{"fourByteLength", QByteArray("\x5a\x00\x00\x00\x25", 5) + raw37, raw37},
        UnwrapCase{"lengthShort", QByteArray("\x58\x30", 2) + raw37, QByteArray("\x58\x30", 2) + raw37},
        UnwrapCase{"wrappedTooShort", QByteArray("\x45", 1) + QByteArray(5, '\x01'), std::nullopt},
        UnwrapCase{"truncatedHeader", QByteArray("\x59\x01", 2), std::nullopt},
        UnwrapCase{"empty", QByteArray(), std::nullopt},
        UnwrapCase{"rawTooShort", QByteArray(36, '\x11'), std::nullopt}),
    [](const auto &info) { return std::string(info.param.name); });

} // namespace
