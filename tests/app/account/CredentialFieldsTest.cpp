/*
 * Drives the email and password fields with simulated keys and checks what they report. The
 * fixture keeps the latest text from each edit signal, and its submit handler joins the two as
 * "email|password", so a recorded submission shows what the listeners knew at that moment.
 */
#include "Optarium/Account/AuthField.h"
#include "Optarium/Account/CredentialFields.h"
#include "tests/support/QtPrinters.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QSignalSpy>
#include <QTest>

using namespace Optarium::Account;
using namespace Qt::Literals::StringLiterals;

namespace {

class CredentialFieldsTest : public ::testing::Test
{
public:
    CredentialFieldsTest()
    {
        // Reads the stored strings when it is called, so an edit signal arriving after the
        // submission would leave old text in the record.
        fields.setOnSubmit([this] { submitted.append(lastEmail + u"|"_s + lastPassword); });
        QObject::connect(&fields, &CredentialFields::emailEdited,
                         [this](const QString &email) { lastEmail = email; });
        QObject::connect(&fields, &CredentialFields::passwordEdited,
                         [this](const QString &password) { lastPassword = password; });
        fields.resize(420, 200);
        fields.show();
        // Widgets get keyboard focus only in an active window; the hasFocus() checks depend on
        // this.
        QApplication::setActiveWindow(&fields);
        fields.emailField()->setFocus();
    }

    CredentialFields fields;
    QString lastEmail;
    QString lastPassword;
    QStringList submitted;
};

TEST_F(CredentialFieldsTest, BindingsFollowEveryKeystroke)
{
    QSignalSpy edits(&fields, &CredentialFields::emailEdited);
    QTest::keyClicks(fields.emailField(), u"ab"_s);
    // One signal for each key: "ab" gives two.
    EXPECT_EQ(edits.count(), 2);
    EXPECT_EQ(lastEmail, u"ab"_s);
    EXPECT_EQ(fields.emailField()->objectName(), u"signIn.email"_s);
    EXPECT_EQ(fields.emailField()->accessibleName(), u"Email"_s);
    EXPECT_EQ(fields.passwordField()->objectName(), u"signIn.password"_s);
    EXPECT_EQ(fields.passwordField()->accessibleName(), u"Password"_s);
    EXPECT_EQ(fields.passwordField()->echoMode(), QLineEdit::Password);
    EXPECT_EQ(fields.emailField()->height(), AuthField::fieldHeight);
}

TEST_F(CredentialFieldsTest, ReturnMovesOnThenSubmitsWithTheLatestText)
{
    QTest::keyClicks(fields.emailField(), u"a@b.c"_s);
    fields.passwordField()->setText(u"pw"_s); // set, not typed
    QTest::keyClick(fields.emailField(), Qt::Key_Return);
    EXPECT_TRUE(fields.passwordField()->hasFocus());
    // Return in the email field only moves the focus; submitting is left to the password field.
    EXPECT_TRUE(submitted.isEmpty());
    QTest::keyClick(fields.passwordField(), Qt::Key_Return);
    EXPECT_EQ(submitted, QStringList{u"a@b.c|pw"_s});
}

TEST_F(CredentialFieldsTest, TabGoesToThePassword)
{
    QTest::keyClick(fields.emailField(), Qt::Key_Tab);
    EXPECT_TRUE(fields.passwordField()->hasFocus());
}

TEST_F(CredentialFieldsTest, SettingTheShownTextLeavesTheCaretAlone)
{
    QTest::keyClicks(fields.emailField(), u"abcdef"_s);
    fields.emailField()->setCursorPosition(2);
    // QLineEdit::setText() moves the caret to the end, so writing back identical text would make
    // it jump from 2 to 6 while the user edits. Different text must still replace what is shown.
    fields.setEmail(u"abcdef"_s);
    EXPECT_EQ(fields.emailField()->cursorPosition(), 2);
    fields.setEmail(u"other"_s);
    EXPECT_EQ(fields.email(), u"other"_s);
}

} // namespace
