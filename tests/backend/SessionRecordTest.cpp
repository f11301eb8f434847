/*
 * Checks the JSON form of SessionRecord and the decoding of the front-token header. Record tests
 * go through toJson() and fromJson() to fix which keys are written, required or ignored. Header
 * cases feed one string each to FrontToken::decode() and expect either a user id with an expiry or
 * nullopt.
 */
#include "backend/session/SessionRecord.h"
#include "backend/session/FrontToken.h"
#include "tests/backend/BackendTestSupport.h"
#include "tests/support/QtPrinters.h"
#include "tests/support/TestNames.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

using namespace LensBackend;
using namespace Qt::Literals::StringLiterals;

namespace {

TEST(SessionRecord, MinimalRecordWritesOnlyRequiredKeys)
{
    const SessionRecord record{{u"a/1"_s, u"r"_s, std::nullopt}, std::nullopt};
    const QByteArray json = record.toJson();
    // A slash is written as `\/`, and the raw string keeps that backslash. JSON parsers read it
    // back as a plain slash, so the round trip below still yields `a/1`.
    EXPECT_TRUE(json.contains(R"("a\/1")")) << json.constData();
    const QJsonObject root = QJsonDocument::fromJson(json).object();
    // Absent optionals leave their keys out entirely instead of writing null.
    EXPECT_EQ(root.keys(), QStringList{u"tokens"_s});
    EXPECT_EQ(root[u"tokens"_s].toObject().keys(),
              (QStringList{u"accessToken"_s, u"refreshToken"_s}));
    EXPECT_EQ(SessionRecord::fromJson(json), record);
}

TEST(SessionRecord, FullRecordRoundTrips)
{
    const SessionRecord record{{u"a"_s, u"r"_s, u"f"_s}, AccountSummary{42, u"e@x.io"_s, {}}};
    EXPECT_EQ(SessionRecord::fromJson(record.toJson()), record);
}

TEST(SessionRecord, DecodingIsStrictAboutRequiredKeys)
{
    // An incomplete account rejects the whole record, not just the account. Values aren't
    // converted either, so a numeric accessToken fails, while unknown keys such as `x` and `y` are
    // ignored.
    EXPECT_FALSE(SessionRecord::fromJson(
        R"({"tokens":{"accessToken":"a","refreshToken":"r"},"account":{"email":"e"}})"));
    EXPECT_FALSE(SessionRecord::fromJson(R"({"tokens":{"accessToken":"a"}})"));
    EXPECT_FALSE(SessionRecord::fromJson(R"({"tokens":{"accessToken":1,"refreshToken":"r"}})"));
    EXPECT_FALSE(SessionRecord::fromJson(""));
    EXPECT_TRUE(SessionRecord::fromJson(
        R"({"tokens":{"accessToken":"a","refreshToken":"r","x":1},"y":true})"));
}

struct FrontCase
{
    const char *name;
    QByteArray header;
    std::optional<FrontToken> expected;
};

void PrintTo(const FrontCase &c, std::ostream *os)
{
    *os << c.name;
}

class FrontTokenDecode : public ::testing::TestWithParam<FrontCase>
{};

TEST_P(FrontTokenDecode, Decodes)
{
    EXPECT_EQ(FrontToken::decode(QString::fromLatin1(GetParam().header)), GetParam().expected);
}

// The odd 123 ms would expose an expiry cut to whole seconds.
const QDateTime expiry = QDateTime::fromMSecsSinceEpoch(1'700'000'000'123, Qt::UTC);
const FrontToken seven{u"7"_s, expiry};

QByteArray base64(const QByteArray &json, QByteArray::Base64Options options = {})
{
    return json.toBase64(options);
}

// Padding, the URL alphabet and percent-encoded `=` are all accepted. Rounding goes towards minus
// infinity: -1.5 becomes -2, where truncation would give -1. `abcde` is refused because its fifth
// character carries only 6 bits, too few for a byte, and a single space inside otherwise valid
// base64 is refused as well.
INSTANTIATE_TEST_SUITE_P(
    Headers, FrontTokenDecode,
    ::testing::Values(
        FrontCase{"padded", base64(R"({"uid":"7","ate":1700000000123})"), seven},
        FrontCase{"base64urlUnpadded", BackendTest::frontToken(u"7"_s, expiry), seven},
        FrontCase{"percentEncoded",
                  base64(R"({"uid":"7","ate":1700000000123,"x":1})").replace("=", "%3D"),
                  FrontToken{u"7"_s, expiry}},
        // Whole milliseconds, rounded down: `expiry < t` for any whole-millisecond t
        // then answers as the exact fraction would.
        FrontCase{"fractionalExpiry", base64(R"({"uid":"7","ate":1700000000123.999})"), seven},
        FrontCase{"negativeFraction", base64(R"({"uid":"7","ate":-1.5})"),
                  FrontToken{u"7"_s, QDateTime::fromMSecsSinceEpoch(-2, Qt::UTC)}},
        FrontCase{"invalidPercentKeptAsIs", "ab%zz", std::nullopt},
        FrontCase{"fourNPlusOne", "abcde", std::nullopt},
        FrontCase{"whitespace", base64(R"({"uid":"7","ate":1})").insert(4, ' '), std::nullopt},
        FrontCase{"numericUid", base64(R"({"uid":7,"ate":1700000000123})"), std::nullopt},
        FrontCase{"withoutAte", base64(R"({"uid":"7"})"), std::nullopt},
        FrontCase{"notJson", base64("hello"), std::nullopt}),
    TestNames::readable);

} // namespace
