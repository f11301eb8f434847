#pragma once

#include "Optarium/Platform/Fido2Authenticator.h"
#include "Optarium/Shell/CompositionRoot.h"
#include "backend/http/BackendConfig.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QVariantMap>

#include <memory>
#include <optional>

class QAction;
class QMainWindow;
class QNetworkAccessManager;

namespace LensBackend {
class SessionCoordinator;
}
namespace Optarium {
class CatalogStore;
}
namespace Optarium::Kit {
class AppUpdater;
class ViewSettings;
} // namespace Optarium::Kit
namespace Optarium::Platform {
class AppearanceFollower;
}

namespace Optarium::Shell {

class AboutWindow;
class MainWindow;
class SettingsWindow;

// What the application is made of; the defaults are the live ones, tests replace some.
struct ApplicationOptions
{
    QVariantMap info;                                      // the information dictionary
    std::shared_ptr<LensCore::UserDefaults> defaults;      // default: the user's settings
    std::shared_ptr<LensBackend::SecureStore> secureStore; // default: the keychain
    std::optional<QString> applicationSupport;             // default: generic data location
    LensCore::Clock clock;                                 // default: the system clock
    Kit::AppUpdater *updater = nullptr;                    // default: the shared one
    bool followDesktopAppearance = true;                   // ask the desktop portal
};

// The application object: the one store and the one composition result shared by every
// window, the main, About and settings windows, the menu commands, start-up wiring and
// activation checks. Main thread only.
class Application final : public QObject
{
    Q_OBJECT
public:
    static constexpr int firstFrameGrace = 1000; // ms

    explicit Application(ApplicationOptions options, QObject *parent = nullptr);
    ~Application() override;

    // The start-up steps (old data clean-up, update state) and the first main window.
    MainWindow *launch();

    // Built on first use and kept for the life of the application.
    CatalogStore *store();
    // The coordinator, or null when the configuration failed (then configError() says why).
    LensBackend::SessionCoordinator *coordinator();
    std::optional<LensBackend::BackendConfigError> configError();

    Kit::ViewSettings *settings() const { return m_settings; }
    Kit::AppUpdater *updater() const { return m_updater; }
    QNetworkAccessManager *network() const { return m_network; }
    Platform::AppearanceFollower *appearance() const { return m_appearance; }
    const QVariantMap &info() const { return m_options.info; }

    MainWindow *newMainWindow();
    QList<MainWindow *> mainWindows() const;
    void showAbout();
    void showSettings();
    void checkForUpdates();
    AboutWindow *aboutWindow() const;
    SettingsWindow *settingsWindow() const;

    // The application became active (or inactive); active starts a check of the session.
    void applicationStateChanged(Qt::ApplicationState state);

    QAction *aboutAction() const { return m_aboutAction; }
    QAction *checkForUpdatesAction() const { return m_checkAction; }
    QAction *settingsAction() const { return m_settingsAction; }
    QAction *newWindowAction() const { return m_newWindowAction; }
    QAction *quitAction() const { return m_quitAction; }

private:
    struct Environment
    {
        LiveSession session;
        std::optional<LensBackend::BackendConfigError> error;
    };

    Environment &environment();
    void wireStoreAndStart();
    void installMenu(QMainWindow *window);
    void createActions();
    void ensureUpdateDriver();
    void afterFirstFrame();
    QWidget *mainContent();

    ApplicationOptions m_options;
    QNetworkAccessManager *m_network;
    Kit::ViewSettings *m_settings;
    Kit::AppUpdater *m_updater;
    Platform::AppearanceFollower *m_appearance;
    // Passkey sign-in of every window; it outlives the windows, which go first.
    std::unique_ptr<Platform::PasskeyAuthenticator> m_passkeys =
        std::make_unique<Platform::Fido2Authenticator>();
    std::unique_ptr<CatalogStore> m_store;
    std::optional<Environment> m_environment;
    bool m_wired = false;
    bool m_firstFrameOut = false;

    QList<QPointer<MainWindow>> m_mainWindows;
    QPointer<AboutWindow> m_about;
    QPointer<SettingsWindow> m_settingsWindow;

    QAction *m_aboutAction = nullptr;
    QAction *m_checkAction = nullptr;
    QAction *m_settingsAction = nullptr;
    QAction *m_newWindowAction = nullptr;
    QAction *m_quitAction = nullptr;
};

} // namespace Optarium::Shell
