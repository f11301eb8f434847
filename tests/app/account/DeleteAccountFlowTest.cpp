#include "Optarium/Account/AccountSection.h"
#include "Optarium/Account/AccountText.h"
#include "Optarium/Account/DeleteAccountSheet.h"
#include "Optarium/Account/SymbolLabel.h"
#include "tests/app/account/WebFlowFixture.h"

#include <QVBoxLayout>

#include <gtest/gtest.h>

using namespace Optarium::Account;
using namespace Qt::Literals::StringLiterals;
using WebFlowTest::control;
using WebFlowTest::labelTexts;

namespace {

const QString member = u"member@optarium.test"_s;
const QString password = u"correct-horse-9"_s;
const QString requestDeletion = u"/api/trpc/accountDeletion.requestDeletion"_s;

// A signed-in member with the catalog, and the settings window's account section beside the
// main window, in an English locale so the dates read "December 15, 2026".
class DeleteAccountFlow : public WebFlowTest::Screens
{
protected:
    DeleteAccountFlow()
    {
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
        QCoro::waitFor(app.coordinator.auth().signIn(member, password, std::nullopt));
        QCoro::waitFor(app.coordinator.didAuthenticate());
        showing(GateScreen::content);
    }

    ~DeleteAccountFlow() override { QLocale::setDefault(QLocale::c()); }

    static QString englishDate(const QDate &date)
    {
        return QLocale(QLocale::English, QLocale::UnitedStates).toString(date, u"MMMM d, yyyy"_s);
    }

    DeleteAccountSheet *openSheet()
    {
        click(u"settings.account.delete"_s);
        return find<DeleteAccountSheet>(u"deleteAccount.sheet"_s);
    }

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
    const QString today30 = englishDate(QDate::currentDate().addDays(30));
    auto *dateLine = find<SymbolLabel>(u"deleteAccount.when"_s);
    ASSERT_TRUE(dateLine);
    EXPECT_EQ(dateLine->text(), u"Deletion is completed 30 days from today, on "_s + today30 +
                                u". You are signed out of Optarium now."_s);
    auto *confirm = find<QAbstractButton>(u"deleteAccount.confirm"_s);
    type(u"deleteAccount.confirmField"_s, u"delete"_s);
    EXPECT_FALSE(confirm->isEnabled());
    shoot(sheet, u"delete-account-sheet"_s);
    find<QLineEdit>(u"deleteAccount.confirmField"_s)->clear();
    type(u"deleteAccount.confirmField"_s, u"DELETE"_s);
    EXPECT_TRUE(confirm->isEnabled());

    click(u"deleteAccount.confirm"_s);
    ASSERT_TRUE(showing(GateScreen::welcome));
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
    ASSERT_TRUE(when.isValid()) << scheduled.toStdString();
    auto *banner = find(u"welcome.reasonBanner"_s);
    ASSERT_TRUE(banner);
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
    control(backend, u"fault"_s, {{u"path"_s, requestDeletion}, {u"status"_s, 500}, {u"times"_s, 1}});
    DeleteAccountSheet *sheet = openSheet();
    ASSERT_TRUE(sheet);
    type(u"deleteAccount.confirmField"_s, u"DELETE"_s);
    click(u"deleteAccount.confirm"_s);
    ASSERT_TRUE(RunningTask::waitUntil([&] { return !sheet->task()->isRunning(); }));
    EXPECT_EQ(sheet->task()->message(), u"Something went wrong. Please try again."_s);
    EXPECT_TRUE(sheet->isVisible());
    EXPECT_EQ(find<QLineEdit>(u"deleteAccount.confirmField"_s)->text(), u"DELETE"_s);
    shoot(sheet, u"delete-account-failed"_s);

    click(u"deleteAccount.confirm"_s);
    EXPECT_TRUE(showing(GateScreen::welcome));
}

TEST_F(DeleteAccountFlow, SigningOutWhileTheRequestWaitsLeavesNothingBehind)
{
    ASSERT_EQ(gate.screen(), GateScreen::content);
    control(backend, u"fault"_s, {{u"path"_s, requestDeletion}, {u"delayMs"_s, 1500}, {u"times"_s, 1}});
    QPointer<DeleteAccountSheet> sheet = openSheet();
    ASSERT_TRUE(sheet);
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
    EXPECT_TRUE(QTest::qWaitFor([&] { return !task->isRunning(); }, 10000));
    EXPECT_TRUE(showing(GateScreen::welcome));
    EXPECT_FALSE(app.coordinator.isSignedIn());
}

} // namespace
