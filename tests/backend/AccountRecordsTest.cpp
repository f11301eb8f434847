/*
 * Checks the account records read from the backend's JSON and the rules applied to them: which
 * sign-in options remain for a given backend address, which name an account shows, and which raw
 * registration states are accepted. JSON goes in as text through JsonReader, so the decoding is
 * tested along with the rules.
 */
#include "backend/account/AccountRecords.h"

#include "backend/http/BackendConfig.h"
#include "backend/session/SessionRecord.h"
#include "core/JsonReader.h"
#include "tests/support/QtPrinters.h"

#include <gtest/gtest.h>

using namespace LensBackend;
using namespace Qt::Literals::StringLiterals;
using LensCore::JsonReader;

namespace {

// Everything is switched on or filled in here, so whatever limited() takes away shows up as a
// difference.
const AuthBootstrap bootstrap{
    {{u"apple"_s, u"Apple"_s, std::nullopt}},
    true,
    true,
    {{1, 2, u"terms"_s, u"Terms"_s, u"1"_s}, {3, 4, u"privacy"_s, u"Privacy"_s, u"2"_s}}};

TEST(AuthBootstrap, ProvidersAndPasskeysOnlyOverHttps)
{
    EXPECT_EQ(bootstrap.limited(BackendConfig::fromString(u"https://api.example.com"_s)),
              bootstrap);
    // Over plain http the providers and passkeys go, even for localhost, while the turnstile flag
    // and the legal documents stay as they were.
    const AuthBootstrap local =
        bootstrap.limited(BackendConfig::fromString(u"http://localhost:8080"_s));
    EXPECT_TRUE(local.providers.isEmpty());
    EXPECT_FALSE(local.passkeysEnabled);
    EXPECT_TRUE(local.turnstileActive);
    EXPECT_EQ(local.legal, bootstrap.legal);
}

TEST(MeResponse, AccountPrefersTheDisplayName)
{
    const auto me = [](const char *json) { return MeResponse::read(JsonReader::parse(json)); };
    const MeResponse both =
        me(R"({"id":7,"email":"a@b.c","name":"N","displayName":"D",)"
           R"("emailVerified":true,"initialProviderLegalConsentRequired":false})");
    EXPECT_EQ(both.account(), (AccountSummary{7, u"a@b.c"_s, u"D"_s}));
    // A null displayName counts as absent and falls back to name, and the unknown key "extra" is
    // ignored.
    const MeResponse nameOnly = me(R"({"id":7,"name":"N","displayName":null,"emailVerified":false,)"
                                   R"("initialProviderLegalConsentRequired":true,"extra":1})");
    EXPECT_EQ(nameOnly.account(), (AccountSummary{7, std::nullopt, u"N"_s}));
    EXPECT_EQ(
        me(R"({"id":7,"emailVerified":true,"initialProviderLegalConsentRequired":true})").account(),
        (AccountSummary{7, std::nullopt, std::nullopt}));
    // The id has to be a JSON number; "7" in quotes is rejected, not converted.
    EXPECT_THROW(
        me(R"({"id":"7","emailVerified":true,"initialProviderLegalConsentRequired":true})"),
        LensCore::JsonDecodeError);
}

TEST(EmailPasswordRegistrationState, OnlyTheTwoRawValues)
{
    EXPECT_EQ(emailPasswordRegistrationState(u"ready"_s), EmailPasswordRegistrationState::ready);
    EXPECT_EQ(emailPasswordRegistrationState(u"completion_required"_s),
              EmailPasswordRegistrationState::completion_required);
    // The match is case-sensitive, and an unknown value gives nullopt here, whereas the JSON
    // reader below throws for one.
    EXPECT_EQ(emailPasswordRegistrationState(u"Ready"_s), std::nullopt);
    EXPECT_EQ(rawValue(EmailPasswordRegistrationState::completion_required),
              u"completion_required"_s);
    // Written out instead of EXPECT_THROW because the error's kind is checked too: an unknown
    // state has to count as corrupt data.
    try {
        readEmailPasswordRegistrationState(JsonReader::parse(R"({"s":"done"})"), "s"_L1);
        FAIL();
    } catch (const LensCore::JsonDecodeError &e) {
        EXPECT_EQ(e.kind(), LensCore::JsonDecodeError::Kind::Corrupt);
    }
}

} // namespace
