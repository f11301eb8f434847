#include "Optarium/Account/AccountText.h"
#include "Optarium/Kit/Keyboard.h"
#include "Optarium/Shell/SettingsView.h"
#include "tests/app/shell/ShellFlowFixture.h"
#include "tests/app/support/ReaderEvents.h"

#include <gtest/gtest.h>

#include <QAccessible>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QTest>

#include <algorithm>

using namespace Optarium;
using namespace Qt::Literals::StringLiterals;
using RunningTask::waitUntil;

namespace {

// The application against the local backend, under a reader that hears its events and acts
// in it as a reader or a dictation tool does: through the accessibility interface alone.
class ReaderAccount : public ApplicationFlow
{
protected:
    void SetUp() override
    {
        window = app->launch();
        ASSERT_NE(window, nullptr);
        ASSERT_EQ(events.start(), QString());
    }

    // Signed in with the catalog loaded, and Settings open and active.
    void openSettingsSignedIn()
    {
        ASSERT_NO_FATAL_FAILURE(signIn());
        ASSERT_TRUE(waitUntil([&] { return app->store()->loaded(); }));
        app->settingsAction()->trigger();
        ASSERT_NE(app->settingsWindow(), nullptr);
        ASSERT_TRUE(QTest::qWaitForWindowActive(app->settingsWindow()));
        ASSERT_TRUE(waitUntil(
            [&] { return usable(app->settingsWindow(), u"settings.account.signOut"_s); }));
    }

    void openSignIn()
    {
        ASSERT_TRUE(waitUntil([&] { return usable(window, u"welcome.signIn"_s); }));
        ASSERT_NO_FATAL_FAILURE(click(window, u"welcome.signIn"_s));
        ASSERT_TRUE(waitUntil([&] { return usable(window, u"signIn.email"_s); }));
    }

