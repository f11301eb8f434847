#pragma once

#include "Optarium/Account/AuthTask.h"

#include <QDate>
#include <QDialog>
#include <QLocale>
#include <QPointer>

#include <memory>

namespace LensBackend {
class SessionCoordinator;
}

namespace Optarium::Account {

class AuthButton;
class AuthField;

// The sheet that schedules the deletion of the whole account once the user typed DELETE.
// Opened window-modal with open(); while the request runs only its buttons close it.
class DeleteAccountSheet final : public QDialog
{
    Q_OBJECT

public:
    static constexpr int deletionDays = 30;
    static constexpr int maximumWidth = 480;

    DeleteAccountSheet(LensBackend::SessionCoordinator *coordinator, QWidget *parent = nullptr);

    // The typed word confirms exactly when it is "DELETE": case counts, nothing is trimmed.
    static bool confirms(const QString &typed);
    // The day the deletion completes, 30 days after `today`, in the locale's long date
    // without the weekday.
    static QString deletionDateText(const QDate &today, const QLocale &locale = QLocale());
    // The failure's text on this sheet: offline has its own.
    static std::optional<QString> errorMessage(std::exception_ptr failure);

    const std::shared_ptr<AuthTask> &task() const { return m_task; }
    void runDeletion();

    QSize sizeHint() const override;

public Q_SLOTS:
    void reject() override;

protected:
    bool event(QEvent *event) override;

private:
    void refresh();
    void fitHeight();

    QPointer<LensBackend::SessionCoordinator> m_coordinator;
    std::shared_ptr<AuthTask> m_task = std::make_shared<AuthTask>();
    AuthField *m_field;
    AuthButton *m_confirm;
};

} // namespace Optarium::Account
