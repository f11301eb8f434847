#include "Optarium/Shell/Application.h"

#include "Optarium/Kit/AccessibleGuard.h"
#include "Optarium/Kit/AppUpdater.h"
#include "Optarium/Kit/Keyboard.h"
#include "Optarium/Kit/ScrollerStyler.h"
#include "Optarium/Kit/ViewSettings.h"
#include "Optarium/Platform/Appearance.h"
#include "Optarium/Platform/UpdateFeed.h"
#include "Optarium/Shell/AboutWindow.h"
#include "Optarium/Shell/DeferredConnectivity.h"
#include "Optarium/Shell/InfoDictionary.h"
#include "Optarium/Shell/MainContent.h"
#include "Optarium/Shell/MainWindow.h"
#include "Optarium/Shell/SettingsView.h"
#include "Optarium/Store/CatalogStore.h"
#include "backend/coordinator/SessionCoordinator.h"
#include "backend/http/Log.h"
#include "core/LegacyDataCleanup.h"

#include <QAction>
#include <QApplication>
#include <QGuiApplication>
#include <QLoggingCategory>
#include <QMenuBar>
#include <QNetworkAccessManager>
#include <QScreen>
#include <QTimer>

#include <QCoro/QCoroTask>

using namespace Qt::Literals::StringLiterals;

namespace Optarium::Shell {

namespace {

Q_LOGGING_CATEGORY(lcApp, OPTARIUM_REVERSE_DNS ".app")

// A step nobody awaits: it runs to its end on its own and its failure is logged, never lost.
QCoro::Task<> runDetached(QCoro::Task<> step, const char *what)
{
    try {
        co_await std::move(step);
    } catch (...) {
        qCWarning(lcApp) << what << "ended with an error";
    }
}

void detach(QCoro::Task<> step, const char *what)
{
    // The task frees itself when it ends; dropping the handle does not stop it.
    runDetached(std::move(step), what);
}

void bringToFront(QWidget *window)
{
    window->show();
    window->raise();
    window->activateWindow();
}

} // namespace

Application::Application(ApplicationOptions options, QObject *parent)
    : QObject(parent), m_options(std::move(options)), m_network(new QNetworkAccessManager(this))
{
    Kit::installAccessibleGuard();
    if (!m_options.defaults)
        m_options.defaults = std::make_shared<LensCore::SettingsUserDefaults>();
    m_updater = m_options.updater ? m_options.updater : Kit::AppUpdater::shared();
    m_settings = new Kit::ViewSettings(m_options.defaults, this);
    m_appearance = new Platform::AppearanceFollower(m_settings, this);
    createActions();
    connect(qApp, &QGuiApplication::applicationStateChanged, this,
            &Application::applicationStateChanged);
}

Application::~Application()
{
    // The windows read the store and the coordinator: they go first.
    for (const auto &window : std::as_const(m_mainWindows))
        delete window.data();
    delete m_about.data();
    delete m_settingsWindow.data();
}

void Application::createActions()
{
    m_aboutAction = new QAction(u"About Optarium"_s, this);
    m_aboutAction->setMenuRole(QAction::AboutRole);
    connect(m_aboutAction, &QAction::triggered, this, &Application::showAbout);

    m_checkAction = new QAction(u"Check for Updates…"_s, this);
    m_checkAction->setMenuRole(QAction::ApplicationSpecificRole);
    connect(m_checkAction, &QAction::triggered, this, &Application::checkForUpdates);

    m_settingsAction = new QAction(u"Settings…"_s, this);
    m_settingsAction->setMenuRole(QAction::PreferencesRole);
    m_settingsAction->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Comma));
    connect(m_settingsAction, &QAction::triggered, this, &Application::showSettings);

    m_newWindowAction = new QAction(u"New Window"_s, this);
    m_newWindowAction->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_N));
    connect(m_newWindowAction, &QAction::triggered, this, [this] { newMainWindow(); });

    m_quitAction = new QAction(u"Quit Optarium"_s, this);
    m_quitAction->setMenuRole(QAction::QuitRole);
    m_quitAction->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q));
    connect(m_quitAction, &QAction::triggered, this, [] {
        QApplication::closeAllWindows();
        QCoreApplication::quit();
    });

    // Every window of the application answers the shortcuts, the About window too.
    for (QAction *action : {m_settingsAction, m_newWindowAction, m_quitAction})
        action->setShortcutContext(Qt::ApplicationShortcut);
}

MainWindow *Application::launch()
{
    LensCore::LegacyDataCleanup::run(*m_options.defaults);
    Kit::ScrollerStyler::install();
    Kit::installKeyboardHabits();
    if (m_options.followDesktopAppearance)
        m_appearance->start();
    else
        m_appearance->startWithoutPortal();

    MainWindow *window = newMainWindow();
    // The start-up flow, the network monitor and the first update check wait until the
    // first frame is out; a window that never paints (started hidden) gets them a moment later.
    // Posted again: whoever else waits for that frame (and the input queued behind it) goes
    // first, so the network monitor's start costs the frame nothing.
    connect(window, &MainWindow::firstFramePainted, this,
            [this] { QTimer::singleShot(0, this, &Application::afterFirstFrame); });
    QTimer::singleShot(firstFrameGrace, this, &Application::afterFirstFrame);
    return window;
}

