/*
 * Runs the account screens against a local test backend, from the welcome screen through sign-in,
 * password reset and catalog download to the banners of ended sessions. A test usually creates an
 * account and sets faults with control(), calls launch(), acts on widgets by name, and then checks
 * both the screens and the requests the backend logged. A fault must be set before the step that
 * is to meet it. Results arrive through the event loop, so checks that depend on an answer wait
 * with showing(), find() or waitUntil() before reading state.
 */
#include "tests/app/account/AccountFlowFixture.h"

#include "Optarium/Account/AccountText.h"
#include "Optarium/Account/AuthButton.h"
#include "Optarium/Account/AuthForm.h"
#include "Optarium/Account/ForgotPasswordView.h"
#include "Optarium/Account/NavigationStack.h"
#include "Optarium/Account/SignInView.h"
#include "Optarium/Account/TurnstileSection.h"
#include "Optarium/Account/WelcomeView.h"
#include "tests/app/support/WebEngineTests.h"
#include "tests/support/QtPrinters.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QJsonDocument>

using namespace Optarium::Account;
using namespace Qt::Literals::StringLiterals;
using LensBackend::AuthState;
using LensBackend::SignedOutReason;
using RunningTask::waitUntil;

namespace {

// The error line's text; empty while it is hidden.
QString errorText(AccountFlow &flow, const QString &name)
{
    // visibleNow() is used because a hidden line is a normal result here; find() would wait for it
    // and record a failure.
    auto *error = flow.visibleNow<AuthErrorText>(name);
    return error ? error->text() : QString();
}

// Without the break points an address gets for wrapping.
QString labelText(AccountFlow &flow, const QString &name)
{
    auto *label = flow.find<QLabel>(name);
    return label ? withoutAddressBreaks(label->text()) : QString();
}

// Reads the first label inside the banner; no banner or no label gives an empty text, again
// without waiting.
QString bannerText(AccountFlow &flow)
{
    QWidget *banner = flow.visibleNow(u"welcome.reasonBanner"_s);
    return banner && banner->findChild<QLabel *>() ? banner->findChild<QLabel *>()->text()
                                                   : QString();
}

// The e-mail a sign-in request carried (passwords are redacted in the log).
QString sentEmail(const QJsonObject &request)
{
    // The log keeps the body as text, so it is parsed here a second time to reach the list of id
    // and value pairs.
    const QJsonArray fields =
        QJsonDocument::fromJson(request[u"body"_s].toString().toUtf8())[u"formFields"_s].toArray();
    for (const auto &field : fields)
        if (field[u"id"_s].toString() == u"email"_s)
            return field[u"value"_s].toString();
    return {};
}

// Spaces around the typed address must not reach the backend; the request log at the end shows
// what was sent.
TEST_F(AccountFlow, PaddedEmailSignsInThroughTheDownloadToTheContent)
{
    const QString email = u"road@optarium.test"_s;
    createAccount(email);
    // The answer to the first manifest request is held for 1.5 seconds, so that the download
    // screen stays up long enough to be seen and photographed.
    control(u"fault"_s, {{u"path"_s, u"/api/lens-app/catalog/manifest"_s},
                         {u"delayMs"_s, 1500},
                         {u"times"_s, 1}});
    launch();
    ASSERT_TRUE(showing(GateScreen::welcome));
    shoot(u"welcome"_s);
    openSignIn();
    EXPECT_FALSE(enabled(u"signIn.submit"_s));
    shoot(u"sign-in-empty"_s);

    type(u"signIn.email"_s, u"  "_s + email + u"  "_s);
    EXPECT_FALSE(enabled(u"signIn.submit"_s));
    type(u"signIn.password"_s, password);
    EXPECT_TRUE(enabled(u"signIn.submit"_s));
    shoot(u"sign-in-filled"_s);
    click(u"signIn.submit"_s);

    ASSERT_TRUE(showing(GateScreen::downloadingCatalog));
    EXPECT_EQ(labelText(*this, u"catalog.downloading"_s), u"Downloading the lens catalog…"_s);
    shoot(u"catalog-downloading"_s);
    ASSERT_TRUE(showing(GateScreen::content));
    EXPECT_TRUE(find(u"test.content"_s));
    EXPECT_EQ(app->coordinator.account()->email, email);

    const QJsonArray signIns = requestsTo(u"/api/auth/signin"_s);
    ASSERT_EQ(signIns.size(), 1);
    EXPECT_EQ(sentEmail(signIns[0].toObject()), email);
}

// First a refused sign-in must leave the form usable, then a sign-in still under way must outlive
// its screen and send nothing twice. The model is followed by a weak pointer to see when it is
// released.
TEST_F(AccountFlow, WrongPasswordKeepsTheFieldsAndAScreenGoneMidStepTakesNoWrite)
{
    const QString email = u"wrong@optarium.test"_s;
    createAccount(email);
    launch();
    openSignIn();
    type(u"signIn.email"_s, email);
    type(u"signIn.password"_s, u"not-it"_s);
    // Return in the e-mail field moves on and submits nothing.
    QTest::keyClick(find<QLineEdit>(u"signIn.email"_s), Qt::Key_Return);
    EXPECT_TRUE(find<QLineEdit>(u"signIn.password"_s)->hasFocus());
    EXPECT_EQ(requestsTo(u"/api/auth/signin"_s).size(), 0);

    click(u"signIn.submit"_s);
    ASSERT_TRUE(waitUntil([&] { return errorText(*this, u"signIn.error"_s) != QString(); }));
    EXPECT_TRUE(enabled(u"signIn.submit"_s));
    EXPECT_EQ(errorText(*this, u"signIn.error"_s),
              u"Incorrect email or password. Please try again."_s);
    EXPECT_EQ(find<QLineEdit>(u"signIn.email"_s)->text(), email);
    EXPECT_EQ(find<QLineEdit>(u"signIn.password"_s)->text(), u"not-it"_s);
    EXPECT_TRUE(app->coordinator.authState().is<AuthState::SignedOut>());
    shoot(u"sign-in-wrong-password"_s);

    // A slow answer: the second press and Return start nothing, the screen goes meanwhile.
    control(u"clearRequests"_s);
    // The delay of 800 ms keeps the request open while the test presses again and leaves the
    // screen.
    control(u"fault"_s, {{u"path"_s, u"/api/auth/signin"_s}, {u"delayMs"_s, 800}});
    auto *screen = find<SignInView>(u""_s);
    ASSERT_TRUE(screen);
    // A weak pointer, so that the test does not itself keep the model alive and spoil the check
    // for its release.
    const std::weak_ptr<SignInModel> model = screen->model();
    click(u"signIn.submit"_s);
    EXPECT_TRUE(model.lock()->task()->isRunning());
    EXPECT_EQ(errorText(*this, u"signIn.error"_s), QString()); // cleared at the start
    EXPECT_TRUE(find<AuthButton>(u"signIn.submit"_s)->isRunning());
    shoot(u"sign-in-running"_s);
    QTest::mouseClick(find<AuthButton>(u"signIn.submit"_s), Qt::LeftButton);
    QTest::keyClick(find<QLineEdit>(u"signIn.password"_s), Qt::Key_Return);

    const QPointer<SignInView> gone = screen;
    click(u"navigation.back"_s);
    // Qt clears the QPointer when the widget is destroyed; settle() delivers the deferred deletion
    // that this depends on.
    ASSERT_TRUE(waitUntil([&] {
        settle();
        return gone.isNull();
    }));
    ASSERT_FALSE(model.expired()); // the step holds it
    // expired() is asked first because lock() gives null once the model is gone.
    ASSERT_TRUE(waitUntil([&] { return model.expired() || !model.lock()->task()->isRunning(); }));
    // Since the log was cleared, one request means that the second press and Return sent nothing.
    EXPECT_EQ(requestsTo(u"/api/auth/signin"_s).size(), 1);
    // With the step over, nothing may hold the model any longer.
    EXPECT_TRUE(waitUntil([&] { return model.expired(); }));
    EXPECT_TRUE(find(u"welcome.signIn"_s));
}

// The first fault is set before launch(), because the bootstrap starts there. The test then goes
// from a server error to a dropped connection to a working backend, pressing retry in between.
TEST_F(AccountFlow, BootstrapFailureAndOfflineOfferRetry)
{
    control(u"fault"_s, {{u"path"_s, u"*"_s}, {u"status"_s, 500}});
    launch();
    ASSERT_TRUE(showing(GateScreen::welcome));
    EXPECT_EQ(labelText(*this, u"welcome.errorMessage"_s),
              u"Something went wrong. Please try again."_s);
    EXPECT_FALSE(enabled(u"welcome.signIn"_s));
    EXPECT_FALSE(enabled(u"welcome.register"_s));
    shoot(u"welcome-failed"_s);

    control(u"clearFaults"_s);
    control(u"fault"_s, {{u"path"_s, u"*"_s}, {u"drop"_s, true}});
    click(u"welcome.retry"_s);
    // The welcome screen is shown before and after, so showing() would return at once; the
    // bootstrap state tells the two failures apart.
    ASSERT_TRUE(waitUntil([&] {
        return app->coordinator.bootstrapState() == LensBackend::BootstrapState::offline();
    }));
    EXPECT_EQ(labelText(*this, u"welcome.offlineMessage"_s),
              u"An internet connection is needed to register or sign in."_s);
    EXPECT_FALSE(enabled(u"welcome.signIn"_s));
    shoot(u"welcome-offline"_s);

    control(u"clearFaults"_s);
    click(u"welcome.retry"_s);
    ASSERT_TRUE(waitUntil([&] { return enabled(u"welcome.signIn"_s); }));
    EXPECT_TRUE(enabled(u"welcome.register"_s));
    EXPECT_FALSE(visibleNow(u"welcome.reasonBanner"_s));
}

TEST_F(AccountFlow, CatalogFailureAndMissingConnectionOfferRetry)
{
    const QString email = u"catalog@optarium.test"_s;
    createAccount(email);
    // Only the manifest fails, so the sign-in succeeds and the error comes from the download.
    control(u"fault"_s, {{u"path"_s, u"/api/lens-app/catalog/manifest"_s}, {u"status"_s, 500}});
    launch();
    openSignIn();
    type(u"signIn.email"_s, email);
    type(u"signIn.password"_s, password);
    QTest::keyClick(find<QLineEdit>(u"signIn.password"_s), Qt::Key_Return);
    ASSERT_TRUE(showing(GateScreen::catalogFailed));
    EXPECT_EQ(labelText(*this, u"catalog.failed"_s), u"The lens catalog could not be loaded."_s);
    shoot(u"catalog-failed"_s);

    control(u"clearFaults"_s);
    control(u"fault"_s, {{u"path"_s, u"/api/lens-app/catalog/manifest"_s}, {u"drop"_s, true}});
    click(u"catalog.retry"_s);
    ASSERT_TRUE(showing(GateScreen::needsConnection));
    EXPECT_EQ(labelText(*this, u"catalog.needsConnection"_s),
              u"Connect to the internet to download the lens catalog."_s);
    shoot(u"catalog-needs-connection"_s);

    control(u"clearFaults"_s);
    // Delayed by 600 ms so that the content cannot appear before the downloading screen is
    // checked.
    control(u"fault"_s, {{u"path"_s, u"/api/lens-app/catalog/manifest"_s},
                         {u"delayMs"_s, 600},
                         {u"times"_s, 1}});
    click(u"catalog.retry"_s);
    // The coordinator says downloading before it asks the backend.
    EXPECT_EQ(gate->screen(), GateScreen::downloadingCatalog);
    ASSERT_TRUE(showing(GateScreen::content));
}

TEST_F(AccountFlow, EndedSessionsShowTheirBanners)
{
    const QString email = u"banner@optarium.test"_s;
    createAccount(email);
    launch();
    ASSERT_TRUE(showing(GateScreen::welcome));
    EXPECT_FALSE(visibleNow(u"welcome.reasonBanner"_s));
    // Signs in through the coordinator, as only the way a session ends matters here; true once the
    // content is showing.
    auto signIn = [&] {
        QCoro::waitFor(app->coordinator.auth().signIn(email, password, std::nullopt));
        QCoro::waitFor(app->coordinator.didAuthenticate());
        return showing(GateScreen::content);
    };

    ASSERT_TRUE(signIn());
    control(u"revokeSessions"_s, {{u"email"_s, email}});
    // Moves the test's clock on by 31 seconds and reports the app as active, which is when the
    // ended session is noticed.
    activate();
    ASSERT_TRUE(showing(GateScreen::welcome));
    EXPECT_EQ(bannerText(*this), u"Your session ended. Please sign in again."_s);
    shoot(u"welcome-session-expired"_s);

    ASSERT_TRUE(signIn());
    // The message holds markup characters to show that the banner prints it literally.
    control(u"updateAccount"_s, {{u"email"_s, email}, {u"blocked"_s, u"<b>x</b> & y"_s}});
    activate();
    ASSERT_TRUE(showing(GateScreen::welcome));
    EXPECT_EQ(bannerText(*this), u"<b>x</b> & y"_s);
    // The text alone would read the same if the label rendered it as rich text, so the format is
    // checked too.
    EXPECT_EQ(find(u"welcome.reasonBanner"_s)->findChild<QLabel *>()->textFormat(),
              Qt::PlainText);
    shoot(u"welcome-blocked"_s);

    // The block is lifted so that the account can sign in for the third part.
    control(u"updateAccount"_s, {{u"email"_s, email}, {u"blocked"_s, false}});
    ASSERT_TRUE(signIn());
    QCoro::waitFor(app->coordinator.deleteAccount());
    ASSERT_TRUE(showing(GateScreen::welcome));
    const auto *signedOut = app->coordinator.authState().getIf<AuthState::SignedOut>();
    ASSERT_TRUE(signedOut && signedOut->reason);
    const auto *scheduled =
        std::get_if<SignedOutReason::DeletionScheduled>(&signedOut->reason->value);
    ASSERT_TRUE(scheduled);
    // The expected text comes from the reason because it holds a date; the next line checks its
    // fixed beginning independently.
    EXPECT_EQ(bannerText(*this), *WelcomeView::reasonText(*signedOut->reason));
    EXPECT_TRUE(bannerText(*this).startsWith(u"Your account is scheduled for deletion on "_s));
    shoot(u"welcome-deletion-scheduled"_s);
}

TEST_F(AccountFlow, ForgotPasswordSendsToTheTrimmedAddress)
{
    const QString email = u"forgot@optarium.test"_s;
    // As pasted from a page or a chat: no-break and ideographic spaces around it.
    const QString pasted = u"\u00A0 "_s + email + u" \u3000"_s;
    createAccount(email);
    launch();
    openSignIn();
    // Pasted instead of typed, so the field receives the special spaces as they are.
    QGuiApplication::clipboard()->setText(pasted);
    auto *emailField = find<QLineEdit>(u"signIn.email"_s);
    emailField->setFocus();
    QTest::keyClick(emailField, Qt::Key_V, Qt::ControlModifier);
    ASSERT_EQ(emailField->text(), pasted);
    click(u"signIn.forgotPassword"_s);

    auto *field = find<QLineEdit>(u"forgotPassword.email"_s);
    ASSERT_TRUE(field);
    // Trimmed on the way to this screen; the sign-in field keeps its text as pasted, which the end
    // of the test checks.
    EXPECT_EQ(field->text(), email);
    EXPECT_EQ(find<AuthButton>(u"forgotPassword.submit"_s)->title(), u"Send reset link"_s);
    shoot(u"forgot-password"_s);

    QTest::keyClick(field, Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] {
        return find<AuthButton>(u"forgotPassword.submit"_s)->title() == u"Send again"_s;
    }));
    EXPECT_EQ(labelText(*this, u"forgotPassword.sent"_s), ForgotPasswordView::sentText(email));
    const QJsonArray mail = control(u"outbox"_s)[u"messages"_s].toArray();
    ASSERT_EQ(mail.size(), 1);
    EXPECT_EQ(mail[0][u"to"_s].toString(), email);
    shoot(u"forgot-password-sent"_s);

    // Editing the address changes nothing shown until the next success; a failure removes
    // the confirmation.
    type(u"forgotPassword.email"_s, u"x"_s);
    EXPECT_EQ(labelText(*this, u"forgotPassword.sent"_s), ForgotPasswordView::sentText(email));
    control(u"fault"_s, {{u"path"_s, u"/api/auth/user/password/reset/token"_s},
                         {u"status"_s, 500}});
    click(u"forgotPassword.submit"_s);
    ASSERT_TRUE(waitUntil([&] {
        return find<AuthButton>(u"forgotPassword.submit"_s)->title() == u"Send reset link"_s &&
               enabled(u"forgotPassword.submit"_s);
    }));
    EXPECT_EQ(errorText(*this, u"forgotPassword.error"_s),
              u"Something went wrong. Please try again."_s);
    // findChild() instead of find(), which would wait for a visible label and fail the test.
    EXPECT_FALSE(gate->findChild<QLabel *>(u"forgotPassword.sent"_s)->isVisible());
    shoot(u"forgot-password-failed"_s);

    click(u"navigation.back"_s);
    EXPECT_EQ(find<QLineEdit>(u"signIn.email"_s)->text(), pasted);
}

