/*
 * Checks that launches of one user find each other: the line a launch hands over, the folder and
 * name of the socket, and the outcome when real processes start together. The first two parts call
 * the class directly, with the environment changed and put back. The third starts a small probe
 * program per launch and reads from its output whether it listens, handed over or runs alone, and
 * which messages reached it. Folders and keys are made for each test, except where the name has to
 * move to the machine's own /tmp; there a test may skip.
 */
#include "Optarium/Shell/SingleInstance.h"

#include "tests/support/RunningTask.h"
#include "tests/support/TestNames.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QLocalSocket>
#include <QProcess>
#include <QRandomGenerator>
#include <QScopeGuard>
#include <QTemporaryDir>

#include <algorithm>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <string_view>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

using namespace Optarium::Shell;
using namespace Qt::Literals::StringLiterals;
using RunningTask::waitUntil;

namespace Optarium::Shell {
// Found by googletest through the argument's namespace, so it has to stand beside Activation;
// failed comparisons then show the fields instead of raw bytes.
void PrintTo(const Activation &a, std::ostream *out)
{
    *out << '{' << a.startupId.constData() << ", " << a.token.constData() << ", " << a.userTime
         << '}';
}
} // namespace Optarium::Shell

namespace {

// Stands for somebody else: it must differ from the user who runs the tests, and giving it a
// folder needs root.
constexpr uid_t otherUser = 65534;

// --- What a launch hands over ------------------------------------------------------------

struct LineCase
{
    const char *name;
    QByteArray line;
    // Empty when the line is refused. That is not the same as Activation{}, which is a valid
    // launch that carries no values.
    std::optional<Activation> activation;
};

class HandOverLine : public ::testing::TestWithParam<LineCase>
{};

// A line is taken or refused as a whole: one bad field refuses it even after a valid "raise". A
// value runs from the first equals sign, so "token=a=b/c" gives "a=b/c", and an unknown but
// well-formed field such as "colour=blue" is passed over.
TEST_P(HandOverLine, ParsesOnlyWhatALaunchSends)
{
    EXPECT_EQ(Activation::parse(GetParam().line), GetParam().activation);
}

const QByteArray longValue(513, 'x');

INSTANTIATE_TEST_SUITE_P(
    SingleInstance, HandOverLine,
    ::testing::Values(
        LineCase{"Bare", "raise\n", Activation{}},
        LineCase{"AllFields", "raise startup-id=host-42_TIME1234 token=a=b/c time=99\n",
                 Activation{"host-42_TIME1234", "a=b/c", 99}},
        LineCase{"LaterVersionsField", "raise colour=blue token=t\n", Activation{{}, "t", 0}},
        LineCase{"NoLineEnd", "raise", std::nullopt},
        LineCase{"AnotherWord", "lower\n", std::nullopt}, LineCase{"Empty", "\n", std::nullopt},
        LineCase{"WordWithoutValue", "raise token\n", std::nullopt},
        LineCase{"EmptyValue", "raise token=\n", std::nullopt},
        LineCase{"DoubleSpace", "raise  token=t\n", std::nullopt},
        LineCase{"ControlCharacter", "raise token=a\tb\n", std::nullopt},
        LineCase{"TimeNotANumber", "raise time=soon\n", std::nullopt},
        LineCase{"OverlongValue", "raise token=" + longValue + "\n", std::nullopt}),
    TestNames::readable);

// A launcher's value the running application would refuse is left out, so the rest of the
// launch still raises the window.
TEST(SingleInstanceMessage, LeavesOutValuesTheRunningApplicationRefusesAndParsesBack)
{
    // The space would cut the startup id in two on the line, so that field alone is dropped. The
    // token and the time survive the way there and back.
    const Activation launch{"with space", "token-1", 7};
    const QByteArray line = launch.message();
    EXPECT_EQ(line, "raise token=token-1 time=7\n");
    EXPECT_EQ(Activation::parse(line), (Activation{{}, "token-1", 7}));
    // An empty token and a time of 0 come back as they were.
    EXPECT_EQ(Activation::parse(Activation{"id_TIME5", {}, 0}.message()),
              (Activation{"id_TIME5", {}, 0}));
}

// --- Where the name lives ------------------------------------------------------------------

// The process's XDG_RUNTIME_DIR and TMPDIR, put back after a test changes them.
class SavedEnvironment
{
public:
    SavedEnvironment()
    {
        // The values stand in the order of `names`, and an unset variable is kept as nullopt, so
        // that it is unset again later and not left as an empty one.
        for (const char *name : names)
            m_values.append(qEnvironmentVariableIsSet(name) ? std::optional(qgetenv(name))
                                                            : std::nullopt);
    }
    ~SavedEnvironment()
    {
        for (qsizetype i = 0; i < m_values.size(); ++i) {
            if (m_values[i])
                qputenv(names[i], *m_values[i]);
            else
                qunsetenv(names[i]);
        }
    }

private:
    static constexpr const char *names[] = {"XDG_RUNTIME_DIR", "TMPDIR"};
    QList<std::optional<QByteArray>> m_values;
};

// The mode is set after the folder is made, so the process's umask has no say in it, and a folder
// that already exists gets it too. A group of -1 leaves the group alone.
bool makeFolder(const QString &path, mode_t mode, uid_t owner = ::geteuid())
{
    const QByteArray native = QFile::encodeName(path);
    return QDir().mkpath(path) && ::chmod(native.constData(), mode) == 0 &&
           ::chown(native.constData(), owner, gid_t(-1)) == 0;
}

// XDG_RUNTIME_DIR names `path`, made with `mode` for `owner`.
bool runtimeFolder(const QString &path, mode_t mode, uid_t owner = ::geteuid())
{
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(path));
    return makeFolder(path, mode, owner);
}

