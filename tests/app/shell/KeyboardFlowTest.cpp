#include "Optarium/Account/WelcomeView.h"
#include "Optarium/Browser/BrowserRootView.h"
#include "Optarium/Kit/Keyboard.h"
#include "Optarium/Kit/QVSegmented.h"
#include "Optarium/Kit/ViewSettings.h"
#include "Optarium/Shell/SettingsView.h"
#include "core/UserDefaults.h"
#include "tests/app/shell/ShellFlowFixture.h"
#include "tests/app/support/Screenshots.h"

#include <QAbstractButton>
#include <QAbstractScrollArea>
#include <QAccessible>
#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QLineEdit>
#include <QPointer>
#include <QTemporaryDir>

#include <iostream>

using namespace Optarium;
using namespace Qt::Literals::StringLiterals;
using RunningTask::waitUntil;

namespace {

// Each screen opens with the focus on its first field (else its first button), never on a
// scroll area and never on nothing, as the keyboard finds it. The welcome screen and the
// signed-in window open with the focus on themselves, so a stray key aims at nothing; the
// first Tab reaches the first control. A ring shows only once the user is on the keyboard.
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
        if (qobject_cast<BrowserRootView *>(focus))
            return u"<the window>"_s;
        if (qobject_cast<Account::WelcomeView *>(focus))
            return u"<the welcome screen>"_s;
        QAccessibleInterface *a = QAccessible::queryAccessibleInterface(focus);
        return a ? a->text(QAccessible::Name) : u"<no interface>"_s;
    }

    // The welcome screen holds the focus itself, at launch as after a sign-out: Space and
    // Return do nothing, no ring shows; the first Tab reaches "Sign in" with its ring, and
    // Shift+Tab from the screen the last control.
    void expectWelcomeHoldsTheFocus(Shell::MainWindow *window, const QString &shot)
    {
        ASSERT_TRUE(waitUntil([&] { return usable(window, u"welcome.signIn"_s); }));
        QApplication::setActiveWindow(window);
        ASSERT_EQ(settledFocus(window, u"<the welcome screen>"_s), u"<the welcome screen>"_s);
        QWidget *screen = window->focusWidget();
        auto *navigation = screen->findChild<QWidget *>(u"navigation.title"_s);
        for (const Qt::Key key : {Qt::Key_Space, Qt::Key_Return, Qt::Key_Enter})
            QTest::keyClick(window->focusWidget(), key);
        QTest::qWait(150);
        EXPECT_EQ(window->focusWidget(), screen) << "no stray key acts";
        EXPECT_FALSE(navigation && navigation->isVisible()) << "no screen was opened";
        for (QWidget *w : window->findChildren<QWidget *>())
            EXPECT_EQ(Kit::focusRingsOn(w), Kit::FocusRings{});
        OptariumTest::shoot(window, shot);
        QTest::keyClick(window->focusWidget(), Qt::Key_Tab);
        EXPECT_EQ(focusedName(window), u"Sign in"_s);
        EXPECT_EQ(Kit::focusRingsOn(window->focusWidget()), (Kit::FocusRings{true, false}));
        OptariumTest::shoot(window, shot + u"-tab"_s);
        screen->setFocus(Qt::OtherFocusReason);
        QTest::keyClick(window->focusWidget(), Qt::Key_Tab, Qt::ShiftModifier);
        EXPECT_NE(window->focusWidget(), screen);
        EXPECT_TRUE(screen->isAncestorOf(window->focusWidget()));
        window->findChild<QWidget *>(u"welcome.signIn"_s)->setFocus(Qt::TabFocusReason);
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
        {u"welcome"_s, u"<the welcome screen>"_s}, {u"sign-in"_s, u"Email"_s},
        {u"signed in"_s, u"<the window>"_s},       {u"signed in, Tab"_s, u"Settings"_s},
        {u"settings window"_s, u"Sign out"_s},
    };
    QList<Opened> seen;

    seen.append({u"welcome"_s, settledFocus(window, expected.at(0).focus)});
    ASSERT_NO_FATAL_FAILURE(expectWelcomeHoldsTheFocus(window, u"keyboard-welcome-focus"_s));
    // Tab shows the ring, one, drawn by the button, and Shift+Tab comes back with it.
    QTest::keyClick(window->focusWidget(), Qt::Key_Tab);
    EXPECT_EQ(focusedName(window), u"Create account"_s);
    QTest::keyClick(window->focusWidget(), Qt::Key_Tab, Qt::ShiftModifier);
    EXPECT_EQ(focusedName(window), u"Sign in"_s);
    EXPECT_EQ(Kit::focusRingsOn(window->focusWidget()), (Kit::FocusRings{true, false}));
    OptariumTest::shoot(window, u"keyboard-welcome-ring"_s);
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
    QTest::keyClick(window->focusWidget(), Qt::Key_Tab);
    seen.append({u"signed in, Tab"_s, focusedName(window)});
    EXPECT_EQ(Kit::focusRingsOn(window->focusWidget()), (Kit::FocusRings{true, false}));
    OptariumTest::shoot(window, u"keyboard-signed-in-tab"_s);

    app->settingsAction()->trigger();
    QWidget *settings = app->settingsWindow();
    ASSERT_NE(settings, nullptr);
    ASSERT_TRUE(waitUntil([&] { return settings->isVisible(); }));
    QApplication::setActiveWindow(settings);
    seen.append({u"settings window"_s, settledFocus(settings, expected.at(4).focus)});
    OptariumTest::shoot(settings, u"keyboard-settings-focus"_s);
    // About draws no ring of its own: the kit's shows whole on it, not as a line below.
    for (int i = 0; i < 20 && focusedName(settings) != u"About"_s; ++i)
        QTest::keyClick(settings->focusWidget(), Qt::Key_Tab);
    ASSERT_EQ(focusedName(settings), u"About"_s);
    EXPECT_EQ(Kit::focusRingsOn(settings->focusWidget()), (Kit::FocusRings{false, true}));
    OptariumTest::shoot(settings, u"keyboard-settings-about-ring"_s);

    for (qsizetype i = 0; i < expected.size(); ++i) {
        std::cout << "  " << seen.at(i).screen.toStdString() << ": "
                  << seen.at(i).focus.toStdString() << '\n';
        EXPECT_EQ(seen.at(i).focus, expected.at(i).focus) << expected.at(i).screen.toStdString();
    }

    // Signed out, the welcome screen opens as it did at launch.
    settings->close();
    QCoro::waitFor(app->coordinator()->signOut());
    ASSERT_TRUE(waitUntil([&] { return usable(window, u"welcome.signIn"_s); }));
    ASSERT_NO_FATAL_FAILURE(
        expectWelcomeHoldsTheFocus(window, u"keyboard-welcome-after-sign-out"_s));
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

