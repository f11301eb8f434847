/*
 * Builds the root widgets a main window can hold. With a working configuration, makeGatedRoot
 * wraps the factory from browserFactory in the authentication gate, so the gate receives a way to
 * make the browser and not a finished one. Which widget that factory makes is settled at compile
 * time by whether the browser's header is found.
 */
#include "Optarium/Shell/MainContent.h"
#include "Optarium/Shell/MainWindow.h"

#include "Optarium/Account/AuthGateView.h"
#include "Optarium/Account/StatusScreens.h"
#include "Optarium/Kit/AppUpdater.h"
#include "Optarium/Kit/Lockup.h"
#include "Optarium/Kit/Palette.h"
#include "Optarium/Kit/Typography.h"
#include "Optarium/Kit/ViewSettings.h"
#include "Optarium/Store/CatalogStore.h"
#include "backend/coordinator/SessionCoordinator.h"

// The catalog browser joins the build while this shell is being written.
#if __has_include("Optarium/Browser/BrowserRootView.h")
#include "Optarium/Browser/BrowserRootView.h"
// Selects the real browser below and drops the placeholder class, which would otherwise be defined
// but unused.
#define OPTARIUM_SHELL_HAS_BROWSER 1
#endif

#include <QLabel>
#include <QVBoxLayout>

using namespace Qt::Literals::StringLiterals;

namespace Optarium::Shell {

namespace {

#ifndef OPTARIUM_SHELL_HAS_BROWSER
// Signed in with a catalog, until the catalog browser is part of the build.
class CatalogPlaceholder final : public Account::ScreenBackground
{
public:
    explicit CatalogPlaceholder(QWidget *parent) : Account::ScreenBackground(parent)
    {
        auto *label = new QLabel(u"The lens catalog is ready."_s, this);
        label->setObjectName(u"shell.browserPending"_s);
        label->setTextFormat(Qt::PlainText);
        auto *column = new QVBoxLayout(this);
        column->addStretch();
        column->addWidget(new Kit::Lockup(this), 0, Qt::AlignHCenter);
        column->addWidget(label, 0, Qt::AlignHCenter);
        column->addStretch();
    }
};
#endif

} // namespace

QWidget *makeMisconfiguredView(QWidget *parent)
{
    return new Account::MisconfiguredView(parent);
}

QWidget *makeGatedRoot(LensBackend::SessionCoordinator *coordinator, ContentFactory content,
                       QWidget *parent, Platform::PasskeyAuthenticator *passkeys)
{
    auto *gate = new Account::AuthGateView(coordinator, std::move(content), parent);
    gate->setPasskeyAuthenticator(passkeys);
    return gate;
}

ContentFactory browserFactory(CatalogStore *store, Kit::ViewSettings *settings,
                              Kit::AppUpdater *updater, std::function<void()> openSettings)
{
#ifdef OPTARIUM_SHELL_HAS_BROWSER
    // The lambda can run more than once, each run making a separate browser. It holds plain
    // pointers, so the store, the settings and the updater must outlive it.
    return [store, settings, updater, openSettings](QWidget *parent) -> QWidget * {
        auto *root = new BrowserRootView(store, settings, updater, parent);
        // With the browser as context object, the connection and its copy of the callback end with
        // that browser.
        QObject::connect(root, &BrowserRootView::settingsRequested, root, openSettings);
        // The detail pane names the lens it shows in the window's title bar.
        MainWindow::titleFollows(root);
        return root;
    };
#else
    // The signature is the same in both builds, so callers need no conditional code of their own.
    Q_UNUSED(store);
    Q_UNUSED(settings);
    Q_UNUSED(updater);
    Q_UNUSED(openSettings);
    return [](QWidget *parent) -> QWidget * { return new CatalogPlaceholder(parent); };
#endif
}

} // namespace Optarium::Shell
