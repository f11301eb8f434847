/*
 * Runs the deletion of an account from the settings section to the welcome screen, against a test
 * backend that the tests steer through control calls. The fixture creates a member, shows the
 * section in its own window and signs the member in; each test then opens the sheet, types the
 * word and confirms. Faults set beforehand make the deletion request fail, wait, or stay held
 * until it is released. This covers the plain deletion, a failed try with a second one, a sign-out
 * during the request, and an answer that arrives while someone else is signing in.
 */
#include "Optarium/Account/AccountSection.h"
#include "Optarium/Account/AccountText.h"
#include "Optarium/Account/DeleteAccountSheet.h"
#include "Optarium/Account/SymbolLabel.h"
#include "tests/app/account/SoftwareAuthenticator.h"
#include "tests/app/account/WebFlowFixture.h"

#include <QVBoxLayout>

#include <gtest/gtest.h>

using namespace Optarium::Account;
using namespace Qt::Literals::StringLiterals;
using WebFlowTest::control;
using WebFlowTest::enginePage;
using WebFlowTest::labelTexts;

namespace {

const QString member = u"member@optarium.test"_s;
const QString password = u"correct-horse-9"_s;
// Faults and request counts are matched by this path, so it has to be the one the app calls;
// otherwise a fault would never take effect.
const QString requestDeletion = u"/api/trpc/accountDeletion.requestDeletion"_s;

// A signed-in member with the catalog, and the settings window's account section beside the
// main window, in an English locale so the dates read "December 15, 2026".
class DeleteAccountFlow : public WebFlowTest::Screens
{
protected:
    // GoogleTest's ASSERT macros can't be used in a constructor, so a failed start only returns
    // early. That is why each test begins by asserting that the gate shows the content.
    DeleteAccountFlow()
    {
        // Set before the section is built, so that what it creates formats dates in this locale.
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
        control(backend, u"createAccount"_s, {{u"email"_s, member}, {u"password"_s, password}});
        auto *column = new QVBoxLayout(&settings);
        column->setContentsMargins(20, 20, 20, 20);
        section = new AccountSection(&app.coordinator, &settings);
        column->addWidget(section);
        column->addStretch(1);
        settings.resize(480, 160);
        settings.show();

        if (!showing(GateScreen::welcome))
            return;
        // Signs in without the form. The credentials go first, and only then is the coordinator
        // told; each wait runs the event loop until its step has ended.
        QCoro::waitFor(app.coordinator.auth().signIn(member, password, std::nullopt));
        QCoro::waitFor(app.coordinator.didAuthenticate());
        showing(GateScreen::content);
    }

    // The default locale belongs to the whole process, so English must not stay behind for later
    // tests.
    ~DeleteAccountFlow() override { QLocale::setDefault(QLocale::c()); }

    // Names its locale instead of relying on the default. The day has no leading zero: 2030-01-02
    // gives "January 2, 2030".
    static QString englishDate(const QDate &date)
    {
        return QLocale(QLocale::English, QLocale::UnitedStates).toString(date, u"MMMM d, yyyy"_s);
    }

    // The result can be null when no sheet came up, so callers assert it before use.
    DeleteAccountSheet *openSheet()
    {
        click(u"settings.account.delete"_s);
        return find<DeleteAccountSheet>(u"deleteAccount.sheet"_s);
    }

