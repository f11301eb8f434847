#include "tests/app/support/AtSpiBus.h"

#include <QAccessible>
#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusReply>
#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QKeyEvent>
#include <QProcess>
#include <QTest>
#include <QThread>
#include <QWindow>
#include <qpa/qwindowsysteminterface.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <string>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

// What start() started, stopped in reverse order.
std::vector<pid_t> &children()
{
    static std::vector<pid_t> pids;
    return pids;
}

// Starts `argv` with `fd` (when not -1) as its descriptor 3 and its output to /dev/null when
// `quiet`. It dies with this process, also when this one is killed.
pid_t spawn(const std::vector<std::string> &argv, int fd, bool quiet)
{
    const pid_t parent = ::getpid();
    const pid_t pid = ::fork();
    if (pid != 0)
        return pid;
    ::prctl(PR_SET_PDEATHSIG, SIGTERM);
    if (::getppid() != parent)
        ::_exit(127);
    if (fd != -1 && ::dup2(fd, 3) == -1)
        ::_exit(127);
    if (quiet) {
        const int null = ::open("/dev/null", O_WRONLY);
        ::dup2(null, 1);
        ::dup2(null, 2);
    }
    std::vector<char *> args;
    for (const std::string &arg : argv)
        args.push_back(const_cast<char *>(arg.c_str()));
    args.push_back(nullptr);
    ::execvp(args[0], args.data());
    ::_exit(127);
}

// The first line a child writes on its descriptor 3, once it has written it.
QString firstLine(const std::vector<std::string> &argv, bool quiet, QString *error)
{
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC) != 0) {
        *error = QStringLiteral("no pipe");
        return {};
    }
    const pid_t pid = spawn(argv, ends[1], quiet);
    ::close(ends[1]);
    if (pid < 0) {
        ::close(ends[0]);
        *error = QStringLiteral("cannot start %1").arg(QString::fromStdString(argv[0]));
        return {};
    }
    children().push_back(pid);
    std::string line;
    char c;
    pollfd wait{ends[0], POLLIN, 0};
    // Bounded, so a child that never comes up fails the run instead of hanging it.
    while (::poll(&wait, 1, 30000) > 0 && ::read(ends[0], &c, 1) == 1 && c != '\n')
        line += c;
    ::close(ends[0]);
    if (line.empty())
        *error = QStringLiteral("%1 did not start").arg(QString::fromStdString(argv[0]));
    return QString::fromStdString(line);
}

std::atomic<int> timeouts{0};
QtMessageHandler previousHandler = nullptr;

void countBridgeTimeouts(QtMsgType type, const QMessageLogContext &context, const QString &text)
{
    if (text.contains(QLatin1String("keyEventError")))
        ++timeouts;
    if (previousHandler)
        previousHandler(type, context, text);
}

// A window of the harness's own that only counts the keys it is given: the probe's target.
// `direct` are the platform's own, which no bridge held.
class ProbeWindow final : public QWindow
{
public:
    int presses = 0;
    int releases = 0;
    int direct = 0;

protected:
    void keyPressEvent(QKeyEvent *event) override
    {
        ++presses;
        direct += event->spontaneous();
        event->accept();
    }
    void keyReleaseEvent(QKeyEvent *event) override
    {
        ++releases;
        direct += event->spontaneous();
        event->accept();
    }
};

bool isBridgeAnswer(const QObject *watched, const QEvent *event)
{
    return event->type() == QEvent::MetaCall &&
           qstrcmp(watched->metaObject()->className(), "QSpiApplicationAdaptor") == 0;
}

// Every answer Qt's bridge takes for a key it holds, the reader's or its own time-out, as it
// reaches the bridge's key handler: one per key it held. A time-out hands on every key held,
// also those whose answer is still to come, and that answer then hands on (or drops) whichever
// key is held by then.
class BridgeAnswers final : public QObject
{
public:
    static BridgeAnswers &instance()
    {
        static BridgeAnswers *const answers = [] {
            auto *a = new BridgeAnswers(qApp);
            qApp->installEventFilter(a);
            return a;
        }();
        return *answers;
    }

    int count = 0;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (isBridgeAnswer(watched, event))
            ++count;
        return false;
    }

