/*
 * Runs update checks end to end over HTTP. The updater owns a feed driver, which fetches from a
 * local server, reports the result back to the updater and, for a check the user asked for, shows
 * it in a window. Tests set what the server offers, run a check, wait for its finished signal and
 * then read the updater, the window and the opened links. The offer must be in place before the
 * check that should see it. A last test covers the appearance, which follows the stored theme and
 * the desktop.
 */
#include "Optarium/Platform/UpdateFeed.h"
#include "Optarium/Kit/AppUpdater.h"
#include "Optarium/Kit/LinkOpener.h"
#include "Optarium/Kit/Palette.h"
#include "Optarium/Kit/ViewSettings.h"
#include "Optarium/Platform/Appearance.h"
#include "Optarium/Platform/UpdateWindow.h"
#include "core/UserDefaults.h"
#include "tests/app/support/Screenshots.h"
#include "tests/backend/BackendTestSupport.h"
#include "tests/e2e/TestBackendProcess.h"
#include "tests/support/LoopbackServer.h"
#include "tests/support/RunningTask.h"

#include <gtest/gtest.h>

#include <QJsonArray>
#include <QNetworkAccessManager>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace Optarium;
using namespace Qt::Literals::StringLiterals;
using RunningTask::waitUntil;

namespace {

// The update layer against the local backend's feed, as the application wires it.
class UpdateFeedFlow : public ::testing::Test
{
protected:
    UpdateFeedFlow()
    {
        // Begins with nothing published, so a test that publishes nothing gets a check without an
        // update.
        backend.control({{u"op"_s, u"reset"_s}});
        // Records links instead of handing them to a browser.
        Kit::setLinkOpener([this](const QUrl &url) { opened.append(url); });
    }
    // The opener is shared by the whole process and captures this fixture, so it must be removed
    // before the fixture goes away; a later link would otherwise reach a destroyed list.
    ~UpdateFeedFlow() override { Kit::setLinkOpener({}); }

    // Starts the updater over a feed at `path` of the backend (empty: no feed).
    Platform::UpdateFeed *start(const QString &path = u"/updates/feed.json"_s)
    {
        // The installed version is fixed at 1.0.0, so a published 1.1 or 2.4.1 counts as newer.
        auto feed = std::make_unique<Platform::UpdateFeed>(
            &network, path.isEmpty() ? QUrl() : QUrl(backend.url() + path), u"1.0.0"_s);
        // Ownership moves to the updater below; this plain pointer stays usable only while the
        // updater keeps the driver.
        Platform::UpdateFeed *driver = feed.get();
        // Attached before the driver is set, because setting it starts the scheduled check and the
        // signal must not be missed.
        QSignalSpy finished(driver, &Platform::UpdateFeed::checkFinished);
        updater.setDriver(std::move(feed));
        // Without a feed no check runs, so waiting for one would only time out.
        if (!path.isEmpty()) {
            EXPECT_TRUE(waitUntil([&] { return finished.count() == 1; }));
        }
        return driver;
    }

    // A check the user asked for; the window once it shows the outcome.
    Platform::UpdateWindow *userCheck(Platform::UpdateFeed *driver)
    {
        // A fresh spy counts this check alone; the scheduled one that ran in start is not
        // included.
        QSignalSpy finished(driver, &Platform::UpdateFeed::checkFinished);
        updater.checkForUpdates();
        // Without a feed the window is ready as soon as the call returns, so there is nothing to
        // wait for.
        if (driver->hasFeed()) {
            EXPECT_TRUE(waitUntil([&] { return finished.count() == 1; }));
        }
        return driver->window();
    }

    // Offers a version on the backend's feed. If no download address is given, the backend fills
    // in its own download page. The operation name is set last and replaces one passed by the
    // caller. A failed assertion here leaves only this helper, not the calling test.
    void publish(QJsonObject fields = {})
    {
        fields[u"op"_s] = u"publishUpdate"_s;
        ASSERT_FALSE(backend.control(fields).contains(u"error"_s));
    }

