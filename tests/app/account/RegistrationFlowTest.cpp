/*
 * Drives registration and e-mail verification through the application's real widgets against a
 * test backend, which the tests steer with named control commands and question through its
 * recorded requests and its outbox. The fixture supplies shared steps, such as filling in the form
 * or bringing a registration to a failed completion, and tests carry on from the state these
 * leave. A fault is set before the launch or click that meets it, and outcomes are awaited because
 * requests finish asynchronously. The cooldown follows a clock value that the tests move by hand,
 * so none of them sleeps through it.
 */
#include "tests/app/account/AccountFlowFixture.h"
#include "tests/app/account/FakeWebModule.h"
#include "tests/app/account/UnexpiringTiming.h"

#include "Optarium/Account/AccountText.h"
#include "Optarium/Account/AuthButton.h"
#include "Optarium/Account/AuthForm.h"
#include "Optarium/Account/NavigationStack.h"
#include "Optarium/Account/RegisterView.h"
#include "Optarium/Account/SymbolLabel.h"
#include "Optarium/Account/TurnstileSection.h"
#include "Optarium/Account/VerifyEmailView.h"
#include "Optarium/Kit/LinkOpener.h"
#include "tests/app/platform/RecordingAnnouncer.h"
#include "tests/app/support/WebEngineTests.h"
#include "tests/support/QtPrinters.h"

#include <QCheckBox>
#include <QJsonDocument>
#include <QRegularExpression>

using namespace Optarium::Account;
using namespace Qt::Literals::StringLiterals;
using LensBackend::AuthState;
using RunningTask::waitUntil;

namespace {

// Matched whole, and waiting for it is how the tests know that a completion has failed, so a
// change of wording on the screen makes those waits time out.
const QString setupFailed = u"Your account was created, but setup could not finish. Select "
                            u"Finish Account Setup to retry safely."_s;
// Used both to inject faults and to look up requests, so a fault and the count taken after it
// refer to the same route.
const QString completionPath = u"/api/trpc/auth.completeEmailPasswordRegistration"_s;

// Registration and e-mail verification through the real screens. Links that would leave the
// application are only recorded.
class RegistrationFlow : public AccountFlow
{
public:
    RegistrationFlow()
    {
        // The opener is installed through a free function and not on an object of this fixture, so
        // the earlier one is kept for the destructor. The lambda captures `this` and must not stay
        // installed longer than the fixture lives.
        m_previousOpener =
            Optarium::Kit::setLinkOpener([this](const QUrl &url) { opened.append(url); });
    }

    // The destructor body runs before the members go, so the lambda is uninstalled while `opened`
    // still exists.
    ~RegistrationFlow() override { Optarium::Kit::setLinkOpener(m_previousOpener); }

    // The welcome screen with a ready bootstrap, then the registration screen.
    void openRegistration()
    {
        ASSERT_TRUE(showing(GateScreen::welcome));
        // The welcome screen can be up before the bootstrap has arrived, so the button gets a wait
        // of its own.
        ASSERT_TRUE(waitUntil([&] { return enabled(u"welcome.register"_s); }));
        click(u"welcome.register"_s);
        ASSERT_TRUE(find(u"register.email"_s));
    }

    // Types the address and a matching password, and agrees.
    void fillIn(const QString &email)
    {
        // The toggle comes last because it is disabled until the two passwords match; clicked any
        // earlier, it would stay unchecked and the submit button disabled.
        type(u"register.email"_s, email);
        type(u"register.password"_s, password);
        type(u"register.confirmPassword"_s, password);
        click(u"register.legalToggle"_s);
    }

    // A registration whose completion fails once: the screen offers to finish the setup.
    void registerWithFailedCompletion(const QString &email)
    {
        // With `times` at 1 the fault is spent on the first completion, so the caller's next
        // attempt can succeed unless it sets another fault.
        control(u"fault"_s, {{u"path"_s, completionPath}, {u"status"_s, 500}, {u"times"_s, 1}});
        launch();
        ASSERT_NO_FATAL_FAILURE(openRegistration());
        fillIn(email);
        click(u"register.submit"_s);
        ASSERT_TRUE(waitUntil([&] { return text(u"register.error"_s) == setupFailed; }));
    }

