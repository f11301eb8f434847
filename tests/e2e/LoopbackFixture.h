#pragma once

#include "backend/http/URLSessionTransport.h"
#include "backend/session/BackendClient.h"
#include "backend/session/InMemorySecureStore.h"
#include "tests/e2e/TestBackendProcess.h"

#include <QNetworkAccessManager>

#include <gtest/gtest.h>

#include <memory>

// The local test backend and the request pipeline to it on loopback; each test chooses the
// store its sessions are kept in.
class LoopbackPipeline : public ::testing::Test
{
protected:
    std::shared_ptr<LensBackend::SessionManager>
    sessionOver(std::shared_ptr<LensBackend::SecureStore> store)
    {
        return std::make_shared<LensBackend::SessionManager>(
            config, std::move(store), transport, QStringLiteral("e2e"), LensCore::systemClock);
    }

    TestBackendProcess backend;
    QNetworkAccessManager manager;
    LensBackend::BackendConfig config = LensBackend::BackendConfig::fromString(backend.url());
    std::shared_ptr<LensBackend::URLSessionTransport> transport =
        std::make_shared<LensBackend::URLSessionTransport>(&manager);
};

// The same with one client over a session kept in memory.
class LoopbackClient : public LoopbackPipeline
{
protected:
    std::shared_ptr<LensBackend::SessionManager> session =
        sessionOver(std::make_shared<LensBackend::InMemorySecureStore>());
    LensBackend::BackendClient client{config, transport, session, QStringLiteral("e2e")};
};