private:
    using QObject::QObject;
};

struct NativeKey
{
    int key;
    quint32 keysym;
    quint32 keycode;
    const char *text;
};

// A US keyboard's keys under Xorg's evdev key codes.
constexpr NativeKey nativeKeys[] = {
    {Qt::Key_Escape, 0xff1b, 9, "\x1b"},   {Qt::Key_Return, 0xff0d, 36, "\r"},
    {Qt::Key_Enter, 0xff8d, 104, "\r"},    {Qt::Key_Space, 0x20, 65, " "},
    {Qt::Key_Tab, 0xff09, 23, "\t"},       {Qt::Key_Backtab, 0xfe20, 23, ""},
    {Qt::Key_Backspace, 0xff08, 22, "\b"}, {Qt::Key_Delete, 0xffff, 119, "\x7f"},
    {Qt::Key_Insert, 0xff63, 118, ""},     {Qt::Key_Home, 0xff50, 110, ""},
    {Qt::Key_End, 0xff57, 115, ""},        {Qt::Key_PageUp, 0xff55, 112, ""},
    {Qt::Key_PageDown, 0xff56, 117, ""},   {Qt::Key_Left, 0xff51, 113, ""},
    {Qt::Key_Up, 0xff52, 111, ""},         {Qt::Key_Right, 0xff53, 114, ""},
    {Qt::Key_Down, 0xff54, 116, ""},       {Qt::Key_Shift, 0xffe1, 50, ""},
    {Qt::Key_Control, 0xffe3, 37, ""},     {Qt::Key_Alt, 0xffe9, 64, ""},
    {Qt::Key_Meta, 0xffeb, 133, ""},       {Qt::Key_Menu, 0xff67, 135, ""},
    {Qt::Key_Back, 0x1008ff26, 166, ""},   {Qt::Key_F35, 0xffe0, 0, ""},
};
// Key codes of the letters A to Z, and of the digits 0 to 9.
constexpr quint32 letterCodes[] = {38, 56, 54, 40, 26, 41, 42, 43, 31, 44, 45, 46, 58,
                                   57, 32, 33, 24, 27, 39, 28, 30, 55, 25, 53, 29, 52};
constexpr quint32 digitCodes[] = {19, 10, 11, 12, 13, 14, 15, 16, 17, 18};

struct Native
{
    quint32 keysym = 0;
    quint32 keycode = 0;
    QString text;
};

Native native(int key, Qt::KeyboardModifiers modifiers)
{
    const bool shift = modifiers & Qt::ShiftModifier;
    const bool control = modifiers & Qt::ControlModifier;
    if (key >= Qt::Key_A && key <= Qt::Key_Z) {
        const char letter = char((shift ? 'A' : 'a') + (key - Qt::Key_A));
        const QString text = QString(QChar(char16_t(control ? letter & 0x1f : letter)));
        return {quint32(letter), letterCodes[key - Qt::Key_A], text};
    }
    if (key >= Qt::Key_0 && key <= Qt::Key_9)
        return {quint32(key), digitCodes[key - Qt::Key_0], QString(QChar(char16_t(key)))};
    if (key >= Qt::Key_F1 && key <= Qt::Key_F12) {
        const int n = key - Qt::Key_F1;
        return {quint32(0xffbe + n), quint32(n < 10 ? 67 + n : 95 + n - 10), {}};
    }
    for (const NativeKey &k : nativeKeys) {
        if (k.key == key)
            return {k.keysym, k.keycode, QString::fromLatin1(k.text)};
    }
    return {};
}

quint32 nativeModifiers(Qt::KeyboardModifiers modifiers)
{
    quint32 mask = 0;
    if (modifiers & Qt::ShiftModifier)
        mask |= 1;
    if (modifiers & Qt::ControlModifier)
        mask |= 4;
    if (modifiers & Qt::AltModifier)
        mask |= 8;
    if (modifiers & Qt::MetaModifier)
        mask |= 64;
    return mask;
}

