/*
 * Turns the raw bytes of a passkey assertion into the JSON object of a credential in two steps:
 * PasskeyAssertionEncoder::json fills the record with base64url texts, and toJson lays the record
 * out under its keys. The bytes are encoded only in the first step, so toJson expects texts that
 * are ready to send.
 */
#include "backend/account/PasskeyAssertionEncoder.h"

#include "backend/account/AccountRecords.h"

#include <QByteArray>

using namespace Qt::Literals::StringLiterals;

namespace LensBackend {

namespace {

// The URL alphabet without padding: the single byte 0xFF gives "_w", not "/w==".
QString base64url(const QByteArray &bytes)
{
    return QString::fromLatin1(
        bytes.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
}

} // namespace

QJsonObject PasskeyCredentialJSON::toJson() const
{
    QJsonObject res{
        {u"clientDataJSON"_s, response.clientDataJSON},
        {u"authenticatorData"_s, response.authenticatorData},
        {u"signature"_s, response.signature},
    };
    if (response.userHandle)
        res.insert(u"userHandle"_s, *response.userHandle);
    // "clientExtensionResults" is written as an empty object whatever the record holds, as its
    // type has no fields.
    return QJsonObject{
        {u"id"_s, id},
        {u"rawId"_s, rawId},
        {u"type"_s, type},
        {u"authenticatorAttachment"_s, authenticatorAttachment},
        {u"clientExtensionResults"_s, QJsonObject()},
        {u"response"_s, res},
    };
}

namespace PasskeyAssertionEncoder {

PasskeyCredentialJSON json(const PasskeyAssertion &assertion)
{
    PasskeyCredentialJSON out;
    out.id = base64url(assertion.credentialID);
    out.rawId = out.id;
    out.response.clientDataJSON = base64url(assertion.clientDataJSON);
    out.response.authenticatorData = base64url(assertion.authenticatorData);
    out.response.signature = base64url(assertion.signature);
    // A handle that is present but empty becomes an empty text, so toJson still writes its key.
    if (assertion.userHandle)
        out.response.userHandle = base64url(*assertion.userHandle);
    return out;
}

} // namespace PasskeyAssertionEncoder

} // namespace LensBackend
