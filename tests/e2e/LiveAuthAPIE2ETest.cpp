/*
 * Runs the account service through its sign-in, registration, mail, provider, passkey, sign-out
 * and deletion flows against a local test backend. A test sets up server state with control
 * operations, calls the service, and then checks the outcome, the locally stored session and often
 * the requests the backend logged. Success of a call without a result is written as a failure
 * equal to nullopt. The request log and the session carry over within a test, so the order of
 * steps and the expected counts belong together.
 */
#include "backend/account/LiveAuthAPI.h"
#include "tests/backend/AuthOutcome.h"
#include "tests/e2e/BackendControl.h"
#include "tests/e2e/LoopbackFixture.h"
#include "tests/support/QtPrinters.h"
#include "tests/support/WaitFor.h"

#include <QElapsedTimer>
#include <QJsonArray>
#include <QUrlQuery>

#include <gtest/gtest.h>

using namespace LensBackend;
using namespace Qt::Literals::StringLiterals;
using AuthTest::Completed;
using AuthTest::failure;
using AuthTest::failureOf;
using AuthTest::run;
using AuthTest::valueOf;
using Kind = AuthFailure::Kind;

namespace {

// Both the default in createAccount() and what signIn() sends, so signIn() works only for accounts
// created without a password of their own.
const QString password = u"correct-horse-9"_s;

// The account service over the real pipeline and session manager (session kept in
// memory) against the local test backend.
class LiveAuthAPIE2E : public LoopbackClient
{
protected:
    LiveAuthAPI api{client};

