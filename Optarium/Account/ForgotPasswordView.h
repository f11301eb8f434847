#pragma once

#include "Optarium/Account/AuthForm.h"
#include "Optarium/Account/AuthTask.h"
#include "backend/account/AccountRecords.h"

#include <QObject>
#include <QPointer>

#include <memory>
#include <optional>

class QLabel;

namespace LensBackend {
class SessionCoordinator;
}

namespace Optarium::Account {

class AuthButton;
class AuthField;
class TurnstileSection;

// What the forgot-password screen decides and does, apart from its widgets; a running
// request holds it.
class ForgotPasswordModel final : public QObject,
                                  public std::enable_shared_from_this<ForgotPasswordModel>
{
    Q_OBJECT

public:
    ForgotPasswordModel(LensBackend::SessionCoordinator *coordinator,
                        LensBackend::AuthBootstrap bootstrap, QString email);

    static bool canSubmit(const QString &email, bool turnstileActive,
                          const std::optional<QString> &token, bool running);
    bool canSubmit() const;

    const LensBackend::AuthBootstrap &bootstrap() const { return m_bootstrap; }
    const QString &email() const { return m_email; }
    const std::optional<QString> &sentTo() const { return m_sentTo; }
    const std::optional<QString> &token() const { return m_token; }
    int resetID() const { return m_resetID; }
    const std::shared_ptr<AuthTask> &task() const { return m_task; }

    void setEmail(const QString &email);
    void setToken(const std::optional<QString> &token);

    // Asks for a reset link for the trimmed e-mail as it is now. Every attempt spends the
    // human-verification token, also one refused because another runs.
    void send();

Q_SIGNALS:
    void changed();
    void resetRequested(int resetID);

private:
    void setSentTo(std::optional<QString> sentTo);

    QPointer<LensBackend::SessionCoordinator> m_coordinator;
    LensBackend::AuthBootstrap m_bootstrap;
    QString m_email;
    std::optional<QString> m_sentTo;
    std::optional<QString> m_token;
    int m_resetID = 0;
    std::shared_ptr<AuthTask> m_task = std::make_shared<AuthTask>();
};

// "Reset password": the e-mail field, the human-verification section when the backend asks
// for it, the error line and "Send reset link" / "Send again", with the same confirmation
// for any address once a request went through.
class ForgotPasswordView final : public AuthForm
{
    Q_OBJECT

public:
    ForgotPasswordView(LensBackend::SessionCoordinator *coordinator,
                       LensBackend::AuthBootstrap bootstrap, const QString &email,
                       QWidget *parent = nullptr);

    const std::shared_ptr<ForgotPasswordModel> &model() const { return m_model; }

    static QString sentText(const QString &address);

private:
    void refresh();

    std::shared_ptr<ForgotPasswordModel> m_model;
    QLabel *m_sent;
    AuthField *m_email;
    AuthButton *m_submit;
};

} // namespace Optarium::Account
