#include "Optarium/Shell/WindowActivation.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>
#include <qpa/qplatformnativeinterface.h>

using namespace Qt::Literals::StringLiterals;

namespace Optarium::Shell {

namespace {

// Qt hands its platform's functions out under one generic type; through void(*)() a cast
// back to the real one is what the compiler accepts.
template <typename Function, typename Generic>
Function platformFunction(Generic function)
{
    return reinterpret_cast<Function>(reinterpret_cast<void (*)()>(function));
}

bool onX11()
{
    return QGuiApplication::platformName() == u"xcb"_s;
}

// Qt's X11 platform keeps its own idea of the time and activates with it; a launch's time is
// newer than the focus change the X server last saw, so the server takes it.
void setX11Time(QScreen *screen, quint32 time)
{
    QPlatformNativeInterface *native = QGuiApplication::platformNativeInterface();
    if (!native || !screen)
        return;
    using SetTime = void (*)(QScreen *, quint32);
    if (auto set = platformFunction<SetTime>(native->nativeResourceFunctionForScreen("setapptime")))
        set(screen, time);
}

void setX11StartupId(const QByteArray &id)
{
    QPlatformNativeInterface *native = QGuiApplication::platformNativeInterface();
    if (!native)
        return;
    using SetId = void (*)(const char *);
    if (auto set =
            platformFunction<SetId>(native->nativeResourceFunctionForIntegration("setstartupid")))
        set(id.constData());
}

// The time in a startup id ("…_TIME<milliseconds>"), 0 when it carries none.
quint32 startupIdTime(const QByteArray &startupId)
{
    const qsizetype at = startupId.lastIndexOf("_TIME");
    if (at < 0)
        return 0;
    bool ok = false;
    const quint32 time = startupId.mid(at + 5).toUInt(&ok);
    return ok ? time : 0;
}

} // namespace

Activation launchActivation(const QByteArray &startupId, const QByteArray &token)
{
    Activation activation{startupId, token, startupIdTime(startupId)};
    if (activation.userTime == 0 && onX11()) {
        // Launched without a startup id (from a terminal, a script): the user acted just now.
        if (QPlatformNativeInterface *native = QGuiApplication::platformNativeInterface())
            activation.userTime = quint32(reinterpret_cast<quintptr>(
                native->nativeResourceForScreen("gettimestamp", QGuiApplication::primaryScreen())));
    }
    return activation;
}

void activateWithLaunch(QWidget *window, const Activation &activation)
{
    const bool x11 = onX11();
    if (x11 && activation.userTime != 0)
        setX11Time(window->screen(), activation.userTime);
    // Qt's X11 platform ends the startup feedback when it shows a window; its Wayland
    // platform activates with a token found in the environment, and uses it up.
    if (x11 && !activation.startupId.isEmpty())
        setX11StartupId(activation.startupId);
    if (!x11 && !activation.token.isEmpty())
        qputenv("XDG_ACTIVATION_TOKEN", activation.token);
    window->setWindowState(window->windowState() & ~Qt::WindowMinimized);
    window->show();
    window->raise();
    window->activateWindow();
    // A window already on screen did not use the id: it must not go to a later window.
    if (x11 && !activation.startupId.isEmpty())
        setX11StartupId(QByteArray());
    if (!x11 && !activation.token.isEmpty())
        qunsetenv("XDG_ACTIVATION_TOKEN");
}

} // namespace Optarium::Shell
