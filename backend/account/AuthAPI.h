#pragma once

#include "backend/account/AccountRecords.h"
#include "backend/account/AuthFailure.h"
#include "backend/account/OAuthFlow.h"

#include <QCoro/QCoroTask>

#include <QString>

#include <optional>
#include <utility>

namespace LensBackend {

// The status of an e-mail and password registration and the account's address, if known.
using EmailPasswordRegistration = std::pair<EmailPasswordRegistrationState, std::optional<QString>>;

// The account operations the coordinator and the account screens call. Every operation but
// signOut() throws only AuthFailure; signOut() never throws. A turnstile token is the
// human-verification token of the screens and is sent only when present. Coroutines run on
// the main thread; the implementation must outlive every operation it has started.
class AuthAPI
{
public:
    virtual ~AuthAPI() = default;

    virtual QCoro::Task<AuthBootstrap> bootstrap() = 0;
    virtual QCoro::Task<void> signIn(QString email, QString password,
                                     std::optional<QString> turnstileToken) = 0;
    virtual QCoro::Task<ConsentIntent> prepareEmailPasswordConsent(RegistrationLegal legal) = 0;
    // A refused registration is an outcome, not a thrown failure.
    virtual QCoro::Task<SignUpOutcome> signUp(QString email, QString password,
                                              QString consentIntentId,
                                              std::optional<QString> turnstileToken) = 0;
    virtual QCoro::Task<void> completeEmailPasswordRegistration(QString consentIntentId) = 0;
    virtual QCoro::Task<EmailPasswordRegistration> emailPasswordRegistrationState() = 0;
    // True when the address was already verified, false when a verification e-mail was sent.
    virtual QCoro::Task<bool> sendVerificationEmail(std::optional<QString> turnstileToken) = 0;
    virtual QCoro::Task<void> sendPasswordResetEmail(QString email,
                                                     std::optional<QString> turnstileToken) = 0;
    virtual QCoro::Task<bool> isEmailVerified() = 0;
    virtual QCoro::Task<OAuthStart> oauthStart(QString providerId) = 0;
    // `callbackURL`: the raw text of the address the web session stopped at.
    virtual QCoro::Task<void> oauthFinish(OAuthStart start, QString callbackURL) = 0;
    virtual QCoro::Task<PasskeyChallenge> startPasskey() = 0;
    virtual QCoro::Task<void> finishPasskey(QString challengeKey, PasskeyAssertion assertion) = 0;
    // Absent without a valid session or when the backend knows no account for it.
    virtual QCoro::Task<std::optional<MeResponse>> me() = 0;
    virtual QCoro::Task<void> acceptInitialProviderLegal() = 0;
    virtual QCoro::Task<void> deleteUnconsentedProviderAccount() = 0;
    virtual QCoro::Task<DeletionScheduled> requestAccountDeletion() = 0;
    virtual QCoro::Task<void> signOut() = 0;
};

} // namespace LensBackend
