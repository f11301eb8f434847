#pragma once

#include "Optarium/Platform/WebAuthSession.h"
#include "backend/account/AccountRecords.h"

#include <QList>
#include <QPointer>
#include <QPushButton>
#include <QString>
#include <QWidget>

#include <QCoro/QCoroTask>

#include <memory>

namespace LensBackend {
class SessionCoordinator;
struct BackendConfig;
}

namespace Optarium::Account {

class AuthTask;

// A full-width secondary button of the sign-in alternatives: a symbol (drawn in the label's
// colour) or a full-colour image before the title, both centred together. The title is the
// accessible name; the mark is not read.
class ProviderButton final : public QPushButton
{
    Q_OBJECT

public:
    enum class Mark { none, symbol, image };

    ProviderButton(const QString &title, Mark mark, const QString &markName,
                   QWidget *parent = nullptr);

    const QString &title() const { return m_title; }
    const QString &markName() const { return m_markName; }
    Mark mark() const { return m_mark; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_title;
    Mark m_mark;
    QString m_markName;
    QObject *m_press = nullptr;
    QObject *m_focusRing = nullptr;
};

// The identity-provider buttons of the sign-in and registration screens: one row per
// provider, 8 apart, in the given order. A row signs in through the web authentication
// dialog and then completes the sign-in with the coordinator; the hosting screen's task
// shows its failure and keeps one step running at a time. Main thread.
class OAuthButtons final : public QWidget
{
    Q_OBJECT

public:
    OAuthButtons(LensBackend::SessionCoordinator *coordinator, std::shared_ptr<AuthTask> task,
                 QWidget *parent = nullptr);

    void setProviders(const QList<LensBackend::SocialProvider> &providers);
    const QList<LensBackend::SocialProvider> &providers() const { return m_providers; }
    // Each row's object name is the prefix, ".", and the provider id.
    void setIdentifierPrefix(const QString &prefix);
    // The dialog runner; the buttons make their own unless given one.
    void setWebAuthSession(Platform::WebAuthSession *session);
    Platform::WebAuthSession *webAuthSession() const { return m_session; }

    // "Continue with " and the provider's name exactly as sent.
    static QString title(const LensBackend::SocialProvider &provider);
    // The callback the dialog waits for: https on the backend's host, "/auth/callback/<id>".
    static Platform::WebAuthCallback callback(const LensBackend::BackendConfig &config,
                                              const QString &providerId);
    // The whole provider sign-in; throws AuthFailure.
    static QCoro::Task<> signInWithProvider(QPointer<LensBackend::SessionCoordinator> coordinator,
                                            QPointer<Platform::WebAuthSession> session,
                                            QPointer<QWidget> window, QString providerId);

private:
    void rebuild();
    void start(const QString &providerId);

    QPointer<LensBackend::SessionCoordinator> m_coordinator;
    std::shared_ptr<AuthTask> m_task;
    QPointer<Platform::WebAuthSession> m_session;
    QList<LensBackend::SocialProvider> m_providers;
    QString m_prefix = QStringLiteral("signIn.provider");
    QList<ProviderButton *> m_rows;
};

} // namespace Optarium::Account