    Optarium::Shell::MainWindow *window = nullptr;
    ReaderEvents events;
};

// Text set or inserted through the interface is what the form acts on: "Sign in" enables as
// for typed text, and the address sent is the one the field shows, here made in two steps.
TEST_F(ReaderAccount, SignInTakesTheTextTheInterfacePutsIn)
{
    ASSERT_NO_FATAL_FAILURE(openSignIn());
    QWidget *submit = find(window, u"signIn.submit"_s);
    ASSERT_FALSE(submit->isEnabled());
    const QString start = u"shell@optarium"_s;
    ASSERT_TRUE(events.setText(u"Email"_s, start));
    ASSERT_TRUE(events.insertText(u"Email"_s, int(start.size()), u".test"_s));
    ASSERT_TRUE(events.setText(u"Password"_s, demoPassword));
    EXPECT_EQ(qobject_cast<QLineEdit *>(find(window, u"signIn.email"_s))->text(), demoEmail);
    ASSERT_TRUE(QTest::qWaitFor([&] { return submit->isEnabled(); }))
        << "the form never saw what its fields show";

    ASSERT_TRUE(events.press(u"Sign in"_s));
    EXPECT_TRUE(waitUntil([&] { return app->coordinator()->isSignedIn(); }));
}

TEST_F(ReaderAccount, ResetTakesTheAddressTheInterfacePutsIn)
{
    ASSERT_NO_FATAL_FAILURE(openSignIn());
    ASSERT_NO_FATAL_FAILURE(click(window, u"signIn.forgotPassword"_s));
    ASSERT_TRUE(waitUntil([&] { return usable(window, u"forgotPassword.email"_s); }));
    QWidget *submit = find(window, u"forgotPassword.submit"_s);
    // A pick the user replaces whole, as a dictation tool does.
    ASSERT_TRUE(events.setText(u"Email"_s, u"someone@else.test"_s));
    ASSERT_TRUE(events.setText(u"Email"_s, demoEmail));
    ASSERT_TRUE(QTest::qWaitFor([&] { return submit->isEnabled(); }))
        << "the form never saw what its field shows";

    ASSERT_TRUE(events.press(u"Send reset link"_s));
    auto *sent = qobject_cast<QLabel *>(find(window, u"forgotPassword.sent"_s));
    ASSERT_NE(sent, nullptr);
    ASSERT_TRUE(waitUntil([&] { return sent->isVisible(); }));
    EXPECT_TRUE(Account::withoutAddressBreaks(sent->text()).contains(demoEmail))
        << sent->text().toStdString();
}

// Settings opens with the account as one text: a reader that reads a window's longer labels
// as it opens reads the address with its caption, not the caption alone.
TEST_F(ReaderAccount, SettingsTellsTheAccountInOneText)
{
    ASSERT_NO_FATAL_FAILURE(openSettingsSignedIn());
    const QStringList labels = events.labels(app->settingsWindow()->windowTitle());
    EXPECT_TRUE(labels.contains(u"Signed in as "_s + demoEmail))
        << labels.join(u" | "_s).toStdString();
    EXPECT_FALSE(labels.contains(u"Signed in as"_s)) << labels.join(u" | "_s).toStdString();
    EXPECT_FALSE(labels.contains(demoEmail)) << labels.join(u" | "_s).toStdString();
}

// Each row title of Settings is the label of its control, folded and with About open: a
// reader reads it with the control, not as loose text when the window opens or comes back.
TEST_F(ReaderAccount, SettingsRowTitlesLabelTheirControls)
{
    ASSERT_NO_FATAL_FAILURE(openSettingsSignedIn());
    QWidget *settings = app->settingsWindow();
    auto *view = settings->findChild<Shell::SettingsView *>();
    ASSERT_NE(view, nullptr);
    view->setAboutExpanded(true);
    auto *lenses = view->findChild<QLabel *>(u"settings.about.lenses"_s);
    ASSERT_NE(lenses, nullptr);
    ASSERT_TRUE(waitUntil([&] { return lenses->isVisible(); }));
    const QList<std::pair<QString, QString>> labels = events.labelsFor(settings->windowTitle());
    const auto print = [&] {
        QStringList all;
        for (const auto &[label, target] : labels)
            all.append(label + u" → "_s + target);
        return all.join(u" | "_s).toStdString();
    };
    for (const QString &title :
         {u"Theme"_s, u"Close focus"_s, u"Weight"_s, u"Length, front Ø, image circle"_s,
          u"Catalog version"_s, u"Catalog data as of"_s, u"Manufacturers"_s, u"Series"_s,
          u"Lenses"_s, u"App version"_s}) {
        const auto row = std::find_if(labels.cbegin(), labels.cend(),
                                      [&](const auto &pair) { return pair.first == title; });
        ASSERT_NE(row, labels.cend()) << title.toStdString() << " not read: " << print();
        EXPECT_EQ(row->second, title) << print();
    }
}

// Signing out takes the account part off the form. The focus goes to the form's first
// control, which the reader hears, and then the reader is told what happened; Settings opened
// again after the next sign-in says it no more.
TEST_F(ReaderAccount, SigningOutIsAnnouncedAfterTheFocusLands)
{
    ASSERT_NO_FATAL_FAILURE(openSettingsSignedIn());
    QWidget *settings = app->settingsWindow();
    ASSERT_NO_FATAL_FAILURE(click(settings, u"settings.account.signOut"_s));
    ASSERT_TRUE(waitUntil(
        [&] { return usable(settings, u"settings.account.signOutConfirmation.signOut"_s); }));
    ASSERT_TRUE(events.settle());
    ASSERT_NO_FATAL_FAILURE(click(settings, u"settings.account.signOutConfirmation.signOut"_s));
    ASSERT_TRUE(waitUntil([&] { return !app->coordinator()->isSignedIn(); }));
    const QString showing = u"object:state-changed:showing"_s;
    EXPECT_TRUE(events.waitToHear({showing, u"Signed out"_s, 1, {}}));

    ASSERT_TRUE(waitUntil([&] { return settings->isActiveWindow(); }));
    const QList<QWidget *> stops = Kit::tabStops(settings);
    ASSERT_FALSE(stops.isEmpty());
    QWidget *focus = QApplication::focusWidget();
    ASSERT_NE(focus, nullptr) << "the focus on nothing";
    EXPECT_EQ(focus, stops.first())
        << focus->metaObject()->className() << " " << focus->accessibleName().toStdString();
    const QString focused = QAccessible::queryAccessibleInterface(focus)->text(QAccessible::Name);
    EXPECT_TRUE(events.waitToHear({u"object:state-changed:focused"_s, focused, 1, {}}));
    const QList<ReaderEvent> heard = events.heard();
    const auto at = [&](const QString &type, const QString &name) {
        return std::find_if(heard.cbegin(), heard.cend(),
                            [&](const ReaderEvent &e) {
                                return e.type == type && e.name == name && e.detail == 1;
                            }) -
               heard.cbegin();
    };
    EXPECT_LT(at(u"object:state-changed:focused"_s, focused), at(showing, u"Signed out"_s))
        << "the focus speech would cut the message off";

    settings->close();
    ASSERT_NO_FATAL_FAILURE(signIn());
    ASSERT_TRUE(events.settle());
    app->settingsAction()->trigger();
    ASSERT_TRUE(QTest::qWaitForWindowActive(settings));
    EXPECT_TRUE(events.waitToHear({u"window:activate"_s, settings->windowTitle(), 0, {}}));
    for (const ReaderEvent &event : events.heardOf(showing))
        EXPECT_FALSE(event.role == u"notification"_s && event.detail == 1)
            << ::testing::PrintToString(event);
}

} // namespace
