#pragma once

#include "Optarium/Account/WelcomeView.h"
#include "backend/coordinator/AuthState.h"
#include "backend/coordinator/CatalogState.h"

#include <QPointer>
#include <QWidget>

#include <functional>

class QStackedLayout;

namespace LensBackend {
class SessionCoordinator;
}

namespace Optarium::Kit {
class SpringAnimation;
}

namespace Optarium::Account {

// Which screen the window shows.
enum class GateScreen {
    launch,
    welcome,
    finishRegistration,
    verifyEmail,
    providerConsent,
    content,
    downloadingCatalog,
    needsConnection,
    catalogFailed,
};

// The screen for the coordinator's states. A signed-in user with a catalog sees the content
// whatever the sync is doing; without one, the catalog's status.
GateScreen gateScreen(const LensBackend::AuthState &authState, bool hasCatalog,
                      const LensBackend::CatalogState &catalogState);

// The root of the main window's content: exactly one screen for the coordinator's states,
// switched at once when they change (a change of the authentication state fades the new
// screen in). A screen keeps its view state while its state only changes payload; a screen
// that goes is deleted later, and any step it started runs on without it.
class AuthGateView final : public QWidget
{
    Q_OBJECT

public:
    // The signed-in content (the catalog browser), made anew each time it is shown.
    using ContentFactory = std::function<QWidget *(QWidget *parent)>;

    AuthGateView(LensBackend::SessionCoordinator *coordinator, ContentFactory content,
                 QWidget *parent = nullptr);
    ~AuthGateView() override;

    GateScreen screen() const { return m_screen; }
    QWidget *currentWidget() const { return m_current; }
    // The application's authenticator, handed to every welcome screen for its sign-in screen.
    void setPasskeyAuthenticator(Platform::PasskeyAuthenticator *passkeys)
    {
        m_passkeys = passkeys;
        if (auto *welcome = qobject_cast<WelcomeView *>(m_current.data()))
            welcome->setPasskeyAuthenticator(passkeys);
    }

private:
    void refresh();
    QWidget *makeScreen(GateScreen screen);
    void fadeIn(QWidget *screen);
    static void focusOnShow(QWidget *screen);

    QPointer<LensBackend::SessionCoordinator> m_coordinator;
    ContentFactory m_content;
    Platform::PasskeyAuthenticator *m_passkeys = nullptr;
    QStackedLayout *m_layout;
    GateScreen m_screen = GateScreen::launch;
    QPointer<QWidget> m_current;
    LensBackend::AuthState m_shownAuthState;
};

} // namespace Optarium::Account
