#pragma once

#include "Optarium/Account/AuthGateView.h"
#include "backend/account/LiveAuthAPI.h"
#include "backend/catalog/FileCatalogCache.h"
#include "backend/catalog/LiveCatalogAPI.h"
#include "backend/coordinator/SessionCoordinator.h"
#include "backend/http/URLSessionTransport.h"
#include "backend/session/BackendClient.h"
#include "backend/session/InMemorySecureStore.h"
#include "core/UserDefaults.h"
#include "tests/app/support/Screenshots.h"
#include "tests/backend/FakeConnectivityMonitor.h"
#include "tests/e2e/TestBackendProcess.h"
#include "tests/support/RunningTask.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QJsonArray>
#include <QLabel>
#include <QLineEdit>
#include <QNetworkAccessManager>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

// The real screens in a window over every live service, against the local test backend; the
// clock is the test's, so an activation can come 30 seconds later at once.
class AccountFlow : public ::testing::Test
{
public:
    static inline const QString password = QStringLiteral("correct-horse-9");

    struct App
    {
        App(const QString &baseURL, const QString &folder, LensCore::Clock clock)
            : config(LensBackend::BackendConfig::fromString(baseURL)),
              transport(std::make_shared<LensBackend::URLSessionTransport>(&manager)),
              session(std::make_shared<LensBackend::SessionManager>(
                  config, std::make_shared<LensBackend::InMemorySecureStore>(), transport,
                  LensBackend::BackendClient::clientHeader(QStringLiteral("1.0")), clock)),
              client(config, transport, session,
                     LensBackend::BackendClient::clientHeader(QStringLiteral("1.0"))),
              defaults(std::make_shared<LensCore::SettingsUserDefaults>(
                  folder + QStringLiteral("/defaults.ini"))),
              coordinator(LensBackend::SessionCoordinator::Dependencies{
                  config, session, std::make_shared<LensBackend::LiveAuthAPI>(client),
                  std::make_shared<LensBackend::CatalogRepository>(
                      std::make_unique<LensBackend::LiveCatalogAPI>(client),
                      std::make_unique<LensBackend::FileCatalogCache>(
                          LensBackend::FileCatalogCache::directory(config.namespace_, folder)),
                      notices()),
                  notices(), std::make_shared<BackendTest::FakeConnectivityMonitor>(), clock})
        {
        }

        LensCore::NoticeStore notices()
        {
            return LensCore::NoticeStore(defaults, LensCore::NoticeStore::key(config.namespace_));
        }

        QNetworkAccessManager manager;
        LensBackend::BackendConfig config;
        std::shared_ptr<LensBackend::URLSessionTransport> transport;
        std::shared_ptr<LensBackend::SessionManager> session;
        LensBackend::BackendClient client;
        std::shared_ptr<LensCore::SettingsUserDefaults> defaults;
        LensBackend::SessionCoordinator coordinator;
    };

    AccountFlow() { backend.control({{QStringLiteral("op"), QStringLiteral("reset")}}); }

    ~AccountFlow() override
    {
        gate.reset();
        app.reset();
    }

    // Builds the app and its gate, shows the window and starts the coordinator.
    void launch()
    {
        app = std::make_unique<App>(backend.url(), folder.path(), [this] { return now; });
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
        fields.insert(QStringLiteral("op"), op);
        const QJsonObject answer = backend.control(fields);
        EXPECT_FALSE(answer.contains(QStringLiteral("error")))
            << answer.value(QStringLiteral("error")).toString().toStdString();
        return answer;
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

    void click(const QString &name)
    {
        auto *button = find<QAbstractButton>(name);
        ASSERT_TRUE(button);
        ASSERT_TRUE(button->isEnabled()) << name.toStdString();
        QTest::mouseClick(button, Qt::LeftButton);
    }

    void type(const QString &name, const QString &text)
    {
        auto *field = find<QLineEdit>(name);
        ASSERT_TRUE(field);
        field->setFocus();
        QTest::keyClicks(field, text);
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

    // The application comes to the front after the 30 seconds.
    void activate()
    {
        now = now.addSecs(31);
        QCoro::waitFor(app->coordinator.becameActive());
    }

    TestBackendProcess backend;
    QTemporaryDir folder;
    QDateTime now = QDateTime::currentDateTimeUtc();
    std::unique_ptr<App> app;
    std::unique_ptr<Optarium::Account::AuthGateView> gate;
};
