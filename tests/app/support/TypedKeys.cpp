/*
 * Plays key strokes into the X server through XTEST on a connection of its own, and records the
 * key events that Qt's connection receives back. The two halves meet only in the server, so what
 * ServerKeys holds is what reached the application, not what was asked for. Both sides go through
 * the same key code table, which limits them to its four keys.
 */
#include "tests/app/support/AtSpiBus.h"

#include <QAbstractNativeEventFilter>
#include <QCoreApplication>

#include <xcb/xcb.h>

// Last: Xlib's macros (KeyPress, Bool, None) clash with Qt's names.
#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

namespace {

// A US keyboard's key codes under Xorg's evdev rules, as the X server the tests start uses.
quint32 keycode(int key)
{
    // X key codes start at 8, so 0 can stand for a key without an entry: nothing is typed for it,
    // and no recorded event matches it.
    switch (key) {
    case Qt::Key_Escape:
        return 9;
    case Qt::Key_Return:
        return 36;
    case Qt::Key_Space:
        return 65;
    case Qt::Key_Tab:
        return 23;
    default:
        return 0;
    }
}

// The harness's own connection to the server, apart from Qt's.
Display *display()
{
    // Opened on the first call and kept for the rest of the process; a failed attempt is kept as
    // well, so later calls return null without trying again.
    static Display *const connection = XOpenDisplay(nullptr);
    return connection;
}

void type(int key, bool press, int afterMs)
{
    Display *d = display();
    if (!d || keycode(key) == 0)
        return;
    // The server waits out the delay before it acts on the event, so this call returns at once and
    // the key arrives later.
    XTestFakeKeyEvent(d, keycode(key), press ? True : False, static_cast<unsigned long>(afterMs));
    // Xlib buffers requests; without the flush the event could stay in this process, since no code
    // here reads from the connection.
    XFlush(d);
}

} // namespace

namespace TypedKeys {

QString available()
{
    Display *d = display();
    if (!d)
        return QStringLiteral("no connection to the X server");
    int event = 0;
    int error = 0;
    int major = 0;
    int minor = 0;
    if (!XTestQueryExtension(d, &event, &error, &major, &minor))
        return QStringLiteral("the X server has no XTEST extension");
    return {};
}

void repeatEvery(int delayMs, int intervalMs)
{
    if (Display *d = display()) {
        XkbSetAutoRepeatRate(d, XkbUseCoreKbd, unsigned(delayMs), unsigned(intervalMs));
        // Waits until the server has handled the request, so the new rate holds for keys typed
        // afterwards.
        XSync(d, False);
    }
}

void press(int key, int afterMs)
{
    type(key, true, afterMs);
}

void release(int key, int afterMs)
{
    type(key, false, afterMs);
}

void tap(int key, int heldMs, int afterMs)
{
    // Delays on one connection add up, as the server takes its requests in order: tap(key, 50,
    // 200) presses after 200 ms and releases 50 ms later, at 250 ms.
    press(key, afterMs);
    release(key, heldMs);
}

} // namespace TypedKeys

struct ServerKeys::Private final : QAbstractNativeEventFilter
{
    struct Seen
    {
        KeyAction action;
        quint32 keycode;
        quint32 time;
    };
    QList<Seen> seen;

    bool nativeEventFilter(const QByteArray &eventType, void *message, qintptr *) override
    {
        if (eventType != "xcb_generic_event_t")
            return false;
        const auto *event = static_cast<const xcb_generic_event_t *>(message);
        // The top bit only marks events another client sent with SendEvent; it is masked off to
        // leave the plain type.
        const int type = event->response_type & ~0x80;
        if (type == XCB_KEY_PRESS || type == XCB_KEY_RELEASE) {
            // XCB gives press and release events the same layout, so one cast serves both.
            const auto *key = static_cast<const xcb_key_press_event_t *>(message);
            seen.append({type == XCB_KEY_PRESS ? KeyAction::Press : KeyAction::Release, key->detail,
                         key->time});
        }
        // False passes the event on to Qt; the filter only watches.
        return false;
    }
};

ServerKeys::ServerKeys() : d(std::make_unique<Private>())
{
    // Needs a living application object, here and again in the destructor.
    QCoreApplication::instance()->installNativeEventFilter(d.get());
}

ServerKeys::~ServerKeys()
{
    QCoreApplication::instance()->removeNativeEventFilter(d.get());
}

QList<ServerKey> ServerKeys::of(int key) const
{
    QList<ServerKey> keys;
    for (const Private::Seen &s : std::as_const(d->seen)) {
        if (s.keycode == keycode(key))
            keys.append({s.action, PlatformKeys::keysym(key), s.time});
    }
    return keys;
}

int ServerKeys::presses(int key) const
{
    int n = 0;
    for (const ServerKey &k : of(key))
        n += k.action == KeyAction::Press;
    return n;
}

int ServerKeys::releases(int key) const
{
    // An entry is either a press or a release, so the rest are releases: three entries with two
    // presses leave one.
    return int(of(key).size()) - presses(key);
}