    TestBackendProcess backend;
    // Declared before the updater so that it is destroyed after it, since the feed owned by the
    // updater uses this manager.
    QNetworkAccessManager network;
    Kit::AppUpdater updater;
    QList<QUrl> opened;
};

TEST_F(UpdateFeedFlow, ScheduledCheckAtStartReportsNothingNewAndShowsNoWindow)
{
    // The helper returns only after the check has finished, so the missing window is a result and
    // not a matter of looking too early.
    Platform::UpdateFeed *driver = start();
    EXPECT_FALSE(updater.updateAvailable());
    EXPECT_EQ(driver->window(), nullptr);
}

TEST_F(UpdateFeedFlow, ScheduledCheckFindsAPublishedUpdateWithoutAWindow)
{
    // Published before the start, so that the scheduled check is the one that finds it.
    publish({{u"version"_s, u"2.4.1"_s}});
    Platform::UpdateFeed *driver = start();
    EXPECT_TRUE(updater.updateAvailable());
    EXPECT_EQ(updater.availableVersion(), u"2.4.1"_s);
    EXPECT_EQ(driver->window(), nullptr); // the toolbar announces it, not the driver
}

TEST_F(UpdateFeedFlow, UserCheckShowsTheShortMessageAndOpensTheDownloadPage)
{
    // Started before publishing, so the scheduled check finds nothing and the update can only come
    // from the user's check.
    Platform::UpdateFeed *driver = start();
    publish({{u"version"_s, u"2.4.1"_s}});
    Platform::UpdateWindow *window = userCheck(driver);
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(window->headline(), u"Optarium 2.4.1 is now available."_s);
    EXPECT_EQ(updater.availableVersion(), u"2.4.1"_s);
    OptariumTest::shoot(window, u"update-available"_s);

    // Looked up by object name, so renaming the button in the window breaks these tests. The
    // button exists even when there is nothing to download, which is why visibility is checked as
    // well.
    auto *download = window->findChild<QPushButton *>(u"update.download"_s);
    ASSERT_NE(download, nullptr);
    ASSERT_TRUE(download->isVisible());
    // One click must do two things: open the page exactly once and close the window.
    QTest::mouseClick(download, Qt::LeftButton);
    ASSERT_EQ(opened.size(), 1);
    EXPECT_EQ(opened.first(), QUrl(backend.url() + u"/updates/download"_s));
    EXPECT_FALSE(window->isVisible());
}

TEST_F(UpdateFeedFlow, ALaterCheckThatFindsNothingClearsTheUpdate)
{
    publish({{u"version"_s, u"1.1"_s}});
    Platform::UpdateFeed *driver = start();
    ASSERT_TRUE(updater.updateAvailable());
    // Withdraws the published version, so the next check succeeds but has nothing newer to offer.
    backend.control({{u"op"_s, u"reset"_s}});
    Platform::UpdateWindow *window = userCheck(driver);
    EXPECT_FALSE(updater.updateAvailable());
    EXPECT_EQ(updater.availableVersion(), std::nullopt);
    EXPECT_EQ(window->headline(), u"Optarium is up to date"_s);
    EXPECT_EQ(window->detail(), u"Version 1.0.0 is the newest version available."_s);
    OptariumTest::shoot(window, u"update-up-to-date"_s);
}

TEST_F(UpdateFeedFlow, AFeedThatFailsKeepsTheLastReportAndSaysSo)
{
    publish({{u"version"_s, u"3.0"_s}});
    Platform::UpdateFeed *driver = start();
    ASSERT_TRUE(updater.updateAvailable());
    // Makes the feed's path answer with an error status, which is a failed check and not an answer
    // that no update exists.
    backend.control({{u"op"_s, u"fault"_s}, {u"path"_s, u"/updates/feed.json"_s},
                     {u"status"_s, 503}});
    Platform::UpdateWindow *window = userCheck(driver);
    EXPECT_EQ(window->headline(), u"Could not check for updates"_s);
    // Only a check that succeeds may clear an earlier find, so 3.0 is still offered after the
    // failure.
    EXPECT_TRUE(updater.updateAvailable());
    EXPECT_EQ(updater.availableVersion(), u"3.0"_s);

    // A feed whose download page is not a web address is no feed at all.
    backend.control({{u"op"_s, u"clearFaults"_s}});
    // The fault has to be cleared first, or the error status would still explain the failure.
    // Version 4.0 is newer than the known 3.0, so seeing 3.0 afterwards proves that the whole
    // entry was dropped, version included.
    publish({{u"version"_s, u"4.0"_s}, {u"downloadURL"_s, u"file:///etc/passwd"_s}});
    window = userCheck(driver);
    EXPECT_EQ(window->headline(), u"Could not check for updates"_s);
    EXPECT_EQ(updater.availableVersion(), u"3.0"_s);
    EXPECT_TRUE(opened.isEmpty());
}

// Someone on the network must not choose the download page: a feed naming a plain-http page
// elsewhere announces nothing, and the user's check says it could not check.
TEST_F(UpdateFeedFlow, ADownloadPageOverPlainHttpElsewhereIsRefusedWithoutAPrompt)
{
    // Started before the scheduled check so that its refusal is captured along with that of the
    // user's check.
    BackendTest::LogCapture log;
    publish(
        {{u"version"_s, u"9.0"_s}, {u"downloadURL"_s, u"http://downloads.optarium.example/get"_s}});
    Platform::UpdateFeed *driver = start();
    EXPECT_FALSE(updater.updateAvailable());
    EXPECT_EQ(driver->window(), nullptr);

    Platform::UpdateWindow *window = userCheck(driver);
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->headline(), u"Could not check for updates"_s);
    // The button is present but hidden, so its visibility is tested, not its existence.
    EXPECT_FALSE(window->findChild<QPushButton *>(u"update.download"_s)->isVisible());
    EXPECT_FALSE(updater.updateAvailable());
    EXPECT_TRUE(opened.isEmpty());
    ASSERT_EQ(log.lines().size(), 2); // once per check
    EXPECT_EQ(log.lines()[0],
              u"app.optarium.Optarium.update W update feed refused: its download page "
              "http://downloads.optarium.example/get is plain http to a host other than this "
              "machine"_s);
}

