#pragma once

#include "backend/session/SecureStore.h"
#include "core/Clock.h"
#include "core/UserDefaults.h"

#include <QString>
#include <QVariantMap>

#include <memory>
#include <optional>

class QNetworkAccessManager;

namespace LensBackend {
class SessionCoordinator;
}

namespace Optarium::Shell {

class DeferredConnectivity;

// What the live service graph is built from. The defaults are the live ones; tests replace
// the secure store, the data folder and the clock.
struct CompositionInputs
{
    QVariantMap info;                                // the information dictionary
    QNetworkAccessManager *network = nullptr;        // the application's one manager
    std::shared_ptr<LensCore::UserDefaults> defaults; // the standard user defaults
    std::shared_ptr<LensBackend::SecureStore> secureStore; // default: the keychain
    std::optional<QString> applicationSupport;       // default: the generic data location
    LensCore::Clock clock;                           // default: the system clock
};

// The coordinator over the live services, and the connectivity monitor that the
// application builds once its first window is on screen.
struct LiveSession
{
    std::unique_ptr<LensBackend::SessionCoordinator> coordinator;
    std::shared_ptr<DeferredConnectivity> connectivity;
};

// The keychain service of the session: the product's reverse-DNS name + ".session".
QString keychainService();

// The keychain item the session lives in, as one text: the service and the account (the
// backend's namespace). The service alone for a build without a usable backend address.
QString sessionKeychainItem(const QVariantMap &info);

// Validates the backend configuration and builds the whole service graph on it. Throws
// LensBackend::BackendConfigError before building anything else when the configuration is
// missing or invalid. Sends no request, reads no keychain item and creates no folder.
// Main thread.
LiveSession makeLiveSessionCoordinator(const CompositionInputs &inputs);

} // namespace Optarium::Shell