    // Owns the section. As a member of this class it is destroyed before the members of the base
    // class.
    QWidget settings;
    AccountSection *section = nullptr;
};

TEST_F(DeleteAccountFlow, TheSheetSignsOutWithTheDeletionDate)
{
    ASSERT_EQ(gate.screen(), GateScreen::content);
    ASSERT_TRUE(section->isVisible());
    // Shown with break points where the address may wrap; read as it is.
    EXPECT_EQ(find<QLabel>(u"settings.account.email"_s)->accessibleName(), member);
    EXPECT_EQ(withoutAddressBreaks(find<QLabel>(u"settings.account.email"_s)->text()), member);

    DeleteAccountSheet *sheet = openSheet();
    ASSERT_TRUE(sheet);
    EXPECT_TRUE(sheet->isModal() || sheet->windowModality() == Qt::WindowModal);
    // Computed from the local date, across the end of a month where needed: November 15, 2026
    // gives "December 15, 2026".
    const QString today30 = englishDate(QDate::currentDate().addDays(30));
    auto *dateLine = find<SymbolLabel>(u"deleteAccount.when"_s);
    ASSERT_TRUE(dateLine);
    EXPECT_EQ(dateLine->text(), u"Deletion is completed 30 days from today, on "_s + today30 +
                                    u". You are signed out of Optarium now."_s);
    auto *confirm = find<QAbstractButton>(u"deleteAccount.confirm"_s);
    // The word must match in case too: "delete" leaves the button disabled, "DELETE" enables it.
    type(u"deleteAccount.confirmField"_s, u"delete"_s);
    EXPECT_FALSE(confirm->isEnabled());
    shoot(sheet, u"delete-account-sheet"_s);
    find<QLineEdit>(u"deleteAccount.confirmField"_s)->clear();
    type(u"deleteAccount.confirmField"_s, u"DELETE"_s);
    EXPECT_TRUE(confirm->isEnabled());

    click(u"deleteAccount.confirm"_s);
    ASSERT_TRUE(showing(GateScreen::welcome));
    // Polled, since the sheet may go some turns of the event loop after the gate has switched.
    EXPECT_TRUE(RunningTask::waitUntil([&] { return section->deleteSheet() == nullptr; }));
    EXPECT_FALSE(section->isVisible());
    EXPECT_FALSE(app.coordinator.isSignedIn());

    // The banner names the day the backend scheduled, without a weekday.
    const QString scheduled = control(backend, u"account"_s, {{u"email"_s, member}})
                                  .value(u"account"_s)
                                  .toObject()
                                  .value(u"deletionScheduledFor"_s)
                                  .toString();
    const QDateTime when = QDateTime::fromString(scheduled, Qt::ISODateWithMs);
    // A missing or null date reads as an empty string, which is not a valid time, so the test
    // stops here and prints what the backend gave.
    ASSERT_TRUE(when.isValid()) << scheduled.toStdString();
    auto *banner = find(u"welcome.reasonBanner"_s);
    ASSERT_TRUE(banner);
    // The day is taken in local time, because the same moment can fall on different days:
    // 2030-01-02T03:04:05Z is still January 1 in New York.
    EXPECT_EQ(labelTexts(banner),
              QStringList{u"Your account is scheduled for deletion on "_s +
                          englishDate(when.toLocalTime().date()) +
                          u". Until then you can still sign in, and you can cancel the deletion "
                          u"from Privacy & Data in the vantrel web app."_s});
    shoot(&gate, u"welcome-deletion-scheduled"_s);
}

TEST_F(DeleteAccountFlow, AFailedRequestKeepsTheSheetAndTheWordForAnotherTry)
{
    ASSERT_EQ(gate.screen(), GateScreen::content);
    // Only the first request fails. The second click below gets the backend's ordinary answer,
    // without a change to the fault.
    control(backend, u"fault"_s,
            {{u"path"_s, requestDeletion}, {u"status"_s, 500}, {u"times"_s, 1}});
    DeleteAccountSheet *sheet = openSheet();
    ASSERT_TRUE(sheet);
    type(u"deleteAccount.confirmField"_s, u"DELETE"_s);
    click(u"deleteAccount.confirm"_s);
    ASSERT_TRUE(RunningTask::waitUntil([&] { return !sheet->task()->isRunning(); }));
    EXPECT_EQ(sheet->task()->message(), u"Something went wrong. Please try again."_s);
    EXPECT_TRUE(sheet->isVisible());
    // The word is still there, so the next try needs nothing but the button.
    EXPECT_EQ(find<QLineEdit>(u"deleteAccount.confirmField"_s)->text(), u"DELETE"_s);
    shoot(sheet, u"delete-account-failed"_s);

    click(u"deleteAccount.confirm"_s);
    EXPECT_TRUE(showing(GateScreen::welcome));
}

TEST_F(DeleteAccountFlow, SigningOutWhileTheRequestWaitsLeavesNothingBehind)
{
    ASSERT_EQ(gate.screen(), GateScreen::content);
    // The delay keeps the request open long enough for the Escape key and the sign-out to happen
    // during it.
    control(backend, u"fault"_s,
            {{u"path"_s, requestDeletion}, {u"delayMs"_s, 1500}, {u"times"_s, 1}});
    // Turns null when the sheet is destroyed, which the wait below looks for.
    QPointer<DeleteAccountSheet> sheet = openSheet();
    ASSERT_TRUE(sheet);
    // Shares ownership of the task, so it can still be asked whether it runs after the sheet is
    // gone.
    const std::shared_ptr<AuthTask> task = sheet->task();
    type(u"deleteAccount.confirmField"_s, u"DELETE"_s);
    click(u"deleteAccount.confirm"_s);
    ASSERT_TRUE(task->isRunning());
    // Escape does not close the sheet while the request runs.
    QTest::keyClick(sheet, Qt::Key_Escape);
    EXPECT_TRUE(sheet->isVisible());

    // Signed out from elsewhere: the section and its sheet go while the request still waits.
    QCoro::waitFor(app.coordinator.signOut());
    EXPECT_TRUE(RunningTask::waitUntil([&] { return sheet == nullptr; }));
    EXPECT_FALSE(section->isVisible());
    // The limit of 10 seconds leaves ample room for the answer, held back for 1.5 seconds.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !task->isRunning(); }, 10000));
    EXPECT_TRUE(showing(GateScreen::welcome));
    EXPECT_FALSE(app.coordinator.isSignedIn());
}

// Where the user is, away from the app, when the answer of a deletion asked before a sign-out
// comes back: on a provider's page or at a passkey prompt, signing in as someone else.
enum class Away { providerPage, passkeyPrompt };

// Also the suffix of the test's name, so it can't contain spaces or punctuation.
const char *nameOf(Away away)
{
    return away == Away::providerPage ? "ProviderPage" : "PasskeyPrompt";
}

// GoogleTest finds this by the type of its argument and prints the name instead of a number in
// failures.
void PrintTo(Away away, std::ostream *os)
{
    *os << nameOf(away);
}

// The flow fixture already is a test class, so only the parameter interface is added;
// TestWithParam would bring in a second test base.
class LateDeletionAway : public DeleteAccountFlow, public ::testing::WithParamInterface<Away>
{};

// The member asks for the deletion and signs out while the answer is held. The newcomer starts to
// sign in, the answer is released at that point, and then the sign-in is completed.
TEST_P(LateDeletionAway, WaitsForTheSignInAndLeavesTheNewAccountAlone)
{
    const QString newcomer = u"newcomer@optarium.test"_s;
    ASSERT_EQ(gate.screen(), GateScreen::content);
    control(backend, u"createAccount"_s, {{u"email"_s, newcomer}, {u"password"_s, password}});
    WebFlowTest::SoftwareAuthenticator authenticator;
    gate.setPasskeyAuthenticator(&authenticator);
    // The held answer is a ready-made success with a date, as if the deletion had been scheduled.
    // The id is kept because the release below names the fault by it.
    const int faultId =
        control(
            backend, u"fault"_s,
            {{u"path"_s, requestDeletion},
             {u"hold"_s, true},
             {u"status"_s, 200},
             {u"body"_s,
              uR"({"result":{"data":{"json":{"success":true,"scheduledFor":"2030-01-02T03:04:05.000Z"}}}})"_s},
             {u"times"_s, 1}})
            .value(u"faultId"_s)
            .toInt();
    DeleteAccountSheet *sheet = openSheet();
    ASSERT_TRUE(sheet);
    const std::shared_ptr<AuthTask> deletion = sheet->task();
    type(u"deleteAccount.confirmField"_s, u"DELETE"_s);
    click(u"deleteAccount.confirm"_s);
    const auto asked = [&](const QString &path) {
        return control(backend, u"requests"_s, {{u"path"_s, path}})
            .value(u"requests"_s)
            .toArray()
            .size();
    };
    // Signing out earlier could overtake the request, and then there would be no held answer to
    // come back late.
    ASSERT_TRUE(RunningTask::waitUntil([&] { return asked(requestDeletion) == 1; }));
    QCoro::waitFor(app.coordinator.signOut());
    ASSERT_TRUE(showing(GateScreen::welcome));

    // The newcomer leaves the app for the provider's page or the passkey prompt.
    QPointer<Optarium::Platform::WebAuthDialog> dialog;
    click(u"welcome.signIn"_s);
    if (GetParam() == Away::providerPage) {
        auto *buttons = find<OAuthButtons>(QString());
        ASSERT_TRUE(buttons);
        // Both connections must exist before the click that opens the page, or its signals would
        // be missed.
        QObject::connect(buttons->webAuthSession(),
                         &Optarium::Platform::WebAuthSession::pageCreated, buttons,
                         [this](QObject *page) { certificate.trustIn(page); });
        QObject::connect(buttons->webAuthSession(),
                         &Optarium::Platform::WebAuthSession::dialogOpened, buttons,
                         [&dialog](Optarium::Platform::WebAuthDialog *d) { dialog = d; });
        click(u"signIn.provider.google"_s);
        // The dialog is null until it opens, so it is tested first. The path shows that the
        // provider's page was reached, and the title that its document has begun to load.
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                return dialog &&
                       enginePage(dialog->page())->url().path() == u"/__idp/authorize"_s &&
                       !enginePage(dialog->page())->title().isEmpty();
            },
            30000));
    } else {
        // The backend gets the authenticator's own credential and public key, so its answer counts
        // as the newcomer's.
        control(backend, u"registerPasskey"_s,
                {{u"email"_s, newcomer},
                 {u"credentialId"_s, authenticator.credentialIDText()},
                 {u"publicKey"_s, authenticator.publicKeyPEM()}});
        // Set before the click, so that the prompt stays open until answerPrompt() below.
        authenticator.holdsPrompt = true;
        click(u"signIn.passkey"_s);
        ASSERT_TRUE(RunningTask::waitUntil([&] { return authenticator.requests.size() == 1; }));
    }

    // The answer ends the deletion's task, and changes nothing while the newcomer is away.
    EXPECT_EQ(
        control(backend, u"release"_s, {{u"faultId"_s, faultId}}).value(u"released"_s).toInt(), 1);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !deletion->isRunning(); }, 10000));
    // The reason is still the plain sign-out. Had the late answer been applied, the newcomer would
    // see the member's deletion on the welcome screen.
    EXPECT_EQ(app.coordinator.authState(),
              LensBackend::AuthState::signedOut(LensBackend::SignedOutReason::signedOut()));
    EXPECT_EQ(gate.screen(), GateScreen::welcome);
    // The catalog is held even while nobody is signed in, and the late answer must not drop it.
    EXPECT_TRUE(app.coordinator.catalog());

    if (GetParam() == Away::providerPage) {
        enginePage(dialog->page())
            ->runJavaScript(u"document.getElementById('email').value = '%1';"
                            u"document.getElementById('continue').click()"_s.arg(newcomer));
    } else {
        authenticator.answerPrompt();
    }
    ASSERT_TRUE(showing(GateScreen::content));
    // Without an account the empty summary is compared, so the check fails instead of reading a
    // missing value.
    EXPECT_EQ(app.coordinator.account().value_or(LensBackend::AccountSummary{}).email, newcomer);
    EXPECT_TRUE(app.coordinator.catalog());
    // The field has to be present and null: a missing one would read as undefined, for which
    // isNull() is false.
    EXPECT_TRUE(control(backend, u"account"_s, {{u"email"_s, newcomer}})
                    .value(u"account"_s)
                    .toObject()
                    .value(u"deletionScheduledFor"_s)
                    .isNull());
}

// Both ways of being away go through the same checks, since only the start and the end of the
// sign-in differ.
INSTANTIATE_TEST_SUITE_P(All, LateDeletionAway,
                         ::testing::Values(Away::providerPage, Away::passkeyPrompt),
                         [](const auto &info) { return nameOf(info.param); });

} // namespace