QString ownFolderName()
{
    return u"optarium-"_s + QString::number(::geteuid());
}

// A folder under `root` whose path is `length` bytes long.
QString deepFolder(const QString &root, qsizetype length)
{
    // The 1 is for the slash: a root of 15 bytes and a length of 85 give 69 letters.
    return root + u'/' + QString(length - root.size() - 1, u'd');
}

// Where the socket is expected: in the runtime folder itself, in the user's own folder under
// TMPDIR, in the same folder under /tmp, or nowhere.
enum class Place { runtime, temporary, slashTmp, none };

struct PlaceCase
{
    const char *name;
    // Prepares folders under the root and sets XDG_RUNTIME_DIR; TMPDIR is <root>/tmp.
    std::function<bool(const QString &root)> setUp;
    Place place;
    // The case gives a folder to another user, so without root it is skipped.
    bool asRoot = false;
};

class SocketPlace : public ::testing::TestWithParam<PlaceCase>
{
protected:
    // Starts each case from the same ground, with TMPDIR inside the root and no runtime folder;
    // the case's own setUp then changes what it is about. A skip here also keeps the test body
    // from running.
    void SetUp() override
    {
        if (GetParam().asRoot && ::geteuid() != 0)
            GTEST_SKIP() << "needs root to make a folder of another user";
        ASSERT_TRUE(root.isValid());
        ASSERT_TRUE(makeFolder(root.filePath(u"tmp"_s), 0755));
        qputenv("TMPDIR", QFile::encodeName(root.filePath(u"tmp"_s)));
        qunsetenv("XDG_RUNTIME_DIR");
    }

    // Reads the variables as the fixture is built, before SetUp changes them, and restores them
    // with the fixture, also after a failure or a skip.
    SavedEnvironment saved;
    // Short, so that the deep folders' lengths are the test's to choose.
    QTemporaryDir root{u"/tmp/osi-XXXXXX"_s};
};

