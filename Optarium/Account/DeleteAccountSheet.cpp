/*
 * Shows a sheet that asks for a typed word before it requests deletion of the account. Edits of
 * the field and changes of the task's busy flag both lead to refresh, which decides whether the
 * confirm button can be pressed. runDeletion hands deletionStep to startAuthStep, and a failure
 * comes back as the task's message, shown in the error line; success closes the sheet as accepted.
 * Layout requests and resizes lead to fitHeight, which keeps the wrapped text in view.
 */
#include "Optarium/Account/DeleteAccountSheet.h"

#include "Optarium/Account/AccountStyle.h"
#include "Optarium/Account/AccountText.h"
#include "Optarium/Account/AuthButton.h"
#include "Optarium/Account/AuthField.h"
#include "Optarium/Account/AuthForm.h"
#include "Optarium/Account/SymbolLabel.h"
#include "Optarium/Kit/AccessibleRole.h"
#include "Optarium/Kit/Typography.h"
#include "backend/coordinator/SessionCoordinator.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace Optarium::Account {

using LensBackend::AuthFailure;
using LensBackend::SessionCoordinator;

namespace {

// The coroutine holds its own copy of the QPointer, so a coordinator destroyed before the step
// begins reads as null. That case throws the server failure and is shown like a failed request.
QCoro::Task<> deleteStep(QPointer<SessionCoordinator> coordinator)
{
    if (!coordinator)
        throw AuthFailure::of(AuthFailure::Kind::server);
    co_await coordinator->deleteAccount();
}

QCoro::Task<> deletionStep(QPointer<SessionCoordinator> coordinator,
                           QPointer<DeleteAccountSheet> sheet)
{
    std::exception_ptr failure;
    try {
        co_await deleteStep(coordinator);
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        // Offline has this sheet's own text; the busy pattern shows what is thrown.
        if (const std::optional<QString> text = DeleteAccountSheet::errorMessage(failure))
            throw AuthFailure::general(*text);
        // Reached when the failure has no text to show. failureMessage finds none for it either,
        // so the error line stays empty.
        std::rethrow_exception(failure);
    }
    // The pointer reads null once the sheet is destroyed, so a request that outlives it ends here
    // without touching a widget.
    if (sheet)
        sheet->done(QDialog::Accepted);
}

SymbolLabel *bullet(const QString &text, QWidget *parent)
{
    auto *line = new SymbolLabel(parent);
    line->setSymbol(QStringLiteral("circle.fill"));
    line->setSymbolSize(5);
    line->setTextFont(Kit::font(14));
    line->setColor([] { return Kit::color(Kit::Color::Fg3); });
    line->setTextColor([] { return Kit::color(Kit::Color::Fg2); });
    line->setWordWrap(true);
    line->setText(text);
    line->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    return line;
}

} // namespace

// The match is exact: "delete" or "DELETE " with a trailing space does not pass. The word is not
// translated, so a translated caption must still name DELETE.
bool DeleteAccountSheet::confirms(const QString &typed)
{
    return typed == QStringLiteral("DELETE");
}

QString DeleteAccountSheet::deletionDateText(const QDate &today, const QLocale &locale)
{
    // Counts calendar days, so 30 days from 15 January is 14 February. If the sum is not a valid
    // date, today is formatted instead.
    const QDate day = today.addDays(deletionDays);
    return locale.toString(day.isValid() ? day : today, longDateFormatWithoutWeekday(locale));
}

// Sorts failures as failureMessage does, except that being offline gets a text about the deletion.
// An empty result means there is nothing to tell the user.
std::optional<QString> DeleteAccountSheet::errorMessage(std::exception_ptr failure)
{
    try {
        std::rethrow_exception(failure);
    } catch (const AuthFailure &known) {
        if (known.kind == AuthFailure::Kind::offline)
            return tr("An internet connection is needed to delete your account.");
        return known.message();
    } catch (...) {
        return AuthFailure::of(AuthFailure::Kind::server).message();
    }
}