void send(QWindow *window, QEvent::Type type, int key, Qt::KeyboardModifiers modifiers,
          ulong timestamp, bool autoRepeat)
{
    const Native n = native(key, modifiers);
    if (timestamp == 0) {
        QWindowSystemInterface::handleExtendedKeyEvent(window, type, key, modifiers, n.keycode,
                                                       n.keysym, nativeModifiers(modifiers), n.text,
                                                       autoRepeat);
    } else {
        QWindowSystemInterface::handleExtendedKeyEvent(
            window, timestamp, type, key, modifiers, n.keycode, n.keysym,
            nativeModifiers(modifiers), n.text, autoRepeat);
    }
    QWindowSystemInterface::flushWindowSystemEvents();
}

QList<HeardKey> ofKey(const QList<HeardKey> &keys, int key)
{
    QList<HeardKey> of;
    for (const HeardKey &k : keys) {
        if (k.keysym == PlatformKeys::keysym(key))
            of.append(k);
    }
    return of;
}

} // namespace

namespace AtSpiBus {

QString start(const QString &runtimeDir)
{
    QString error;
    // A display of its own, numbered by the server: no clash with another run's.
    const QString display = firstLine(
        {"Xvfb", "-displayfd", "3", "-screen", "0", "1920x1080x24", "-nolisten", "tcp", "-noreset"},
        true, &error);
    if (!error.isEmpty())
        return error;
    ::setenv("DISPLAY", (u':' + display).toLocal8Bit().constData(), 1);
    // The buses' sockets stay in a folder of this run.
    QDir().mkpath(runtimeDir);
    QFile::setPermissions(runtimeDir, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    ::setenv("XDG_RUNTIME_DIR", runtimeDir.toLocal8Bit().constData(), 1);
    const QString session = firstLine(
        {"dbus-daemon", "--session", "--nofork", "--nosyslog", "--print-address=3"}, true, &error);
    if (!error.isEmpty())
        return error;
    ::setenv("DBUS_SESSION_BUS_ADDRESS", session.toLocal8Bit().constData(), 1);
    // The accessibility bus as a desktop session starts it; Qt asks it for its address. Qt
    // turns its bridge on only when some desktop setting asks for accessibility; here it
    // always does, as with a screen reader running.
    const pid_t launcher =
        spawn({"/usr/libexec/at-spi-bus-launcher", "--launch-immediately"}, -1, true);
    if (launcher < 0)
        return QStringLiteral("cannot start at-spi-bus-launcher");
    children().push_back(launcher);
    ::setenv("QT_LINUX_ACCESSIBILITY_ALWAYS_ON", "1", 1);
    ::setenv("QT_QPA_PLATFORM", "xcb", 1);
    ::unsetenv("AT_SPI_BUS_ADDRESS");
    return {};
}

void stop()
{
    auto &pids = children();
    for (auto pid = pids.rbegin(); pid != pids.rend(); ++pid) {
        ::kill(*pid, SIGTERM);
        // One that does not end on TERM is not waited for forever.
        bool ended = false;
        for (int i = 0; i < 50 && !ended; ++i) {
            ended = ::waitpid(*pid, nullptr, WNOHANG) != 0;
            if (!ended)
                ::usleep(100000);
        }
        if (!ended) {
            ::kill(*pid, SIGKILL);
            ::waitpid(*pid, nullptr, 0);
        }
    }
    pids.clear();
}

} // namespace AtSpiBus

void PrintTo(const HeardKey &key, std::ostream *out)
{
    *out << (key.action == KeyAction::Press ? "press " : "release ") << std::hex << "0x"
         << key.keysym << std::dec << (key.kept ? " kept" : " passed");
}

// The bridge's copies as they reach a window; the originals it holds back never get past it.
class HandedOn final : public QObject
{
public:
    QList<HeardKey> keys;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if ((event->type() == QEvent::KeyPress || event->type() == QEvent::KeyRelease) &&
            !event->spontaneous() && watched->isWindowType()) {
            const auto *key = static_cast<QKeyEvent *>(event);
            keys.append({event->type() == QEvent::KeyPress ? KeyAction::Press : KeyAction::Release,
                         key->nativeVirtualKey(), false});
        }
        return false;
    }
};

struct KeyListener::Private
{
    QProcess reader;
    HandedOn handedOn;
    QByteArray pending;
    bool ready = false;
    int keeping = 0;
    // The process-wide count of time-outs when start() ended.
    int timeoutsBefore = 0;
    int answering = 0;
    bool ordered = false;
    QList<HeardKey> heard;

