/*
 * Checks how a passkey assertion becomes the JSON sent to a server: binary members turn into
 * unpadded base64url text. One helper builds the assertion, and the tests vary only the user
 * handle, whose absence and emptiness must stay distinguishable in the output.
 */
#include "backend/account/PasskeyAssertionEncoder.h"
#include "backend/account/AccountRecords.h"

#include "tests/support/QtPrinters.h"

#include <gtest/gtest.h>

#include <QJsonDocument>
#include <QJsonObject>

using namespace Qt::Literals::StringLiterals;
using namespace LensBackend;

namespace {

PasskeyAssertion assertion(std::optional<QByteArray> userHandle)
{
    // The authenticator data `fb ff 00` encodes to `-_8A`, so it contains both characters in which
    // base64url differs from plain base64. The signature is empty.
    return PasskeyAssertion{QByteArray(16, '\xAB'), QByteArray("{\"type\":\"webauthn.get\"}"),
                            QByteArray::fromHex("fbff00"), QByteArray(), std::move(userHandle)};
}

TEST(PasskeyAssertionEncoder, SixteenByteIdGivesTwentyTwoCharacters)
{
    const PasskeyCredentialJSON json = PasskeyAssertionEncoder::json(assertion(std::nullopt));
    // 16 bytes are 128 bits, and 128 / 6 rounded up gives 22 characters; padding would make it 24.
    EXPECT_EQ(json.id.size(), 22);
    EXPECT_FALSE(json.id.contains(u'='));
    EXPECT_EQ(json.rawId, json.id);
    EXPECT_EQ(QByteArray::fromBase64(json.id.toLatin1(), QByteArray::Base64UrlEncoding),
              QByteArray(16, '\xAB'));
}

TEST(PasskeyAssertionEncoder, WritesUrlSafeMembersWithoutUserHandle)
{
    const QJsonObject written = PasskeyAssertionEncoder::json(assertion(std::nullopt)).toJson();
    const QJsonObject expected{
        {u"id"_s, u"q6urq6urq6urq6urq6urqw"_s},
        {u"rawId"_s, u"q6urq6urq6urq6urq6urqw"_s},
        {u"type"_s, u"public-key"_s},
        {u"authenticatorAttachment"_s, u"platform"_s},
        {u"clientExtensionResults"_s, QJsonObject()},
        {u"response"_s, QJsonObject{{u"clientDataJSON"_s, u"eyJ0eXBlIjoid2ViYXV0aG4uZ2V0In0"_s},
                                    {u"authenticatorData"_s, u"-_8A"_s},
                                    {u"signature"_s, QString()}}},
    };
    EXPECT_EQ(written, expected)
        << QJsonDocument(written).toJson(QJsonDocument::Compact).toStdString();
}

TEST(PasskeyAssertionEncoder, UserHandleEmptyIsWrittenAbsentIsLeftOut)
{
    // An empty handle is a value and is written as an empty string.
    const QJsonObject empty =
        PasskeyAssertionEncoder::json(assertion(QByteArray())).toJson()[u"response"_s].toObject();
    ASSERT_TRUE(empty.contains(u"userHandle"_s));
    EXPECT_EQ(empty[u"userHandle"_s], QJsonValue(QString()));

    const QJsonObject present =
        PasskeyAssertionEncoder::json(assertion(QByteArray("\xff\xfe", 2))).toJson();
    EXPECT_EQ(present[u"response"_s].toObject()[u"userHandle"_s], QJsonValue(u"__4"_s));

    const QJsonObject absent =
        PasskeyAssertionEncoder::json(assertion(std::nullopt)).toJson()[u"response"_s].toObject();
    // Client data, authenticator data and signature remain; a null or empty handle would make
    // four.
    EXPECT_EQ(absent.size(), 3);
}

} // namespace