// The chosen folder is compared exactly. Whichever it is, the name must then fit into a socket
// address and differ between keys.
TEST_P(SocketPlace, IsAFolderOfTheUsersOwnClosedToOthers)
{
    ASSERT_TRUE(GetParam().setUp(root.path()));
    QString why;
    const std::optional<QString> path = SingleInstance::socketPath(u"item"_s, &why);
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    const QString temporary = root.filePath(u"tmp/"_s + ownFolderName());
    switch (GetParam().place) {
    case Place::none:
        // The message is evaluated only when the expectation fails, so an empty path is not read.
        EXPECT_FALSE(path) << qPrintable(*path);
        EXPECT_TRUE(why.contains(temporary)) << qPrintable(why);
        return;
    case Place::runtime:
        ASSERT_TRUE(path) << qPrintable(why);
        EXPECT_EQ(QFileInfo(*path).path(), runtime);
        break;
    case Place::temporary: {
        ASSERT_TRUE(path) << qPrintable(why);
        EXPECT_EQ(QFileInfo(*path).path(), temporary);
        // The case has not made this folder, so socketPath() must have, closed to group and
        // others.
        struct stat info = {};
        ASSERT_EQ(::stat(QFile::encodeName(temporary).constData(), &info), 0);
        EXPECT_EQ(info.st_mode & 0777, 0700u);
        break;
    }
    case Place::slashTmp: {
        const QString slashTmp = u"/tmp/"_s + ownFolderName();
        // This folder is outside the test's root and may be left from other use, so its state is
        // not the test's to decide. A refusal that names it skips the test; another one fails it.
        if (!path && why.contains(slashTmp))
            GTEST_SKIP() << "this machine's own folder will not do: " << qPrintable(why);
        ASSERT_TRUE(path) << qPrintable(why);
        EXPECT_EQ(QFileInfo(*path).path(), slashTmp);
        break;
    }
    }
    EXPECT_TRUE(QFileInfo(*path).fileName().startsWith(u"optarium-"_s));
    // One byte stays for the closing zero: on Linux sun_path has 108 bytes, which leaves 107 for
    // the path.
    EXPECT_LE(QFile::encodeName(*path).size(), qsizetype(sizeof(sockaddr_un::sun_path) - 1));
    // Another key of the same user gets another name.
    EXPECT_NE(SingleInstance::socketPath(u"other item"_s), path);
}

// An unfit runtime folder passes the choice on to the temporary one. The user's folder under
// TMPDIR, when open or another's, ends the search with nothing instead of moving on; only a TMPDIR
// too deep leads to /tmp. Of 107 bytes, a folder of 85 and its slash leave 21 for the name, enough
// for a shortened one, while 95 leaves 11, of which "optarium-" alone takes 9.
INSTANTIATE_TEST_SUITE_P(
    SingleInstance, SocketPlace,
    ::testing::Values(
        PlaceCase{"PrivateRuntimeFolder",
                  [](const QString &root) { return runtimeFolder(root + u"/run"_s, 0700); },
                  Place::runtime},
        PlaceCase{"RuntimeFolderOpenToOthers",
                  [](const QString &root) { return runtimeFolder(root + u"/run"_s, 0755); },
                  Place::temporary},
        PlaceCase{
            "RuntimeFolderOfAnotherUser",
            [](const QString &root) { return runtimeFolder(root + u"/run"_s, 0700, otherUser); },
            Place::temporary, true},
        PlaceCase{"RuntimeFolderIsALink",
                  [](const QString &root) {
                      // The folder behind the link is private and the user's own, so the link
                      // itself is the one reason to refuse it.
                      qputenv("XDG_RUNTIME_DIR", QFile::encodeName(root + u"/run"_s));
                      return makeFolder(root + u"/real"_s, 0700) &&
                             QFile::link(root + u"/real"_s, root + u"/run"_s);
                  },
                  Place::temporary},
        PlaceCase{"RuntimeFolderNotSet", [](const QString &) { return true; }, Place::temporary},
        // Room for a shortened name only.
        PlaceCase{"DeepRuntimeFolder",
                  [](const QString &root) { return runtimeFolder(deepFolder(root, 85), 0700); },
                  Place::runtime},
        PlaceCase{"RuntimeFolderTooDeep",
                  [](const QString &root) { return runtimeFolder(deepFolder(root, 95), 0700); },
                  Place::temporary},
        PlaceCase{"TemporaryFolderOfAnotherUser",
                  [](const QString &root) {
                      return makeFolder(root + u"/tmp/"_s + ownFolderName(), 0700, otherUser);
                  },
                  Place::none, true},
        // Found open: another user may have a way in already.
        PlaceCase{"TemporaryFolderOpenToOthers",
                  [](const QString &root) {
                      return makeFolder(root + u"/tmp/"_s + ownFolderName(), 0755);
                  },
                  Place::none},
        PlaceCase{"TemporaryFolderTooDeep",
                  [](const QString &root) {
                      // Longer than a whole socket path may be, so no name under it could fit,
                      // however short.
                      const QString deep = deepFolder(root, 120);
                      qputenv("TMPDIR", QFile::encodeName(deep));
                      return makeFolder(deep, 0755);
                  },
                  Place::slashTmp}),
    TestNames::readable);

// --- InstanceLaunches, each a process of its own
// ---------------------------------------------------

