#pragma once

#include "Optarium/Account/DeleteAccountSheet.h"

#include <QMessageBox>
#include <QPointer>
#include <QWidget>

class QLabel;

namespace LensBackend {
class SessionCoordinator;
struct AccountSummary;
} // namespace LensBackend

namespace Optarium::Account {

// The settings window's "Account" section: who is signed in, "Sign out" (after a
// confirmation) and "Delete account…" (the delete-account sheet). Present only while signed
// in; hidden otherwise.
class AccountSection final : public QWidget
{
    Q_OBJECT

public:
    explicit AccountSection(LensBackend::SessionCoordinator *coordinator,
                            QWidget *parent = nullptr);

    // The account's e-mail, else its display name, else "—".
    static QString signedInAs(const LensBackend::AccountSummary &account);

    void confirmSignOut();
    void openDeleteSheet();
    QMessageBox *signOutConfirmation() const { return m_confirmation; }
    DeleteAccountSheet *deleteSheet() const { return m_sheet; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void refresh();

    QPointer<LensBackend::SessionCoordinator> m_coordinator;
    QWidget *m_card;
    QLabel *m_email;
    QWidget *m_signedInRow;
    QPointer<QMessageBox> m_confirmation;
    QPointer<DeleteAccountSheet> m_sheet;
};

} // namespace Optarium::Account
