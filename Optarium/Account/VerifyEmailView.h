#pragma once

#include "Optarium/Account/AuthForm.h"
#include "Optarium/Account/AuthTask.h"
#include "backend/coordinator/BootstrapState.h"

#include <QDateTime>
#include <QObject>
#include <QPointer>
#include <QTimer>

#include <memory>
#include <optional>

namespace LensBackend {
class SessionCoordinator;
}

namespace Optarium::Account {

class AuthButton;
class TurnstileSection;

// What the e-mail verification screen decides and does. Times are the coordinator's clock.
class VerifyEmailModel final : public QObject,
                               public std::enable_shared_from_this<VerifyEmailModel>
{
    Q_OBJECT

public:
    static constexpr int cooldownSeconds = 30;
    static constexpr int checkAfterSeconds = 60;

    // Whole seconds left of the resend cooldown at `now`; 0 without a resend.
    static int resendCooldown(const QDateTime &now, const std::optional<QDateTime> &lastResend);
    static QString resendTitle(int cooldown);
    // The resend needs a security check: only with a ready bootstrap that asks for it, and
    // then at once without a sign-up time, else more than a minute after the sign-up.
    static bool turnstileNeeded(const LensBackend::BootstrapState &bootstrap,
                                const std::optional<QDateTime> &signedUpAt, const QDateTime &now);
    static bool resendEnabled(bool running, int cooldown, bool turnstileNeeded, bool hasToken);

    explicit VerifyEmailModel(LensBackend::SessionCoordinator *coordinator);

    QDateTime now() const;
    bool turnstileNeeded(const QDateTime &now) const;
    const std::optional<QString> &status() const { return m_status; }
    const std::optional<QDateTime> &lastResend() const { return m_lastResend; }
    const std::optional<QString> &token() const { return m_token; }
    const std::shared_ptr<AuthTask> &task() const { return m_task; }

    void setToken(const std::optional<QString> &token);
    void recheck();
    void resend();
    void continueOn();

Q_SIGNALS:
    void changed();
    void resetRequested();

private:
    void setStatus(std::optional<QString> status);

    QPointer<LensBackend::SessionCoordinator> m_coordinator;
    std::optional<QString> m_status;
    std::optional<QDateTime> m_lastResend;
    std::optional<QString> m_token;
    std::shared_ptr<AuthTask> m_task = std::make_shared<AuthTask>();
};

// "Verify your email": where the link went, "I've verified my email", a resend with a
// 30-second cooldown (and a security check after the first minute when the backend asks
// for one), and "Continue". Refreshed once a second.
class VerifyEmailView final : public AuthForm
{
    Q_OBJECT

public:
    VerifyEmailView(LensBackend::SessionCoordinator *coordinator, const QString &email,
                    QWidget *parent = nullptr);

    const std::shared_ptr<VerifyEmailModel> &model() const { return m_model; }
    void setEmail(const QString &email);
    // What the once-a-second tick does.
    void refresh();

private:
    std::shared_ptr<VerifyEmailModel> m_model;
    QLabel *m_message;
    QLabel *m_status;
    AuthButton *m_recheck;
    AuthButton *m_resend;
    AuthButton *m_continue;
    TurnstileSection *m_turnstile;
    QTimer m_tick;
};

} // namespace Optarium::Account
