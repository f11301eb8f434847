#include "Optarium/Kit/Keyboard.h"
#include "Optarium/Kit/Motion.h"
#include "Optarium/Kit/Theme.h"
#include "tests/support/UserFolders.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QApplication>
#include <QFile>
#include <QStyleFactory>
#include <QTemporaryDir>
#include <QtGui/private/qguiapplication_p.h>

#include <cstdlib>
#include <string_view>
#include <unistd.h>

namespace {

// Each test starts as the application does: no key or click seen yet, no pointer position
// known. The keyboard habits keep the last input app-wide, and a window a test opens takes
// it; Qt sends no move to where the pointer already is, so a test that rests it where an
// earlier one left it would tell its window nothing.
class FreshStart final : public ::testing::EmptyTestEventListener
{
    void OnTestStart(const ::testing::TestInfo &) override
    {
        Optarium::Kit::forgetLastInput();
        QGuiApplicationPrivate::lastCursorPosition.reset();
    }
};

} // namespace

// Window tests: a QApplication on the offscreen platform, Fusion and the kit's light
// palette, animations landing at once, and every per-user folder in a throw-away place.
int main(int argc, char **argv)
{
    QTemporaryDir home;
    if (!home.isValid())
        return 2;
    isolateUserFolders(home);
    // Offscreen on a 1920 × 1080 desktop screen rather than the plugin's 800 × 800, which
    // is smaller than a main window's minimum: main windows open fitted to their screen.
    const char *platform = std::getenv("QT_QPA_PLATFORM");
    if (!platform || std::string_view(platform) == "offscreen") {
        QFile screens(home.filePath(QStringLiteral("screens.json")));
        if (!screens.open(QIODevice::WriteOnly) ||
            screens.write(R"({"screens": [{"name": "Desktop", "x": 0, "y": 0, "width": 1920,
                "height": 1080, "logicalDpi": 96, "logicalBpi": 96, "dpr": 1}]})") < 0)
            return 2;
        screens.close();
        ::setenv(
            "QT_QPA_PLATFORM",
            (QStringLiteral("offscreen:configfile=") + screens.fileName()).toUtf8().constData(), 1);
    }
    // Chromium refuses to run as root with its sandbox; only the tests turn it off.
    if (::geteuid() == 0)
        ::setenv("QTWEBENGINE_DISABLE_SANDBOX", "1", 1);
#ifdef OPTARIUM_WEB_MODULE_DIR
    ::setenv("OPTARIUM_WEB_MODULE_DIR", OPTARIUM_WEB_MODULE_DIR, 0);
#endif
    ::setenv("QTWEBENGINE_CHROMIUM_FLAGS",
             "--disable-gpu --disable-background-networking --disable-component-update", 0);

    ::testing::InitGoogleMock(&argc, argv);
    QApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication app(argc, argv);
    QApplication::setOrganizationName(QStringLiteral("Optarium"));
    QApplication::setApplicationName(QStringLiteral("OptariumTests"));
    QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
    Optarium::Kit::setAnimationsEnabled(false);
    Optarium::Kit::applyAppearance(Optarium::Kit::Appearance::Light);
    Optarium::Kit::installKeyboardHabits();
    ::testing::UnitTest::GetInstance()->listeners().Append(new FreshStart);
    return RUN_ALL_TESTS();
}