// Settings is kept between visits: each visit shows a ring as the input that opened it says,
// whatever the visit before. The sign-out question and the delete sheet delete themselves as
// they close; the input that closed them is still what Settings behind them shows.
TEST_F(KeyboardFlow, SettingsAndItsQuestionsTakeTheInputThatOpensOrClosesThem)
{
    Shell::MainWindow *window = app->launch();
    ASSERT_NO_FATAL_FAILURE(signInOnScreens(window));
    auto *root = window->findChild<BrowserRootView *>();
    ASSERT_NE(root, nullptr);
    QWidget *gear = root->tabChain().first();
    QWidget *settings = nullptr;
    const auto ringOn = [](QWidget *w) {
        const Kit::FocusRings rings = Kit::focusRingsOn(w);
        return rings.own || rings.kit;
    };
    // The window manager activates a window that is shown, or left behind by one that closed.
    const auto activate = [](QWidget *w) {
        w->activateWindow();
        QApplication::setActiveWindow(w);
        return QTest::qWaitForWindowActive(w);
    };
    // The gear pressed with Return (reached by Tab) or clicked; Settings' focus.
    const auto openSettings = [&](bool key) -> QWidget * {
        if (!activate(window))
            return nullptr;
        if (key) {
            for (int i = 0; i < 10 && window->focusWidget() != gear; ++i)
                QTest::keyClick(window->focusWidget(), Qt::Key_Tab);
            QTest::keyClick(gear, Qt::Key_Return);
        } else {
            QTest::mouseClick(gear, Qt::LeftButton);
        }
        if (!waitUntil([&] { return app->settingsWindow() && app->settingsWindow()->isVisible(); }))
            return nullptr;
        settings = app->settingsWindow();
        if (!activate(settings) || !waitUntil([&] { return settings->focusWidget(); }))
            return nullptr;
        return settings->focusWidget();
    };
    // Settings takes its control a turn after it shows, on a busy machine after a focus on its
    // way there: the focus it rests on counts.
    const auto focusRestsOn = [&](QWidget *w) {
        return waitUntil([&] { return settings->focusWidget() == w; });
    };
    // A button of Settings clicked (it may leave the focus where it was), and the window it opens
    // (the sign-out question, the delete sheet; each deletes itself as it closes) closed with
    // Escape or its "Cancel".
    const auto openAndClose = [&](QWidget *button, bool key) {
        QTest::mouseClick(button, Qt::LeftButton);
        QPointer<QDialog> opened;
        ASSERT_TRUE(waitUntil([&] {
            for (QDialog *d : settings->findChildren<QDialog *>())
                if (d->isVisible())
                    opened = d;
            return !opened.isNull();
        }));
        ASSERT_TRUE(activate(opened));
        if (key) {
            QTest::keyClick(opened->focusWidget() ? opened->focusWidget() : opened.data(),
                            Qt::Key_Escape);
        } else {
            QAbstractButton *cancel = nullptr;
            for (auto *b : opened->findChildren<QAbstractButton *>())
                if (b->accessibleName() == u"Cancel"_s)
                    cancel = b;
            ASSERT_NE(cancel, nullptr);
            QTest::mouseClick(cancel, Qt::LeftButton);
        }
        ASSERT_TRUE(waitUntil([&] { return opened.isNull(); }));
        ASSERT_TRUE(activate(settings));
        ASSERT_NE(settings->focusWidget(), nullptr);
    };

    QWidget *signOut = openSettings(true);
    ASSERT_NE(signOut, nullptr);
    ASSERT_EQ(settledFocus(settings, u"Sign out"_s), u"Sign out"_s);
    EXPECT_TRUE(ringOn(signOut)) << "opened with a key";
    QTest::keyClick(signOut, Qt::Key_Escape);
    ASSERT_FALSE(settings->isVisible());

    ASSERT_NE(openSettings(false), nullptr);
    ASSERT_TRUE(focusRestsOn(signOut)) << focusedName(settings).toStdString();
    EXPECT_FALSE(ringOn(signOut)) << "opened again by a click, after a visit on the keyboard";
    OptariumTest::shoot(settings, u"keyboard-settings-reopened-by-a-click"_s);

    // The sign-out question, then the delete sheet.
    QWidget *deleteAccount = settings->findChild<QWidget *>(u"settings.account.delete"_s);
    ASSERT_NE(deleteAccount, nullptr);
    for (QWidget *button : {signOut, deleteAccount}) {
        const std::string opener = button->objectName().toStdString();
        ASSERT_NO_FATAL_FAILURE(openAndClose(button, true));
        EXPECT_TRUE(ringOn(settings->focusWidget()))
            << opener << ": opened by a click, closed with Escape";
        OptariumTest::shoot(settings, u"keyboard-escape-from-"_s + button->objectName());
        ASSERT_NO_FATAL_FAILURE(openAndClose(button, false));
        EXPECT_FALSE(ringOn(settings->focusWidget())) << opener << ": closed with Cancel";
    }
    QWidget *behind = settings->focusWidget();
    // Closed from its title bar, which the application does not see.
    settings->close();

    ASSERT_NE(openSettings(true), nullptr);
    ASSERT_TRUE(focusRestsOn(behind)) << focusedName(settings).toStdString();
    EXPECT_TRUE(ringOn(behind)) << "opened again with a key, after a visit with the mouse";
    OptariumTest::shoot(settings, u"keyboard-settings-reopened-with-a-key"_s);
}

} // namespace

