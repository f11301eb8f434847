/*
 * Stands in for the account service in tests: each override drops its arguments and returns the
 * task of the HeldCall of the same name in `calls`. The code under test awaits that task, while
 * the test uses the same HeldCall to queue an answer beforehand, set a standing one or release a
 * call that is waiting. With no answer given, the caller stays suspended until the test answers.
 * Arguments are not recorded, so a test can check how often an operation was called but not with
 * what.
 */
#pragma once

#include "backend/account/AuthAPI.h"
#include "tests/backend/HeldCall.h"

namespace BackendTest {

// The account service as a script: every operation is a HeldCall the test answers.
class FakeAuthAPI final : public LensBackend::AuthAPI
{
public:
    // A class cannot have a data member and a method of the same name, so the nested struct lets a
    // HeldCall carry the name of the operation it answers.
    struct Calls
    {
        HeldCall<LensBackend::AuthBootstrap> bootstrap;
        HeldCall<void> signIn;
        HeldCall<LensBackend::ConsentIntent> prepareEmailPasswordConsent;
        HeldCall<LensBackend::SignUpOutcome> signUp;
        HeldCall<void> completeEmailPasswordRegistration;
        HeldCall<LensBackend::EmailPasswordRegistration> emailPasswordRegistrationState;
        // LiveAuthAPITest expects true for an address that is already verified and false for a
        // mail that was sent; scripts should keep that meaning.
        HeldCall<bool> sendVerificationEmail;
        HeldCall<void> sendPasswordResetEmail;
        HeldCall<bool> isEmailVerified;
        HeldCall<LensBackend::OAuthStart> oauthStart;
        HeldCall<void> oauthFinish;
        HeldCall<LensBackend::PasskeyChallenge> startPasskey;
        HeldCall<void> finishPasskey;
        // returns(std::nullopt) scripts an absent user, which is a normal result and not the same
        // as fails().
        HeldCall<std::optional<LensBackend::MeResponse>> me;
        HeldCall<void> acceptInitialProviderLegal;
        HeldCall<void> deleteUnconsentedProviderAccount;
        HeldCall<LensBackend::DeletionScheduled> requestAccountDeletion;
        HeldCall<void> signOut;
    };
    Calls calls;

    QCoro::Task<LensBackend::AuthBootstrap> bootstrap() override { return calls.bootstrap.call(); }
    // QCoro tasks start running at once, so count() has already gone up when this returns, even
    // before the caller awaits the task.
    QCoro::Task<void> signIn(QString, QString, std::optional<QString>) override
    {
        return calls.signIn.call();
    }
    QCoro::Task<LensBackend::ConsentIntent>
    prepareEmailPasswordConsent(LensBackend::RegistrationLegal) override
    {
        return calls.prepareEmailPasswordConsent.call();
    }
    QCoro::Task<LensBackend::SignUpOutcome> signUp(QString, QString, QString,
                                                   std::optional<QString>) override
    {
        return calls.signUp.call();
    }
    QCoro::Task<void> completeEmailPasswordRegistration(QString) override
    {
        return calls.completeEmailPasswordRegistration.call();
    }
    QCoro::Task<LensBackend::EmailPasswordRegistration> emailPasswordRegistrationState() override
    {
        return calls.emailPasswordRegistrationState.call();
    }
    QCoro::Task<bool> sendVerificationEmail(std::optional<QString>) override
    {
        return calls.sendVerificationEmail.call();
    }
    QCoro::Task<void> sendPasswordResetEmail(QString, std::optional<QString>) override
    {
        return calls.sendPasswordResetEmail.call();
    }
    QCoro::Task<bool> isEmailVerified() override { return calls.isEmailVerified.call(); }
    QCoro::Task<LensBackend::OAuthStart> oauthStart(QString) override
    {
        return calls.oauthStart.call();
    }
    QCoro::Task<void> oauthFinish(LensBackend::OAuthStart, QString) override
    {
        return calls.oauthFinish.call();
    }
    QCoro::Task<LensBackend::PasskeyChallenge> startPasskey() override
    {
        return calls.startPasskey.call();
    }
    QCoro::Task<void> finishPasskey(QString, LensBackend::PasskeyAssertion) override
    {
        return calls.finishPasskey.call();
    }
    QCoro::Task<std::optional<LensBackend::MeResponse>> me() override { return calls.me.call(); }
    QCoro::Task<void> acceptInitialProviderLegal() override
    {
        return calls.acceptInitialProviderLegal.call();
    }
    QCoro::Task<void> deleteUnconsentedProviderAccount() override
    {
        return calls.deleteUnconsentedProviderAccount.call();
    }
    QCoro::Task<LensBackend::DeletionScheduled> requestAccountDeletion() override
    {
        return calls.requestAccountDeletion.call();
    }
    QCoro::Task<void> signOut() override { return calls.signOut.call(); }
};

} // namespace BackendTest
