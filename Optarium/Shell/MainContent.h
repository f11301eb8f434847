#pragma once

#include <functional>

class QWidget;

namespace LensBackend {
class SessionCoordinator;
}
namespace Optarium::Kit {
class AppUpdater;
class ViewSettings;
} // namespace Optarium::Kit
namespace Optarium {
class CatalogStore;
}
namespace Optarium::Platform {
class PasskeyAuthenticator;
}

namespace Optarium::Shell {

using ContentFactory = std::function<QWidget *(QWidget *parent)>;

// The screen shown when the build has no valid backend address.
QWidget *makeMisconfiguredView(QWidget *parent);

// The main window's content over a working configuration: the authentication gate, whose
// signed-in content is the catalog browser. `passkeys` (the application's authenticator, may
// be null) backs the sign-in screen's passkey button.
QWidget *makeGatedRoot(LensBackend::SessionCoordinator *coordinator, ContentFactory content,
                       QWidget *parent, Platform::PasskeyAuthenticator *passkeys = nullptr);

// The catalog browser of one main window.
ContentFactory browserFactory(CatalogStore *store, Kit::ViewSettings *settings,
                              Kit::AppUpdater *updater, std::function<void()> openSettings);

} // namespace Optarium::Shell
