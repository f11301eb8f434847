/*
 * Runs the whole application against a backend process of the test's own, with a fresh
 * installation and one account made before the application is built. A test signs in either
 * straight through the session coordinator or by typing and clicking on the screens, then looks at
 * the window, the store or the requests the backend has counted. Steps that depend on the event
 * loop are waited for rather than assumed. The helpers use fatal assertions, which leave only the
 * helper itself, so a caller has to check for failure before it goes on.
 */
#pragma once

#include "Optarium/Account/AuthGateView.h"
#include "Optarium/Shell/Application.h"
#include "Optarium/Shell/MainWindow.h"
#include "Optarium/Store/CatalogStore.h"
#include "backend/coordinator/SessionCoordinator.h"
#include "tests/app/shell/ShellTestSupport.h"
#include "tests/e2e/TestBackendProcess.h"
#include "tests/support/RunningTask.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QJsonArray>
#include <QString>
#include <QTest>
#include <QWidget>

#include <memory>

// The application against the local backend, with one account ready to sign in.
class ApplicationFlow : public ::testing::Test
{
protected:
    static inline const QString demoEmail = QStringLiteral("shell@optarium.test");
    static inline const QString demoPassword = QStringLiteral("correct-horse-9");

    // The order counts: the reset comes before the account is made, so that it cannot take the
    // account with it, and the application comes last because its options need the backend's
    // address.
    ApplicationFlow()
    {
        backend.control({{QStringLiteral("op"), QStringLiteral("reset")}});
        backend.control({{QStringLiteral("op"), QStringLiteral("createAccount")},
                         {QStringLiteral("email"), demoEmail},
                         {QStringLiteral("password"), demoPassword}});
        app = std::make_unique<Optarium::Shell::Application>(installation.options(
            ShellInstallation::info(backend.url(), backend.url() + QStringLiteral("/updates/feed.json"))));
    }

    // How many requests the backend reports for `path`; a reply without the list counts as 0.
    int requestsTo(const QString &path)
    {
        return backend.control({{QStringLiteral("op"), QStringLiteral("requests")}, {QStringLiteral("path"), path}})
            .value(QStringLiteral("requests"))
            .toArray()
            .size();
    }

    // Signs in through the account service, as the sign-in screen does it.
    void signIn()
    {
        // Signing in starts only once the coordinator has settled on being signed out. The account
        // call alone is not enough: didAuthenticate() has to finish before isSignedIn() is asked.
        // QCoro::waitFor keeps the event loop running meanwhile.
        LensBackend::SessionCoordinator *c = app->coordinator();
        ASSERT_TRUE(RunningTask::waitUntil(
            [&] { return c->authState().is<LensBackend::AuthState::SignedOut>(); }));
        QCoro::waitFor(c->auth().signIn(demoEmail, demoPassword, std::nullopt));
        QCoro::waitFor(c->didAuthenticate());
        ASSERT_TRUE(c->isSignedIn());
    }

    static QWidget *find(QWidget *window, const QString &name)
    {
        return window->findChild<QWidget *>(name);
    }

    // isVisible() is false while a parent is hidden, so a control on a page not shown yet is not
    // usable, and neither is one that does not exist.
    static bool usable(QWidget *window, const QString &name)
    {
        QWidget *widget = find(window, name);
        return widget && widget->isEnabled() && widget->isVisible();
    }

    static void click(QWidget *window, const QString &name)
    {
        // A missing widget and one that is not a button both give null here and fail with the name
        // in the message.
        auto *button = qobject_cast<QAbstractButton *>(find(window, name));
        ASSERT_NE(button, nullptr) << name.toStdString();
        QTest::mouseClick(button, Qt::LeftButton);
    }

    // Signs in on the welcome and sign-in screens of `window` and waits for the browser with
    // the loaded catalog. Callers check HasFatalFailure().
    void signInOnScreens(Optarium::Shell::MainWindow *window)
    {
        using RunningTask::waitUntil;
        auto *gate = window->findChild<Optarium::Account::AuthGateView *>();
        ASSERT_NE(gate, nullptr);
        ASSERT_TRUE(waitUntil([&] { return usable(window, QStringLiteral("welcome.signIn")); }));
        ASSERT_NO_FATAL_FAILURE(click(window, QStringLiteral("welcome.signIn")));
        ASSERT_TRUE(waitUntil([&] { return usable(window, QStringLiteral("signIn.email")); }));
        QTest::keyClicks(find(window, QStringLiteral("signIn.email")), demoEmail);
        // No wait of its own: once the email field is usable, the password field is expected on
        // the same screen.
        QTest::keyClicks(find(window, QStringLiteral("signIn.password")), demoPassword);
        // Checked at once, without waiting, so the two filled fields must already have enabled the
        // button.
        ASSERT_TRUE(usable(window, QStringLiteral("signIn.submit")));
        ASSERT_NO_FATAL_FAILURE(click(window, QStringLiteral("signIn.submit")));
        // Three separate waits, since a loaded catalog, the gate's switch to the content and a
        // list with something in it need not come at the same moment.
        ASSERT_TRUE(waitUntil([&] { return app->store()->loaded(); }));
        ASSERT_TRUE(
            waitUntil([&] { return gate->screen() == Optarium::Account::GateScreen::content; }));
        ASSERT_TRUE(waitUntil([&] { return !app->store()->visible().empty(); }));
    }

    // Members are destroyed in reverse order: the application goes first, while the backend and
    // the installation, whose updater and clock it was given, still exist. Keep `app` last.
    TestBackendProcess backend;
    ShellInstallation installation;
    std::unique_ptr<Optarium::Shell::Application> app;
};
