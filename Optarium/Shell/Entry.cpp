#include "Optarium/Shell/Entry.h"

#include "Optarium/Shell/Application.h"
#include "Optarium/Shell/CompositionRoot.h"
#include "Optarium/Shell/InfoDictionary.h"
#include "Optarium/Shell/MainWindow.h"
#include "Optarium/Shell/SingleInstance.h"
#include "Optarium/Shell/WindowActivation.h"

#include <QApplication>
#include <QIcon>
#include <QSocketNotifier>
#include <QStyleFactory>

#include <csignal>
#include <sys/socket.h>
#include <unistd.h>

using namespace Qt::Literals::StringLiterals;

namespace Optarium::Shell {

namespace {

int g_signalSocket[2] = {-1, -1};

void onTerminate(int)
{
    const char byte = 1;
    // Only async-signal-safe work here: the event loop picks the byte up.
    [[maybe_unused]] const auto written = ::write(g_signalSocket[0], &byte, 1);
}

// SIGTERM and SIGINT end the application the way "Quit Optarium" does, so a session
// log-out or a script stopping it still closes the windows and exits cleanly.
void quitOnTerminationSignals(QObject *owner)
{
    if (::socketpair(AF_UNIX, SOCK_STREAM, 0, g_signalSocket) != 0)
        return;
    auto *notifier = new QSocketNotifier(g_signalSocket[1], QSocketNotifier::Read, owner);
    QObject::connect(notifier, &QSocketNotifier::activated, owner, [] {
        char byte = 0;
        [[maybe_unused]] const auto read = ::read(g_signalSocket[1], &byte, 1);
        QApplication::closeAllWindows();
        QCoreApplication::quit();
    });
    struct sigaction action = {};
    action.sa_handler = onTerminate;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    ::sigaction(SIGTERM, &action, nullptr);
    ::sigaction(SIGINT, &action, nullptr);
}

} // namespace

int runOptarium(int argc, char **argv, std::function<void(Application &, MainWindow *)> launched)
{
    // Qt's X11 platform takes the startup id out of the environment as it starts.
    const QByteArray startupId = qgetenv("DESKTOP_STARTUP_ID");
    const QByteArray activationToken = qgetenv("XDG_ACTIVATION_TOKEN");
    // No Qt::AA_ShareOpenGLContexts here: asked before the application exists, Qt builds the
    // shared GL context at once, which on a software GL loads a GL driver (tens of MB, a third
    // of the first frame). The web module asks for it and makes the context when first loaded.
    QApplication qtApp(argc, argv);
    QApplication::setOrganizationName(u"Optarium"_s);
    QApplication::setApplicationName(u"Optarium"_s);
    QApplication::setApplicationDisplayName(u"Optarium"_s);
    QApplication::setApplicationVersion(
        infoString(bundledInfoDictionary(), shortVersionKey, u"0"_s));
    QApplication::setDesktopFileName(u"app.optarium.Optarium"_s);
    QApplication::setWindowIcon(QIcon(u":/kit/icons/optarium.svg"_s));
    QApplication::setStyle(QStyleFactory::create(u"Fusion"_s));

    // One application per keychain item, whatever data folder a launch names: two over one
    // session item would end each other's session with a sign-out or a wipe.
    Application *running = nullptr;
    const std::unique_ptr<SingleInstance> instance = SingleInstance::claim(
        sessionKeychainItem(bundledInfoDictionary()),
        [&] { return launchActivation(startupId, activationToken); },
        [&running](const Activation &activation) {
            if (!running)
                return;
            const QList<MainWindow *> windows = running->mainWindows();
            activateWithLaunch(windows.isEmpty() ? running->newMainWindow() : windows.last(),
                               activation);
        });
    if (!instance)
        return 0;

    quitOnTerminationSignals(&qtApp);

    Application app(ApplicationOptions{bundledInfoDictionary(), {}, {}, {}, {}, {}, true});
    running = &app;
    MainWindow *window = app.launch();
    if (launched)
        launched(app, window);
    return QApplication::exec();
}

} // namespace Optarium::Shell
