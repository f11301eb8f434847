/*
 * Gives tests a signed-in client whose requests travel through Qt networking to a local server.
 * The server's address becomes the config, which session and client share along with one
 * transport. The constructor finishes only after the tokens are saved, so a test can send requests
 * at once.
 */
#pragma once

#include "backend/http/URLSessionTransport.h"
#include "backend/session/BackendClient.h"
#include "backend/session/InMemorySecureStore.h"
#include "backend/session/SessionManager.h"
#include "core/Clock.h"
#include "tests/support/LoopbackServer.h"
#include "tests/support/WaitFor.h"

#include <QNetworkAccessManager>

#include <QCoro/QCoroTask>

#include <memory>

// A BackendClient over the real network stack to a scripted loopback server, signed in
// with fixed tokens (no front token, so nothing refreshes before a request).
struct LoopbackBackend
{
    explicit LoopbackBackend(LoopbackServer::Handler handler = {})
        : server(std::move(handler)), config(LensBackend::BackendConfig::fromString(server.base())),
          transport(std::make_shared<LensBackend::URLSessionTransport>(&manager)),
          session(std::make_shared<LensBackend::SessionManager>(
              config, std::make_shared<LensBackend::InMemorySecureStore>(), transport,
              QStringLiteral("optarium-tests"), LensCore::systemClock)),
          client(config, transport, session, QStringLiteral("optarium-tests"))
    {
        TestAsync::waitFor(
            session->save({{QStringLiteral("access-1"), QStringLiteral("refresh-1"), std::nullopt},
                           std::nullopt}));
    }

    // Members are built in this order, whatever the initialiser list says: the transport needs the
    // manager and the config needs the server's address. Destruction runs in reverse, so the
    // client goes before both.
    QNetworkAccessManager manager;
    LoopbackServer server;
    LensBackend::BackendConfig config;
    std::shared_ptr<LensBackend::URLSessionTransport> transport;
    std::shared_ptr<LensBackend::SessionManager> session;
    LensBackend::BackendClient client;
};