DeleteAccountSheet::DeleteAccountSheet(SessionCoordinator *coordinator, QWidget *parent)
    : QDialog(parent), m_coordinator(coordinator)
{
    setObjectName(QStringLiteral("deleteAccount.sheet"));
    setWindowTitle(tr("Delete account"));
    setWindowModality(Qt::WindowModal);
    setAutoFillBackground(true);
    tint(this, {{QPalette::Window, Kit::Color::Bg}});
    setMaximumWidth(maximumWidth);

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(24, 24, 24, 24);
    column->setSpacing(16);

    QLabel *title = makeLabel(tr("Delete your vantrel account?"), Kit::monoFont(18, QFont::Bold),
                              Kit::Color::Fg, this);
    title->setObjectName(QStringLiteral("deleteAccount.title"));
    title->setAccessibleName(title->text());
    Kit::setAccessibleRole(title, QAccessible::Heading);
    title->setWordWrap(true);
    column->addWidget(title);

    auto *bullets = new QWidget(this);
    auto *bulletColumn = new QVBoxLayout(bullets);
    bulletColumn->setContentsMargins(0, 0, 0, 0);
    bulletColumn->setSpacing(10);
    bulletColumn->addWidget(bullet(
        QStringLiteral("This deletes your whole vantrel account, not just this app: your "
                       "projects, equipment and settings in the vantrel web app are deleted too."),
        bullets));
    // The 30 is written out in the sentence while the date is computed from deletionDays: the two
    // must be changed together.
    SymbolLabel *when = bullet(QStringLiteral("Deletion is completed 30 days from today, on %1. "
                                              "You are signed out of Optarium now.")
                                   .arg(deletionDateText(QDate::currentDate())),
                               bullets);
    when->setObjectName(QStringLiteral("deleteAccount.when"));
    bulletColumn->addWidget(when);
    bulletColumn->addWidget(bullet(
        QStringLiteral("Until then you can sign in again and cancel the deletion from Privacy & "
                       "Data in the vantrel web app."),
        bullets));
    column->addWidget(bullets);

    m_field = new AuthField(this);
    m_field->setObjectName(QStringLiteral("deleteAccount.confirmField"));
    m_field->setPlaceholderText(QStringLiteral("DELETE"));
    m_field->setInputMethodHints(Qt::ImhNoPredictiveText | Qt::ImhNoAutoUppercase);
    connect(m_field, &QLineEdit::textChanged, this, &DeleteAccountSheet::refresh);
    column->addWidget(new LabeledField(tr("Type DELETE to confirm"), m_field, this));

    auto *error = new AuthErrorText(QStringLiteral("deleteAccount.error"), this);
    // The lambda takes the raw task pointer because the task is the sender and so exists whenever
    // it runs. A shared pointer here would let the task keep itself alive through its own
    // connection.
    connect(m_task.get(), &AuthTask::messageChanged, error,
            [error, task = m_task.get()] { error->setMessage(task->message()); });
    column->addWidget(error);

    auto *buttons = new QHBoxLayout;
    buttons->setSpacing(10);
    auto *cancel = new AuthButton(tr("Cancel"), AuthButton::Style::secondary, this);
    cancel->setObjectName(QStringLiteral("deleteAccount.cancel"));
    cancel->setAccessibleName(tr("Cancel"));
    // Buttons in a QDialog are auto-default, and Return in the field would press one. Both buttons
    // turn this off, so deletion takes a deliberate press.
    cancel->setAutoDefault(false);
    // Closes even while the request runs; the request goes on without the sheet.
    connect(cancel, &QPushButton::clicked, this, [this] { done(QDialog::Rejected); });
    buttons->addWidget(cancel);
    m_confirm = new AuthButton(tr("Delete account"), AuthButton::Style::primary, this);
    m_confirm->setObjectName(QStringLiteral("deleteAccount.confirm"));
    m_confirm->setAccessibleName(tr("Delete account"));
    m_confirm->setDestructive(true);
    m_confirm->setAutoDefault(false);
    connect(m_confirm, &QPushButton::clicked, this, &DeleteAccountSheet::runDeletion);
    buttons->addWidget(m_confirm);
    column->addLayout(buttons);

    connect(m_task.get(), &AuthTask::runningChanged, this, &DeleteAccountSheet::refresh);
    // Sets the starting state before any signal has come: the field is empty, so the confirm
    // button is disabled.
    refresh();
}

QSize DeleteAccountSheet::sizeHint() const
{
    // The bullets wrap: the sheet is as tall as its column at the width it gets.
    const int width = qMin(maximumWidth, QDialog::sizeHint().width());
    return {width, layout()->totalHeightForWidth(width)};
}

bool DeleteAccountSheet::event(QEvent *event)
{
    const bool handled = QDialog::event(event);
    // A layout request follows a change of content, such as the error line appearing; a resize
    // changes the width and with it where lines wrap. Either can alter the height needed.
    if (event->type() == QEvent::LayoutRequest || event->type() == QEvent::Resize)
        fitHeight();
    return handled;
}

void DeleteAccountSheet::fitHeight()
{
    // A window's layout keeps only its one-line minimum; wrapped lines and the error line
    // need the height for the width the sheet has.
    const int needed = layout()->totalHeightForWidth(width());
    // Setting the minimum can itself resize the sheet and lead back here; the comparison ends that
    // round once the height has settled.
    if (minimumHeight() != needed)
        setMinimumHeight(needed);
}

void DeleteAccountSheet::refresh()
{
    const bool running = m_task->isRunning();
    m_confirm->setRunning(running);
    // After a failure the flag drops and the button comes back by itself if the word is still in
    // the field, so the user can retry without typing it again.
    m_confirm->setEnabled(confirms(m_field->text()) && !running);
}

// Closing the window by its frame comes through here too. Cancel does not: it calls done directly
// and so passes the running check by.
void DeleteAccountSheet::reject()
{
    // Escape does not close the sheet while the request runs.
    if (m_task->isRunning())
        return;
    QDialog::reject();
}

void DeleteAccountSheet::runDeletion()
{
    // Checked again at the moment of the action, so that the request depends on the text itself
    // and not just on the button's state. A second start during a request is refused by
    // runAuthStep.
    if (!confirms(m_field->text()))
        return;
    // The sheet may be gone when the request ends (signing out removes the section that
    // holds it): the step touches it only through this pointer.
    const QPointer<DeleteAccountSheet> sheet(this);
    // The step captures copies and not this, and the started coroutine shares ownership of m_task,
    // so both stay usable after the sheet is destroyed.
    startAuthStep(m_task, [coordinator = m_coordinator, sheet] {
        return deletionStep(coordinator, sheet);
    });
}

} // namespace Optarium::Account