void Application::afterFirstFrame()
{
    if (m_firstFrameOut)
        return;
    m_firstFrameOut = true;
    if (LensBackend::SessionCoordinator *c = coordinator()) {
        // Not tied to any window: closing the first window during start-up must not stop it.
        detach(c->start(), "start-up");
    }
    if (environment().session.connectivity)
        environment().session.connectivity->materialize();
    ensureUpdateDriver();
}

CatalogStore *Application::store()
{
    if (!m_store)
        m_store = std::make_unique<CatalogStore>();
    return m_store.get();
}

Application::Environment &Application::environment()
{
    if (!m_environment) {
        // Built once, on first read; a configuration failure stays until the next launch.
        Environment result;
        try {
            result.session = makeLiveSessionCoordinator(CompositionInputs{
                m_options.info, m_network, m_options.defaults, m_options.secureStore,
                m_options.applicationSupport, m_options.clock});
        } catch (const LensBackend::BackendConfigError &error) {
            qCCritical(lcApp) << "no usable backend address in this build";
            result.error = error;
        }
        m_environment = std::move(result);
    }
    return *m_environment;
}

LensBackend::SessionCoordinator *Application::coordinator()
{
    return environment().session.coordinator.get();
}

std::optional<LensBackend::BackendConfigError> Application::configError()
{
    return environment().error;
}

void Application::wireStoreAndStart()
{
    LensBackend::SessionCoordinator *c = coordinator();
    if (!c)
        return;
    CatalogStore *s = store();
    c->setOnCatalogChange([s](const LensBackend::CachedCatalog &catalog) {
        // Derived on a worker, swapped in on the main thread: no frame waits for it.
        s->loadInBackground(catalog.snapshot);
    });
    s->setOnDismissNotice([c] { c->dismissNotice(); });
    if (!m_wired) {
        m_wired = true;
        s->setDataNotice(c->notice());
        connect(c, &LensBackend::SessionCoordinator::noticeChanged, s,
                [c, s] { s->setDataNotice(c->notice()); });
    }
    // A later window finds the coordinator started; start() then returns at once.
    if (m_firstFrameOut)
        detach(c->start(), "start-up");
}

QWidget *Application::mainContent()
{
    LensBackend::SessionCoordinator *c = coordinator();
    if (!c)
        return makeMisconfiguredView(nullptr);
    return makeGatedRoot(c,
                         browserFactory(store(), m_settings, m_updater, [this] { showSettings(); }),
                         nullptr, m_passkeys.get());
}

MainWindow *Application::newMainWindow()
{
    auto *window = new MainWindow(mainContent());
    installMenu(window);
    m_mainWindows.removeAll(nullptr);
    m_mainWindows.append(window);
    wireStoreAndStart();
    bringToFront(window);
    return window;
}

QList<MainWindow *> Application::mainWindows() const
{
    QList<MainWindow *> windows;
    for (const auto &window : m_mainWindows)
        if (window)
            windows.append(window);
    return windows;
}

void Application::installMenu(QMainWindow *window)
{
    QMenu *menu = window->menuBar()->addMenu(u"&Optarium"_s);
    menu->addAction(m_aboutAction);
    menu->addAction(m_checkAction);
    menu->addSeparator();
    menu->addAction(m_settingsAction);
    menu->addSeparator();
    menu->addAction(m_newWindowAction);
    menu->addSeparator();
    menu->addAction(m_quitAction);
}

AboutWindow *Application::aboutWindow() const
{
    return m_about;
}

SettingsWindow *Application::settingsWindow() const
{
    return m_settingsWindow;
}

void Application::showAbout()
{
    if (!m_about) {
        m_about = new AboutWindow(m_options.info);
        if (QScreen *screen = QGuiApplication::primaryScreen()) {
            QRect frame = m_about->frameGeometry();
            frame.moveCenter(screen->availableGeometry().center());
            m_about->move(frame.topLeft());
        }
    }
    bringToFront(m_about);
}

void Application::showSettings()
{
    if (!m_settingsWindow) {
        if (LensBackend::SessionCoordinator *c = coordinator()) {
            // The form fits the window to itself whenever it is shown.
            m_settingsWindow = new SettingsWindow(new SettingsView(
                store(), c, m_settings, m_options.info, [this] { checkForUpdates(); }));
        } else {
            m_settingsWindow = new SettingsWindow(makeMisconfiguredView(nullptr));
        }
        Kit::focusFirstControlOnShow(m_settingsWindow);
    }
    bringToFront(m_settingsWindow);
}

void Application::checkForUpdates()
{
    // Before the first frame the driver may not be in place yet; a check brings it.
    ensureUpdateDriver();
    m_updater->checkForUpdates();
}

void Application::ensureUpdateDriver()
{
    if (m_updater->driver())
        return;
    m_updater->setDriver(std::make_unique<Platform::UpdateFeed>(
        m_network, QUrl(infoString(m_options.info, updateFeedKey, QString())),
        infoString(m_options.info, shortVersionKey, u"0"_s)));
}

void Application::applicationStateChanged(Qt::ApplicationState state)
{
    if (state != Qt::ApplicationActive)
        return;
    if (LensBackend::SessionCoordinator *c = m_environment ? coordinator() : nullptr)
        detach(c->becameActive(), "activation check");
}

} // namespace Optarium::Shell
