/*
 * Checks that the secondary windows can be worked from the keyboard alone. One parameterised test
 * builds each of three windows, puts the focus on its first control and expects either close key
 * to hide it, which makes six cases. The other test walks through the About window's version
 * label: Tab reaches it, the accessibility node describes it, and select and copy work on all or
 * part of the text.
 */
#include "Optarium/Kit/Keyboard.h"
#include "Optarium/Shell/AboutWindow.h"
#include "Optarium/Shell/MainWindow.h"
#include "Optarium/Shell/SettingsView.h"
#include "Optarium/Store/CatalogStore.h"
#include "tests/app/shell/ShellTestSupport.h"
#include "tests/app/support/Screenshots.h"

#include <gtest/gtest.h>

#include <QAccessible>
#include <QApplication>
#include <QClipboard>
#include <QLabel>
#include <QTest>

#include <functional>
#include <memory>

using namespace Optarium;
using namespace Optarium::Shell;
using namespace Qt::Literals::StringLiterals;

namespace {

struct SecondaryWindow
{
    const char *name;
    // A factory instead of a finished widget: each case gets a fresh window, and no widget has to
    // exist while the parameters are being registered.
    std::function<std::unique_ptr<QWidget>(CatalogStore *)> make;
};

// GoogleTest finds this by argument-dependent lookup and prints the name in failure messages
// instead of raw bytes.
void PrintTo(const SecondaryWindow &w, std::ostream *os)
{
    *os << w.name;
}

struct CloseKey
{
    const char *name;
    QKeyCombination key;
};

void PrintTo(const CloseKey &k, std::ostream *os)
{
    *os << k.name;
}

class CloseKeys : public testing::TestWithParam<std::tuple<SecondaryWindow, CloseKey>>
{};

// Settings and About close as a desktop's secondary windows do, from wherever the focus is.
TEST_P(CloseKeys, CloseTheWindow)
{
    const auto &[which, key] = GetParam();
    // Declared before the window so that it is destroyed after it, as the window may be using the
    // store.
    CatalogStore store;
    std::unique_ptr<QWidget> window = which.make(&store);
    window->show();
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    Kit::focusFirstControl(window.get());
    // A window without a focused child receives the key itself, so the shortcut must work there
    // too.
    QWidget *target = window->focusWidget() ? window->focusWidget() : window.get();
    QTest::keyClick(target, key.key.key(), key.key.keyboardModifiers());
    // The window is read after closing and freed by the unique_ptr, so closing may hide it but
    // must not delete it.
    EXPECT_FALSE(window->isVisible()) << "focus on " << target->metaObject()->className();
}

INSTANTIATE_TEST_SUITE_P(
    SecondaryWindows, CloseKeys,
    testing::Combine(
        testing::Values(
            SecondaryWindow{"Settings",
                            [](CatalogStore *store) {
                                return std::make_unique<SettingsWindow>(new SettingsView(
                                    store, nullptr, nullptr,
                                    ShellInstallation::info(u"http://127.0.0.1:1"_s), {}));
                            }},
            SecondaryWindow{
                "SettingsMisconfigured",
                [](CatalogStore *) { return std::make_unique<SettingsWindow>(nullptr); }},
            SecondaryWindow{"About",
                            [](CatalogStore *) {
                                return std::make_unique<AboutWindow>(ShellInstallation::info({}));
                            }}),
        testing::Values(CloseKey{"Escape", Qt::Key_Escape},
                        CloseKey{"CtrlW", Qt::CTRL | Qt::Key_W})),
    [](const testing::TestParamInfo<CloseKeys::ParamType> &info) {
        // Gives names such as SettingsEscape. GoogleTest wants them unique and made of letters,
        // digits and underscores, hence "CtrlW" without a plus sign.
        return std::string(std::get<0>(info.param).name) + std::get<1>(info.param).name;
    });

// The version can be reached with Tab, read by a screen reader and copied without a mouse.
TEST(AboutVersion, TabReachesItAndTheKeyboardCopiesIt)
{
    QAccessible::setActive(true);
    AboutWindow window(ShellInstallation::info({}));
    window.show();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    auto *version = window.findChild<QLabel *>(u"about.version"_s);
    ASSERT_NE(version, nullptr);
    // The label is the only stop, so the single Tab below is enough to reach it.
    EXPECT_EQ(Kit::tabStops(&window), QList<QWidget *>{version});
    // It opens without a caret in the version; Tab puts it there.
    EXPECT_FALSE(version->hasFocus());
    QTest::keyClick(&window, Qt::Key_Tab);
    ASSERT_TRUE(version->hasFocus());
    QAccessibleInterface *node = QAccessible::queryAccessibleInterface(version);
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(node->text(QAccessible::Name), u"Version 1.0.0 (7)"_s);
    EXPECT_TRUE(node->state().focusable);
    EXPECT_TRUE(node->state().focused);

    // Emptied first, so that text left from earlier cannot pass for a successful copy.
    QApplication::clipboard()->clear();
    QTest::keyClick(version, Qt::Key_A, Qt::ControlModifier);
    EXPECT_EQ(version->selectedText(), u"Version 1.0.0 (7)"_s);
    QTest::keyClick(version, Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(QApplication::clipboard()->text(), u"Version 1.0.0 (7)"_s);
    OptariumTest::shoot(&window, u"about-version-selected"_s);
    // Part of it, as with a mouse.
    QTest::keyClick(version, Qt::Key_Home);
    // From the start of the line this selects one word. The selection may take in the space after
    // it, so the text is trimmed before comparing.
    QTest::keyClick(version, Qt::Key_Right, Qt::ShiftModifier | Qt::ControlModifier);
    EXPECT_EQ(version->selectedText().trimmed(), u"Version"_s);
    // The switch is process-wide, so it is turned off again for the tests that follow.
    QAccessible::setActive(false);
}

} // namespace
