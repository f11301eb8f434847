#pragma once

#include "Optarium/Account/AuthGateView.h"
#include "backend/session/InMemorySecureStore.h"
#include "tests/app/support/Screenshots.h"
#include "tests/app/support/UserInput.h"
#include "tests/backend/FakeConnectivityMonitor.h"
#include "tests/e2e/BackendControl.h"
#include "tests/e2e/LiveApp.h"
#include "tests/support/RunningTask.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QJsonArray>
#include <QLabel>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

// The real screens in a window over every live service, against the local test backend; the
// clock is the test's, so an activation can come 30 seconds later at once.
class AccountFlow : public ::testing::Test
{
public:
    static inline const QString password = QStringLiteral("correct-horse-9");

    AccountFlow() { backend.control({{QStringLiteral("op"), QStringLiteral("reset")}}); }

    ~AccountFlow() override
    {
        gate.reset();
        app.reset();
    }

    // Builds the app and its gate, shows the window and starts the coordinator.
    void launch()
    {
        app = std::make_unique<LiveApp>(
            backend.url(), std::make_shared<LensBackend::InMemorySecureStore>(), folder.path(),
            [this] { return now; }, std::make_shared<BackendTest::FakeConnectivityMonitor>());
        gate = std::make_unique<Optarium::Account::AuthGateView>(
            &app->coordinator, [](QWidget *parent) {
                auto *content = new QLabel(QStringLiteral("Signed-in content"), parent);
                content->setObjectName(QStringLiteral("test.content"));
                return content;
            });
        gate->resize(720, 640);
        gate->show();
        app->coordinator.start(); // runs on by itself
    }

    QJsonObject control(const QString &op, QJsonObject fields = {})
    {
        return TestBackend::control(backend, op, std::move(fields));
    }

    void createAccount(const QString &email)
    {
        control(QStringLiteral("createAccount"),
                {{QStringLiteral("email"), email}, {QStringLiteral("password"), password}});
    }

    QJsonArray requestsTo(const QString &path)
    {
        return control(QStringLiteral("requests"), {{QStringLiteral("path"), path}})
            .value(QStringLiteral("requests"))
            .toArray();
    }

    bool showing(Optarium::Account::GateScreen screen)
    {
        return RunningTask::waitUntil([&] { return gate->screen() == screen; });
    }

    // The visible widget of that name, once there is one.
    template <typename T = QWidget>
    T *find(const QString &name)
    {
        T *found = nullptr;
        RunningTask::waitUntil([&] {
            for (T *candidate : gate->findChildren<T *>(name)) {
                if (candidate->isVisible()) {
                    found = candidate;
                    return true;
                }
            }
            return false;
        });
        EXPECT_TRUE(found) << "no visible " << name.toStdString();
        return found;
    }

    // The visible widget of that name right now, without waiting.
    template <typename T = QWidget>
    T *visibleNow(const QString &name)
    {
        for (T *candidate : gate->findChildren<T *>(name))
            if (candidate->isVisible())
                return candidate;
        return nullptr;
    }

    // Lets the screens that went away go, as the event loop would.
    static void settle()
    {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents();
    }

    bool enabled(const QString &name)
    {
        QWidget *widget = find(name);
        return widget && widget->isEnabled();
    }

    void click(const QString &name) { UserInput::click(find<QAbstractButton>(name), name); }

    void type(const QString &name, const QString &text)
    {
        UserInput::type(find<QLineEdit>(name), name, text);
    }

    void shoot(const QString &name) { OptariumTest::shoot(gate.get(), name); }

    // The welcome screen with a ready bootstrap, then the sign-in screen.
    void openSignIn()
    {
        ASSERT_TRUE(showing(Optarium::Account::GateScreen::welcome));
        ASSERT_TRUE(RunningTask::waitUntil([&] { return enabled(QStringLiteral("welcome.signIn")); }));
        click(QStringLiteral("welcome.signIn"));
        ASSERT_TRUE(find(QStringLiteral("signIn.email")));
    }

    // Signs in behind the screens' backs, as another window would, and waits at most five
    // seconds for the coordinator to take the account.
    void signInDirectly(const QString &email)
    {
        Running step(signInStep(&app->coordinator, email));
        std::exception_ptr error;
        ASSERT_TRUE(step.wait(error)) << "the sign-in did not end";
        ASSERT_FALSE(error);
    }

    // The application comes to the front after the 30 seconds.
    void activate()
    {
        now = now.addSecs(31);
        QCoro::waitFor(app->coordinator.becameActive());
    }

    static QCoro::Task<> signInStep(LensBackend::SessionCoordinator *coordinator, QString email)
    {
        co_await coordinator->auth().signIn(email, password, std::nullopt);
        co_await coordinator->didAuthenticate();
    }

    TestBackendProcess backend;
    QTemporaryDir folder;
    QDateTime now = QDateTime::currentDateTimeUtc();
    std::unique_ptr<LiveApp> app;
    std::unique_ptr<Optarium::Account::AuthGateView> gate;
};
