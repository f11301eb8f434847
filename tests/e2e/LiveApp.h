/*
 * Wires transport, session manager, backend client and the account and catalog services into one
 * session coordinator for tests. They share one configuration, session and client, so a session
 * gained through the account service also serves catalog requests. Everything is built in the
 * initialiser list, each part from those before it.
 */
#pragma once

#include "backend/account/LiveAuthAPI.h"
#include "backend/catalog/FileCatalogCache.h"
#include "backend/catalog/LiveCatalogAPI.h"
#include "backend/coordinator/SessionCoordinator.h"
#include "backend/http/URLSessionTransport.h"
#include "backend/session/BackendClient.h"
#include "core/UserDefaults.h"

#include <QNetworkAccessManager>
#include <QString>

#include <memory>

// The coordinator over every live service, built as the composition root does (with the
// app's client header), against the test backend at `baseURL`; the session is kept in
// `keychain` and the settings and catalog in `folder`.
struct LiveApp
{
    LiveApp(const QString &baseURL, std::shared_ptr<LensBackend::SecureStore> keychain,
            const QString &folder, LensCore::Clock clock,
            std::shared_ptr<LensBackend::ConnectivityMonitor> connectivity)
        : config(LensBackend::BackendConfig::fromString(baseURL)),
          transport(std::make_shared<LensBackend::URLSessionTransport>(&manager)),
          session(std::make_shared<LensBackend::SessionManager>(
              config, std::move(keychain), transport,
              LensBackend::BackendClient::clientHeader(QStringLiteral("1.0")), clock)),
          client(config, transport, session,
                 LensBackend::BackendClient::clientHeader(QStringLiteral("1.0"))),
          defaults(std::make_shared<LensCore::SettingsUserDefaults>(
              folder + QStringLiteral("/defaults.ini"))),
          cacheDirectory(LensBackend::FileCatalogCache::directory(config.namespace_, folder)),
          coordinator(LensBackend::SessionCoordinator::Dependencies{
              config, session, std::make_shared<LensBackend::LiveAuthAPI>(client),
              std::make_shared<LensBackend::CatalogRepository>(
                  std::make_unique<LensBackend::LiveCatalogAPI>(client),
                  std::make_unique<LensBackend::FileCatalogCache>(cacheDirectory), notices()),
              notices(), std::move(connectivity), clock})
    {}

    // Called twice from the initialiser list, which works because `defaults` and `config` are
    // already built by then. Each call returns a new store over the same settings and key, so
    // repository and coordinator see the same notice.
    LensCore::NoticeStore notices()
    {
        return LensCore::NoticeStore(defaults, LensCore::NoticeStore::key(config.namespace_));
    }

    // Members are initialised in the order declared here, whatever the constructor's list says.
    // The transport holds a pointer to this manager, so it comes first and is destroyed last.
    QNetworkAccessManager manager;
    LensBackend::BackendConfig config;
    std::shared_ptr<LensBackend::URLSessionTransport> transport;
    std::shared_ptr<LensBackend::SessionManager> session;
    LensBackend::BackendClient client;
    std::shared_ptr<LensCore::SettingsUserDefaults> defaults;
    // Must precede `coordinator`, whose catalog cache is opened on this path.
    QString cacheDirectory;
    LensBackend::SessionCoordinator coordinator;
};
