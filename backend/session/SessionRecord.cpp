/*
 * Converts a session record to the JSON bytes kept in the secure store and back. Both directions
 * must use the same key names, or sessions already stored would no longer load.
 */
#include "backend/session/SessionRecord.h"

#include "core/JsonReader.h"

#include <QJsonDocument>
#include <QJsonObject>

using namespace Qt::Literals::StringLiterals;

namespace LensBackend {

QByteArray SessionRecord::toJson() const
{
    QJsonObject tokenObject{{u"accessToken"_s, tokens.accessToken},
                            {u"refreshToken"_s, tokens.refreshToken}};
    // The key is written only when there is a value, matching the optional read in fromJson.
    if (tokens.frontToken)
        tokenObject.insert(u"frontToken"_s, *tokens.frontToken);
    QJsonObject root{{u"tokens"_s, tokenObject}};
    if (account) {
        QJsonObject accountObject{{u"userId"_s, account->userId}};
        if (account->email)
            accountObject.insert(u"email"_s, *account->email);
        if (account->displayName)
            accountObject.insert(u"displayName"_s, *account->displayName);
        root.insert(u"account"_s, accountObject);
    }
    // Outside strings "/" never occurs in JSON, so this escapes exactly the slashes in text.
    return QJsonDocument(root).toJson(QJsonDocument::Compact).replace('/', "\\/");
}

// Reads the tokens first and then the account, and gives up on the whole record at the first
// decoding error. SessionManager::load then sees no session, not an exception.
std::optional<SessionRecord> SessionRecord::fromJson(const QByteArray &json)
{
    using LensCore::JsonReader;
    try {
        const JsonReader reader = JsonReader::parse(json);
        SessionRecord record;
        record.tokens = reader.object("tokens"_L1, [](const JsonReader &t) {
            return SessionTokens{t.text("accessToken"_L1), t.text("refreshToken"_L1),
                                 t.optText("frontToken"_L1)};
        });
        // A record saved before any account was set has no such key and must still load.
        record.account = reader.optObject("account"_L1, [](const JsonReader &a) {
            return AccountSummary{a.integer("userId"_L1), a.optText("email"_L1),
                                  a.optText("displayName"_L1)};
        });
        return record;
    } catch (const LensCore::JsonDecodeError &) {
        return std::nullopt;
    }
}

} // namespace LensBackend
