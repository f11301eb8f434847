/*
 * Runs a whole Application the way its shell would, first with no backend configured and then
 * through the ApplicationFlow fixture's local test backend. The tests launch a window, trigger
 * menu actions or activation changes, and compare what the windows show with the requests the
 * backend counted. Results that arrive through the event loop are polled with waitUntil, while
 * state that must change at once is checked directly. Time comes from the installation's own
 * clock, so a test moves it forward instead of sleeping.
 */
#include "Optarium/Shell/Application.h"
#include "Optarium/Account/AuthGateView.h"
#include "Optarium/Kit/AppUpdater.h"
#include "Optarium/Platform/UpdateFeed.h"
#include "Optarium/Platform/UpdateWindow.h"
#include "Optarium/Shell/AboutWindow.h"
#include "Optarium/Shell/MainWindow.h"
#include "Optarium/Store/CatalogStore.h"
#include "backend/coordinator/SessionCoordinator.h"
#include "tests/app/shell/ShellFlowFixture.h"
#include "tests/app/shell/ShellTestSupport.h"
#include "tests/app/support/Screenshots.h"
#include "tests/e2e/TestBackendProcess.h"
#include "tests/support/RunningTask.h"

#include <gtest/gtest.h>

#include <memory>

#include <QAction>
#include <QApplication>
#include <QIcon>
#include <QJsonArray>
#include <QLabel>
#include <QMenuBar>
#include <QAbstractButton>
#include <QScreen>
#include <QTest>

using namespace Optarium;
using namespace Optarium::Shell;
using namespace Qt::Literals::StringLiterals;
using RunningTask::waitUntil;

namespace {

// Lists the entries of the first menu in the menu bar, leaving out separators so that expected
// lists hold entry texts alone. With no menus, or a first action that opens none, the result is
// empty, so a comparison fails instead of dereferencing null.
QStringList menuTexts(QMainWindow *window)
{
    QStringList texts;
    const QList<QAction *> menus = window->menuBar()->actions();
    if (menus.isEmpty() || !menus.first()->menu())
        return texts;
    for (QAction *action : menus.first()->menu()->actions())
        if (!action->isSeparator())
            texts.append(action->text());
    return texts;
}

TEST(ApplicationWithoutBackend, ShowsTheMisconfigurationScreenWhileAboutAndUpdatesWork)
{
    QApplication::setWindowIcon(QIcon(u":/kit/icons/optarium.svg"_s));
    ShellInstallation installation;
    // The installation is declared before the application built from its options, so it is
    // destroyed after it.
    Application app(installation.options(ShellInstallation::info({})));
    MainWindow *window = app.launch();

    EXPECT_EQ(app.coordinator(), nullptr);
    // This must stop the test when it fails, because the next line dereferences the optional.
    ASSERT_TRUE(app.configError().has_value());
    EXPECT_EQ(app.configError()->kind, LensBackend::BackendConfigError::Case::missing);
    EXPECT_EQ(window->findChild<Account::AuthGateView *>(), nullptr);
    auto *message = window->findChild<QLabel *>(u"config.misconfigured"_s);
    ASSERT_NE(message, nullptr);
    EXPECT_EQ(message->text(), u"This build has no valid backend configured."_s);
    EXPECT_EQ(menuTexts(window), (QStringList{u"About Optarium"_s, u"Check for Updates…"_s,
                                              u"Settings…"_s, u"New Window"_s,
                                              u"Quit Optarium"_s}));
    EXPECT_EQ(app.settingsAction()->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_Comma));
    OptariumTest::shoot(window, u"main-misconfigured"_s);
    // The usual 1320 × 840 where the screen has room, else as large as it allows.
    const QRect available = window->screen()->availableGeometry();
    // A window cannot shrink below its layout's minimum, so on a very low screen the minimum
    // height is the limit instead of the available height.
    EXPECT_LE(window->height(), std::max(available.height(), window->minimumSizeHint().height()));
    // With a minimum width of 900, a 1920-wide screen gives 1320 and a 1024-wide one gives 1024.
    // std::clamp needs the minimum to be no larger than 1320.
    EXPECT_EQ(window->width(),
              std::clamp(available.width(), window->minimumSizeHint().width(), 1320));