// A redirect of the feed is followed only where the feed itself could be.
struct RedirectCase
{
    const char *name;
    const char *location; // %1: the loopback server's base
    // Whether the check should reach the redirect's target and find the update there.
    bool found;
};

class UpdateFeedRedirect : public ::testing::TestWithParam<RedirectCase>
{};

TEST_P(UpdateFeedRedirect, FollowsOnlyToAnAllowedAddress)
{
    const RedirectCase &c = GetParam();
    LoopbackServer server;
    // Two rows have no placeholder. The text then stays as it is and Qt logs a warning, which
    // comes before the log capture below and so does not disturb the count.
    const QString location = QString::fromUtf8(c.location).arg(server.base());
    server.setHandler([&](const LoopbackServer::Request &request) {
        LoopbackServer::Reply reply;
        // Only the feed's own path redirects. Every other path serves a valid feed with version
        // 2.0, so following the redirect is enough to find an update.
        if (request.path() == "/feed.json") {
            reply.status = 302;
            reply.headers = {{"Location", location.toUtf8()}};
        } else {
            reply.headers = {{"Content-Type", "application/json"}};
            // The download page is on this same loopback server, so plain http is allowed and the
            // redirect remains the only thing under test.
            reply.body = QByteArray(R"({"version":"2.0","downloadURL":")") +
                         server.base().toUtf8() + R"(/get"})";
        }
        return reply;
    });
    BackendTest::LogCapture log;
    QNetworkAccessManager network;
    Kit::AppUpdater updater;
    auto feed =
        std::make_unique<Platform::UpdateFeed>(&network, server.url(u"/feed.json"_s), u"1.0.0"_s);
    // The spy needs the pointer before ownership moves on the next line, which is also where the
    // check starts.
    QSignalSpy finished(feed.get(), &Platform::UpdateFeed::checkFinished);
    updater.setDriver(std::move(feed));
    ASSERT_TRUE(waitUntil([&] { return finished.count() == 1; }));

    EXPECT_EQ(updater.updateAvailable(), c.found);
    // A single request for the target shows that the result came through the redirect and was
    // fetched once.
    EXPECT_EQ(server.count("/real.json"), c.found ? 1 : 0);
    EXPECT_EQ(log.lines().size(), c.found ? 0 : 1) << log.lines().join(u'\n').toStdString();
}

