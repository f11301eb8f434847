#pragma once

#include "Optarium/Account/AuthForm.h"

#include <QPointer>

#include <optional>

namespace LensBackend {
class SessionCoordinator;
}

namespace Optarium::Account {

// Stands in for the account screens this version does not have yet (registration, its
// completion, e-mail verification, provider consent). Where the user would otherwise be
// stuck in that state, it offers "Sign out".
class PendingAccountView final : public AuthForm
{
    Q_OBJECT

public:
    enum class Kind { registration, finishRegistration, verifyEmail, providerConsent };

    PendingAccountView(Kind kind, LensBackend::SessionCoordinator *coordinator,
                       std::optional<QString> email, QWidget *parent = nullptr);

    Kind kind() const { return m_kind; }
    void setEmail(std::optional<QString> email);

private:
    Kind m_kind;
    QLabel *m_email;
};

} // namespace Optarium::Account