TEST_F(AccountFlow, HumanVerificationGatesTheSubmitAndIsSpentByAFailure)
{
    OPTARIUM_NEEDS_WEB_ENGINE();
    const QString email = u"human@optarium.test"_s;
    createAccount(email);
    control(u"configure"_s, {{u"turnstileActive"_s, true}});
    // No check page: the tokens come from the test, as the page would hand them over.
    control(u"fault"_s, {{u"path"_s, u"/api/lens-app/turnstile"_s}, {u"status"_s, 404}});
    launch();
    openSignIn();
    auto *section = find<TurnstileSection>(u""_s);
    ASSERT_TRUE(section);
    auto *screen = find<SignInView>(u""_s);
    type(u"signIn.email"_s, email);
    type(u"signIn.password"_s, u"not-it"_s);
    // Both fields are filled, so only the missing token holds the button back.
    EXPECT_FALSE(enabled(u"signIn.submit"_s));
    // Return without a token does nothing either.
    QTest::keyClick(find<QLineEdit>(u"signIn.password"_s), Qt::Key_Return);
    EXPECT_FALSE(screen->model()->task()->isRunning());

    auto issue = [&] {
        return control(u"issueTurnstileToken"_s, {{u"action"_s, u"signin"_s}})[u"token"_s]
            .toString();
    };
    const QString first = issue();
    section->setToken(first);
    EXPECT_TRUE(enabled(u"signIn.submit"_s));
    // Withdrawing the token closes the form again; the same one may be set once more below, as no
    // request has used it.
    section->setToken(std::nullopt);
    EXPECT_FALSE(enabled(u"signIn.submit"_s));
    section->setToken(first);
    click(u"signIn.submit"_s);
    ASSERT_TRUE(waitUntil([&] { return !screen->model()->task()->isRunning(); }));
    EXPECT_EQ(errorText(*this, u"signIn.error"_s),
              u"Incorrect email or password. Please try again."_s);
    // A refused sign-in uses up the token: the model drops it, its reset ID reaches 1 and the
    // section is emptied, so another attempt needs a new one.
    EXPECT_EQ(screen->model()->token(), std::nullopt);
    EXPECT_EQ(screen->model()->resetID(), 1);
    EXPECT_EQ(section->token(), std::nullopt);
    EXPECT_FALSE(enabled(u"signIn.submit"_s));
    shoot(u"sign-in-verification"_s);

    auto *passwordField = find<QLineEdit>(u"signIn.password"_s);
    passwordField->clear();
    type(u"signIn.password"_s, password);
    const QString second = issue();
    section->setToken(second);
    click(u"signIn.submit"_s);
    ASSERT_TRUE(showing(GateScreen::content));

    const QJsonArray signIns = requestsTo(u"/api/auth/signin"_s);
    // Each attempt must have carried its own token, in the order they were issued.
    ASSERT_EQ(signIns.size(), 2);
    EXPECT_EQ(signIns[0][u"headers"_s][u"x-turnstile-token"_s].toString(), first);
    EXPECT_EQ(signIns[1][u"headers"_s][u"x-turnstile-token"_s].toString(), second);
}

} // namespace