// One launch without a window (support/InstanceProbe.cpp).
class Launch
{
public:
    // The activation's fields are passed by position, so an empty one still goes along as an empty
    // argument.
    Launch(const QProcessEnvironment &env, const QString &key, const Activation &activation = {})
    {
        m_process.setProcessEnvironment(env);
        m_process.start(QStringLiteral(OPTARIUM_INSTANCE_PROBE),
                        {key, QString::fromUtf8(activation.startupId),
                         QString::fromUtf8(activation.token),
                         QString::number(activation.userTime)});
    }
    ~Launch()
    {
        // Ends the probe even when the test stopped early, so that it does not go on holding the
        // name.
        m_process.kill();
        m_process.waitForFinished(5000);
    }

    // "handed-over", "listening" or "alone", once the launch has decided.
    QByteArray outcome()
    {
        // Waits for the first complete line or for the process to end, whichever comes first. A
        // launch that ends without a word gives an empty outcome, which matches none of the
        // expected ones.
        waitUntil([&] { return !lines().isEmpty() || m_process.state() == QProcess::NotRunning; },
                  60000);
        return lines().value(0);
    }
    // The messages of the launches handed to this one.
    QList<QByteArray> raised()
    {
        QList<QByteArray> messages;
        for (const QByteArray &line : lines()) {
            // Cuts the 7 characters of "raised " and puts back the line end that lines() took, so
            // the result compares directly with Activation::message().
            if (line.startsWith("raised "))
                messages.append(line.mid(7) + '\n');
        }
        return messages;
    }
    QList<QByteArray> errorLines()
    {
        // Reading empties the channel, so what was read is kept and each call gives all errors so
        // far. Unlike lines(), this also counts a last line without its end.
        m_err += m_process.readAllStandardError();
        QList<QByteArray> said = m_err.split('\n');
        said.removeIf([](const QByteArray &line) { return line.isEmpty(); });
        return said;
    }
    bool endedWith(int code)
    {
        // A killed or crashed process fails here whatever its code, since it did not exit
        // normally.
        return waitUntil([&] { return m_process.state() == QProcess::NotRunning; }, 60000) &&
               m_process.exitStatus() == QProcess::NormalExit && m_process.exitCode() == code;
    }
    // Closes the probe's standard input, on which it ends by itself; kill() gives it no chance to
    // tidy up.
    void quit() { m_process.closeWriteChannel(); }
    void kill() { m_process.kill(); }
    QProcess &process() { return m_process; }

private:
    QList<QByteArray> lines()
    {
        // Output comes in pieces, so the part after the last line end is held back until it is
        // complete: "listening\nrai" gives "listening" alone. When the output ends with a line
        // end, the part removed is empty. Splitting gives at least one part, so there is something
        // to remove even before the first output.
        m_out += m_process.readAllStandardOutput();
        QList<QByteArray> complete = m_out.split('\n');
        complete.removeLast();
        return complete;
    }

    QProcess m_process;
    QByteArray m_out;
    QByteArray m_err;
};

class InstanceLaunches : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(root.isValid());
        ASSERT_TRUE(makeFolder(runtime(), 0700));
        ASSERT_TRUE(makeFolder(root.filePath(u"tmp"_s), 0755));
        // Changes what the launches see, not the test's own environment; a test that calls
        // socketPath() itself has to set the variable first.
        env.insert(u"XDG_RUNTIME_DIR"_s, runtime());
        env.insert(u"TMPDIR"_s, root.filePath(u"tmp"_s));
    }
    QString runtime() const { return root.filePath(u"run"_s); }

    QTemporaryDir root{u"/tmp/osi-XXXXXX"_s};
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // A key of this test alone: a run beside it never shares its name.
    const QString key = u"test item "_s + QString::number(QRandomGenerator::system()->generate());
};

