/*
 * Checks that keyboard focus moves through the account screens in the order in which their
 * controls are drawn, also after a security check has been passed, spent or expired and made
 * again. Each test brings a screen to a state and hands the expected object names to
 * expectTabFollowsDrawnOrder(), which compares them with the drawn stops, the focus chain and real
 * key presses. Tokens come from the test backend and are put into the section directly, so no web
 * page has to run. A section's timing has to be replaced before its token is handed over, because
 * its pauses run through that timing.
 */
#include "tests/app/account/AccountFlowFixture.h"
#include "tests/app/account/FakeWebModule.h"
#include "tests/app/account/UnexpiringTiming.h"

#include "Optarium/Account/DeleteAccountSheet.h"
#include "Optarium/Account/ProviderConsentView.h"
#include "Optarium/Account/RegisterView.h"
#include "Optarium/Account/SignInView.h"
#include "Optarium/Account/TurnstileSection.h"
#include "Optarium/Kit/Keyboard.h"
#include "tests/support/QtPrinters.h"

#include <QApplication>
#include <QTimer>

#include <QCoro/QCoroSignal>
#include <QCoro/QCoroTimer>

using namespace Optarium::Account;
using namespace Qt::Literals::StringLiterals;
using RunningTask::waitUntil;

namespace {

// The name under which the check's focusable surface shows up among the stops.
const QString check = FakeWebModule::surfaceName;
const QString back = u"navigation.back"_s;

// Stands for the end of a check token's lifetime, whenever the test says.
class Expiry final : public QObject
{
    Q_OBJECT

Q_SIGNALS:
    void due();
};

// Sleep function for a section's timing. It tells the two kinds of sleep apart by duration alone:
// the token's lifetime waits for due(), and other durations end after 10 ms. The pointer is taken
// by value, so the coroutine keeps its own guarded copy.
QCoro::Task<> sleepFor(QPointer<Expiry> expiry, std::chrono::milliseconds duration)
{
    if (duration != LensBackend::TurnstileTiming::tokenLifetime) {
        // The settle pause, short.
        QTimer timer;
        timer.setSingleShot(true);
        timer.start(10);
        co_await timer;
        co_return;
    }
    // Without an Expiry there is no signal to wait for, so the sleep fails instead of starting.
    if (!expiry)
        throw std::runtime_error("no expiry");
    co_await qCoro(expiry.data(), &Expiry::due);
}

QString nameOf(const QWidget *widget)
{
    if (!widget)
        return u"<none>"_s;
    return widget->objectName().isEmpty() ? QString::fromLatin1(widget->metaObject()->className())
                                          : widget->objectName();
}

QStringList namesOf(const QList<QWidget *> &widgets)
{
    QStringList names;
    for (const QWidget *widget : widgets)
        names.append(nameOf(widget));
    return names;
}

// Tab (or Shift+Tab) once per stop, starting on the first; the stops reached.
QStringList walk(const QList<QWidget *> &stops, bool forward)
{
    // The stops must not be empty. With stops a, b, c the result is b, c, a going forward and c,
    // b, a going backward: the last key press wraps round to the start.
    stops.first()->setFocus(Qt::TabFocusReason);
    QStringList seen;
    for (qsizetype i = 0; i < stops.size(); ++i) {
        QWidget *focus = QApplication::focusWidget();
        // When the focus is lost the list comes out short, and the caller's comparison fails.
        if (!focus)
            break;
        QTest::keyClick(focus, Qt::Key_Tab, forward ? Qt::NoModifier : Qt::ShiftModifier);
        seen.append(nameOf(QApplication::focusWidget()));
    }
    return seen;
}

// The stops in the order of the window's focus chain, from the window on.
QList<QWidget *> chained(QWidget *window, const QList<QWidget *> &stops)
{
    QList<QWidget *> order;
    // The focus chain is a ring, so the walk ends when it is back at the window. Widgets that are
    // not stops are passed over.
    for (QWidget *w = window->nextInFocusChain(); w != window; w = w->nextInFocusChain()) {
        if (stops.contains(w))
            order.append(w);
    }
    return order;
}

// The window's stops, as drawn, are `expected`; its focus chain holds them in that order, and
// Tab and Shift+Tab go through them in that order and its reverse.
void expectTabFollowsDrawnOrder(QWidget *window, const QStringList &expected)
{
    QApplication::setActiveWindow(window);
    ASSERT_TRUE(QTest::qWaitForWindowActive(window));
    // A page's focusable surface comes a turn after the page.
    waitUntil([&] { return namesOf(Optarium::Kit::tabStops(window)) == expected; });
    // The result of the wait is not checked: the stops are read again, and on a timeout the
    // comparison below prints both lists.
    const QList<QWidget *> drawn = Optarium::Kit::tabStops(window);
    ASSERT_EQ(namesOf(drawn), expected);
    EXPECT_EQ(namesOf(chained(window, drawn)), expected);

    // walk() reports the stops it reaches, not the one it starts on, so the forward list is the
    // expected one with its first name moved to the end.
    QStringList forward = expected.mid(1);
    forward.append(expected.first());
    EXPECT_EQ(walk(drawn, true), forward);
    // Shift+Tab from the first stop wraps to the last, so the backward list is the plain reverse
    // and ends on the first.
    QStringList backward;
    for (qsizetype i = expected.size() - 1; i >= 0; --i)
        backward.append(expected.at(i));
    EXPECT_EQ(walk(drawn, false), backward);
}

// The account screens with checks whose pages come from a module without an engine; the
// backend asks for the check.
class TabOrderFlow : public AccountFlow
{
protected:
    TabOrderFlow() { control(u"configure"_s, {{u"turnstileActive"_s, true}}); }
    // The screens go while the pages' module is still there.
    ~TabOrderFlow() override { gate.reset(); }