    app.settingsAction()->trigger();
    ASSERT_NE(app.settingsWindow(), nullptr);
    EXPECT_NE(app.settingsWindow()->findChild<QLabel *>(u"config.misconfigured"_s), nullptr);

    app.aboutAction()->trigger();
    AboutWindow *about = app.aboutWindow();
    ASSERT_NE(about, nullptr);
    EXPECT_TRUE(about->isVisible());
    EXPECT_EQ(about->windowTitle(), u"About Optarium"_s);
    EXPECT_EQ(about->width(), AboutWindow::fixedWidth);
    auto *version = about->findChild<QLabel *>(u"about.version"_s);
    ASSERT_NE(version, nullptr);
    EXPECT_EQ(version->text(), u"Version 1.0.0 (7)"_s);
    // The mask tests one flag, so the label may carry other interaction flags as well.
    EXPECT_TRUE(version->textInteractionFlags() & Qt::TextSelectableByMouse);
    auto *header = about->findChild<AboutHeader *>(u"about.header"_s);
    ASSERT_NE(header, nullptr);
    EXPECT_EQ(header->accessibleName(), u"Optarium for Linux, by vantrel"_s);
    OptariumTest::shoot(about, u"about"_s);
    app.aboutAction()->trigger();
    EXPECT_EQ(app.aboutWindow(), about); // one About window

    // The driver is looked up after the action has run. The cast gives null both when there is no
    // driver and when it is of another type, and the assertion ends the test in either case.
    app.checkForUpdatesAction()->trigger();
    auto *feed = dynamic_cast<Platform::UpdateFeed *>(installation.updater.driver());
    ASSERT_NE(feed, nullptr);
    ASSERT_NE(feed->window(), nullptr);
    EXPECT_TRUE(feed->window()->isVisible());
    EXPECT_EQ(feed->window()->detail(), u"This build has no update feed."_s);
}

TEST_F(ApplicationFlow, SigningInOnTheScreensLoadsTheCatalogIntoTheStoreAndShowsTheBrowser)
{
    MainWindow *window = app->launch();
    ASSERT_TRUE(waitUntil([&] { return usable(window, u"welcome.signIn"_s); }));
    OptariumTest::shoot(window, u"main-welcome"_s);
    EXPECT_FALSE(app->store()->loaded());

    // A fatal assertion inside a helper leaves just that helper. This macro ends the test too, so
    // the store is not inspected after a failed sign-in.
    ASSERT_NO_FATAL_FAILURE(signInOnScreens(window));
    EXPECT_FALSE(app->store()->lenses().empty());
    RunningTask::drainEvents();
    OptariumTest::shoot(window, u"main-signed-in"_s);
    // The first frame brought the network monitor and the update check.
    EXPECT_TRUE(waitUntil([&] { return installation.updater.driver() != nullptr; }));
    EXPECT_TRUE(waitUntil([&] { return requestsTo(u"/updates/feed.json"_s) == 1; }));
}

TEST_F(ApplicationFlow, ASecondMainWindowSharesStoreAndCoordinatorWithoutRestarting)
{
    MainWindow *first = app->launch();
    LensBackend::SessionCoordinator *coordinator = app->coordinator();
    CatalogStore *store = app->store();
    // Waiting for the first window's start-up request fixes the count at 1 before the second
    // window opens. A restart would then show up as a second request.
    ASSERT_TRUE(waitUntil([&] { return requestsTo(u"/api/trpc/auth.socialProviders"_s) == 1; }));

    app->newWindowAction()->trigger();
    ASSERT_EQ(app->mainWindows().size(), 2);
    MainWindow *second = app->mainWindows().last();
    EXPECT_NE(second, first);
    EXPECT_EQ(app->coordinator(), coordinator);
    EXPECT_EQ(app->store(), store);
    EXPECT_NE(second->findChild<Account::AuthGateView *>(), nullptr);
    // Handling pending events gives a repeated start-up the chance to send its request before the
    // count is read.
    RunningTask::drainEvents();
    EXPECT_EQ(requestsTo(u"/api/trpc/auth.socialProviders"_s), 1); // started once

    // Closing the first window during start-up leaves the other one working.
    first->close();
    signIn();
    auto *gate = second->findChild<Account::AuthGateView *>();
    EXPECT_TRUE(waitUntil([&] { return gate->screen() == Account::GateScreen::content; }));
}

