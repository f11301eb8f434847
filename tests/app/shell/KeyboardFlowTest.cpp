#include "Optarium/Browser/BrowserRootView.h"
#include "Optarium/Shell/SettingsView.h"
#include "tests/app/shell/ShellFlowFixture.h"
#include "tests/app/support/Screenshots.h"

#include <QAbstractScrollArea>
#include <QAccessible>
#include <QAction>
#include <QApplication>
#include <QLineEdit>

#include <iostream>

using namespace Optarium;
using namespace Qt::Literals::StringLiterals;
using RunningTask::waitUntil;

namespace {

// Each screen opens with the focus on its first field (else its first button), never on a
// scroll area and never on nothing, as the keyboard finds it.
class KeyboardFlow : public ApplicationFlow
{
protected:
    struct Opened
    {
        QString screen;
        QString focus; // the focused control's accessible name
    };

    static QString focusedName(QWidget *window)
    {
        QWidget *focus = window->focusWidget();
        if (!focus)
            return u"<nothing>"_s;
        if (qobject_cast<QAbstractScrollArea *>(focus) && focus->objectName() != u"seriesList"_s)
            return u"<scroll area>"_s;
        QAccessibleInterface *a = QAccessible::queryAccessibleInterface(focus);
        return a ? a->text(QAccessible::Name) : u"<no interface>"_s;
    }

    // Waits until the window's focus rests on a control; returns its name.
    static QString settledFocus(QWidget *window, const QString &expected)
    {
        waitUntil([&] { return focusedName(window) == expected; });
        std::cout << "  focus: " << focusedName(window).toStdString() << '\n';
        return focusedName(window);
    }
};

TEST_F(KeyboardFlow, EveryScreenOpensOnItsFirstControlAndTheKeyboardSignsIn)
{
    Shell::MainWindow *window = app->launch();
    ASSERT_TRUE(waitUntil([&] { return usable(window, u"welcome.signIn"_s); }));
    QApplication::setActiveWindow(window);

    const QList<Opened> expected{
        {u"welcome"_s, u"Sign in"_s},
        {u"sign-in"_s, u"Email"_s},
        {u"signed in"_s, u"Settings"_s},
        {u"settings window"_s, u"Sign out"_s},
    };
    QList<Opened> seen;

    seen.append({u"welcome"_s, settledFocus(window, expected.at(0).focus)});
    OptariumTest::shoot(window, u"keyboard-welcome-focus"_s);
    // Return presses the focused button.
    QTest::keyClick(window->focusWidget(), Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] { return usable(window, u"signIn.email"_s); }));
    seen.append({u"sign-in"_s, settledFocus(window, expected.at(1).focus)});
    OptariumTest::shoot(window, u"keyboard-sign-in-focus"_s);

    // The whole sign-in from the keyboard: Return in the e-mail field moves on, Return in
    // the password field submits.
    QTest::keyClicks(window->focusWidget(), demoEmail);
    QTest::keyClick(window->focusWidget(), Qt::Key_Return);
    EXPECT_EQ(window->focusWidget(), find(window, u"signIn.password"_s));
    QTest::keyClicks(window->focusWidget(), demoPassword);
    QTest::keyClick(window->focusWidget(), Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] { return app->store()->loaded(); }));
    ASSERT_TRUE(waitUntil([&] { return window->findChild<BrowserRootView *>() != nullptr; }));
    seen.append({u"signed in"_s, settledFocus(window, expected.at(2).focus)});
    OptariumTest::shoot(window, u"keyboard-signed-in-focus"_s);

    app->settingsAction()->trigger();
    QWidget *settings = app->settingsWindow();
    ASSERT_NE(settings, nullptr);
    ASSERT_TRUE(waitUntil([&] { return settings->isVisible(); }));
    QApplication::setActiveWindow(settings);
    seen.append({u"settings window"_s, settledFocus(settings, expected.at(3).focus)});
    OptariumTest::shoot(settings, u"keyboard-settings-focus"_s);

    for (qsizetype i = 0; i < expected.size(); ++i) {
        std::cout << "  " << seen.at(i).screen.toStdString() << ": "
                  << seen.at(i).focus.toStdString() << '\n';
        EXPECT_EQ(seen.at(i).focus, expected.at(i).focus) << expected.at(i).screen.toStdString();
    }
    // No scroll area anywhere is a Tab stop. The lists are, and so is the lens table's row
    // of column titles: a control (arrows move, Space sorts) that is a scroll area by class
    // only.
    const QStringList controls{u"seriesList"_s, u"lensTable"_s, u"lensTableHeader"_s};
    for (QWidget *top : {static_cast<QWidget *>(window), settings}) {
        for (auto *area : top->findChildren<QAbstractScrollArea *>()) {
            if (controls.contains(area->objectName()))
                continue;
            EXPECT_EQ(area->focusPolicy() & Qt::TabFocus, 0)
                << area->metaObject()->className() << " " << area->objectName().toStdString();
        }
    }
}

} // namespace