    // A refusal by the backend fails the test here; a step that expects one calls
    // backend.control() directly.
    QJsonObject control(const QString &op, QJsonObject fields = {})
    {
        return TestBackend::control(backend, op, std::move(fields));
    }
    // The default password is filled in only when the key is absent. An explicit null counts as
    // present and creates an account without a password.
    void createAccount(const QString &email, QJsonObject fields = {})
    {
        fields.insert(u"email"_s, email);
        if (!fields.contains(u"password"_s))
            fields.insert(u"password"_s, password);
        control(u"createAccount"_s, fields);
    }
    // The requests the backend received on one path, oldest first.
    QJsonArray requests(const QString &path)
    {
        return control(u"requests"_s, {{u"path"_s, path}}).value(u"requests"_s).toArray();
    }
    QJsonArray outbox() { return control(u"outbox"_s).value(u"messages"_s).toArray(); }
    // Asks the local session manager, so it tells what this client holds, not what the backend
    // still accepts.
    bool signedIn() { return TestAsync::waitFor(session->hasSession()); }
    void signIn(const QString &email)
    {
        ASSERT_EQ(failureOf(api.signIn(email, password, std::nullopt)), std::nullopt);
    }
    void clearSession() { TestAsync::waitFor(session->clear()); }
    // The callback the provider's page would redirect to, on the backend's host over https.
    QString callback(const OAuthStart &start, const QString &code)
    {
        // The state is percent-encoded because it can be base64 text: a trailing "=" becomes "%3D"
        // and a "+" cannot be taken for a space.
        return u"https://"_s + config.host + u"/auth/callback/"_s + start.providerId + u"?code="_s +
               code + u"&state="_s + QString::fromLatin1(QUrl::toPercentEncoding(start.state));
    }
    // The code is issued for one provider and address, which is how a test chooses who signs in
    // without a real provider page.
    QString providerCode(const QString &providerId, const QString &email)
    {
        return control(u"issueProviderCode"_s, {{u"providerId"_s, providerId}, {u"email"_s, email}})
            .value(u"code"_s)
            .toString();
    }
};

TEST_F(LiveAuthAPIE2E, BootstrapReadsAllFourQueries)
{
    const AuthBootstrap b = valueOf(api.bootstrap());
    // Asserted before the list is indexed.
    ASSERT_EQ(b.providers.size(), 2);
    EXPECT_EQ(b.providers[0].id, u"google"_s);
    EXPECT_EQ(b.providers[1].id, u"apple"_s);
    // Not limited here, though the backend is plain http.
    EXPECT_TRUE(b.passkeysEnabled);
    EXPECT_FALSE(b.turnstileActive);
    // These version numbers return in the consent request that the registration test compares as
    // text.
    EXPECT_EQ(b.legal.terms.versionId, 7);
    EXPECT_EQ(b.legal.privacy.versionId, 9);
    EXPECT_EQ(b.legal.terms.slug, u"terms"_s);
}

TEST_F(LiveAuthAPIE2E, SignInWithRightAndWrongPassword)
{
    createAccount(u"ann@optarium.test"_s, {{u"displayName"_s, u"Ann"_s}});
    EXPECT_EQ(failureOf(api.signIn(u"ann@optarium.test"_s, u"wrong-pass-1"_s, std::nullopt)),
              failure(Kind::wrongCredentials));
    // A refused attempt must leave no session behind.
    EXPECT_FALSE(signedIn());

    signIn(u"ann@optarium.test"_s);
    EXPECT_TRUE(signedIn());
    // me() yields an optional: an absent value means no account, which is distinct from a failed
    // call.
    const std::optional<MeResponse> me = valueOf(api.me());
    ASSERT_TRUE(me);
    EXPECT_EQ(me->email, u"ann@optarium.test"_s);
    EXPECT_EQ(me->account().displayName, u"Ann"_s);
    EXPECT_FALSE(me->initialProviderLegalConsentRequired);
}

TEST_F(LiveAuthAPIE2E, SignInWithRequiredHumanVerification)
{
    createAccount(u"ann@optarium.test"_s);
    control(u"configure"_s, {{u"turnstileActive"_s, true}});
    // The missing token is not caught locally: the request goes out and the backend refuses it,
    // which is why two requests are counted below.
    EXPECT_EQ(failureOf(api.signIn(u"ann@optarium.test"_s, password, std::nullopt)),
              AuthFailure::general(u"The security check failed. Please try again."_s));

    // The token is issued for the sign-in action.
    const QString token = control(u"issueTurnstileToken"_s, {{u"action"_s, u"signin"_s}})
                              .value(u"token"_s)
                              .toString();
    EXPECT_EQ(failureOf(api.signIn(u"ann@optarium.test"_s, password, token)), std::nullopt);
    EXPECT_TRUE(signedIn());

    const QJsonArray sent = requests(u"/api/auth/signin"_s);
    ASSERT_EQ(sent.size(), 2);
    const auto header = [](const QJsonValue &r) {
        return r[u"headers"_s].toObject().value(u"x-turnstile-token"_s);
    };
    // Undefined means that the header was not sent at all; an empty header would be a string and
    // fail here.
    EXPECT_TRUE(header(sent[0]).isUndefined());
    EXPECT_EQ(header(sent[1]).toString(), token);
}

TEST_F(LiveAuthAPIE2E, RegistrationWithConsent)
{
    const AuthBootstrap b = valueOf(api.bootstrap());
    const ConsentIntent intent = valueOf(api.prepareEmailPasswordConsent(b.legal));
    EXPECT_FALSE(intent.intentId.isEmpty());
    EXPECT_GT(intent.expiresAt, QDateTime::currentDateTimeUtc());
    // Compared as text, so the sorted keys and the explicit null for the return path count too.
    // The numbers 9 and 7 are the versions taken from the bootstrap's legal texts.
    EXPECT_EQ(requests(u"/api/trpc/auth.prepareRegistrationConsent"_s)[0][u"body"_s].toString(),
              uR"({"json":{"method":"email_password","privacyVersionId":9,"returnPath":null,)"
              uR"("termsVersionId":7}})"_s);

    const QString email = u"new@optarium.test"_s;
    EXPECT_EQ(valueOf(api.signUp(email, password, intent.intentId, std::nullopt)),
              SignUpOutcome::created());
    // Signing up already opens a session, but the registration stays incomplete until the separate
    // completion call below.
    EXPECT_TRUE(signedIn());
    EXPECT_EQ(
        valueOf(api.emailPasswordRegistrationState()),
        EmailPasswordRegistration(EmailPasswordRegistrationState::completion_required, email));

    // Until the registration is complete the backend knows no account for the session:
    // one refresh, one repeat, then absent.
    EXPECT_EQ(valueOf(api.me()), std::nullopt);
    // The first request is refused, the session is refreshed once and the request sent again; a
    // second refusal leads to no further refresh, so the calls cannot loop.
    EXPECT_EQ(requests(u"/api/trpc/auth.me"_s).size(), 2);
    EXPECT_EQ(requests(u"/api/auth/session/refresh"_s).size(), 1);

    // Uses the same consent intent as the sign-up; afterwards the state is ready and me() finds
    // the account.
    EXPECT_EQ(failureOf(api.completeEmailPasswordRegistration(intent.intentId)), std::nullopt);
    EXPECT_EQ(valueOf(api.emailPasswordRegistrationState()).first,
              EmailPasswordRegistrationState::ready);
    ASSERT_TRUE(valueOf(api.me()));

    // The same address again: with the session stored it counts as already created.
    const ConsentIntent second = valueOf(api.prepareEmailPasswordConsent(b.legal));
    EXPECT_EQ(valueOf(api.signUp(email, password, second.intentId, std::nullopt)),
              SignUpOutcome::alreadyCreated());
    // The repeated sign-up has the same address, password and intent, so only the missing local
    // session turns "already created" into a failure.
    clearSession();
    EXPECT_EQ(valueOf(api.signUp(email, password, second.intentId, std::nullopt)),
              SignUpOutcome::failed(failure(Kind::emailAlreadyExists)));
}

TEST_F(LiveAuthAPIE2E, VerificationMailAndCheck)
{
    createAccount(u"ann@optarium.test"_s, {{u"emailVerified"_s, false}});
    signIn(u"ann@optarium.test"_s);
    EXPECT_FALSE(valueOf(api.isEmailVerified()));
    // False means that a mail went out; once the address is verified the same call returns true
    // and has nothing to send.
    EXPECT_FALSE(valueOf(api.sendVerificationEmail(std::nullopt)));

    const QJsonArray mail = outbox();
    ASSERT_EQ(mail.size(), 1);
    EXPECT_EQ(mail[0][u"kind"_s].toString(), u"email-verification"_s);
    // Opens the mailed link as the recipient would. The session from before then sees the address
    // as verified without a new sign-in.
    backend.get(mail[0][u"link"_s].toString());

    EXPECT_TRUE(valueOf(api.isEmailVerified()));
    EXPECT_TRUE(valueOf(api.sendVerificationEmail(std::nullopt)));
}

TEST_F(LiveAuthAPIE2E, PasswordReset)
{
    createAccount(u"ann@optarium.test"_s);
    createAccount(u"prov@optarium.test"_s, {{u"password"_s, QJsonValue::Null}});
    EXPECT_EQ(failureOf(api.sendPasswordResetEmail(u"ann@optarium.test"_s, std::nullopt)),
              std::nullopt);
    // An account without a password cannot reset one; that reads as done.
    EXPECT_EQ(failureOf(api.sendPasswordResetEmail(u"prov@optarium.test"_s, std::nullopt)),
              std::nullopt);
    // A malformed address comes back as an error tied to its field, not as a general message.
    EXPECT_EQ(failureOf(api.sendPasswordResetEmail(u"not-an-address"_s, std::nullopt)),
              AuthFailure::fieldErrors({{u"email"_s, u"Email is not valid"_s}}));

    const QJsonArray mail = outbox();
    // Three resets were asked for, but only the account with a password gets a mail.
    ASSERT_EQ(mail.size(), 1);
    EXPECT_EQ(mail[0][u"kind"_s].toString(), u"password-reset"_s);
    EXPECT_EQ(mail[0][u"to"_s].toString(), u"ann@optarium.test"_s);
}

TEST_F(LiveAuthAPIE2E, MeRefreshesAnExpiredAccessToken)
{
    createAccount(u"ann@optarium.test"_s);
    signIn(u"ann@optarium.test"_s);
    // Only the access tokens expire, so a refresh can still succeed: auth.me is refused, refreshed
    // and repeated, giving two requests and one refresh. The counts are read before the next me()
    // adds to the log.
    control(u"expireAccessTokens"_s);
    ASSERT_TRUE(valueOf(api.me()));
    EXPECT_EQ(requests(u"/api/trpc/auth.me"_s).size(), 2);
    EXPECT_EQ(requests(u"/api/auth/session/refresh"_s).size(), 1);

    // A session the backend no longer knows ends as "no account", not as a failure.
    control(u"revokeSessions"_s, {{u"email"_s, u"ann@optarium.test"_s}});
    // With the session revoked no refresh can help; the call ends without an account and the local
    // session is dropped.
    EXPECT_EQ(valueOf(api.me()), std::nullopt);
    EXPECT_FALSE(signedIn());
}

TEST_F(LiveAuthAPIE2E, ProviderSignInAndLegalAcceptance)
{
    const OAuthStart start = valueOf(api.oauthStart(u"google"_s));
    EXPECT_TRUE(start.authorizationURL.startsWith(u"https://idp-google.example/authorize?"_s));
    EXPECT_TRUE(start.authorizationURL.endsWith(
        u"&state="_s + QString::fromLatin1(QUrl::toPercentEncoding(start.state))));
    // Asserted because the verifier is dereferenced further down.
    ASSERT_TRUE(start.pkceCodeVerifier);
    // For this provider the registered redirect address is the app's own callback; Apple's
    // differs, as the next test shows.
    EXPECT_EQ(start.redirectURIOnProviderDashboard, start.callbackURL);
    // The logged query starts with "?", which QUrlQuery would take as part of the first key, so
    // mid(1) drops it.
    const QUrlQuery asked(
        requests(u"/api/auth/authorisationurl"_s)[0][u"query"_s].toString().mid(1));
    EXPECT_EQ(asked.queryItemValue(u"thirdPartyId"_s), u"google"_s);
    EXPECT_EQ(asked.queryItemValue(u"redirectURIOnProviderDashboard"_s, QUrl::FullyDecoded),
              start.callbackURL.toString());

    // A callback with another state sends nothing.
    OAuthStart forged = start;
    // Only the copy used to build the callback changes. The original start is still passed to
    // oauthFinish(), so the mismatch shows before any request is sent.
    forged.state = u"other"_s;
    EXPECT_EQ(failureOf(api.oauthFinish(
                  start, callback(forged, providerCode(u"google"_s, u"p@optarium.test"_s)))),
              AuthFailure::general(u"Your login session expired. Please try again."_s));
    EXPECT_TRUE(requests(u"/api/auth/signinup"_s).isEmpty());

    const QString code = providerCode(u"google"_s, u"p@optarium.test"_s);
    EXPECT_EQ(failureOf(api.oauthFinish(start, callback(start, code))), std::nullopt);
    EXPECT_TRUE(signedIn());
    // Index 0 is the valid sign-in, because the forged callback left no entry in the log.
    const QJsonObject body =
        QJsonDocument::fromJson(requests(u"/api/auth/signinup"_s)[0][u"body"_s].toString().toUtf8())
            .object();
    const QJsonObject info = body[u"redirectURIInfo"_s].toObject();
    EXPECT_EQ(body[u"thirdPartyId"_s].toString(), u"google"_s);
    // The verifier kept from the start has to reach the backend with the code, since the provider
    // checks the two against each other under PKCE.
    EXPECT_EQ(info[u"pkceCodeVerifier"_s].toString(), *start.pkceCodeVerifier);
    EXPECT_EQ(info[u"redirectURIOnProviderDashboard"_s].toString(),
              start.callbackURL.toString(QUrl::FullyEncoded));
    EXPECT_EQ(info[u"redirectURIQueryParams"_s].toObject(),
              (QJsonObject{{u"code"_s, code}, {u"state"_s, start.state}}));

    // An account made by a provider sign-in begins without legal consent. Accepting clears the
    // flag within the same session.
    EXPECT_TRUE(valueOf(api.me())->initialProviderLegalConsentRequired);
    EXPECT_EQ(failureOf(api.acceptInitialProviderLegal()), std::nullopt);
    EXPECT_FALSE(valueOf(api.me())->initialProviderLegalConsentRequired);
}

TEST_F(LiveAuthAPIE2E, AppleSignInNamesTheAppCallbackInItsState)
{
    const OAuthStart start = valueOf(api.oauthStart(u"apple"_s));
    EXPECT_FALSE(start.pkceCodeVerifier);
    // Apple redirects to the backend's own callback path, so the app's address has to travel
    // inside the state for the backend to pass the browser on.
    EXPECT_EQ(start.redirectURIOnProviderDashboard.path(), u"/api/auth/callback/apple"_s);
    EXPECT_EQ(start.callbackURL.path(), u"/auth/callback/apple"_s);
    // Here the state is base64 over a JSON object that wraps the inner state and the app's
    // callback.
    const QJsonObject state =
        QJsonDocument::fromJson(QByteArray::fromBase64(start.state.toLatin1())).object();
    // QJsonObject returns its keys sorted, so this order does not depend on how the state was
    // written.
    EXPECT_EQ(state.keys(), (QStringList{u"frontendRedirectURI"_s, u"state"_s}));
    EXPECT_EQ(state[u"frontendRedirectURI"_s].toString(),
              start.callbackURL.toString(QUrl::FullyEncoded));
    EXPECT_EQ(state[u"state"_s].toString().size(), 43);

    EXPECT_EQ(failureOf(api.oauthFinish(
                  start, callback(start, providerCode(u"apple"_s, u"a@optarium.test"_s)))),
              std::nullopt);
    const QJsonObject info =
        QJsonDocument::fromJson(requests(u"/api/auth/signinup"_s)[0][u"body"_s].toString().toUtf8())
            .object()[u"redirectURIInfo"_s]
            .toObject();
    // Without PKCE the field is left out entirely, not sent as null.
    EXPECT_FALSE(info.contains(u"pkceCodeVerifier"_s));
    // The exchange must name the address Apple redirected to, which is the backend's and not
    // `callbackURL`.
    EXPECT_EQ(info[u"redirectURIOnProviderDashboard"_s].toString(),
              start.redirectURIOnProviderDashboard.toString(QUrl::FullyEncoded));
}

TEST_F(LiveAuthAPIE2E, UnconsentedProviderAccountDeletion)
{
    const OAuthStart start = valueOf(api.oauthStart(u"google"_s));
    ASSERT_EQ(failureOf(api.oauthFinish(
                  start, callback(start, providerCode(u"google"_s, u"p@optarium.test"_s)))),
              std::nullopt);
    // Works only while the legal texts are not yet accepted, so nothing accepts them between the
    // sign-in and this call.
    EXPECT_EQ(failureOf(api.deleteUnconsentedProviderAccount()), std::nullopt);
    EXPECT_EQ(requests(u"/api/trpc/auth.deleteUnconsentedProviderAccount"_s)[0][u"body"_s],
              QJsonValue(uR"({"json":{"confirmation":"DELETE"}})"_s));
    // Goes past the fixture's control(), because here the error is the expected answer and shows
    // that the account is gone.
    EXPECT_TRUE(backend.control({{u"op"_s, u"account"_s}, {u"email"_s, u"p@optarium.test"_s}})
                    .contains(u"error"_s));

    // An account that has accepted the terms is refused by the backend.
    createAccount(u"ann@optarium.test"_s);
    signIn(u"ann@optarium.test"_s);
    EXPECT_EQ(failureOf(api.deleteUnconsentedProviderAccount()), failure(Kind::server));
}

TEST_F(LiveAuthAPIE2E, AccountDeletionFreshAndAlreadyScheduled)
{
    createAccount(u"ann@optarium.test"_s);
    signIn(u"ann@optarium.test"_s);
    const DeletionScheduled first = valueOf(api.requestAccountDeletion());
    EXPECT_FALSE(first.alreadyRequested);
    // daysTo() counts date changes, not spans of 24 hours. A request just before midnight for 30
    // days later gives 29 if this line runs just after midnight, and 30 otherwise.
    const qint64 days = QDateTime::currentDateTimeUtc().daysTo(first.scheduledFor);
    EXPECT_TRUE(days == 29 || days == 30) << days;

    // The backend ended the session with the request; the account can still sign in.
    signIn(u"ann@optarium.test"_s);
    // A repeated request is not a failure: it reports the deletion already scheduled and keeps its
    // date instead of starting a new period.
    const DeletionScheduled again = valueOf(api.requestAccountDeletion());
    EXPECT_TRUE(again.alreadyRequested);
    EXPECT_EQ(again.scheduledFor, first.scheduledFor);
}

TEST_F(LiveAuthAPIE2E, SignOut)
{
    createAccount(u"ann@optarium.test"_s);
    signIn(u"ann@optarium.test"_s);
    EXPECT_EQ(failureOf(api.signOut()), std::nullopt);
    // The backend's "front-token: remove" ends the local session too.
    EXPECT_FALSE(signedIn());
}

TEST_F(LiveAuthAPIE2E, SignOutAgainstSilentServerEndsAfterItsTimeOut)
{
    createAccount(u"ann@optarium.test"_s);
    signIn(u"ann@optarium.test"_s);
    control(u"fault"_s, {{u"path"_s, u"/api/auth/signout"_s}, {u"delayMs"_s, 60000}});
    // Started after the sign-in and the fault set-up, so it measures the sign-out alone.
    QElapsedTimer clock;
    clock.start();
    // A time-out does not surface as a failure; the caller sees a normal sign-out.
    EXPECT_EQ(failureOf(api.signOut()), std::nullopt);
    // The sign-out's own 5 s time-out, with a generous margin; far below the server's delay.
    EXPECT_GE(clock.elapsed(), 4'000);
    EXPECT_LT(clock.elapsed(), 20'000);
}

TEST_F(LiveAuthAPIE2E, PasskeySignIn)
{
    createAccount(u"ann@optarium.test"_s);
    const QByteArray credentialID(16, '\x07');
    // Base64url without padding, the form WebAuthn uses for binary values in JSON: 16 bytes become
    // 22 characters with no "=" at the end.
    const auto base64url = [](const QByteArray &bytes) {
        return QString::fromLatin1(
            bytes.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
    };
    control(u"registerPasskey"_s,
            {{u"email"_s, u"ann@optarium.test"_s}, {u"credentialId"_s, base64url(credentialID)}});

    const PasskeyChallenge challenge = valueOf(api.startPasskey());
    EXPECT_EQ(challenge.challenge.size(), 32);
    // The relying party is the backend's host, here the loopback address.
    EXPECT_EQ(challenge.rpId, u"127.0.0.1"_s);
    // Imitates an authenticator. The client data repeats the server's challenge and the origin,
    // while the other parts are filler; since the sign-in below succeeds with them, this test
    // covers how an assertion is passed on, not its cryptography.
    const auto assertion = [&](const QByteArray &id) {
        const QJsonObject clientData{{u"type"_s, u"webauthn.get"_s},
                                     {u"challenge"_s, base64url(challenge.challenge)},
                                     {u"origin"_s, config.origin}};
        return PasskeyAssertion{id, QJsonDocument(clientData).toJson(QJsonDocument::Compact),
                                QByteArray(37, '\x01'), "sig", std::nullopt};
    };
    EXPECT_EQ(failureOf(api.finishPasskey(challenge.challengeKey, assertion(credentialID))),
              std::nullopt);
    EXPECT_TRUE(signedIn());

    // An unknown passkey: the backend's FORBIDDEN text is shown.
    clearSession();
    const PasskeyChallenge next = valueOf(api.startPasskey());
    EXPECT_EQ(failureOf(api.finishPasskey(next.challengeKey, assertion(QByteArray(16, '\x08')))),
              AuthFailure::general(u"This passkey is not registered with an account."_s));
    // The earlier session was cleared first, so this shows that the refused passkey created none.
    EXPECT_FALSE(signedIn());
}

} // namespace