INSTANTIATE_TEST_SUITE_P(Cases, UpdateFeedRedirect,
                         ::testing::Values(RedirectCase{"relative", "/real.json", true},
                                           RedirectCase{"same_loopback_host", "%1/real.json", true},
                                           RedirectCase{"plain_http_elsewhere",
                                                        "http://192.0.2.1/real.json", false}),
                         [](const auto &info) { return std::string(info.param.name); });

TEST_F(UpdateFeedFlow, ABuildWithoutFeedSaysSoAndAsksNobody)
{
    // An empty path becomes an empty address, which the driver treats as having no feed.
    Platform::UpdateFeed *driver = start(QString());
    EXPECT_FALSE(driver->hasFeed());
    Platform::UpdateWindow *window = userCheck(driver);
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->detail(), u"This build has no update feed."_s);
    EXPECT_FALSE(window->findChild<QPushButton *>(u"update.download"_s)->isVisible());
    userCheck(driver);
    EXPECT_EQ(driver->window(), window); // one window, brought back
    OptariumTest::shoot(window, u"update-no-feed"_s);
    // Asks the backend which requests it saw for the feed; none may have arrived, even after two
    // user checks.
    const auto requests = backend.control({{u"op"_s, u"requests"_s},
                                           {u"path"_s, u"/updates/feed.json"_s}});
    EXPECT_TRUE(requests.value(u"requests"_s).toArray().isEmpty());
}

// The stored theme forces an appearance; everything else follows the desktop.
TEST(AppearanceFollower, FollowsTheThemeSettingAndTheDesktop)
{
    QTemporaryDir folder;
    // Settings live in a temporary file, so the user's own theme is neither read nor changed. The
    // folder is declared first and is removed last.
    Kit::ViewSettings settings(
        std::make_shared<LensCore::SettingsUserDefaults>(folder.filePath(u"d.ini"_s)));
    Platform::AppearanceFollower follower(&settings);
    QSignalSpy applied(&follower, &Platform::AppearanceFollower::appearanceApplied);
    // The first application, to light, already counts as one signal.
    follower.startWithoutPortal();
    EXPECT_FALSE(Kit::isDark()); // no portal: light

    follower.setDesktopColorScheme(Platform::DesktopColorScheme::PreferDark);
    EXPECT_TRUE(Kit::isDark());
    settings.setValue(u"theme"_s, u"light"_s);
    EXPECT_FALSE(Kit::isDark());
    // Repeats the known preference while light is forced: neither the result nor the signal count
    // may change.
    follower.setDesktopColorScheme(Platform::DesktopColorScheme::PreferDark);
    EXPECT_FALSE(Kit::isDark()); // forced light wins
    settings.setValue(u"theme"_s, u"dark"_s);
    EXPECT_TRUE(Kit::isDark());
    // The preference was remembered while the theme was forced. Dark stays dark here, so nothing
    // is applied and the total remains 4.
    settings.setValue(u"theme"_s, u"system"_s);
    EXPECT_TRUE(Kit::isDark()); // the desktop still prefers dark
    EXPECT_EQ(applied.count(), 4); // light, dark, light, dark; repeats apply nothing

    // Losing the desktop's answer while following it goes back to light.
    follower.setDesktopColorScheme(std::nullopt);
    EXPECT_FALSE(Kit::isDark());
}

} // namespace
