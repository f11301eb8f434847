#pragma once

#include <QByteArray>
#include <QEventLoop>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <QUrl>

// The local test backend (testbackend/server.mjs) on a free loopback port, for as long as
// the object lives. Blocking calls only: this is test code.
class TestBackendProcess
{
public:
    // `extraArguments` go to the server after the port (e.g. "--tls-cert", FILE, …).
    explicit TestBackendProcess(const QStringList &extraArguments = {})
    {
        m_process.setProgram(QStringLiteral("node"));
        m_process.setArguments(QStringList{QStringLiteral(OPTARIUM_SOURCE_DIR "/testbackend/server.mjs"),
                                           QStringLiteral("--port"), QStringLiteral("0")} +
                               extraArguments);
        m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_process.start();
        // The first line names the address: {"event":"listening","url":…}.
        while (m_process.waitForReadyRead(15000) || m_process.canReadLine()) {
            if (!m_process.canReadLine())
                continue;
            const QJsonObject line = QJsonDocument::fromJson(m_process.readLine()).object();
            if (line.value(QStringLiteral("event")).toString() == QStringLiteral("listening")) {
                m_url = line.value(QStringLiteral("url")).toString();
                break;
            }
        }
        if (m_url.isEmpty())
            qFatal("the test backend did not start");
    }

    ~TestBackendProcess()
    {
        m_process.terminate();
        if (!m_process.waitForFinished(5000))
            m_process.kill();
        m_process.waitForFinished(5000);
    }

    TestBackendProcess(const TestBackendProcess &) = delete;
    TestBackendProcess &operator=(const TestBackendProcess &) = delete;

    const QString &url() const { return m_url; }

    // One operation of the control route; its answer, or an object with "error".
    QJsonObject control(const QJsonObject &operation)
    {
        QNetworkRequest request(QUrl(m_url + QStringLiteral("/__test/control")));
        request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
        return QJsonDocument::fromJson(
                   finish(m_manager.post(request, QJsonDocument(operation).toJson())))
            .object();
    }

    // Fetches an address of the backend as a browser would (a link from a mail).
    QByteArray get(const QString &address)
    {
        return finish(m_manager.get(QNetworkRequest(QUrl(address))));
    }

private:
    static QByteArray finish(QNetworkReply *reply)
    {
        QEventLoop loop;
        QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
        QTimer::singleShot(15000, &loop, &QEventLoop::quit);
        if (!reply->isFinished())
            loop.exec();
        const QByteArray body = reply->readAll();
        reply->deleteLater();
        return body;
    }

    QProcess m_process;
    QNetworkAccessManager m_manager;
    QString m_url;
};
