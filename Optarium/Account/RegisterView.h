#pragma once

#include "Optarium/Account/AuthForm.h"
#include "Optarium/Account/AuthTask.h"
#include "backend/account/AccountRecords.h"

#include <QObject>
#include <QPointer>

#include <memory>
#include <optional>

class QCheckBox;
class QStackedWidget;

namespace LensBackend {
class SessionCoordinator;
}

namespace Optarium::Account {

class AuthButton;
class AuthField;
class LegalLinks;
class SymbolLabel;
class TurnstileSection;

// What the registration screen decides and does, apart from its widgets. A running step
// holds it, so a step whose screen went away finishes into it without visible effect.
class RegisterModel final : public QObject, public std::enable_shared_from_this<RegisterModel>
{
    Q_OBJECT

public:
    enum class Mode { create, finishSetup };

    // Everything canSubmit looks at.
    struct Inputs
    {
        bool agreed = false;
        bool hasBootstrap = false;
        bool running = false;
        bool finishSetup = false;
        bool pendingIntent = false;
        QString email;
        QString password;
        QString confirmation;
        bool turnstileActive = false;
        bool hasToken = false;
    };

    static bool canSubmit(const Inputs &inputs);
    // A non-empty password equal to the confirmation under canonical equivalence.
    static bool passwordsMatch(const QString &password, const QString &confirmation);
    static QString setupFailedText();

    // create: `bootstrap` is the welcome screen's ready one. finishSetup: `email` from the state.
    RegisterModel(LensBackend::SessionCoordinator *coordinator, Mode mode,
                  std::optional<LensBackend::AuthBootstrap> bootstrap,
                  std::optional<QString> email);

    Mode mode() const { return m_mode; }
    const std::optional<QString> &stateEmail() const { return m_stateEmail; }
    // create: the mode's; finishSetup: the coordinator's while it is ready.
    std::optional<LensBackend::AuthBootstrap> bootstrap() const;
    bool canSubmit() const;
    bool passwordsMatch() const { return passwordsMatch(m_password, m_confirmation); }
    QString stepTitle() const;
    // The legal toggle can be used.
    bool agreementEnabled() const;
    // The security check is required now: the backend asks for it and no account has been
    // signed up by this screen yet.
    bool checkActive() const;

    const QString &email() const { return m_email; }
    const QString &password() const { return m_password; }
    const QString &confirmation() const { return m_confirmation; }
    bool agreed() const { return m_agreed; }
    const std::optional<QString> &token() const { return m_token; }
    const std::optional<QString> &pendingIntentId() const { return m_pendingIntentId; }
    const std::shared_ptr<AuthTask> &task() const { return m_task; }
    LensBackend::SessionCoordinator *coordinator() const;

    void setEmail(const QString &email);
    void setPassword(const QString &password);
    void setConfirmation(const QString &confirmation);
    void setAgreed(bool agreed);
    void setToken(const std::optional<QString> &token);
    // finishSetup: the e-mail of the coordinator's state changed.
    void setStateEmail(std::optional<QString> email);

    void submit();
    void signOut();

Q_SIGNALS:
    void changed();
    void resetRequested();

private:
    void setPendingIntentId(std::optional<QString> id);
    void afterPasswordsChange(bool matchedBefore);
    static QCoro::Task<> createAccount(std::shared_ptr<RegisterModel> self,
                                       LensBackend::AuthBootstrap bootstrap);
    static QCoro::Task<> finishAccountSetup(std::shared_ptr<RegisterModel> self,
                                            LensBackend::AuthBootstrap bootstrap);

    QPointer<LensBackend::SessionCoordinator> m_coordinator;
    Mode m_mode;
    std::optional<LensBackend::AuthBootstrap> m_bootstrap;
    std::optional<QString> m_stateEmail;
    QString m_email;
    QString m_password;
    QString m_confirmation;
    bool m_agreed = false;
    std::optional<QString> m_token;
    std::optional<QString> m_pendingIntentId;
    // Set once the sign-up succeeded; the check is never needed again after that.
    bool m_signedUp = false;
    std::shared_ptr<AuthTask> m_task = std::make_shared<AuthTask>();
};

// "Create account" (from the welcome screen) and "Finish account setup" (an account whose
// registration was never completed): the fields, the password rule, the legal agreement
// with its links, the security check, and the step that signs up and completes the
// registration once, however often its completion has to be retried. Its window title is
// the step title, which a navigation stack shows in its bar.
class RegisterView final : public AuthForm
{
    Q_OBJECT

public:
    RegisterView(LensBackend::SessionCoordinator *coordinator, RegisterModel::Mode mode,
                 std::optional<LensBackend::AuthBootstrap> bootstrap,
                 std::optional<QString> email, QWidget *parent = nullptr);

    const std::shared_ptr<RegisterModel> &model() const { return m_model; }
    // finishSetup: the state's e-mail changed; the screen keeps everything else.
    void setEmail(std::optional<QString> email);

private:
    void refresh();
    void refreshHeader();
    void loadBootstrapWhileSpinning();

    std::shared_ptr<RegisterModel> m_model;
    QWidget *m_header = nullptr;
    std::optional<QString> m_shownEmail;
    QWidget *m_fields = nullptr;
    SymbolLabel *m_lengthChip = nullptr;
    SymbolLabel *m_letterChip = nullptr;
    SymbolLabel *m_match = nullptr;
    QStackedWidget *m_legal;
    QCheckBox *m_agree;
    QLabel *m_agreeText;
    LegalLinks *m_links;
    TurnstileSection *m_turnstile = nullptr;
    AuthButton *m_submit;
    bool m_loadingBootstrap = false;
};

} // namespace Optarium::Account