    // Tells the reader what to do with the next `action` of `key`, once it has the order.
    bool order(const char *command, int key, KeyAction action, const QByteArray &more)
    {
        const int before = keeping;
        ordered = true;
        reader.write(QByteArray(command) + (action == KeyAction::Press ? " press " : " release ") +
                     QByteArray::number(PlatformKeys::keysym(key)) + more + '\n');
        return QTest::qWaitFor([&] { return keeping > before; }, 30000);
    }

    void read()
    {
        pending += reader.readAllStandardOutput();
        qsizetype end;
        while ((end = pending.indexOf('\n')) >= 0) {
            const QList<QByteArray> words = pending.left(end).split(' ');
            pending.remove(0, end + 1);
            if (words.value(0) == "ready") {
                ready = true;
            } else if (words.value(0) == "keeping") {
                ++keeping;
            } else if (words.value(0) == "answering") {
                ++answering;
            } else if (words.value(0) == "heard" && words.size() == 4) {
                heard.append({words[1] == "press" ? KeyAction::Press : KeyAction::Release,
                              words[2].toUInt(), words[3] == "kept"});
            }
        }
    }
};

KeyListener::KeyListener() : d(std::make_unique<Private>())
{
    QObject::connect(&d->reader, &QProcess::readyReadStandardOutput, [this] { d->read(); });
    d->reader.setProcessChannelMode(QProcess::ForwardedErrorChannel);
}

KeyListener::~KeyListener()
{
    // It ends when its input closes.
    d->reader.closeWriteChannel();
    if (!d->reader.waitForFinished(5000))
        d->reader.kill();
    d->reader.waitForFinished(5000);
}

void AtSpiBus::awaitHeldKeys()
{
    // Each held key is answered by its reader or by the bridge's own 100 ms time-out; a quiet
    // second after the last answer leaves none held.
    int answers = -1;
    QElapsedTimer quiet;
    const QDeadlineTimer limit(15000);
    while (!limit.hasExpired()) {
        QTest::qWait(50);
        if (BridgeAnswers::instance().count != answers) {
            answers = BridgeAnswers::instance().count;
            quiet.start();
        } else if (quiet.elapsed() >= 1000) {
            return;
        }
    }
}

QString AtSpiBus::startClient(QProcess &client, const QString &program)
{
    QDBusConnection session = QDBusConnection::sessionBus();
    const QString bus = QStringLiteral("org.a11y.Bus");
    if (!QTest::qWaitFor([&] { return session.interface()->isServiceRegistered(bus).value(); },
                         30000))
        return QStringLiteral("no accessibility bus launcher on the session bus");
    const QDBusReply<QString> address = session.call(QDBusMessage::createMethodCall(
        bus, QStringLiteral("/org/a11y/bus"), bus, QStringLiteral("GetAddress")));
    if (!address.isValid())
        return QStringLiteral("no accessibility bus: ") + address.error().message();
    // Qt reads who listens once as its bridge comes up, and only then subscribes to changes:
    // a reader registering in between would go unnoticed. The bridge is up once Qt turned
    // accessibility on.
    if (!QTest::qWaitFor([] { return QAccessible::isActive(); }, 30000))
        return QStringLiteral("Qt's accessibility bridge never came up");
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("AT_SPI_BUS_ADDRESS"), address.value());
    client.setProcessEnvironment(environment);
    client.start(program, {});
    if (!client.waitForStarted(30000))
        return program + QStringLiteral(" did not start: ") + client.errorString();
    return {};
}

