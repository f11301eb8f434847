#pragma once

#include "Optarium/Account/AccountText.h"
#include "Optarium/Account/AuthGateView.h"
#include "Optarium/Account/OAuthButtons.h"
#include "Optarium/Platform/WebAuthSession.h"
#include "backend/session/InMemorySecureStore.h"
#include "tests/app/support/Screenshots.h"
#include "tests/app/support/UserInput.h"
#include "tests/backend/FakeConnectivityMonitor.h"
#include "tests/e2e/BackendControl.h"
#include "tests/e2e/LiveApp.h"
#include "tests/support/RunningTask.h"

#include <QAbstractButton>
#include <QApplication>
#include <QJsonArray>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QTemporaryDir>
#include <QTest>
#include <QWebEngineCertificateError>
#include <QWebEnginePage>

#include <gtest/gtest.h>

#include <memory>

namespace WebFlowTest {

// The engine's page behind a web view of the web module.
inline QWebEnginePage *enginePage(QObject *page)
{
    return qobject_cast<QWebEnginePage *>(page);
}

// Holds the folder of an App, made before the services that keep their files in it.
struct AppFolder
{
    QTemporaryDir folder;
};

// Every live service against the local test backend at `baseURL`, in a folder of its own;
// the session is kept in memory.
struct App : AppFolder, LiveApp
{
    explicit App(const QString &baseURL)
        : LiveApp(baseURL, std::make_shared<LensBackend::InMemorySecureStore>(), folder.path(),
                  LensCore::systemClock, std::make_shared<BackendTest::FakeConnectivityMonitor>())
    {}
};

// A certificate for 127.0.0.1 made for this run only; the test trusts it for the app's own
// network access and, page by page, in the sign-in dialog (see trustIn).
struct TestCertificate
{
    TestCertificate()
    {
        QProcess openssl;
        openssl.start(QStringLiteral("openssl"),
                      {QStringLiteral("req"), QStringLiteral("-x509"), QStringLiteral("-newkey"),
                       QStringLiteral("ec"), QStringLiteral("-pkeyopt"),
                       QStringLiteral("ec_paramgen_curve:prime256v1"), QStringLiteral("-nodes"),
                       QStringLiteral("-days"), QStringLiteral("1"), QStringLiteral("-subj"),
                       QStringLiteral("/CN=127.0.0.1"), QStringLiteral("-addext"),
                       QStringLiteral("subjectAltName=IP:127.0.0.1"), QStringLiteral("-keyout"),
                       keyFile(), QStringLiteral("-out"), certFile()});
        if (!openssl.waitForFinished(30000) || openssl.exitCode() != 0)
            qFatal("openssl could not make the test certificate");
        const QList<QSslCertificate> made = QSslCertificate::fromPath(certFile());
        if (made.isEmpty())
            qFatal("the test certificate is unreadable");
        certificate = made.first();
        QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
        tls.addCaCertificate(certificate);
        QSslConfiguration::setDefaultConfiguration(tls);
    }

    QString certFile() const { return folder.filePath(QStringLiteral("cert.pem")); }
    QString keyFile() const { return folder.filePath(QStringLiteral("key.pem")); }
    QStringList serverArguments() const
    {
        return {QStringLiteral("--tls-cert"), certFile(), QStringLiteral("--tls-key"), keyFile()};
    }

    // Lets the page accept this certificate, and no other, when it complains.
    void trustIn(QObject *object) const
    {
        QWebEnginePage *page = enginePage(object);
        if (!page)
            qFatal("the web module gave no engine page");
        QObject::connect(page, &QWebEnginePage::certificateError, page,
                         [own = certificate](QWebEngineCertificateError error) {
                             const auto chain = error.certificateChain();
                             if (!chain.isEmpty() && chain.first() == own)
                                 error.acceptCertificate();
                         });
    }

