#include "tests/app/support/ProgramUser.h"
#include "tests/support/RunningTask.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLockFile>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProcess>
#include <QTcpSocket>
#include <QTemporaryDir>

#include <csignal>

using namespace Qt::Literals::StringLiterals;
using RunningTask::waitUntil;

namespace {

// The program as scripts/run starts it: the backend on 127.0.0.1:8787 (the address the build
// carries), the app offscreen with a home of its own.
class RealProgram : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (!QFileInfo(QStringLiteral(OPTARIUM_EXECUTABLE)).isExecutable())
            GTEST_SKIP() << "optarium is not built";
        // ctest runs each row in a process of its own, side by side: one row at a time holds
        // the port.
        ASSERT_TRUE(portLock.tryLock(300000)) << "another row held port 8787 for 5 minutes";
        QTcpSocket probe;
        probe.connectToHost(u"127.0.0.1"_s, 8787);
        if (probe.waitForConnected(500))
            GTEST_SKIP() << "port 8787 is busy (scripts/run running?)";

        backend.setProgram(u"node"_s);
        backend.setArguments({QStringLiteral(OPTARIUM_SOURCE_DIR "/testbackend/server.mjs"),
                              u"--port"_s, u"8787"_s, u"--seed-demo"_s});
        backend.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        backend.start();
        ASSERT_TRUE(waitUntil([&] {
            backend.waitForReadyRead(10);
            return backend.readAll().contains("\"listening\"");
        }));
    }

    void TearDown() override
    {
        if (app.state() != QProcess::NotRunning) {
            app.kill();
            app.waitForFinished(5000);
        }
        if (backend.state() != QProcess::NotRunning) {
            backend.terminate();
            backend.waitForFinished(5000);
        }
    }

    QLockFile portLock{QDir::temp().filePath(u"optarium-tests-port-8787.lock"_s)};

    // Offscreen, as a user of its own.
    static QProcessEnvironment environment(const QTemporaryDir &home)
    {
        QProcessEnvironment env = programUserEnvironment(home);
        env.insert(u"QT_QPA_PLATFORM"_s, u"offscreen"_s);
        return env;
    }

    // Starts `program` and waits until it has asked for the sign-in bootstrap, the welcome
    // screen's first request; `asked` is how many such requests came before.
    bool startedAndAsking(QProcess &program, const QProcessEnvironment &env, qsizetype asked)
    {
        program.setProcessEnvironment(env);
        program.setProcessChannelMode(QProcess::ForwardedChannels);
        program.start(QStringLiteral(OPTARIUM_EXECUTABLE), {});
        if (!program.waitForStarted(10000))
            return false;
        return waitUntil(
                   [&] {
                       return requests(u"/api/trpc/auth.socialProviders"_s).size() > asked ||
                              program.state() == QProcess::NotRunning;
                   },
                   30000) &&
               program.state() == QProcess::Running;
    }

    QJsonArray requests(const QString &path)
    {
        QNetworkRequest request(QUrl(u"http://127.0.0.1:8787/__test/control"_s));
        request.setHeader(QNetworkRequest::ContentTypeHeader, u"application/json"_s);
        QNetworkReply *reply = network.post(
            request,
            QJsonDocument(QJsonObject{{u"op"_s, u"requests"_s}, {u"path"_s, path}}).toJson());
        waitUntil([&] { return reply->isFinished(); });
        reply->deleteLater();
        return QJsonDocument::fromJson(reply->readAll()).object().value(u"requests"_s).toArray();
    }

    QProcess backend;
    QProcess app;
    QNetworkAccessManager network;
    QTemporaryDir home;
};

