#pragma once

#include <QList>
#include <QString>

#include <optional>

namespace LensCore {
class JsonReader;
}

namespace LensBackend {

struct BackendError;
struct SuperTokensResponse;
struct SignUpOutcome;

// One form-field error of a SuperTokens form response.
struct FieldError
{
    QString id;
    QString error;

    bool operator==(const FieldError &) const = default;
    // Throws LensCore::JsonDecodeError.
    static FieldError read(const LensCore::JsonReader &reader);
};

// The failure of an account operation, thrown by every one of them, with the
// text a screen shows for it.
struct AuthFailure
{
    enum class Kind {
        fieldErrors,
        general,
        notAllowed,
        wrongCredentials,
        emailAlreadyExists,
        providerNoEmail,
        providerConsentRequired,
        cancelled,
        passkeyFailed,
        humanVerificationRequired,
        unauthenticated,
        offline,
        server,
    };

    Kind kind = Kind::server;
    QList<FieldError> fields; // payload of fieldErrors
    QString text;             // payload of general and notAllowed

    static AuthFailure fieldErrors(QList<FieldError> fields);
    static AuthFailure general(QString text);
    static AuthFailure notAllowed(QString text);
    static AuthFailure of(Kind kind); // a case without payload

    // Absent for the cases a screen shows nothing for.
    std::optional<QString> message() const;

    static AuthFailure backend(const BackendError &error);
    // Absent when the response reports success ("OK", compared exactly).
    static std::optional<AuthFailure> superTokens(const SuperTokensResponse &response);
    // The outcome of the sign-up route; `hasSession`: whether a session is
    // stored once the sign-up call returned.
    static SignUpOutcome signUp(const SuperTokensResponse &response, bool hasSession);

    bool operator==(const AuthFailure &) const = default;
};

// The result of a registration.
struct SignUpOutcome
{
    enum class Kind { failed, created, alreadyCreated };

    Kind kind = Kind::created;
    std::optional<AuthFailure> failure; // present exactly for failed

    static SignUpOutcome failed(AuthFailure failure) { return {Kind::failed, std::move(failure)}; }
    static SignUpOutcome created() { return {Kind::created, std::nullopt}; }
    static SignUpOutcome alreadyCreated() { return {Kind::alreadyCreated, std::nullopt}; }

    bool operator==(const SignUpOutcome &) const = default;
};

} // namespace LensBackend
