#pragma once

#include "backend/session/SessionRecord.h"

#include <QDateTime>
#include <QString>

#include <optional>
#include <variant>

namespace LensBackend {

// Why the user is signed out; the welcome screen tells the user.
struct SignedOutReason
{
    struct DeletionScheduled
    {
        QDateTime date;
        bool operator==(const DeletionScheduled &) const = default;
    };
    // The backend's message.
    struct AccountBlocked
    {
        QString message;
        bool operator==(const AccountBlocked &) const = default;
    };
    // The user signed out, or the local data was wiped.
    struct SignedOut
    {
        bool operator==(const SignedOut &) const = default;
    };
    // The backend no longer accepts the session, or no stored session remains.
    struct SessionExpired
    {
        bool operator==(const SessionExpired &) const = default;
    };
    // The user declined the provider consent and the new account was deleted.
    struct ProviderAccountDeleted
    {
        bool operator==(const ProviderAccountDeleted &) const = default;
    };

    std::variant<DeletionScheduled, AccountBlocked, SignedOut, SessionExpired,
                 ProviderAccountDeleted>
        value;

    static SignedOutReason deletionScheduled(QDateTime date) { return {DeletionScheduled{date}}; }
    static SignedOutReason accountBlocked(QString message) { return {AccountBlocked{message}}; }
    static SignedOutReason signedOut() { return {SignedOut{}}; }
    static SignedOutReason sessionExpired() { return {SessionExpired{}}; }
    static SignedOutReason providerAccountDeleted() { return {ProviderAccountDeleted{}}; }

    template <typename T>
    bool is() const
    {
        return std::holds_alternative<T>(value);
    }
    bool operator==(const SignedOutReason &) const = default;
};

// Where the user stands with the backend; decides which screen the window shows.
struct AuthState
{
    struct SignedOut
    {
        std::optional<SignedOutReason> reason;
        bool operator==(const SignedOut &) const = default;
    };
    // A session exists, but the e-mail and password registration still needs completing.
    struct RegistrationIncomplete
    {
        std::optional<QString> email;
        bool operator==(const RegistrationIncomplete &) const = default;
    };
    struct EmailVerificationPending
    {
        QString email;
        bool operator==(const EmailVerificationPending &) const = default;
    };
    // An account from an identity provider must accept the legal terms before use.
    struct ProviderConsentRequired
    {
        std::optional<QString> email;
        bool operator==(const ProviderConsentRequired &) const = default;
    };
    struct SignedIn
    {
        AccountSummary account;
        bool operator==(const SignedIn &) const = default;
    };
    // Until start-up has decided, and while the account of a session stored over the one
    // shown is asked for.
    struct Launching
    {
        bool operator==(const Launching &) const = default;
    };

    std::variant<SignedOut, RegistrationIncomplete, EmailVerificationPending,
                 ProviderConsentRequired, SignedIn, Launching>
        value = Launching{};

    static AuthState signedOut(std::optional<SignedOutReason> reason = std::nullopt)
    {
        return {SignedOut{std::move(reason)}};
    }
    static AuthState registrationIncomplete(std::optional<QString> email)
    {
        return {RegistrationIncomplete{std::move(email)}};
    }
    static AuthState emailVerificationPending(QString email)
    {
        return {EmailVerificationPending{std::move(email)}};
    }
    static AuthState providerConsentRequired(std::optional<QString> email)
    {
        return {ProviderConsentRequired{std::move(email)}};
    }
    static AuthState signedIn(AccountSummary account) { return {SignedIn{std::move(account)}}; }
    static AuthState launching() { return {Launching{}}; }

    // The same queries as the other coordinator states, on purpose not in a shared base: an
    // aggregate with a base takes an extra pair of braces in every `{Case{…}}` above.
    template <typename T>
    bool is() const
    {
        return std::holds_alternative<T>(value);
    }
    template <typename T>
    const T *getIf() const
    {
        return std::get_if<T>(&value);
    }
    bool operator==(const AuthState &) const = default;
};

} // namespace LensBackend
