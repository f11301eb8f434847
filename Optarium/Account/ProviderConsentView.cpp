/*
 * Asks a user who came through a provider to accept the legal terms or to delete the new account.
 * Both answers run as steps on the view's own task, whose signals drive the error text and the
 * enabled state of the buttons. refresh() is the single place that turns coordinator and task
 * state into widgets: it shows the legal links once the bootstrap is ready, and a spinner with one
 * background load until then. Declining from the screen passes through a confirmation box first.
 */
#include "Optarium/Account/ProviderConsentView.h"

#include "Optarium/Account/AccountStyle.h"
#include "Optarium/Account/AccountText.h"
#include "Optarium/Account/AuthButton.h"
#include "Optarium/Account/BusySpinner.h"
#include "Optarium/Account/LegalLinks.h"
#include "Optarium/Kit/Typography.h"
#include "backend/coordinator/SessionCoordinator.h"

#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace Optarium::Account {

using LensBackend::AuthFailure;
using LensBackend::BootstrapState;
using LensBackend::SessionCoordinator;

namespace {

// The QPointer is a by-value parameter, so it lives in the coroutine's frame and does not depend
// on the lambda that started the step. A coordinator that is gone becomes a server failure, which
// the task can show.
QCoro::Task<> acceptStep(QPointer<SessionCoordinator> coordinator)
{
    if (!coordinator)
        throw AuthFailure::of(AuthFailure::Kind::server);
    co_await coordinator->acceptProviderConsent();
}

QCoro::Task<> declineStep(QPointer<SessionCoordinator> coordinator)
{
    if (!coordinator)
        throw AuthFailure::of(AuthFailure::Kind::server);
    co_await coordinator->declineProviderConsent();
}

// Runs detached, so exceptions end here. The view learns the result from bootstrapStateChanged,
// which calls refresh().
QCoro::Task<> loadBootstrap(QPointer<SessionCoordinator> coordinator)
{
    try {
        if (coordinator)
            co_await coordinator->loadBootstrap();
    } catch (...) {
        // The outcome is the bootstrap state.
    }
}

} // namespace

ProviderConsentView::ProviderConsentView(SessionCoordinator *coordinator,
                                         std::optional<QString> email, QWidget *parent)
    : AuthForm(parent), m_coordinator(coordinator)
{
    setObjectName(QStringLiteral("providerConsent.view"));
    m_title = new AuthTitle(tr("Welcome to vantrel"), std::nullopt, this);
    // Needs m_title, so it cannot move above the line that creates it.
    setEmail(email);
    addWidget(m_title);
    QLabel *text = makeLabel(tr("To finish creating your vantrel account, agree to the Terms of "
                                "Service and acknowledge the Privacy Policy."),
                             Kit::font(14), Kit::Color::Fg2, this);
    text->setWordWrap(true);
    addWidget(text);

    m_links = new QStackedWidget(this);
    auto *spinner = new QWidget(m_links);
    auto *spinnerLayout = new QVBoxLayout(spinner);
    spinnerLayout->setContentsMargins(0, 0, 0, 0);
    spinnerLayout->addWidget(new BusySpinner(BusySpinner::regularSize, Kit::Color::Fg2, spinner),
                             0, Qt::AlignHCenter);
    // Added first, which makes the spinner page index 0; refresh() selects it by that number.
    m_links->addWidget(spinner);
    m_linkRow = new LegalLinks(coordinator, QStringLiteral("providerConsent"), m_links);
    m_links->addWidget(m_linkRow);
    addWidget(m_links);

    auto *error = new AuthErrorText(QStringLiteral("providerConsent.error"), this);
    // The raw task pointer is enough, because the lambda runs only while that task is emitting.
    // With the error label as context, the connection ends when the label is destroyed.
    connect(m_task.get(), &AuthTask::messageChanged, error,
            [error, task = m_task.get()] { error->setMessage(task->message()); });
    addWidget(error);

    m_accept = new AuthButton(tr("Agree and continue"), AuthButton::Style::primary, this);
    m_accept->setObjectName(QStringLiteral("providerConsent.accept"));
    m_accept->setAccessibleName(tr("Agree and continue"));
    connect(m_accept, &QPushButton::clicked, this, &ProviderConsentView::accept);
    addWidget(m_accept);

    m_decline = new AuthButton(tr("Cancel and delete this new account"),
                               AuthButton::Style::secondary, this);
    m_decline->setObjectName(QStringLiteral("providerConsent.decline"));
    m_decline->setAccessibleName(tr("Cancel and delete this new account"));
    connect(m_decline, &QPushButton::clicked, this, &ProviderConsentView::confirmDecline);
    addWidget(m_decline);

    connect(m_task.get(), &AuthTask::runningChanged, this, &ProviderConsentView::refresh);
    if (coordinator)
        connect(coordinator, &SessionCoordinator::bootstrapStateChanged, this,
                &ProviderConsentView::refresh);
    // Sets the first state and, when the bootstrap is not ready, starts its load. It touches the
    // links and both buttons, so it has to follow their creation.
    refresh();
}