// InstanceLaunches that start together end with one running and every other handed to it, with its
// activation; a running one that ends, cleanly or killed, leaves the name to the next.
TEST_F(InstanceLaunches, ThreeAtOnceEndWithOneThatRaisesForTheOthers)
{
    // Launch 1 sends "launch-1_TIME101", "token-1" and 101, so each message tells which launch it
    // came from.
    const auto activation = [](int i) {
        const QByteArray n = QByteArray::number(i);
        return Activation{"launch-" + n + "_TIME10" + n, "token-" + n, quint32(100 + i)};
    };
    // The rounds share one key and folder. Rounds 0 and 2 end cleanly and 1 and 3 by a kill, so
    // round 2 has to take over a name that a killed process left behind.
    for (int round = 0; round < 4; ++round) {
        std::vector<std::unique_ptr<Launch>> launches;
        // All three are started before any outcome is asked for, so that they really compete for
        // the name.
        for (int i = 0; i < 3; ++i)
            launches.push_back(std::make_unique<Launch>(env, key, activation(i)));
        std::vector<int> listening;
        QList<QByteArray> expected;
        for (int i = 0; i < 3; ++i) {
            const QByteArray outcome = launches[i]->outcome();
            if (outcome == "listening") {
                listening.push_back(i);
                continue;
            }
            EXPECT_EQ(outcome, "handed-over") << "round " << round << ", launch " << i;
            EXPECT_TRUE(launches[i]->endedWith(0));
            expected.append(activation(i).message());
        }
        ASSERT_EQ(listening.size(), 1u) << "round " << round;
        Launch &running = *launches[listening.front()];
        // The result is not looked at: after a timeout the comparison below fails and shows what
        // did arrive.
        waitUntil([&] { return running.raised().size() >= expected.size(); }, 30000);
        QList<QByteArray> raised = running.raised();
        // Launches may hand over in any order. The expected messages were added by rising number
        // and differ first in that number, so they are sorted already.
        std::sort(raised.begin(), raised.end());
        EXPECT_EQ(raised, expected) << "round " << round;
        EXPECT_TRUE(running.errorLines().isEmpty()) << running.errorLines().join('\n').constData();
        if (round % 2 == 0) {
            running.quit();
            EXPECT_TRUE(running.endedWith(0));
        } else {
            running.kill();
            // The process must be gone before the next round starts, or its launches could still
            // find it.
            running.process().waitForFinished(10000);
        }
    }
}

// Anything but a launch's line, from the user's own processes, neither raises nor stops the
// next launch's hand-over.
TEST_F(InstanceLaunches, OnlyALaunchesLineRaises)
{
    Launch running(env, key);
    ASSERT_EQ(running.outcome(), "listening");
    // socketPath() reads this process's environment, so the launches' runtime folder is set just
    // for the call and put back when the lambda returns.
    const std::optional<QString> path = [&] {
        const SavedEnvironment saved;
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime()));
        return SingleInstance::socketPath(key);
    }();
    ASSERT_TRUE(path);
    // A wrong word, a long run without a line end, and a launch's line with a control character in
    // its value. The running one has to close each connection itself.
    for (const QByteArray &garbage :
         {QByteArray("lower\n"), QByteArray(4096, 'r'), QByteArray("raise token=\x01\n")}) {
        QLocalSocket socket;
        socket.connectToServer(*path);
        ASSERT_TRUE(socket.waitForConnected(10000));
        socket.write(garbage);
        EXPECT_TRUE(
            waitUntil([&] { return socket.state() == QLocalSocket::UnconnectedState; }, 30000))
            << "the running one keeps a connection that sent " << garbage.left(20).constData();
    }
    Launch next(env, key, Activation{{}, "t", 1});
    EXPECT_EQ(next.outcome(), "handed-over");
    EXPECT_TRUE(next.endedWith(0));
    waitUntil([&] { return !running.raised().isEmpty(); }, 30000);
    // Exactly one message: the next launch's came through and the three before it raised nothing.
    // The empty startup id is left out of the line.
    EXPECT_EQ(running.raised(), QList<QByteArray>{"raise token=t time=1\n"});
}

// A temporary folder too deep for a socket's path still gives one instance (the name moves to
// /tmp), where before every launch ran on without a word.
TEST_F(InstanceLaunches, ALongTemporaryFolderStillGivesOne)
{
    // 130 bytes are more than a socket's path can hold, and without a runtime folder /tmp is what
    // remains.
    const QString deep = deepFolder(root.path(), 130);
    ASSERT_TRUE(makeFolder(deep, 0755));
    env.remove(u"XDG_RUNTIME_DIR"_s);
    env.insert(u"TMPDIR"_s, deep);
    Launch first(env, key);
    const QByteArray outcome = first.outcome();
    // Running alone is excused only when the folder in /tmp exists, since its state then belongs
    // to the machine. Without it, the assertion below fails with the launch's own reason.
    if (outcome == "alone" && QFileInfo::exists(u"/tmp/"_s + ownFolderName()))
        GTEST_SKIP() << "this machine's /tmp/" << qPrintable(ownFolderName())
                     << " will not do: " << first.errorLines().join('\n').constData();
    ASSERT_EQ(outcome, "listening") << first.errorLines().join('\n').constData();
    Launch second(env, key);
    EXPECT_EQ(second.outcome(), "handed-over");
    EXPECT_TRUE(second.endedWith(0));
    EXPECT_TRUE(waitUntil([&] { return first.raised().size() == 1; }, 30000));
}