    // Launches with the check on and passes it for `email`, the check telling `announcer`
    // and never expiring. The section is left in `passedSection`.
    void launchAndPassTheCheck(const QString &email, OptariumTest::RecordingAnnouncer &announcer)
    {
        launch();
        // A fatal assertion inside a helper returns from that helper only. The macro makes this
        // function stop too, instead of going on with a form that is not there.
        ASSERT_NO_FATAL_FAILURE(openRegistration());
        passedSection = find<TurnstileSection>(u""_s);
        ASSERT_TRUE(passedSection);
        // Announcer and timing go in before the token. Otherwise the message about the pass could
        // miss `announcer`, and the pass could lapse during the caller's waits.
        passedSection->setAnnouncer(&announcer);
        passedSection->setTiming(OptariumTest::unexpiringTiming());
        fillIn(email);
        passedSection->setToken(
            control(u"issueTurnstileToken"_s, {{u"action"_s, u"signup"_s}})[u"token"_s].toString());
        ASSERT_TRUE(waitUntil([&] { return passedSection->isPassed(); }));
        // Exactly one message at this point gives the callers a baseline: any further announcement
        // makes the list longer and fails their comparison.
        ASSERT_EQ(announcer.messages, QStringList{u"Security check passed"_s});
    }

    // Tries the name as four widget types in turn, since each has its own way to read the text. An
    // empty result can mean a hidden widget, one of another type or one with no text, so tests of
    // absence use `visibleNow` instead.
    QString text(const QString &name)
    {
        // An address in a label carries break points; the text read is without them.
        if (auto *label = visibleNow<QLabel>(name))
            return withoutAddressBreaks(label->text());
        if (auto *symbol = visibleNow<SymbolLabel>(name))
            return symbol->text();
        if (auto *error = visibleNow<AuthErrorText>(name))
            return error->text();
        if (auto *button = visibleNow<AuthButton>(name))
            return button->title();
        return {};
    }

    // The title in the navigation bar, empty while the bar is hidden.
    QString navigationTitle() { return text(u"navigation.title"_s); }

    QJsonObject body(const QJsonValue &request)
    {
        // The backend records the body as a string holding JSON. Text that does not parse to an
        // object gives an empty object, so a lookup in it yields an undefined value and no error.
        return QJsonDocument::fromJson(request[u"body"_s].toString().toUtf8()).object();
    }

    // The consent intent a completion request carried.
    QString completedIntent(const QJsonValue &request)
    {
        // The input may be wrapped or bare: {"json":{"consentIntentId":"a"}} and
        // {"consentIntentId":"a"} both give "a". A request without an intent gives an empty
        // string.
        const QJsonObject sent = body(request);
        const QJsonObject input = sent.contains(u"json"_s) ? sent[u"json"_s].toObject() : sent;
        return input[u"consentIntentId"_s].toString();
    }

    // Each call asks the backend again, so two calls can return different lists.
    QJsonArray outbox() { return control(u"outbox"_s)[u"messages"_s].toArray(); }