void ProviderConsentView::refresh()
{
    // Null both when the coordinator is gone and when the state is anything but Ready; either way
    // the spinner page is shown.
    const auto *ready = m_coordinator
                            ? m_coordinator->bootstrapState().getIf<BootstrapState::Ready>()
                            : nullptr;
    if (ready) {
        m_linkRow->setLegal(ready->bootstrap.legal);
        m_links->setCurrentWidget(m_linkRow);
    } else {
        m_links->setCurrentIndex(0);
        if (!m_loadingBootstrap) {
            // Set before the call because the coroutine runs at once up to its first suspension: a
            // state change signalled during that stretch re-enters refresh(), which must not start
            // a second load.
            m_loadingBootstrap = true;
            loadBootstrap(m_coordinator);
        }
    }
    const bool running = m_task->isRunning();
    m_accept->setEnabled(!running);
    m_decline->setEnabled(!running);
}

void ProviderConsentView::setEmail(const std::optional<QString> &email)
{
    // Without an address the subtitle is cleared, so one set for an earlier account does not stay
    // on screen.
    m_title->setSubtitle(
        email ? std::optional<LabelText>(namingAddress(tr("Signed in as %1."), *email))
              : std::nullopt);
}

void ProviderConsentView::accept()
{
    startAuthStep(m_task, [coordinator = m_coordinator] { return acceptStep(coordinator); });
}

void ProviderConsentView::confirmDecline()
{
    // WA_DeleteOnClose destroys the box when it closes and the QPointer then turns null, so a
    // second click does nothing while a box is open and a later one opens a new box.
    if (m_confirmation)
        return;
    auto *box = new QMessageBox(this);
    box->setObjectName(QStringLiteral("providerConsent.confirmDecline"));
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowModality(Qt::WindowModal);
    box->setIcon(QMessageBox::Warning);
    box->setWindowTitle(tr("Delete this new account?"));
    box->setText(tr("Delete this new account?"));
    box->setInformativeText(
        tr("The vantrel account that was just created for this sign-in is deleted."));
    QPushButton *remove = box->addButton(tr("Delete account"), QMessageBox::DestructiveRole);
    remove->setObjectName(QStringLiteral("providerConsent.confirmDecline.delete"));
    remove->setAccessibleName(tr("Delete account"));
    QPushButton *cancel = box->addButton(QMessageBox::Cancel);
    cancel->setObjectName(QStringLiteral("providerConsent.confirmDecline.cancel"));
    // Button text may carry a mnemonic marker: "&Cancel" becomes "Cancel", so the marker does not
    // end up in the accessible name.
    cancel->setAccessibleName(cancel->text().remove(QLatin1Char('&')));
    // Enter pressed without a choice cancels instead of deleting the account.
    box->setDefaultButton(cancel);
    connect(remove, &QPushButton::clicked, this, &ProviderConsentView::decline);
    m_confirmation = box;
    // open() returns at once, unlike exec(), so no nested event loop runs while the view could be
    // destroyed. The answer arrives through the clicked signal above.
    box->open();
}

// Starts the deletion without asking; the question belongs to confirmDecline().
void ProviderConsentView::decline()
{
    startAuthStep(m_task, [coordinator = m_coordinator] { return declineStep(coordinator); });
}

} // namespace Optarium::Account
