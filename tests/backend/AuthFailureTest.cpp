/*
 * Pins down how sign-in and sign-up failures are derived and worded. Backend errors and
 * SuperTokens statuses are each translated to an AuthFailure, sign-up responses to a SignUpOutcome
 * that also depends on whether a session exists, and message() turns a failure into the text for
 * the user. Each of these steps has a table of cases run by one parameterized test, so a new
 * status or error code needs just another row.
 */
#include "backend/account/AuthFailure.h"

#include "backend/account/SuperTokensResponse.h"
#include "backend/http/BackendError.h"
#include "tests/support/TestNames.h"

#include <gtest/gtest.h>

using namespace LensBackend;
using namespace Qt::Literals::StringLiterals;
using Kind = AuthFailure::Kind;

namespace {

// Serves both as the message of the server kind and as the text put in for a GENERAL_ERROR that
// came without one.
const QString serverText = u"Something went wrong. Please try again."_s;

struct MessageCase
{
    AuthFailure failure;
    // nullopt means there is nothing to show, which is different from a message that is present
    // but empty.
    std::optional<QString> message;
};

class AuthFailureMessage : public testing::TestWithParam<MessageCase>
{};

TEST_P(AuthFailureMessage, IsTheFixedText)
{
    EXPECT_EQ(GetParam().failure.message(), GetParam().message);
}

// For field errors the first non-empty text wins: with email empty, password "Too short" and x
// "y", the result is "Too short". With no fields, or only empty texts, a fixed sentence takes its
// place. Cancelling and a missing provider consent have no message at all.
INSTANTIATE_TEST_SUITE_P(
    Cases, AuthFailureMessage,
    testing::Values(
        MessageCase{AuthFailure::fieldErrors({}), u"Invalid email or password."_s},
        MessageCase{AuthFailure::fieldErrors({{u"email"_s, {}}, {u"password"_s, {}}}),
                    u"Invalid email or password."_s},
        MessageCase{AuthFailure::fieldErrors(
                        {{u"email"_s, {}}, {u"password"_s, u"Too short"_s}, {u"x"_s, u"y"_s}}),
                    u"Too short"_s},
        MessageCase{AuthFailure::general({}), QString()},
        MessageCase{AuthFailure::general(u"Slow down"_s), u"Slow down"_s},
        MessageCase{AuthFailure::notAllowed(u"No"_s), u"No"_s},
        MessageCase{AuthFailure::of(Kind::wrongCredentials),
                    u"Incorrect email or password. Please try again."_s},
        MessageCase{AuthFailure::of(Kind::emailAlreadyExists),
                    u"An account with this email already exists. Try signing in instead."_s},
        MessageCase{AuthFailure::of(Kind::providerNoEmail),
                    u"Your social account did not provide an email address. Please use a "
                    u"different sign-in method or update your social account settings."_s},
        MessageCase{AuthFailure::of(Kind::providerConsentRequired), std::nullopt},
        MessageCase{AuthFailure::of(Kind::cancelled), std::nullopt},
        MessageCase{AuthFailure::of(Kind::passkeyFailed),
                    u"Passkey sign-in did not complete. Try again or use another method."_s},
        MessageCase{AuthFailure::of(Kind::humanVerificationRequired),
                    u"Please complete the security check first."_s},
        MessageCase{AuthFailure::of(Kind::unauthenticated),
                    u"Your session ended. Please sign in again."_s},
        MessageCase{AuthFailure::of(Kind::offline),
                    u"No internet connection. Check your connection and try again."_s},
        MessageCase{AuthFailure::of(Kind::server), serverText}),
    TestNames::readable);

// The table above expects QString() for this case; here the two halves are checked apart, so that
// a change to nullopt is reported plainly. The parameterized tests register under the "Cases/"
// prefix, so a plain TEST may share their suite name.
TEST(AuthFailureMessage, GeneralWithEmptyTextIsPresentButEmpty)
{
    const std::optional<QString> message = AuthFailure::general({}).message();
    ASSERT_TRUE(message.has_value());
    EXPECT_TRUE(message->isEmpty());
}

struct BackendCase
{
    // Becomes the last part of the test's name, so it has to be unique within its table and
    // consist of letters, digits and underscores.
    const char *name;
    BackendError error;
    AuthFailure failure;
};

LensAppError lensApp(LensAppErrorCode code)
{
    // The same text goes with every code, so the table shows for which codes it reaches the user
    // and for which it is dropped.
    return {code, u"Try again in 30 s"_s, 30};
}

class AuthFailureBackend : public testing::TestWithParam<BackendCase>
{};

TEST_P(AuthFailureBackend, Translates)
{
    EXPECT_EQ(AuthFailure::backend(GetParam().error), GetParam().failure);
}

// Of the app's own codes tried here, the consent one gets its own kind and rateLimited keeps the
// server's text; the others become the general server failure. A 401 body therefore ends as
// server, and just BackendError::unauthenticated() gives unauthenticated. For tRPC errors the
// consent marker is looked for inside the FORBIDDEN message and is case-sensitive, so the
// lower-case one falls through to server. A timeout is treated like being offline.
INSTANTIATE_TEST_SUITE_P(
    Errors, AuthFailureBackend,
    testing::Values(
        BackendCase{"consent",
                    BackendError::lensApp(
                        lensApp(LensAppErrorCode::initialProviderLegalConsentRequired), 403),
                    AuthFailure::of(Kind::providerConsentRequired)},
        BackendCase{"rateLimited",
                    BackendError::lensApp(lensApp(LensAppErrorCode::rateLimited), 429),
                    AuthFailure::general(u"Try again in 30 s"_s)},
        BackendCase{"accountBlocked",
                    BackendError::lensApp(lensApp(LensAppErrorCode::accountBlocked), 403),
                    AuthFailure::of(Kind::server)},
        BackendCase{"unauthorizedBody",
                    BackendError::lensApp(lensApp(LensAppErrorCode::unauthorized), 401),
                    AuthFailure::of(Kind::server)},
        BackendCase{"trpcForbiddenConsent",
                    BackendError::trpc(u"FORBIDDEN"_s,
                                       u"Needs INITIAL_PROVIDER_LEGAL_CONSENT_REQUIRED first"_s,
                                       403),
                    AuthFailure::of(Kind::providerConsentRequired)},
        BackendCase{
            "trpcForbiddenLowerCaseMarker",
            BackendError::trpc(u"FORBIDDEN"_s, u"initial_provider_legal_consent_required"_s, 403),
            AuthFailure::of(Kind::server)},
        BackendCase{"trpcTooMany",
                    BackendError::trpc(u"TOO_MANY_REQUESTS"_s, u"Wait a minute"_s, 429),
                    AuthFailure::general(u"Wait a minute"_s)},
        BackendCase{"trpcOther", BackendError::trpc(u"UNAUTHORIZED"_s, u"x"_s, 401),
                    AuthFailure::of(Kind::server)},
        BackendCase{"http", BackendError::http(500), AuthFailure::of(Kind::server)},
        BackendCase{"decoding", BackendError::decoding(u"trpc.result"_s),
                    AuthFailure::of(Kind::server)},
        BackendCase{"offline", BackendError::offline(), AuthFailure::of(Kind::offline)},
        BackendCase{"timeout", BackendError::timeout(), AuthFailure::of(Kind::offline)},
        BackendCase{"unauthenticated", BackendError::unauthenticated(),
                    AuthFailure::of(Kind::unauthenticated)}),
    [](const auto &info) { return std::string(info.param.name); });

// Only status, message and fields matter to these translations; the remaining members stay empty.
// Passing {} for the message means that none was sent.
SuperTokensResponse response(const QString &status, std::optional<QString> message = {},
                             std::optional<QList<FieldError>> fields = {})
{
    return {status, std::move(message), std::move(fields), {}, {}, {}};
}

struct StatusCase
{
    const char *name;
    SuperTokensResponse response;
    // nullopt stands for success: there is no failure to report.
    std::optional<AuthFailure> failure;
};

class AuthFailureSuperTokens : public testing::TestWithParam<StatusCase>
{};

TEST_P(AuthFailureSuperTokens, Translates)
{
    EXPECT_EQ(AuthFailure::superTokens(GetParam().response), GetParam().failure);
}

// Statuses are compared exactly, so "ok" in lower case is as unknown as "SOMETHING_ELSE" and both
// give the server failure. FIELD_ERROR without a field list is still a field failure, with an
// empty list, and so ends in the fixed sentence tested above. The three not-allowed statuses share
// one kind and differ in their text alone.
INSTANTIATE_TEST_SUITE_P(
    Statuses, AuthFailureSuperTokens,
    testing::Values(
        StatusCase{"ok", response(u"OK"_s), std::nullopt},
        StatusCase{"okLowerCase", response(u"ok"_s), AuthFailure::of(Kind::server)},
        StatusCase{"unknown", response(u"SOMETHING_ELSE"_s), AuthFailure::of(Kind::server)},
        StatusCase{"wrongCredentials", response(u"WRONG_CREDENTIALS_ERROR"_s),
                   AuthFailure::of(Kind::wrongCredentials)},
        StatusCase{"fieldErrorWithoutFields", response(u"FIELD_ERROR"_s),
                   AuthFailure::fieldErrors({})},
        StatusCase{"fieldError",
                   response(u"FIELD_ERROR"_s, {}, QList<FieldError>{{u"email"_s, u"Bad"_s}}),
                   AuthFailure::fieldErrors({{u"email"_s, u"Bad"_s}})},
        StatusCase{"generalWithMessage", response(u"GENERAL_ERROR"_s, u"Locked"_s),
                   AuthFailure::general(u"Locked"_s)},
        StatusCase{"generalWithoutMessage", response(u"GENERAL_ERROR"_s),
                   AuthFailure::general(serverText)},
        StatusCase{"signInNotAllowed", response(u"SIGN_IN_NOT_ALLOWED"_s),
                   AuthFailure::notAllowed(
                       u"Sign in is not allowed for this account. Please contact support."_s)},
        StatusCase{"signUpNotAllowed", response(u"SIGN_UP_NOT_ALLOWED"_s),
                   AuthFailure::notAllowed(u"Registration is not available at this time. "
                                           u"Please contact support."_s)},
        StatusCase{"signInUpNotAllowed", response(u"SIGN_IN_UP_NOT_ALLOWED"_s),
                   AuthFailure::notAllowed(u"Sign in with this provider is not allowed. Please "
                                           u"contact support or try a different method."_s)},
        StatusCase{"noEmail", response(u"NO_EMAIL_GIVEN_BY_PROVIDER"_s),
                   AuthFailure::of(Kind::providerNoEmail)}),
    [](const auto &info) { return std::string(info.param.name); });

struct SignUpCase
{
    const char *name;
    SuperTokensResponse response;
    // Decides between two readings of an "already exists" answer; the other failures in the table
    // come out as failures even when it is true.
    bool hasSession;
    SignUpOutcome outcome;
};

// Neither text says that the account exists, so the errors have to come through unchanged,
// including the empty one.
const QList<FieldError> unrelatedFields{{u"email"_s, u""_s}, {u"password"_s, u"Too weak"_s}};

class AuthFailureSignUp : public testing::TestWithParam<SignUpCase>
{};

TEST_P(AuthFailureSignUp, DecidesTheOutcome)
{
    EXPECT_EQ(AuthFailure::signUp(GetParam().response, GetParam().hasSession), GetParam().outcome);
}

// An "already exists" or "already been registered" text is found in any letter case and under any
// field name: in the first such row it sits in the second field, "other", after a password text
// that does not match. With a session that means the account was already created, which is no
// failure; without one it becomes emailAlreadyExists. Refusals and general errors keep the
// translation they have outside sign-up.
INSTANTIATE_TEST_SUITE_P(
    Responses, AuthFailureSignUp,
    testing::Values(
        SignUpCase{"ok", response(u"OK"_s), false, SignUpOutcome::created()},
        SignUpCase{"alreadyExistsWithSession",
                   response(u"FIELD_ERROR"_s, {},
                            QList<FieldError>{{u"password"_s, u"fine"_s},
                                              {u"other"_s, u"Email ALREADY Exists"_s}}),
                   true, SignUpOutcome::alreadyCreated()},
        SignUpCase{
            "alreadyRegisteredWithoutSession",
            response(u"FIELD_ERROR"_s, {},
                     QList<FieldError>{{u"email"_s, u"This email has Already Been Registered"_s}}),
            false, SignUpOutcome::failed(AuthFailure::of(Kind::emailAlreadyExists))},
        SignUpCase{"unrelatedFieldErrors", response(u"FIELD_ERROR"_s, {}, unrelatedFields), true,
                   SignUpOutcome::failed(AuthFailure::fieldErrors(unrelatedFields))},
        SignUpCase{"notAllowedWithSession", response(u"SIGN_UP_NOT_ALLOWED"_s), true,
                   SignUpOutcome::failed(AuthFailure::notAllowed(
                       u"Registration is not available at this time. Please contact support."_s))},
        SignUpCase{"general", response(u"GENERAL_ERROR"_s, u"Nope"_s), true,
                   SignUpOutcome::failed(AuthFailure::general(u"Nope"_s))}),
    [](const auto &info) { return std::string(info.param.name); });

// Follows one response all the way to the user's text: the server's own wording, "already exists",
// is replaced by the fixed sentence.
TEST(AuthFailureSignUp, AlreadyExistsMessage)
{
    const SignUpOutcome outcome = AuthFailure::signUp(
        response(u"FIELD_ERROR"_s, {}, QList<FieldError>{{u"email"_s, u"already exists"_s}}),
        false);
    // Stops the test here if there is no failure, since the next line dereferences it.
    ASSERT_TRUE(outcome.failure.has_value());
    EXPECT_EQ(outcome.failure->message(),
              u"An account with this email already exists. Try signing in instead."_s);
}

} // namespace