    QString issue(const QString &action)
    {
        return control(u"issueTurnstileToken"_s, {{u"action"_s, action}})[u"token"_s].toString();
    }

    // Hands the section a token as its page would and waits until it folds.
    void pass(TurnstileSection *section, const QString &action)
    {
        // A fatal failure here leaves only this helper; callers wrap it in
        // ASSERT_NO_FATAL_FAILURE.
        ASSERT_TRUE(section);
        section->setToken(issue(action));
        // The section folds once its settle pause is over, so this depends on a timing whose short
        // sleep ends by itself.
        ASSERT_TRUE(waitUntil([&] { return section->isPassed(); }));
    }

    void waitForStep(const std::shared_ptr<AuthTask> &task)
    {
        // A quick step may start and end before it is seen running, so a task that is not running
        // after the first wait is accepted too.
        ASSERT_TRUE(waitUntil([&] { return task->isRunning(); }, 1000) || !task->isRunning());
        ASSERT_TRUE(waitUntil([&] { return !task->isRunning(); }));
    }

    FakeWebModule pages;
};

TEST_F(TabOrderFlow, SignInCheckKeepsItsPlaceWhenMadeAgain)
{
    const QString email = u"keys@optarium.test"_s;
    createAccount(email);
    launch();
    openSignIn();
    auto *section = find<TurnstileSection>(u""_s);
    ASSERT_TRUE(section);
    Expiry expiry;
    // The section gets a guarded pointer, because expiry is a local of this test and goes before
    // the fixture's screens do.
    section->setTiming(LensBackend::TurnstileTiming(
        [e = QPointer<Expiry>(&expiry)](std::chrono::milliseconds d) { return sleepFor(e, d); }));
    // The submit is no stop while the check is open. Once the check has passed, the submit takes
    // its place in the order, fourth of five, ahead of the link to the reset screen.
    const QStringList withCheck{back, u"signIn.email"_s, u"signIn.password"_s, check,
                                u"signIn.forgotPassword"_s};
    const QStringList passed{back, u"signIn.email"_s, u"signIn.password"_s, u"signIn.submit"_s,
                             u"signIn.forgotPassword"_s};
    ASSERT_NO_FATAL_FAILURE(expectTabFollowsDrawnOrder(gate.get(), withCheck));

    type(u"signIn.email"_s, email);
    // A wrong password for an existing account makes the step fail although the token is good.
    type(u"signIn.password"_s, u"not-it"_s);
    ASSERT_NO_FATAL_FAILURE(pass(section, u"signin"_s));
    ASSERT_NO_FATAL_FAILURE(expectTabFollowsDrawnOrder(gate.get(), passed));

    // The failure spends the token: the check is made again, in its place.
    click(u"signIn.submit"_s);
    ASSERT_NO_FATAL_FAILURE(waitForStep(find<SignInView>(u""_s)->model()->task()));
    // The first view came with the screen and the second after the failed sign-in; the expiry
    // below brings the third.
    ASSERT_EQ(pages.views, 2);
    ASSERT_NO_FATAL_FAILURE(expectTabFollowsDrawnOrder(gate.get(), withCheck));
    shoot(u"tab-order-sign-in-check-again"_s);

    // So is a token that lived out its time.
    ASSERT_NO_FATAL_FAILURE(pass(section, u"signin"_s));
    ASSERT_NO_FATAL_FAILURE(expectTabFollowsDrawnOrder(gate.get(), passed));
    // Ends the lifetime sleep of the token just handed over, which is waiting in sleepFor().
    Q_EMIT expiry.due();
    ASSERT_TRUE(waitUntil([&] { return !section->token(); }));
    ASSERT_EQ(pages.views, 3);
    ASSERT_NO_FATAL_FAILURE(expectTabFollowsDrawnOrder(gate.get(), withCheck));
}

TEST_F(TabOrderFlow, ResetScreenCheckStandsBetweenTheFieldAndTheSubmit)
{
    launch();
    openSignIn();
    click(u"signIn.forgotPassword"_s);
    type(u"forgotPassword.email"_s, u"someone@optarium.test"_s);
    ASSERT_NO_FATAL_FAILURE(
        expectTabFollowsDrawnOrder(gate.get(), {back, u"forgotPassword.email"_s, check}));
    // Replaced only after the first comparison, but still before the token arrives and its sleeps
    // begin.
    find<TurnstileSection>(u""_s)->setTiming(OptariumTest::unexpiringTiming());
    ASSERT_NO_FATAL_FAILURE(pass(find<TurnstileSection>(u""_s), u"password-reset"_s));
    ASSERT_NO_FATAL_FAILURE(expectTabFollowsDrawnOrder(
        gate.get(), {back, u"forgotPassword.email"_s, u"forgotPassword.submit"_s}));
}

TEST_F(TabOrderFlow, RegistrationLinksComeBeforeTheSubmitAndTheCheckAfterThem)
{
    const QString taken = u"taken@optarium.test"_s;
    createAccount(taken);
    launch();
    ASSERT_TRUE(showing(GateScreen::welcome));
    ASSERT_TRUE(waitUntil([&] { return enabled(u"welcome.register"_s); }));
    click(u"welcome.register"_s);
    // The part of the order that stays the same throughout; the lists below add to it. The legal
    // toggle is not among the first stops, but is one when the form is complete.
    const QStringList fields{back, u"register.email"_s, u"register.password"_s,
                             u"register.confirmPassword"_s};
    ASSERT_NO_FATAL_FAILURE(expectTabFollowsDrawnOrder(
        gate.get(),
        fields + QStringList{u"register.termsLink"_s, u"register.privacyLink"_s, check}));

    // An address that already has an account gets the form as far as the backend and fails there,
    // which spends the token.
    type(u"register.email"_s, taken);
    type(u"register.password"_s, password);
    type(u"register.confirmPassword"_s, password);
    click(u"register.legalToggle"_s);
    find<TurnstileSection>(u""_s)->setTiming(OptariumTest::unexpiringTiming());
    ASSERT_NO_FATAL_FAILURE(pass(find<TurnstileSection>(u""_s), u"signup"_s));
    const QStringList legal{u"register.legalToggle"_s, u"register.termsLink"_s,
                            u"register.privacyLink"_s};
    ASSERT_NO_FATAL_FAILURE(
        expectTabFollowsDrawnOrder(gate.get(), fields + legal + QStringList{u"register.submit"_s}));
    shoot(u"tab-order-register"_s);

    // The address is taken: the failure makes the check again, still above the submit.
    click(u"register.submit"_s);
    ASSERT_NO_FATAL_FAILURE(waitForStep(find<RegisterView>(u"register.view"_s)->model()->task()));
    ASSERT_EQ(pages.views, 2);
    // The submit has left the stops again, and the check closes the list where the submit stood.
    ASSERT_NO_FATAL_FAILURE(
        expectTabFollowsDrawnOrder(gate.get(), fields + legal + QStringList{check}));
}

TEST_F(TabOrderFlow, FinishSetupLinksComeBeforeTheSubmitAndSignOut)
{
    const QString email = u"unfinished@optarium.test"_s;
    // Signed in behind the screens, without a check.
    control(u"configure"_s, {{u"turnstileActive"_s, false}});
    control(u"createAccount"_s,
            {{u"email"_s, email}, {u"password"_s, password}, {u"registrationComplete"_s, false}});
    launch();
    ASSERT_TRUE(showing(GateScreen::welcome));
    ASSERT_NO_FATAL_FAILURE(signInDirectly(email));
    ASSERT_TRUE(showing(GateScreen::finishRegistration));
    ASSERT_TRUE(waitUntil([&] { return visibleNow(u"register.termsLink"_s) != nullptr; }));
    ASSERT_NO_FATAL_FAILURE(
        expectTabFollowsDrawnOrder(gate.get(), {u"register.legalToggle"_s, u"register.termsLink"_s,
                                                u"register.privacyLink"_s, u"register.signOut"_s}));
    // Turning the toggle on makes the submit a stop. It has to slot in between the privacy link
    // and the sign-out, not at the end.
    click(u"register.legalToggle"_s);
    ASSERT_NO_FATAL_FAILURE(expectTabFollowsDrawnOrder(
        gate.get(), {u"register.legalToggle"_s, u"register.termsLink"_s, u"register.privacyLink"_s,
                     u"register.submit"_s, u"register.signOut"_s}));
    shoot(u"tab-order-finish-setup"_s);
}

TEST_F(TabOrderFlow, VerificationCheckAfterTheFirstMinuteComesBeforeTheResend)
{
    launch();
    ASSERT_TRUE(showing(GateScreen::welcome));
    // A disabled button is no tab stop, so the comparison waits until registering is possible.
    ASSERT_TRUE(waitUntil([&] { return enabled(u"welcome.register"_s); }));
    ASSERT_NO_FATAL_FAILURE(
        expectTabFollowsDrawnOrder(gate.get(), {u"welcome.signIn"_s, u"welcome.register"_s}));
    // Reports a registration straight to the coordinator, which opens the verification screen
    // without filling in the form.
    app->coordinator.didRegister(u"fresh@optarium.test"_s);
    ASSERT_TRUE(showing(GateScreen::verifyEmail));
    const QString recheck = u"verifyEmail.recheck"_s;
    const QString resend = u"verifyEmail.resend"_s;
    const QString next = u"verifyEmail.continue"_s;
    ASSERT_NO_FATAL_FAILURE(expectTabFollowsDrawnOrder(gate.get(), {recheck, resend, next}));

    // A minute on, the once-a-second refresh shows the check.
    now = now.addSecs(61);
    ASSERT_TRUE(waitUntil([&] { return visibleNow<TurnstileSection>(u""_s) != nullptr; }));
    // The check stands in for the resend, which returns to the same place once the check has
    // passed.
    ASSERT_NO_FATAL_FAILURE(expectTabFollowsDrawnOrder(gate.get(), {recheck, check, next}));
    find<TurnstileSection>(u""_s)->setTiming(OptariumTest::unexpiringTiming());
    ASSERT_NO_FATAL_FAILURE(pass(find<TurnstileSection>(u""_s), u"email-verification"_s));
    ASSERT_NO_FATAL_FAILURE(expectTabFollowsDrawnOrder(gate.get(), {recheck, resend, next}));
    shoot(u"tab-order-verify-email"_s);
}

TEST_F(TabOrderFlow, ConsentLinksAndTheDeleteSheetFollowTheirDrawnOrder)
{
    launch();
    ASSERT_TRUE(showing(GateScreen::welcome));
    ASSERT_TRUE(waitUntil([&] { return enabled(u"welcome.register"_s); }));

    // This view and the sheet below are windows of their own, outside the gate, so each is passed
    // as the window to examine.
    ProviderConsentView consent(&app->coordinator, u"new@optarium.test"_s);
    consent.resize(560, 520);
    consent.show();
    ASSERT_NO_FATAL_FAILURE(expectTabFollowsDrawnOrder(
        &consent, {u"providerConsent.termsLink"_s, u"providerConsent.privacyLink"_s,
                   u"providerConsent.accept"_s, u"providerConsent.decline"_s}));
    consent.close();

    DeleteAccountSheet sheet(&app->coordinator);
    sheet.show();
    // The confirm button joins the stops, at the end, only after the field holds the word typed
    // below.
    ASSERT_NO_FATAL_FAILURE(expectTabFollowsDrawnOrder(
        &sheet, {u"deleteAccount.confirmField"_s, u"deleteAccount.cancel"_s}));
    UserInput::type(sheet.findChild<QLineEdit *>(u"deleteAccount.confirmField"_s),
                    u"deleteAccount.confirmField"_s, u"DELETE"_s);
    ASSERT_NO_FATAL_FAILURE(expectTabFollowsDrawnOrder(
        &sheet,
        {u"deleteAccount.confirmField"_s, u"deleteAccount.cancel"_s, u"deleteAccount.confirm"_s}));
}

} // namespace

#include "TabOrderTest.moc"
