#pragma once

#include "Optarium/Account/AuthForm.h"
#include "Optarium/Account/AuthTask.h"

#include <QMessageBox>
#include <QPointer>

#include <memory>
#include <optional>

class QStackedWidget;

namespace LensBackend {
class SessionCoordinator;
}

namespace Optarium::Account {

class AuthButton;
class AuthTitle;
class LegalLinks;

// The first provider sign-in's agreement: "Agree and continue" completes the sign-in;
// "Cancel and delete this new account" asks first, then deletes the new account.
class ProviderConsentView final : public AuthForm
{
    Q_OBJECT

public:
    ProviderConsentView(LensBackend::SessionCoordinator *coordinator,
                        std::optional<QString> email, QWidget *parent = nullptr);

    const std::shared_ptr<AuthTask> &task() const { return m_task; }
    // Another provider account may reach this step while the screen is shown.
    void setEmail(const std::optional<QString> &email);
    void accept();
    // Opens the confirmation; its "Delete account" declines.
    void confirmDecline();
    void decline();
    QMessageBox *confirmation() const { return m_confirmation; }

private:
    void refresh();

    QPointer<LensBackend::SessionCoordinator> m_coordinator;
    std::shared_ptr<AuthTask> m_task = std::make_shared<AuthTask>();
    AuthTitle *m_title;
    QStackedWidget *m_links;
    LegalLinks *m_linkRow;
    AuthButton *m_accept;
    AuthButton *m_decline;
    QPointer<QMessageBox> m_confirmation;
    bool m_loadingBootstrap = false;
};

} // namespace Optarium::Account