TEST_F(ApplicationFlow, ActivationRevalidatesOnlyAfterThirtySeconds)
{
    app->launch();
    signIn();
    ASSERT_TRUE(waitUntil([&] { return app->store()->loaded(); }));
    // Signing in may itself ask for this path, so later counts are compared with this starting
    // value and not with zero.
    const int before = requestsTo(u"/api/trpc/auth.me"_s);

    // Ten seconds after sign-in is inside the interval, so this activation must send nothing. The
    // later step of 31 puts the clock 41 seconds past sign-in and 31 past the skipped activation,
    // which is beyond thirty by either measure.
    installation.now = installation.now.addSecs(10);
    app->applicationStateChanged(Qt::ApplicationActive);
    RunningTask::drainEvents();
    EXPECT_EQ(requestsTo(u"/api/trpc/auth.me"_s), before);

    installation.now = installation.now.addSecs(31);
    app->applicationStateChanged(Qt::ApplicationInactive);
    app->applicationStateChanged(Qt::ApplicationActive);
    EXPECT_TRUE(waitUntil([&] { return requestsTo(u"/api/trpc/auth.me"_s) == before + 1; }));
}

// Closing the application while a request is under way frees the session and everything it
// holds: the request ends with the network manager that carried it, and so does each
// coroutine awaiting it.
TEST_F(ApplicationFlow, ClosingDuringARequestFreesTheSession)
{
    app->launch();
    signIn();
    ASSERT_TRUE(waitUntil([&] { return app->store()->loaded(); }));
    // The next answer on this path is held back for 30,000 ms, once, so the request is still open
    // when the application is destroyed below.
    backend.control({{u"op"_s, u"fault"_s},
                     {u"path"_s, u"/api/trpc/auth.me"_s},
                     {u"delayMs"_s, 30'000},
                     {u"times"_s, 1}});
    const int before = requestsTo(u"/api/trpc/auth.me"_s);
    installation.now = installation.now.addSecs(31);
    app->applicationStateChanged(Qt::ApplicationActive);
    // The application may be closed only after the backend has counted the request; before that,
    // nothing would be under way.
    ASSERT_TRUE(waitUntil([&] { return requestsTo(u"/api/trpc/auth.me"_s) == before + 1; }));

    // A weak pointer watches the session without owning it. A shared pointer here would keep it
    // alive and the check could not succeed.
    const std::weak_ptr<LensBackend::SessionManager> session =
        app->coordinator()->dependencies().session;
    // Expiry is checked straight after the reset, with no waiting, so destruction has to release
    // the last owner before it returns.
    app.reset();
    EXPECT_TRUE(session.expired());
}

TEST_F(ApplicationFlow, TheUpdateMenuItemChecksTheFeedTheBuildNames)
{
    app->launch();
    // The version is published before the check starts, so the feed already offers it when it is
    // read.
    backend.control({{u"op"_s, u"publishUpdate"_s}, {u"version"_s, u"2.4.1"_s}});
    app->checkForUpdatesAction()->trigger();
    auto *feed = dynamic_cast<Platform::UpdateFeed *>(installation.updater.driver());
    ASSERT_NE(feed, nullptr);
    // The updater learns the version first and the window's headline is awaited separately, since
    // the two need not change in the same turn of the event loop.
    EXPECT_TRUE(waitUntil([&] { return installation.updater.availableVersion() == u"2.4.1"_s; }));
    ASSERT_NE(feed->window(), nullptr);
    EXPECT_TRUE(waitUntil(
        [&] { return feed->window()->headline() == u"Optarium 2.4.1 is now available."_s; }));
}

} // namespace
