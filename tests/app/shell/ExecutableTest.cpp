#include "tests/support/RunningTask.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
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

    QJsonArray requests(const QString &path)
    {
        QNetworkRequest request(QUrl(u"http://127.0.0.1:8787/__test/control"_s));
        request.setHeader(QNetworkRequest::ContentTypeHeader, u"application/json"_s);
        QNetworkReply *reply = network.post(
            request, QJsonDocument(QJsonObject{{u"op"_s, u"requests"_s}, {u"path"_s, path}})
                         .toJson());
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
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(u"QT_QPA_PLATFORM"_s, u"offscreen"_s);
    env.insert(u"HOME"_s, home.path());
    env.insert(u"XDG_CONFIG_HOME"_s, home.filePath(u"config"_s));
    env.insert(u"XDG_DATA_HOME"_s, home.filePath(u"data"_s));
    env.insert(u"XDG_CACHE_HOME"_s, home.filePath(u"cache"_s));
    app.setProcessEnvironment(env);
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