    QTemporaryDir folder;
    QSslCertificate certificate;
};

using TestBackend::control;

// The texts of the labels inside `widget`, in creation order, as read: without the break
// points an address gets for wrapping.
inline QStringList labelTexts(const QWidget *widget)
{
    QStringList all;
    for (const QLabel *label : widget->findChildren<QLabel *>())
        all.append(Optarium::Account::withoutAddressBreaks(label->text()));
    return all;
}

// The real screens in a window over every live service, against the test backend over https
// with its identity provider; the test drives them as a user would.
class Screens : public ::testing::Test
{
protected:
    Screens()
        : gate(&app.coordinator, [](QWidget *parent) {
              auto *content = new QLabel(QStringLiteral("Catalog"), parent);
              content->setObjectName(QStringLiteral("test.content"));
              return content;
          })
    {
        gate.resize(720, 680);
        gate.show();
        app.coordinator.start(); // runs on by itself
    }

    bool showing(Optarium::Account::GateScreen screen)
    {
        return RunningTask::waitUntil([&] { return gate.screen() == screen; });
    }

    // The visible widget of that name, once there is one; looks in the gate and the dialogs
    // over it.
    template <typename T = QWidget>
    T *find(const QString &name)
    {
        T *found = nullptr;
        RunningTask::waitUntil([&] {
            for (QWidget *top : QApplication::topLevelWidgets())
                for (T *candidate : top->findChildren<T *>(name))
                    if (candidate->isVisible() && candidate->window()->isVisible()) {
                        found = candidate;
                        return true;
                    }
            return false;
        });
        EXPECT_TRUE(found) << "no visible " << name.toStdString();
        return found;
    }

    // Unlike the account flow's, waits for the button to turn enabled: these steps click as
    // soon as a screen shows, before its requests (the welcome screen's bootstrap) answer.
    void click(const QString &name)
    {
        auto *button = find<QAbstractButton>(name);
        if (button)
            RunningTask::waitUntil([&] { return button->isEnabled(); });
        UserInput::click(button, name);
    }

    void type(const QString &name, const QString &text)
    {
        UserInput::type(find<QLineEdit>(name), name, text);
    }

    void shoot(QWidget *widget, const QString &name) { OptariumTest::shoot(widget, name); }

    // From the welcome screen through the provider's page, whose "Continue" signs in as
    // `email`; ends when the sign-in step has ended.
    void signInWithProvider(const QString &providerId, const QString &email)
    {
        ASSERT_TRUE(showing(Optarium::Account::GateScreen::welcome));
        click(QStringLiteral("welcome.signIn"));
        auto *buttons = find<Optarium::Account::OAuthButtons>(QString());
        ASSERT_TRUE(buttons);
        QPointer<Optarium::Platform::WebAuthDialog> dialog;
        QObject::connect(buttons->webAuthSession(), &Optarium::Platform::WebAuthSession::pageCreated,
                         buttons, [this](QObject *page) { certificate.trustIn(page); });
        QObject::connect(buttons->webAuthSession(),
                         &Optarium::Platform::WebAuthSession::dialogOpened, buttons,
                         [&dialog](Optarium::Platform::WebAuthDialog *d) { dialog = d; });
        click(QStringLiteral("signIn.provider.") + providerId);
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                return dialog &&
                       enginePage(dialog->page())->url().path() == QStringLiteral("/__idp/authorize") &&
                       !enginePage(dialog->page())->title().isEmpty();
            },
            30000));
        shoot(dialog, QStringLiteral("provider-page"));
        enginePage(dialog->page())->runJavaScript(
            QStringLiteral("document.getElementById('email').value = '%1';"
                           "document.getElementById('continue').click()")
                .arg(email));
        ASSERT_TRUE(QTest::qWaitFor([&] { return dialog == nullptr; }, 30000));
    }

    TestCertificate certificate;
    TestBackendProcess backend{certificate.serverArguments()};
    App app{backend.url()};
    Optarium::Account::AuthGateView gate;
};

} // namespace WebFlowTest