namespace {

struct PickerKeys
{
    const char *key;
    const char *stored;  // the value before the keys
    const char *stop;    // what Tab reaches in the group
    Qt::Key press;       // then this key
    const char *reached; // the segment focused after it
    const char *written; // the stored value after it
};

void PrintTo(const PickerKeys &c, std::ostream *os)
{
    *os << c.key << ' ' << c.stored;
}

class SettingsPickerKeys : public ::testing::TestWithParam<PickerKeys>
{};

// Each picker of the settings window is one Tab stop, its chosen segment, and the arrows
// move the choice with the focus, writing the setting, as in the main window's groups.
TEST_P(SettingsPickerKeys, TheStopIsTheChoiceAndArrowsChoose)
{
    const PickerKeys &c = GetParam();
    QTemporaryDir dir;
    Kit::ViewSettings settings(
        std::make_shared<LensCore::SettingsUserDefaults>(dir.filePath(u"s.ini"_s)));
    const QString key = QString::fromLatin1(c.key);
    settings.setValue(key, QString::fromLatin1(c.stored));
    CatalogStore store;
    Shell::SettingsWindow window(new Shell::SettingsView(&store, nullptr, &settings, {}, {}));
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    QApplication::setActiveWindow(&window);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    Kit::QVSegmented *picker = window.findChild<Shell::SettingsView *>()->segmented(key);
    ASSERT_NE(picker, nullptr);

    // Tab round the window from its first control; the picker's stops on the way.
    ASSERT_TRUE(QTest::qWaitFor([&] { return window.focusWidget() != nullptr; }));
    QWidget *start = window.focusWidget();
    QList<QWidget *> inPicker;
    for (int i = 0; i < 40; ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        if (picker->isAncestorOf(QApplication::focusWidget()))
            inPicker.append(QApplication::focusWidget());
        if (QApplication::focusWidget() == start)
            break;
    }
    ASSERT_EQ(inPicker.size(), 1) << "one stop for the group";
    QWidget *stop = inPicker.first();
    EXPECT_EQ(stop->accessibleName(), QString::fromLatin1(c.stop));
    EXPECT_TRUE(static_cast<QAbstractButton *>(stop)->isChecked());

    stop->setFocus(Qt::TabFocusReason);
    QTest::keyClick(stop, c.press);
    QWidget *now = QApplication::focusWidget();
    ASSERT_TRUE(picker->isAncestorOf(now));
    EXPECT_EQ(now->accessibleName(), QString::fromLatin1(c.reached));
    EXPECT_TRUE(static_cast<QAbstractButton *>(now)->isChecked());
    EXPECT_EQ(Kit::focusRingsOn(now), (Kit::FocusRings{true, false}));
    EXPECT_EQ(settings.string(key, {}), QString::fromLatin1(c.written));
    // Shift+Tab then Tab come back to the new choice.
    QTest::keyClick(now, Qt::Key_Tab, Qt::ShiftModifier);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), now);
    OptariumTest::shoot(&window, u"settings-picker-keys-"_s + key);
}

INSTANTIATE_TEST_SUITE_P(
    Shell, SettingsPickerKeys,
    ::testing::Values(PickerKeys{"theme", "dark", "Dark", Qt::Key_Left, "Light", "light"},
                      PickerKeys{"unitDist", "both", "Both", Qt::Key_Left, "Imperial", "ft"},
                      PickerKeys{"unitDist", "m", "Metric", Qt::Key_Right, "Imperial", "ft"},
                      PickerKeys{"unitWeight", "lb", "lb", Qt::Key_Down, "Both", "both"},
                      PickerKeys{"unitDim", "mm", "mm", Qt::Key_Left, "mm", "mm"}),
    [](const auto &info) {
        return std::string(info.param.key) + "_" + info.param.stored + "_" +
               std::to_string(int(info.index));
    });

} // namespace
