#pragma once

#include "backend/BackendClient.h"
#include "backend/FileCatalogCache.h"
#include "backend/InMemorySecureStore.h"
#include "backend/LiveAuthAPI.h"
#include "backend/LiveCatalogAPI.h"
#include "backend/SessionCoordinator.h"
#include "backend/URLSessionTransport.h"
#include "core/UserDefaults.h"
#include "tests/backend/FakeConnectivityMonitor.h"
#include "tests/e2e/TestBackendProcess.h"

#include <QJsonArray>
#include <QNetworkAccessManager>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

namespace WebFlowTest {

// The coordinator over every live service, as the composition root builds it, against the
// local test backend at `baseURL`; the session is kept in memory.
struct App
{
    explicit App(const QString &baseURL)
        : config(LensBackend::BackendConfig::fromString(baseURL)),
          transport(std::make_shared<LensBackend::URLSessionTransport>(&manager)),
          session(std::make_shared<LensBackend::SessionManager>(
              config, std::make_shared<LensBackend::InMemorySecureStore>(), transport,
              LensBackend::BackendClient::clientHeader(QStringLiteral("1.0")),
              LensCore::systemClock)),
          client(config, transport, session,
                 LensBackend::BackendClient::clientHeader(QStringLiteral("1.0"))),
          defaults(std::make_shared<LensCore::SettingsUserDefaults>(folder.path() +
                                                                    QStringLiteral("/d.ini"))),
          coordinator(LensBackend::SessionCoordinator::Dependencies{
              config, session, std::make_shared<LensBackend::LiveAuthAPI>(client),
              std::make_shared<LensBackend::CatalogRepository>(
                  std::make_unique<LensBackend::LiveCatalogAPI>(client),
                  std::make_unique<LensBackend::FileCatalogCache>(
                      LensBackend::FileCatalogCache::directory(config.namespace_, folder.path())),
                  notices()),
              notices(), std::make_shared<BackendTest::FakeConnectivityMonitor>(),
              LensCore::systemClock})
    {
    }

    LensCore::NoticeStore notices()
    {
        return LensCore::NoticeStore(defaults, LensCore::NoticeStore::key(config.namespace_));
    }

    QTemporaryDir folder;
    QNetworkAccessManager manager;
    LensBackend::BackendConfig config;
    std::shared_ptr<LensBackend::URLSessionTransport> transport;
    std::shared_ptr<LensBackend::SessionManager> session;
    LensBackend::BackendClient client;
    std::shared_ptr<LensCore::SettingsUserDefaults> defaults;
    LensBackend::SessionCoordinator coordinator;
};

// One operation of the backend's control route; a refusal fails the test.
inline QJsonObject control(TestBackendProcess &backend, const QString &op, QJsonObject fields = {})
{
    fields.insert(QStringLiteral("op"), op);
    const QJsonObject answer = backend.control(fields);
    EXPECT_FALSE(answer.contains(QStringLiteral("error")))
        << answer.value(QStringLiteral("error")).toString().toStdString();
    return answer;
}

} // namespace WebFlowTest