struct AloneCase
{
    const char *name;
    bool asRoot;
};

// Takes the folders, environment and key from InstanceLaunches and adds the parameter, which that
// fixture does not have.
class LaunchThatCannotClaim : public InstanceLaunches,
                              public ::testing::WithParamInterface<AloneCase>
{};

// A launch that cannot claim the name runs, says why once on standard error, and never sends
// its activation to a process of another user that answers on the name.
TEST_P(LaunchThatCannotClaim, RunsAndSaysSoOnce)
{
    if (GetParam().asRoot && ::geteuid() != 0)
        GTEST_SKIP() << "needs root to listen as another user";
    // -1 means not opened. The guard runs at each way out, including a failed assertion, and
    // closes just what was opened.
    int foreign = -1;
    int lock = -1;
    const auto closeAll = qScopeGuard([&] {
        if (foreign >= 0)
            ::close(foreign);
        if (lock >= 0)
            ::close(lock);
    });
    if (std::string_view(GetParam().name) == "AnotherUserAnswers") {
        // The name's lock held and its socket listened on by a process of another user: only
        // root can make one in the user's own folder, but the launch checks all the same.
        const SavedEnvironment saved;
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime()));
        const std::optional<QString> path = SingleInstance::socketPath(key);
        ASSERT_TRUE(path);
        // The lock belongs to this open file, so it is held until the guard closes it, and the
        // launch finds the name taken. O_CLOEXEC keeps the probe from inheriting it.
        lock = ::open(QFile::encodeName(*path + u".lock"_s).constData(),
                      O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        ASSERT_EQ(::flock(lock, LOCK_EX | LOCK_NB), 0);
        // Not blocking, so that accept4() below fails at once, instead of hanging, if the launch
        // never connected.
        foreign = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
        // Starts as zeros, so the path is still closed by a zero after the copy, which does not
        // bring one.
        sockaddr_un address = {};
        address.sun_family = AF_UNIX;
        const QByteArray native = QFile::encodeName(*path);
        std::memcpy(address.sun_path, native.constData(), size_t(native.size()));
        ASSERT_EQ(::bind(foreign, reinterpret_cast<sockaddr *>(&address), sizeof address), 0);
        // The peer's credentials are the listener's when it listens.
        ASSERT_EQ(::seteuid(otherUser), 0);
        const int listened = ::listen(foreign, 8);
        // Root is taken back before the result of listen() is checked, so a failure there does not
        // leave the rest of the tests running as the other user.
        ASSERT_EQ(::seteuid(0), 0);
        ASSERT_EQ(listened, 0);
    } else {
        env.remove(u"XDG_RUNTIME_DIR"_s);
        // With no runtime folder, the user's own folder under TMPDIR is the next choice; found
        // open to others, it is refused and there is nowhere to put the name.
        ASSERT_TRUE(makeFolder(root.filePath(u"tmp/"_s + ownFolderName()), 0755));
    }

    Launch launch(env, key, Activation{"id_TIME5", "secret-token", 5});
    EXPECT_EQ(launch.outcome(), "alone");
    if (foreign >= 0) {
        // The launch connected, saw the peer, and left without a byte.
        const int connection = ::accept4(foreign, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
        // The connection waits in the listener's queue, so it can be taken after the launch has
        // already decided.
        ASSERT_GE(connection, 0);
        char byte = 0;
        // 0 is the end of the stream: the launch closed without sending. A byte sent would give 1,
        // and a connection still open and silent would give -1.
        EXPECT_EQ(::read(connection, &byte, 1), 0);
        ::close(connection);
    }
    launch.quit();
    EXPECT_TRUE(launch.endedWith(0));
    const QList<QByteArray> said = launch.errorLines();
    ASSERT_EQ(said.size(), 1) << said.join('\n').constData();
    EXPECT_TRUE(said.first().contains("cannot claim")) << said.first().constData();
    // The reason goes to standard error, where others may read it, so the activation's token must
    // not be part of it.
    EXPECT_FALSE(said.first().contains("secret-token"));
}

INSTANTIATE_TEST_SUITE_P(SingleInstance, LaunchThatCannotClaim,
                         ::testing::Values(AloneCase{"NoPrivateFolder", false},
                                           AloneCase{"AnotherUserAnswers", true}),
                         TestNames::readable);

} // namespace
