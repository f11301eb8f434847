/*
 * Builds account records from JSON through JsonReader, handing a nested record's own read() to the
 * parent's reader, and converts the registration state between text and enum. The braced lists
 * follow the field order of the structs, so reordering fields of the same type there would
 * silently swap their values here. limited() and account() read no JSON: they derive values from a
 * record already filled.
 */
#include "backend/account/AccountRecords.h"

#include "backend/http/BackendConfig.h"
#include "backend/session/SessionRecord.h"
#include "core/JsonReader.h"

using namespace Qt::Literals::StringLiterals;
using LensCore::JsonDecodeError;
using LensCore::JsonReader;

namespace LensBackend {

LegalDocument LegalDocument::read(const JsonReader &r)
{
    return {r.integer("documentId"_L1), r.integer("versionId"_L1), r.text("slug"_L1),
            r.text("title"_L1), r.text("version"_L1)};
}

RegistrationLegal RegistrationLegal::read(const JsonReader &r)
{
    return {r.object("terms"_L1, LegalDocument::read), r.object("privacy"_L1, LegalDocument::read)};
}

SocialProvider SocialProvider::read(const JsonReader &r)
{
    return {r.text("id"_L1), r.text("name"_L1), r.optText("icon"_L1)};
}

AuthBootstrap AuthBootstrap::limited(const BackendConfig &config) const
{
    // QUrl keeps the scheme in lower case, so an exact comparison is enough. Otherwise the copy
    // loses its providers and passkeys but keeps turnstileActive and legal.
    if (config.baseURL.scheme() == u"https")
        return *this;
    AuthBootstrap copy = *this;
    copy.providers.clear();
    copy.passkeysEnabled = false;
    return copy;
}

MeResponse MeResponse::read(const JsonReader &r)
{
    return {r.integer("id"_L1),
            r.optText("email"_L1),
            r.optText("name"_L1),
            r.optText("displayName"_L1),
            r.boolean("emailVerified"_L1),
            r.boolean("initialProviderLegalConsentRequired"_L1)};
}

AccountSummary MeResponse::account() const
{
    // Only an absent displayName falls back to name; one that is present but empty still wins.
    return AccountSummary{id, email, displayName ? displayName : name};
}

std::optional<EmailPasswordRegistrationState> emailPasswordRegistrationState(const QString &raw)
{
    if (raw == u"ready")
        return EmailPasswordRegistrationState::ready;
    if (raw == u"completion_required")
        return EmailPasswordRegistrationState::completion_required;
    return std::nullopt;
}

QString rawValue(EmailPasswordRegistrationState state)
{
    return state == EmailPasswordRegistrationState::ready ? u"ready"_s : u"completion_required"_s;
}

EmailPasswordRegistrationState readEmailPasswordRegistrationState(const JsonReader &reader,
                                                                  QLatin1StringView key)
{
    const std::optional<EmailPasswordRegistrationState> state =
        emailPasswordRegistrationState(reader.text(key));
    // fail() has to leave by throwing, because the dereference below needs a state.
    if (!state)
        reader.fail(JsonDecodeError::Kind::Corrupt, key);
    return *state;
}

} // namespace LensBackend