QString KeyListener::start()
{
    if (!previousHandler)
        previousHandler = qInstallMessageHandler(countBridgeTimeouts);
    if (const QString error =
            AtSpiBus::startClient(d->reader, QStringLiteral(OPTARIUM_KEY_LISTENER_CLIENT));
        !error.isEmpty())
        return error;
    if (!QTest::qWaitFor([&] { return d->ready || d->reader.state() != QProcess::Running; },
                         30000) ||
        !d->ready)
        return QStringLiteral("the key listener did not register");

    // The bridge hands keys on once it has learnt that a client listens, which it is told
    // apart from the reader's registration: probe until a key reaches the reader.
    ProbeWindow probe;
    const int answersBefore = BridgeAnswers::instance().count;
    int sent = 0;
    const auto heardProbe = [&] {
        return std::any_of(d->heard.cbegin(), d->heard.cend(), [](const HeardKey &key) {
            return key.keysym == PlatformKeys::keysym(Qt::Key_F35);
        });
    };
    for (int attempt = 0; attempt < 300; ++attempt) {
        PlatformKeys::click(&probe, Qt::Key_F35);
        ++sent;
        if (QTest::qWaitFor(heardProbe, 100))
            break;
        // Registered again, in case the bridge missed it all the same.
        if (attempt % 20 == 19)
            d->reader.write("listen\n");
    }
    if (!heardProbe())
        return QStringLiteral("Qt's bridge never handed a key to the reader");
    // Every probe key, or its copy, has arrived: nothing of the probe is left in flight.
    if (!QTest::qWaitFor([&] { return probe.presses == sent && probe.releases == sent; }, 30000))
        return QStringLiteral("the bridge's copies of the probe keys did not arrive");
    // After a time-out the reader's answers to the probe keys may still be on their way; one
    // landing after the row's first key would hand that key on (or drop it) in its stead.
    const int held = 2 * sent - probe.direct;
    if (!QTest::qWaitFor([&] { return BridgeAnswers::instance().count - answersBefore >= held; },
                         30000))
        return QStringLiteral("the bridge's answers to the probe keys did not arrive");
    d->heard.clear();
    d->timeoutsBefore = timeouts;
    qApp->installEventFilter(&d->handedOn);
    return {};
}

bool KeyListener::keepNext(int key, KeyAction action)
{
    return d->order("keep", key, action, {});
}

bool KeyListener::answerLate(int key, KeyAction action, int ms)
{
    return d->order("late", key, action, ' ' + QByteArray::number(ms));
}

bool KeyListener::answerAfter(int ms)
{
    const int before = d->answering;
    d->reader.write("answer " + QByteArray::number(ms) + '\n');
    return QTest::qWaitFor([&] { return d->answering > before; }, 30000);
}

QList<HeardKey> KeyListener::heard() const
{
    return d->heard;
}

QList<HeardKey> KeyListener::heardOf(int key) const
{
    return ofKey(d->heard, key);
}

void KeyListener::clear()
{
    d->heard.clear();
    d->handedOn.keys.clear();
}

QList<HeardKey> KeyListener::handedOn() const
{
    return d->handedOn.keys;
}

QList<HeardKey> KeyListener::handedOnOf(int key) const
{
    return ofKey(d->handedOn.keys, key);
}

int KeyListener::bridgeTimeouts() const
{
    return timeouts - d->timeoutsBefore;
}

bool KeyListener::gaveOrders() const
{
    return d->ordered;
}

struct BridgeStall::Private final : QObject
{
    int ms;
    std::function<bool()> when;
    bool done = false;

    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (!done && isBridgeAnswer(watched, event) && when()) {
            done = true;
            QThread::msleep(ulong(ms));
        }
        return false;
    }
};

BridgeStall::BridgeStall(int ms, std::function<bool()> when) : d(std::make_unique<Private>())
{
    d->ms = ms;
    d->when = std::move(when);
    qApp->installEventFilter(d.get());
}

BridgeStall::~BridgeStall()
{
    qApp->removeEventFilter(d.get());
}

bool BridgeStall::done() const
{
    return d->done;
}

namespace PlatformKeys {

quint32 keysym(int key)
{
    return native(key, Qt::NoModifier).keysym;
}

void press(QWindow *window, int key, Qt::KeyboardModifiers modifiers, ulong timestamp,
           bool autoRepeat)
{
    send(window, QEvent::KeyPress, key, modifiers, timestamp, autoRepeat);
}

void release(QWindow *window, int key, Qt::KeyboardModifiers modifiers, ulong timestamp,
             bool autoRepeat)
{
    send(window, QEvent::KeyRelease, key, modifiers, timestamp, autoRepeat);
}

void click(QWindow *window, int key, Qt::KeyboardModifiers modifiers)
{
    press(window, key, modifiers);
    release(window, key, modifiers);
}

} // namespace PlatformKeys
