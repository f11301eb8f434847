/*
 * Builds a plain placeholder screen: a title chosen by kind, an optional email line, a note and,
 * for the kinds other than registration, a sign-out button. The button starts a detached sign-out
 * on the coordinator, and the view itself does not wait for the result. The email can be replaced
 * later through setEmail(), which also decides whether its line is visible.
 */
#include "Optarium/Account/PendingAccountView.h"

#include "Optarium/Account/AccountStyle.h"
#include "Optarium/Account/AuthButton.h"
#include "Optarium/Kit/Typography.h"
#include "backend/SessionCoordinator.h"

#include <QLabel>

namespace Optarium::Account {

namespace {

// The switch has no default, so a compiler that checks enum switches can point out a kind added
// without a title.
QString titleOf(PendingAccountView::Kind kind)
{
    switch (kind) {
    case PendingAccountView::Kind::registration:
        return PendingAccountView::tr("Create account");
    case PendingAccountView::Kind::finishRegistration:
        return PendingAccountView::tr("Finish setting up");
    case PendingAccountView::Kind::verifyEmail:
        return PendingAccountView::tr("Verify your email");
    case PendingAccountView::Kind::providerConsent:
        return PendingAccountView::tr("Review the terms");
    }
    return {};
}

// Nobody awaits this task, so an exception could not be handled by a caller and is dropped here.
// The pointer is taken by value and lives in the coroutine's frame.
QCoro::Task<> signOut(QPointer<LensBackend::SessionCoordinator> coordinator)
{
    try {
        if (coordinator)
            co_await coordinator->signOut();
    } catch (...) {
        // Signing out never fails; the coordinator's state tells the outcome.
    }
}

} // namespace

PendingAccountView::PendingAccountView(Kind kind, LensBackend::SessionCoordinator *coordinator,
                                       std::optional<QString> email, QWidget *parent)
    : AuthForm(parent), m_kind(kind)
{
    setObjectName(QStringLiteral("account.pending"));
    addWidget(new AuthTitle(titleOf(kind), std::nullopt, this));
    m_email = makeLabel(QString(), Kit::font(14), Kit::Color::Fg, this);
    m_email->setObjectName(QStringLiteral("account.pending.email"));
    addWidget(m_email);
    QLabel *note = makeLabel(tr("This step is not available in this version of Optarium yet."),
                             Kit::font(14), Kit::Color::Fg2, this);
    note->setWordWrap(true);
    addWidget(note);
    if (kind != Kind::registration) {
        auto *button = new AuthButton(tr("Sign out"), AuthButton::Style::secondary, this);
        button->setObjectName(QStringLiteral("account.pending.signOut"));
        connect(button, &QPushButton::clicked, this,
                [target = QPointer(coordinator)] { signOut(target); });
        addWidget(button);
    }
    // Must come after m_email is created, since setEmail() writes to it.
    setEmail(std::move(email));
}

void PendingAccountView::setEmail(std::optional<QString> email)
{
    m_email->setText(email.value_or(QString()));
    // No address and an empty one look the same: the line is hidden and takes no space in the
    // form.
    m_email->setVisible(email.has_value() && !email->isEmpty());
}

} // namespace Optarium::Account
