/*
 * Translates what the backend reports into one AuthFailure and gives the text a screen shows for
 * it. Errors of the request itself enter through backend(), while answers that arrived with a
 * SuperTokens status enter through superTokens(). signUp() builds on superTokens() and
 * reinterprets field errors that mean the address is taken. Whatever neither mapping recognises
 * becomes Kind::server, so an unfamiliar answer reads as a failure and not as success.
 */
#include "backend/account/AuthFailure.h"

#include "backend/account/SuperTokensResponse.h"
#include "backend/http/BackendError.h"
#include "core/JsonReader.h"

using namespace Qt::Literals::StringLiterals;

namespace LensBackend {

namespace {

const QString serverMessage = u"Something went wrong. Please try again."_s;

} // namespace

FieldError FieldError::read(const LensCore::JsonReader &reader)
{
    return {reader.text("id"_L1), reader.text("error"_L1)};
}

AuthFailure AuthFailure::fieldErrors(QList<FieldError> fields)
{
    return {Kind::fieldErrors, std::move(fields), {}};
}

AuthFailure AuthFailure::general(QString text)
{
    return {Kind::general, {}, std::move(text)};
}

AuthFailure AuthFailure::notAllowed(QString text)
{
    return {Kind::notAllowed, {}, std::move(text)};
}

AuthFailure AuthFailure::of(Kind kind)
{
    return {kind, {}, {}};
}

std::optional<QString> AuthFailure::message() const
{
    switch (kind) {
    case Kind::fieldErrors:
        // Shows the first field error that has text: errors "" and "Too short" give "Too short".
        // With no fields, or only empty texts, the general sentence below is used.
        for (const FieldError &f : fields) {
            if (!f.error.isEmpty())
                return f.error;
        }
        return u"Invalid email or password."_s;
    case Kind::general:
    case Kind::notAllowed:
        return text;
    case Kind::wrongCredentials:
        return u"Incorrect email or password. Please try again."_s;
    case Kind::emailAlreadyExists:
        return u"An account with this email already exists. Try signing in instead."_s;
    case Kind::providerNoEmail:
        return u"Your social account did not provide an email address. Please use a different "
               u"sign-in method or update your social account settings."_s;
    // These two have no text, so a caller must be ready for an absent message.
    case Kind::providerConsentRequired:
    case Kind::cancelled:
        return std::nullopt;
    case Kind::passkeyFailed:
        return u"Passkey sign-in did not complete. Try again or use another method."_s;
    case Kind::humanVerificationRequired:
        return u"Please complete the security check first."_s;
    case Kind::unauthenticated:
        return u"Your session ended. Please sign in again."_s;
    case Kind::offline:
        return u"No internet connection. Check your connection and try again."_s;
    case Kind::server:
        return serverMessage;
    }
    // Reached only when kind holds none of the enumerators. Leaving out a default case lets the
    // compiler warn when a new kind is not handled above.
    return serverMessage;
}

AuthFailure AuthFailure::backend(const BackendError &error)
{
    // Two codes get their own treatment: missing consent becomes a kind without text, and a rate
    // limit passes on the backend's own message. Other codes are reduced to the server failure,
    // which hides their message from the user.
    if (const auto *e = std::get_if<BackendError::LensApp>(&error.value)) {
        if (e->error.code == LensAppErrorCode::initialProviderLegalConsentRequired)
            return of(Kind::providerConsentRequired);
        if (e->error.code == LensAppErrorCode::rateLimited)
            return general(e->error.message);
        return of(Kind::server);
    }
    if (const auto *e = std::get_if<BackendError::Trpc>(&error.value)) {
        // The marker is searched for inside the message, so text around it does no harm. FORBIDDEN
        // without the marker falls through to the server failure.
        if (e->code == u"FORBIDDEN" &&
            e->message.contains(u"INITIAL_PROVIDER_LEGAL_CONSENT_REQUIRED"))
            return of(Kind::providerConsentRequired);
        if (e->code == u"TOO_MANY_REQUESTS")
            return general(e->message);
        return of(Kind::server);
    }
    if (error.isConnectivity())
        return of(Kind::offline);
    if (error.is<BackendError::Unauthenticated>())
        return of(Kind::unauthenticated);
    return of(Kind::server); // http, decoding
}

std::optional<AuthFailure> AuthFailure::superTokens(const SuperTokensResponse &response)
{
    const QString &status = response.status;
    if (status == u"OK")
        return std::nullopt;
    if (status == u"WRONG_CREDENTIALS_ERROR")
        return of(Kind::wrongCredentials);
    // Missing form fields become an empty list, for which message() still has a sentence to show.
    if (status == u"FIELD_ERROR")
        return fieldErrors(response.formFields.value_or(QList<FieldError>{}));
    if (status == u"GENERAL_ERROR")
        return general(response.message.value_or(serverMessage));
    if (status == u"SIGN_IN_NOT_ALLOWED")
        return notAllowed(u"Sign in is not allowed for this account. Please contact support."_s);
    if (status == u"SIGN_UP_NOT_ALLOWED")
        return notAllowed(u"Registration is not available at this time. Please contact support."_s);
    if (status == u"SIGN_IN_UP_NOT_ALLOWED")
        return notAllowed(u"Sign in with this provider is not allowed. Please contact support or "
                          u"try a different method."_s);
    if (status == u"NO_EMAIL_GIVEN_BY_PROVIDER")
        return of(Kind::providerNoEmail);
    return of(Kind::server);
}

SignUpOutcome AuthFailure::signUp(const SuperTokensResponse &response, bool hasSession)
{
    const std::optional<AuthFailure> failure = superTokens(response);
    if (!failure)
        return SignUpOutcome::created();
    // Only field errors can say that the address is taken, so other failures pass through
    // unchanged.
    if (failure->kind != Kind::fieldErrors)
        return SignUpOutcome::failed(*failure);
    for (const FieldError &f : failure->fields) {
        // Lower-casing lets "Already exists" match too. A taken address together with a stored
        // session counts as alreadyCreated; without a session it becomes emailAlreadyExists, whose
        // text suggests signing in.
        const QString lowered = f.error.toLower();
        if (lowered.contains(u"already exists") || lowered.contains(u"already been registered")) {
            return hasSession ? SignUpOutcome::alreadyCreated()
                              : SignUpOutcome::failed(of(Kind::emailAlreadyExists));
        }
    }
    // Field errors about something else keep their list, so message() can show the field's own
    // text.
    return SignUpOutcome::failed(*failure);
}

} // namespace LensBackend