    QList<QUrl> opened;
    // Not owned here. It is found in the registration screen, so the tests stop using it once the
    // verification screen shows.
    TurnstileSection *passedSection = nullptr;

private:
    Optarium::Kit::LinkOpener m_previousOpener;
};

// One long pass, since each stage needs the account, the mail or the clock left by the stage
// before it.
TEST_F(RegistrationFlow, RegistersVerifiesThroughTheMailedLinkAndReachesTheCatalog)
{
    const QString email = u"new@optarium.test"_s;
    control(u"configure"_s, {{u"providers"_s, QJsonArray{QJsonObject{{u"id"_s, u"google"_s},
                                                                     {u"name"_s, u"Google"_s}}}}});
    launch();
    ASSERT_NO_FATAL_FAILURE(openRegistration());
    EXPECT_EQ(navigationTitle(), u"Create account"_s);
    EXPECT_EQ(text(u"register.submit"_s), u"Create account"_s);
    // In an empty form both controls are off: the toggle waits for matching passwords, and the
    // button for the agreement as well.
    EXPECT_FALSE(enabled(u"register.submit"_s));
    EXPECT_FALSE(enabled(u"register.legalToggle"_s));
    EXPECT_FALSE(visibleNow(u"register.passwordMatch"_s));
    EXPECT_FALSE(visibleNow<TurnstileSection>(u""_s));
    // Over http there are no provider buttons, even with providers configured.
    EXPECT_FALSE(visibleNow<OrDivider>(u""_s));
    // Searches all descendants by name, hidden ones included, so it also rules out buttons that
    // were created but not shown.
    EXPECT_TRUE(
        gate->findChildren<QWidget *>(QRegularExpression(u"^register\\.provider"_s)).isEmpty());
    shoot(u"register-empty"_s);

    // A legal link opens the backend's page and leaves the screen as it is.
    click(u"register.termsLink"_s);
    click(u"register.privacyLink"_s);
    ASSERT_EQ(opened.size(), 2);
    EXPECT_EQ(opened[0], app->coordinator.routes().legal(u"terms"_s));
    EXPECT_EQ(opened[1], app->coordinator.routes().legal(u"privacy"_s));
    EXPECT_TRUE(find(u"register.email"_s));

    // The blanks and the tab around the address prepare the later check that the sign-up sends it
    // trimmed.
    type(u"register.email"_s, u" \t"_s + email + u"  "_s);
    type(u"register.password"_s, password);
    // The first five characters alone are a mismatch. Typing the rest from index 5 then completes
    // the password, because `type` adds to what the field already holds.
    type(u"register.confirmPassword"_s, password.left(5));
    EXPECT_EQ(text(u"register.passwordMatch"_s), u"Passwords do not match"_s);
    EXPECT_FALSE(enabled(u"register.legalToggle"_s));
    shoot(u"register-mismatch"_s);
    type(u"register.confirmPassword"_s, password.mid(5));
    EXPECT_EQ(text(u"register.passwordMatch"_s), u"Passwords match"_s);
    // The toggle's label, which wraps, toggles it too.
    EXPECT_EQ(text(u"register.legalText"_s),
              u"I agree to the Terms of Service and acknowledge the Privacy Policy"_s);
    QTest::mouseClick(find(u"register.legalText"_s), Qt::LeftButton);
    EXPECT_TRUE(find<QCheckBox>(u"register.legalToggle"_s)->isChecked());
    EXPECT_TRUE(enabled(u"register.submit"_s));
    // Return in a field submits nothing.
    QTest::keyClick(find<QLineEdit>(u"register.confirmPassword"_s), Qt::Key_Return);
    shoot(u"register-filled"_s);
    EXPECT_EQ(requestsTo(u"/api/auth/signup"_s).size(), 0);

    click(u"register.submit"_s);
    ASSERT_TRUE(showing(GateScreen::verifyEmail));
    EXPECT_EQ(text(u"verifyEmail.message"_s),
              u"We sent a verification link to "_s + email +
                  u". Open it on any device to verify your vantrel account."_s);
    EXPECT_EQ(text(u"verifyEmail.resend"_s), u"Resend email"_s);
    // The mail sent by the registration itself starts no cooldown on this screen, so a resend is
    // possible at once.
    EXPECT_TRUE(enabled(u"verifyEmail.resend"_s));
    EXPECT_FALSE(visibleNow(u"verifyEmail.status"_s));
    EXPECT_FALSE(visibleNow<TurnstileSection>(u""_s));
    EXPECT_FALSE(visibleNow(u"navigation.title"_s));
    shoot(u"verify-email"_s);

    const QJsonArray signUps = requestsTo(u"/api/auth/signup"_s);
    ASSERT_EQ(signUps.size(), 1);
    bool sentTrimmed = false;
    // The fields are a list of id and value pairs, scanned whole so that their order does not
    // matter. Comparing with the bare address fails if the typed blanks were sent along.
    for (const auto &field : body(signUps[0])[u"formFields"_s].toArray())
        sentTrimmed |= field[u"id"_s] == u"email"_s && field[u"value"_s] == email;
    EXPECT_TRUE(sentTrimmed);
    ASSERT_EQ(outbox().size(), 1);
    EXPECT_EQ(outbox()[0][u"to"_s].toString(), email);

    click(u"verifyEmail.recheck"_s);
    ASSERT_TRUE(waitUntil([&] { return visibleNow(u"verifyEmail.status"_s) != nullptr; }));
    EXPECT_EQ(text(u"verifyEmail.status"_s), u"Your email isn't verified yet."_s);
    EXPECT_EQ(gate->screen(), GateScreen::verifyEmail);
    shoot(u"verify-email-not-yet"_s);

    // The resend starts a 30-second cooldown on the application's clock.
    click(u"verifyEmail.resend"_s);
    ASSERT_TRUE(waitUntil([&] {
        return text(u"verifyEmail.status"_s) == u"A new verification email is on its way."_s;
    }));
    EXPECT_EQ(text(u"verifyEmail.resend"_s), u"Resend email (30 s)"_s);
    EXPECT_FALSE(enabled(u"verifyEmail.resend"_s));
    EXPECT_EQ(outbox().size(), 2);
    shoot(u"verify-email-resent"_s);
    // The label rounds the remaining time up: 30 s less 10.5 s leaves 19.5 s, shown as 20. It
    // catches up with `now` some time after the change, hence the waits.
    now = now.addMSecs(10'500);
    ASSERT_TRUE(
        waitUntil([&] { return text(u"verifyEmail.resend"_s) == u"Resend email (20 s)"_s; }));
    EXPECT_FALSE(enabled(u"verifyEmail.resend"_s));
    // Now 29.5 s have passed. The remaining 0.5 s shows as 1, so the label never reads 0 while the
    // button is still disabled.
    now = now.addSecs(19);
    ASSERT_TRUE(
        waitUntil([&] { return text(u"verifyEmail.resend"_s) == u"Resend email (1 s)"_s; }));
    // This makes exactly 30 s, and with nothing remaining the button is usable again.
    now = now.addMSecs(500);
    ASSERT_TRUE(waitUntil([&] { return text(u"verifyEmail.resend"_s) == u"Resend email"_s; }));
    EXPECT_TRUE(enabled(u"verifyEmail.resend"_s));

    // The mailed link verifies the address; the recheck then signs in.
    const QString link = outbox().last()[u"link"_s].toString();
    ASSERT_FALSE(link.isEmpty());
    // Fetched straight from the backend, as if opened on another device, so the application has to
    // learn of the verification through its own recheck.
    backend.get(link);
    EXPECT_TRUE(
        control(u"account"_s, {{u"email"_s, email}})[u"account"_s][u"emailVerified"_s].toBool());
    click(u"verifyEmail.recheck"_s);
    ASSERT_TRUE(showing(GateScreen::content));
    ASSERT_TRUE(app->coordinator.account());
    EXPECT_EQ(app->coordinator.account()->email, email);
    // Still the one sign-up: neither the rechecks nor the resend repeated it.
    EXPECT_EQ(requestsTo(u"/api/auth/signup"_s).size(), 1);
}

// Two refusals in the same form, first by the password rule and then by the backend. After each,
// the button still reads "Create account", which shows that the screen did not move on to the
// finish phase.
TEST_F(RegistrationFlow, RefusalsKeepTheFormAndLeaveNoAccount)
{
    const QString taken = u"taken@optarium.test"_s;
    createAccount(taken);
    launch();
    ASSERT_NO_FATAL_FAILURE(openRegistration());
    auto *screen = find<RegisterView>(u"register.view"_s);
    ASSERT_TRUE(screen);

    // Seven characters with a letter: the password rule refuses it before any call.
    type(u"register.email"_s, u"short@optarium.test"_s);
    type(u"register.password"_s, u"abcdef1"_s);
    type(u"register.confirmPassword"_s, u"abcdef1"_s);
    click(u"register.legalToggle"_s);
    click(u"register.submit"_s);
    ASSERT_TRUE(waitUntil([&] { return !screen->model()->task()->isRunning(); }));
    EXPECT_EQ(text(u"register.error"_s), u"Password must be at least 8 characters."_s);
    EXPECT_EQ(requestsTo(u"/api/trpc/auth.prepareRegistrationConsent"_s).size(), 0);
    EXPECT_EQ(text(u"register.submit"_s), u"Create account"_s);

    // An address that is already registered.
    auto *emailField = find<QLineEdit>(u"register.email"_s);
    // Typing would add to the refused values, so each field is cleared first.
    emailField->clear();
    type(u"register.email"_s, taken);
    for (const QString &name : {u"register.password"_s, u"register.confirmPassword"_s}) {
        find<QLineEdit>(name)->clear();
        type(name, password);
    }
    // Losing the match switched the agreement off.
    EXPECT_FALSE(find<QCheckBox>(u"register.legalToggle"_s)->isChecked());
    click(u"register.legalToggle"_s);
    click(u"register.submit"_s);
    // Waits for the task to stop and not for the message. The wait then ends whatever the outcome,
    // and a wrong message shows up as a plain mismatch below.
    ASSERT_TRUE(waitUntil([&] { return !screen->model()->task()->isRunning(); }));
    EXPECT_EQ(text(u"register.error"_s),
              u"An account with this email already exists. Try signing in instead."_s);
    EXPECT_EQ(text(u"register.submit"_s), u"Create account"_s);
    EXPECT_EQ(find<QLineEdit>(u"register.email"_s)->text(), taken);
    // No completion was sent: the refused sign-up ended the attempt before that step.
    EXPECT_EQ(requestsTo(completionPath).size(), 0);
    EXPECT_TRUE(app->coordinator.authState().is<AuthState::SignedOut>());
    shoot(u"register-refused"_s);
}

TEST_F(RegistrationFlow, VerificationMailNeedsACheckAfterTheFirstMinute)
{
    OPTARIUM_NEEDS_WEB_ENGINE();
    const QString email = u"checked@optarium.test"_s;
    control(u"configure"_s, {{u"turnstileActive"_s, true}});
    // No check page: the tokens come from the test, as the page would hand them over.
    control(u"fault"_s, {{u"path"_s, u"/api/lens-app/turnstile"_s}, {u"status"_s, 404}});
    // Tokens are issued for one action each: `signup` for the form and `email-verification` for
    // the resend.
    auto issue = [&](const QString &action) {
        return control(u"issueTurnstileToken"_s, {{u"action"_s, action}})[u"token"_s].toString();
    };
    launch();
    ASSERT_NO_FATAL_FAILURE(openRegistration());
    fillIn(email);
    // The fields are filled in and the terms accepted, so the missing check is all that keeps the
    // button off.
    EXPECT_FALSE(enabled(u"register.submit"_s));
    find<TurnstileSection>(u""_s)->setToken(issue(u"signup"_s));
    click(u"register.submit"_s);
    ASSERT_TRUE(showing(GateScreen::verifyEmail));

    // During the first minute after the sign-up the resend needs no check.
    EXPECT_FALSE(visibleNow<TurnstileSection>(u""_s));
    click(u"verifyEmail.resend"_s);
    ASSERT_TRUE(
        waitUntil([&] { return text(u"verifyEmail.resend"_s) == u"Resend email (30 s)"_s; }));

    // One jump passes two limits: the 30-second cooldown, which takes the count off the button,
    // and the first minute, after which the check appears.
    now = now.addSecs(61);
    auto *section = find<TurnstileSection>(u""_s);
    ASSERT_TRUE(section);
    EXPECT_EQ(text(u"verifyEmail.resend"_s), u"Resend email"_s);
    // The cooldown is over, so it is the missing token that disables the button now.
    EXPECT_FALSE(enabled(u"verifyEmail.resend"_s));
    const QString token = issue(u"email-verification"_s);
    section->setToken(token);
    EXPECT_TRUE(enabled(u"verifyEmail.resend"_s));
    shoot(u"verify-email-check"_s);
    click(u"verifyEmail.resend"_s);
    ASSERT_TRUE(
        waitUntil([&] { return text(u"verifyEmail.resend"_s) == u"Resend email (30 s)"_s; }));
    // The resend used up its token, and the section drops it so that it is not sent a second time.
    EXPECT_EQ(section->token(), std::nullopt);
    EXPECT_EQ(text(u"verifyEmail.status"_s), u"A new verification email is on its way."_s);

    const QJsonArray resends = requestsTo(u"/api/auth/user/email/verify/token"_s);
    ASSERT_EQ(resends.size(), 3); // the registration's, then the two resends
    // Index 1 is the resend within the first minute and index 2 the one after it. Only the later
    // one has to carry the token header.
    EXPECT_FALSE(resends[1][u"headers"_s].toObject().contains(u"x-turnstile-token"_s));
    EXPECT_EQ(resends[2][u"headers"_s][u"x-turnstile-token"_s].toString(), token);
    EXPECT_EQ(outbox().size(), 3);
}

TEST_F(RegistrationFlow, FailedCompletionFinishesWithTheSameIntentAndOneSignUp)
{
    const QString email = u"retry@optarium.test"_s;
    ASSERT_NO_FATAL_FAILURE(registerWithFailedCompletion(email));
    EXPECT_EQ(text(u"register.submit"_s), u"Finish account setup"_s);
    EXPECT_EQ(navigationTitle(), u"Finish account setup"_s);
    EXPECT_FALSE(visibleNow(u"register.email"_s));
    EXPECT_FALSE(visibleNow<TurnstileSection>(u""_s));
    // The agreement given in the form carries over to the finish phase, so a single click is
    // enough to finish the setup.
    EXPECT_TRUE(find<QCheckBox>(u"register.legalToggle"_s)->isChecked());
    EXPECT_TRUE(enabled(u"register.submit"_s));
    // The account exists at the backend by now, but the application stays signed out until the
    // setup is finished.
    EXPECT_TRUE(app->coordinator.authState().is<AuthState::SignedOut>());
    shoot(u"register-setup-failed"_s);

    click(u"register.submit"_s);
    ASSERT_TRUE(showing(GateScreen::verifyEmail));
    // The counts cover both attempts: sign-up and consent went out once each, and only the
    // completion was repeated.
    EXPECT_EQ(requestsTo(u"/api/auth/signup"_s).size(), 1);
    EXPECT_EQ(requestsTo(u"/api/trpc/auth.prepareRegistrationConsent"_s).size(), 1);
    const QJsonArray completions = requestsTo(completionPath);
    ASSERT_EQ(completions.size(), 2);
    // Checked first, because two missing intents would both read as empty strings and compare
    // equal.
    EXPECT_FALSE(completedIntent(completions[0]).isEmpty());
    EXPECT_EQ(completedIntent(completions[1]), completedIntent(completions[0]));

    // "Continue" goes on without a verified address.
    click(u"verifyEmail.continue"_s);
    ASSERT_TRUE(showing(GateScreen::content));
    EXPECT_FALSE(
        control(u"account"_s, {{u"email"_s, email}})[u"account"_s][u"emailVerified"_s].toBool());
}

TEST_F(RegistrationFlow, FinishPhaseCheckIsInactiveLoadingAndAnnouncingNothing)
{
    FakeWebModule pages;
    OptariumTest::RecordingAnnouncer announcer;
    control(u"configure"_s, {{u"turnstileActive"_s, true}});
    control(u"fault"_s, {{u"path"_s, completionPath}, {u"status"_s, 500}, {u"times"_s, 1}});
    ASSERT_NO_FATAL_FAILURE(launchAndPassTheCheck(u"hidden@optarium.test"_s, announcer));
    TurnstileSection *section = passedSection;
    const QStringList passed{u"Security check passed"_s};
    // Taken after the pass, so the comparisons below catch any page loaded from here on.
    const int loads = pages.loads;

    // The completion fails: the finish phase shows no check, and its reset of the token
    // brings no page back behind the user's back.
    click(u"register.submit"_s);
    ASSERT_TRUE(waitUntil([&] { return text(u"register.error"_s) == setupFailed; }));
    // The checks below are about things that must not happen, so there is no condition to wait
    // for. A stray reload or announcement gets 100 ms to show itself.
    QTest::qWait(100);
    EXPECT_FALSE(section->isActive());
    EXPECT_FALSE(section->isVisible());
    EXPECT_EQ(section->view(), nullptr);
    EXPECT_EQ(pages.loads, loads);
    EXPECT_EQ(announcer.messages, passed);

    // Failing again changes nothing either.
    control(u"fault"_s, {{u"path"_s, completionPath}, {u"status"_s, 500}, {u"times"_s, 2}});
    click(u"register.submit"_s);
    auto *screen = find<RegisterView>(u"register.view"_s);
    ASSERT_TRUE(waitUntil([&] { return !screen->model()->task()->isRunning(); }));
    QTest::qWait(100);
    EXPECT_EQ(section->view(), nullptr);
    EXPECT_EQ(pages.loads, loads);
    EXPECT_EQ(announcer.messages, passed);
    shoot(u"register-finish-phase-no-check"_s);

    // Finishing leaves for the verification screen without calling the check needed again.
    click(u"register.submit"_s);
    ASSERT_TRUE(showing(GateScreen::verifyEmail));
    EXPECT_EQ(announcer.messages, passed);
}

// Once the account exists the check stays off: the completion's success brings back no page
// and no second "Security check passed" while the screen waits for the verification mail.
TEST_F(RegistrationFlow, SuccessKeepsTheCheckOffUntilTheScreenLeaves)
{
    FakeWebModule pages;
    OptariumTest::RecordingAnnouncer announcer;
    control(u"configure"_s, {{u"turnstileActive"_s, true}});
    const QString mailPath = u"/api/auth/user/email/verify/token"_s;
    // `hold` leaves the mail request unanswered until `release`. That stops the flow after the
    // completion has succeeded and before the verification screen appears.
    control(u"fault"_s, {{u"path"_s, mailPath}, {u"hold"_s, true}, {u"times"_s, 1}});
    ASSERT_NO_FATAL_FAILURE(launchAndPassTheCheck(u"passed@optarium.test"_s, announcer));
    TurnstileSection *section = passedSection;
    const QStringList passed{u"Security check passed"_s};
    const int loads = pages.loads;

    click(u"register.submit"_s);
    ASSERT_TRUE(waitUntil([&] { return requestsTo(mailPath).size() == 1; }));
    // Many settle pauses of the test's timing: a returning check would have folded by now.
    QTest::qWait(200);
    // The registration form opens on top of the welcome screen without changing the gate's own
    // screen, so `welcome` here means that the flow has not moved on yet.
    ASSERT_EQ(gate->screen(), GateScreen::welcome);
    EXPECT_FALSE(section->isActive());
    EXPECT_FALSE(section->isVisible());
    EXPECT_EQ(section->view(), nullptr);
    EXPECT_EQ(pages.loads, loads);
    EXPECT_EQ(announcer.messages, passed);

    control(u"release"_s);
    ASSERT_TRUE(showing(GateScreen::verifyEmail));
    EXPECT_EQ(pages.loads, loads);
    EXPECT_EQ(announcer.messages, passed);
}

TEST_F(RegistrationFlow, RefusedIntentIsReplacedOnceAndKeptWhenThatFailsToo)
{
    const QString email = u"refused@optarium.test"_s;
    ASSERT_NO_FATAL_FAILURE(registerWithFailedCompletion(email));
    auto *screen = find<RegisterView>(u"register.view"_s);
    ASSERT_TRUE(screen);
    // The intent the model kept after the failed completion. The requests below are compared with
    // it.
    const QString stored = screen->model()->pendingIntentId().value_or(QString());

    // Both the stored intent and the fresh one are refused: one fresh try, then the message.
    control(u"fault"_s, {{u"path"_s, completionPath}, {u"status"_s, 500}, {u"times"_s, 2}});
    click(u"register.submit"_s);
    ASSERT_TRUE(waitUntil([&] { return !screen->model()->task()->isRunning(); }));
    EXPECT_EQ(text(u"register.error"_s), setupFailed);
    // A fresh intent that is refused as well must not displace the stored one.
    EXPECT_EQ(screen->model()->pendingIntentId(), stored);
    // Two consents: the registration's and the fresh one. Three completions: the helper's failed
    // one, then from this click the stored intent followed by the fresh one.
    EXPECT_EQ(requestsTo(u"/api/trpc/auth.prepareRegistrationConsent"_s).size(), 2);
    const QJsonArray completions = requestsTo(completionPath);
    ASSERT_EQ(completions.size(), 3);
    EXPECT_EQ(completedIntent(completions[1]), stored);
    EXPECT_NE(completedIntent(completions[2]), stored);

    // Offline while completing the stored intent: reported as offline, no fresh intent.
    control(u"fault"_s, {{u"path"_s, completionPath}, {u"drop"_s, true}});
    click(u"register.submit"_s);
    ASSERT_TRUE(waitUntil([&] { return !screen->model()->task()->isRunning(); }));
    EXPECT_EQ(text(u"register.error"_s),
              u"No internet connection. Check your connection and try again."_s);
    EXPECT_EQ(requestsTo(u"/api/trpc/auth.prepareRegistrationConsent"_s).size(), 2);
    EXPECT_EQ(screen->model()->pendingIntentId(), stored);
    // The drop fault was set without `times`, so it has to be cleared before an attempt can
    // succeed.
    control(u"clearFaults"_s);

    click(u"register.submit"_s);
    ASSERT_TRUE(showing(GateScreen::verifyEmail));
    // The button was pressed four times in all, and only the first press signed up.
    EXPECT_EQ(requestsTo(u"/api/auth/signup"_s).size(), 1);
}

TEST_F(RegistrationFlow, IncompleteAccountSigningInFinishesSetup)
{
    const QString email = u"incomplete@optarium.test"_s;
    // The account starts with its registration unfinished, so signing in leads to the finish
    // screen and not to the content.
    control(u"createAccount"_s,
            {{u"email"_s, email}, {u"password"_s, password}, {u"registrationComplete"_s, false}});
    launch();
    openSignIn();
    type(u"signIn.email"_s, email);
    type(u"signIn.password"_s, password);
    click(u"signIn.submit"_s);

    ASSERT_TRUE(showing(GateScreen::finishRegistration));
    EXPECT_EQ(navigationTitle(), u"Finish account setup"_s);
    EXPECT_FALSE(visibleNow(u"navigation.back"_s));
    auto *header = find<AuthTitle>(u""_s);
    ASSERT_TRUE(header);
    // Title and subtitle are read as one accessible name, joined by a comma.
    EXPECT_EQ(header->accessibleName(), u"Finish account setup, Signed in as "_s + email + u"."_s);
    EXPECT_FALSE(visibleNow(u"register.email"_s));
    EXPECT_TRUE(enabled(u"register.legalToggle"_s));
    // Unlike after a failed completion, no agreement carries over here, so the button waits for
    // the toggle.
    EXPECT_FALSE(enabled(u"register.submit"_s));
    EXPECT_EQ(text(u"register.submit"_s), u"Finish account setup"_s);
    EXPECT_TRUE(enabled(u"register.signOut"_s));
    shoot(u"finish-setup"_s);

    click(u"register.legalToggle"_s);
    click(u"register.submit"_s);
    ASSERT_TRUE(showing(GateScreen::content));
    // The account existed before the launch, so finishing sends a completion and no sign-up.
    EXPECT_EQ(requestsTo(completionPath).size(), 1);
    EXPECT_EQ(requestsTo(u"/api/auth/signup"_s).size(), 0);
    EXPECT_TRUE(
        control(u"account"_s, {{u"email"_s, email}})[u"account"_s][u"registrationComplete"_s]
            .toBool());
}

TEST_F(RegistrationFlow, FinishSetupWaitsForTheBootstrapTakesANewAddressAndSignsOut)
{
    const QString email = u"waiting@optarium.test"_s;
    const QString other = u"other@optarium.test"_s;
    for (const QString &address : {email, other})
        control(
            u"createAccount"_s,
            {{u"email"_s, address}, {u"password"_s, password}, {u"registrationComplete"_s, false}});
    // The legal documents are held, so the screen shows before the bootstrap is ready.
    control(u"fault"_s, {{u"path"_s, u"/api/trpc/auth.registrationLegal"_s}, {u"hold"_s, true}});
    launch();
    ASSERT_TRUE(showing(GateScreen::welcome));
    ASSERT_NO_FATAL_FAILURE(signInDirectly(email));
    ASSERT_TRUE(showing(GateScreen::finishRegistration));
    // Guards the premise: with a bootstrap that is already ready, the checks of the loading state
    // would prove nothing.
    ASSERT_FALSE(app->coordinator.bootstrapState().is<LensBackend::BootstrapState::Ready>());
    EXPECT_FALSE(visibleNow(u"register.legalToggle"_s));
    EXPECT_FALSE(enabled(u"register.submit"_s));
    shoot(u"finish-setup-loading"_s);
    // Clearing the faults also lets the held request go, and the toggle appears once the documents
    // are in.
    control(u"clearFaults"_s);
    ASSERT_TRUE(waitUntil([&] { return visibleNow(u"register.legalToggle"_s) != nullptr; }));
    EXPECT_TRUE(visibleNow(u"register.termsLink"_s));

    // Another incomplete account signs in over it: the screen names it, and the terms
    // accepted under the first account's name are not taken as its answer.
    click(u"register.legalToggle"_s);
    ASSERT_NO_FATAL_FAILURE(signInDirectly(other));
    // The finish screen shows before and after the second sign-in, so only the address in the
    // header tells when the new account has arrived.
    ASSERT_TRUE(waitUntil([&] {
        auto *header = visibleNow<AuthTitle>(u""_s);
        return header && header->accessibleName().contains(other);
    }));
    EXPECT_FALSE(find<QCheckBox>(u"register.legalToggle"_s)->isChecked());

    click(u"register.signOut"_s);
    ASSERT_TRUE(showing(GateScreen::welcome));
    // The user chose to sign out, so the welcome screen gives no reason for it.
    EXPECT_FALSE(visibleNow(u"welcome.reasonBanner"_s));
}

} // namespace
