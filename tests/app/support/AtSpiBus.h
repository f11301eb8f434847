#pragma once

#include "tests/support/QtPrinters.h"

#include <QList>
#include <QString>
#include <QtGlobal>

#include <functional>
#include <memory>
#include <ostream>

class QWindow;

// A screen reader beside the application under test, as a user has one: Qt's own AT-SPI
// bridge on the xcb platform, a private accessibility bus (at-spi2-core's launcher and
// registry) on a private session bus, a virtual X display, and a reader process that hears
// every key before the application and may keep it.
//
// The binaries of tests/app/reader/ run this way: their main starts the buses and the display
// before the QApplication (startAtSpiBus), and stops them after it. Each test starts a
// KeyListener, then sends keys with PlatformKeys.
class QProcess;

namespace AtSpiBus {

// Starts the display and the buses and points Qt at them (xcb, accessibility on). Call before
// the QApplication exists; `runtimeDir` is a private folder for the buses' sockets. Empty when
// everything runs, else what failed.
QString start(const QString &runtimeDir);
// Ends what start() started. Call after the QApplication is gone.
void stop();
// Returns once Qt's bridge holds no key. It frees the copy of a key it holds only when the
// key's answer comes, not when it is destroyed, so call this before the QApplication goes.
void awaitHeldKeys();

// Starts `client`, a reader's own program, on the accessibility bus once Qt's bridge is up.
// Empty when it started, else what failed.
QString startClient(QProcess &client, const QString &program);

} // namespace AtSpiBus

enum class KeyAction { Press, Release };

// A key the reader was handed by the registry, and whether it kept it (no copy reaches the
// application then).
struct HeardKey
{
    KeyAction action = KeyAction::Press;
    quint32 keysym = 0;
    bool kept = false;
    bool operator==(const HeardKey &) const = default;
};
void PrintTo(const HeardKey &key, std::ostream *out);

// The reader: a process with a synchronous, consuming keystroke listener on every key (as a
// screen reader registers), and an event listener, without which Qt's bridge hands on no key.
class KeyListener
{
public:
    KeyListener();
    ~KeyListener();
    KeyListener(const KeyListener &) = delete;
    KeyListener &operator=(const KeyListener &) = delete;

    // Starts the reader and waits until the application's bridge hands it keys: a probe key
    // sent to a window of its own is heard and its copy arrives. Empty when it listens, else
    // what failed. The probe is forgotten: heard() starts empty.
    QString start();

    // The reader keeps the next press (or release) of `key`: the application never gets it.
    // Returns once the reader has the order.
    bool keepNext(int key, KeyAction action);
    // The reader answers the next press (or release) of `key` only after `ms`, as a reader
    // busy elsewhere, and lets it pass. Returns once the reader has the order.
    bool answerLate(int key, KeyAction action, int ms);

    // What the reader heard since start() or clear(), in order.
    QList<HeardKey> heard() const;
    // The keys heard of `key` alone.
    QList<HeardKey> heardOf(int key) const;
    void clear();

    // The keys Qt's bridge handed on to the application since start() or clear(), in order,
    // as they reached a window: a key the reader kept is not among them (`kept` is false).
    // Once a key is here, the app has acted on it.
    QList<HeardKey> handedOn() const;
    QList<HeardKey> handedOnOf(int key) const;

    // How many key presses or releases Qt's bridge handed on without the reader's answer (its
    // call timed out) since start(): such a key reaches the application even when the reader
    // kept it. The probe's own keys are not counted.
    int bridgeTimeouts() const;
    // Whether the reader was told to keep a key or to answer one late since start(): only then
    // can a time-out hand on what the reader did not let pass. A reader that lets every key
    // pass loses nothing to one: the bridge hands each key on once, in order, all the same.
    bool gaveOrders() const;

    // The reader answers each key `ms` after it is handed over (0: at once), as one busy
    // speaking does. Returns once the reader has the order.
    bool answerAfter(int ms);

private:
    struct Private;
    std::unique_ptr<Private> d;
};

// Keeps the main thread busy for `ms`, once: as Qt's bridge takes the first answer for a key
// it holds (the reader's, or its own time-out) while `when` holds. That answer, and every key
// the X server sends meanwhile, wait for the main thread, as on a machine busy elsewhere.
class BridgeStall
{
public:
    explicit BridgeStall(
        int ms, std::function<bool()> when = [] { return true; });
    ~BridgeStall();
    BridgeStall(const BridgeStall &) = delete;
    BridgeStall &operator=(const BridgeStall &) = delete;

    bool done() const;

private:
    struct Private;
    std::unique_ptr<Private> d;
};

// Keys as the X server hands them to Qt: through the window system interface with the key
// code and keysym of a US keyboard, so Qt's shortcut resolution, its delivery, the bridge and
// the bridge's copy all run as for a user's key. `timestamp` 0 takes the current event time.
namespace PlatformKeys {

// The X keysym of a Qt key (Qt::Key_Escape → XK_Escape); 0 for a key this table lacks.
quint32 keysym(int key);

void press(QWindow *window, int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier,
           ulong timestamp = 0, bool autoRepeat = false);
void release(QWindow *window, int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier,
             ulong timestamp = 0, bool autoRepeat = false);
// A press and its release.
void click(QWindow *window, int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier);

} // namespace PlatformKeys

// Keys typed on the X server itself (its XTEST extension), as a user's keyboard types them:
// the server stamps them, repeats a key held past its delay, and sends each to the window that
// has the X focus, where Qt reads them as it reads a user's. Each is sent `afterMs` after the
// key sent before it, timed by the server.
namespace TypedKeys {

// Empty when the server takes typed keys, else why not.
QString available();
// A key held repeats after `delayMs`, then every `intervalMs` (a release and a press each).
void repeatEvery(int delayMs, int intervalMs);
void press(int key, int afterMs = 0);
void release(int key, int afterMs = 0);
// A press held `heldMs`, sent `afterMs` after the key before.
void tap(int key, int heldMs, int afterMs = 0);

} // namespace TypedKeys

// A key event as the X server sent it to the application, with the server's time.
struct ServerKey
{
    KeyAction action = KeyAction::Press;
    quint32 keysym = 0;
    quint32 time = 0;
};

// Every key the X server sends the application while it lives, as Qt's xcb platform reads it:
// before Qt's shortcuts, its accessibility bridge or a modal window see it. What happened, for
// a test to tell its keys came as it meant them (a hold repeated, a tap lasted so long).
class ServerKeys
{
public:
    ServerKeys();
    ~ServerKeys();
    ServerKeys(const ServerKeys &) = delete;
    ServerKeys &operator=(const ServerKeys &) = delete;

    QList<ServerKey> of(int key) const;
    int presses(int key) const;
    int releases(int key) const;

private:
    struct Private;
    std::unique_ptr<Private> d;
};