TEST_F(RealProgram, ComesUpAgainstTheLocalBackendAndQuitsCleanly)
{
    app.setProcessEnvironment(environment(home));
    app.setProcessChannelMode(QProcess::ForwardedChannels);
    app.start(QStringLiteral(OPTARIUM_EXECUTABLE), {});
    ASSERT_TRUE(app.waitForStarted(10000));

    // Signed out at start: the welcome screen asks for the sign-in bootstrap.
    QJsonArray seen;
    ASSERT_TRUE(waitUntil([&] {
        seen = requests(u"/api/trpc/auth.socialProviders"_s);
        return !seen.isEmpty() || app.state() == QProcess::NotRunning;
    }));
    ASSERT_EQ(app.state(), QProcess::Running);
    const QJsonObject headers = seen.first().toObject().value(u"headers"_s).toObject();
    EXPECT_EQ(headers.value(u"x-qv-client"_s).toString(),
              u"vantrel-lenses/" OPTARIUM_PROJECT_VERSION " (macos)"_s);

    ::kill(static_cast<pid_t>(app.processId()), SIGTERM);
    ASSERT_TRUE(app.waitForFinished(10000));
    EXPECT_EQ(app.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(app.exitCode(), 0);
}

// Two launches over one keychain item would end each other's session with a sign-out or a
// wipe: a second launch hands over to the running application and exits without a request of
// its own, also when it names another data folder. Another user's launch (its own runtime
// folder) runs on its own, and so does one after the running application died.
TEST_F(RealProgram, ASecondLaunchHandsOverToTheRunningOne)
{
    ASSERT_TRUE(startedAndAsking(app, environment(home), 0));
    const qsizetype asked = requests(u"/api/trpc/auth.socialProviders"_s).size();

    QProcessEnvironment otherDataFolder = environment(home);
    otherDataFolder.insert(u"XDG_DATA_HOME"_s, home.filePath(u"other-data"_s));
    for (const QProcessEnvironment &env : {environment(home), otherDataFolder}) {
        QProcess second;
        second.setProcessEnvironment(env);
        second.setProcessChannelMode(QProcess::ForwardedChannels);
        second.start(QStringLiteral(OPTARIUM_EXECUTABLE), {});
        ASSERT_TRUE(second.waitForStarted(10000));
        ASSERT_TRUE(waitUntil([&] { return second.state() == QProcess::NotRunning; }, 30000));
        EXPECT_EQ(second.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(second.exitCode(), 0);
        EXPECT_EQ(app.state(), QProcess::Running);
        EXPECT_EQ(requests(u"/api/trpc/auth.socialProviders"_s).size(), asked);
    }

    QTemporaryDir otherHome;
    QProcess elsewhere;
    EXPECT_TRUE(startedAndAsking(elsewhere, environment(otherHome), asked));
    EXPECT_EQ(app.state(), QProcess::Running);
    elsewhere.kill();
    elsewhere.waitForFinished(5000);

    // A running application that died leaves its name behind; the next launch takes it over.
    app.kill();
    ASSERT_TRUE(app.waitForFinished(10000));
    QProcess next;
    EXPECT_TRUE(startedAndAsking(next, environment(home),
                                 requests(u"/api/trpc/auth.socialProviders"_s).size()));
    next.kill();
    next.waitForFinished(5000);
}

// The web engine comes only with the web module, which lies beside the program.
TEST(ProgramLink, NeedsNoWebEngineAndHasTheWebModuleBesideIt)
{
    const QFileInfo program(QStringLiteral(OPTARIUM_EXECUTABLE));
    if (!program.isExecutable())
        GTEST_SKIP() << "optarium is not built";
    QProcess ldd;
    ldd.start(u"ldd"_s, {program.filePath()});
    ASSERT_TRUE(ldd.waitForFinished(30000));
    const QString libraries = QString::fromUtf8(ldd.readAllStandardOutput());
    ASSERT_TRUE(libraries.contains(u"libQt6Widgets"_s)) << libraries.toStdString();
    EXPECT_FALSE(libraries.contains(u"WebEngine"_s)) << libraries.toStdString();
    EXPECT_FALSE(libraries.contains(u"WebChannel"_s)) << libraries.toStdString();
    EXPECT_TRUE(QFileInfo::exists(program.dir().filePath(u"optarium-web.so"_s)));
}

} // namespace
