#pragma once

#include "Optarium/Account/TurnstileView.h"
#include "backend/account/TurnstileFold.h"
#include "backend/account/TurnstileTiming.h"
#include "backend/http/TurnstileAction.h"

#include <QCoro/QCoroTask>

#include <QPointer>
#include <QString>
#include <QWidget>

#include <optional>

namespace LensBackend {
class SessionCoordinator;
}

namespace Optarium::Platform {
class Announcer;
}

namespace Optarium::Account {

// The human-verification card of the account screens: shows the backend's check page while a
// token is needed and folds into a "Security check passed" line once the token has stayed the
// same for a moment. The screen reads token() when it submits and calls reset() after a failed
// step. With the check not active the section is hidden and loads nothing. Main thread.
class TurnstileSection final : public QWidget
{
    Q_OBJECT

public:
    TurnstileSection(LensBackend::SessionCoordinator *coordinator,
                     LensBackend::TurnstileAction action, QWidget *parent = nullptr);
    ~TurnstileSection() override;

    // Whether the backend requires the check (the bootstrap's switch).
    void setActive(bool active);
    bool isActive() const { return m_active; }
    // The web view's object name; the passed line gets it followed by ".passed".
    void setIdentifier(const QString &identifier);
    QString identifier() const { return m_identifier; }
    // Tests drive the settle and expiry waits; the screens keep the live timing.
    void setTiming(LensBackend::TurnstileTiming timing);
    // Where "Security check passed" and "Security check needed again" are spoken; the live
    // announcer unless set.
    void setAnnouncer(Platform::Announcer *announcer);

    const std::optional<QString> &token() const { return m_token; }
    bool isPassed() const { return m_fold.isFolded(m_token); }
    // The page's current web view, absent while passed or not active.
    TurnstileView *view() const { return m_view; }
    // How far the fade between the check and the passed line has come: 1 when none runs.
    qreal fadeProgress() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

public Q_SLOTS:
    // After a failed step: drops the token and loads a fresh check.
    void reset();
    // Sets the token as the screen would (none withdraws it).
    void setToken(const std::optional<QString> &token);

Q_SIGNALS:
    void tokenChanged(const std::optional<QString> &token);

protected:
    void paintEvent(QPaintEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    // Shows the passed line or the check page, as the token and the fold say.
    void rebuild();
    // Fades what the card showed out and what it shows now in.
    void fade(const QPixmap &before);
    // Restarts the settle wait for the current token (each token change cancels the last).
    void restartTokenTask();
    void settled(const QString &token);
    void announce(const QString &text);
    static QCoro::Task<> settleToken(QPointer<TurnstileSection> section, QPointer<QObject> task,
                                     LensBackend::TurnstileTiming timing);
    static QCoro::Task<> expireToken(QPointer<TurnstileSection> section, QString token,
                                     LensBackend::TurnstileTiming timing);

    QPointer<LensBackend::SessionCoordinator> m_coordinator;
    LensBackend::TurnstileAction m_action;
    LensBackend::TurnstileTiming m_timing;
    LensBackend::TurnstileFold m_fold;
    std::optional<QString> m_token;
    QString m_identifier;
    int m_resetID = 0;
    bool m_active = false;
    Platform::Announcer *m_announcer = nullptr;
    QPointer<TurnstileView> m_view;
    QPointer<QWidget> m_passedLine;
    QPointer<QWidget> m_fade;
    // Stands for the running settle wait; deleting it cancels the wait.
    QPointer<QObject> m_tokenTask;
};

} // namespace Optarium::Account
