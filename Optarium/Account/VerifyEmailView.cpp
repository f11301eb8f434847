/*
 * Runs the e-mail verification screen: a model starts coroutine steps against the coordinator, and
 * a view redraws itself from that model. Recheck, resend and continue all go through
 * startAuthStep() with one shared AuthTask, whose running state disables the buttons. Results come
 * back into the model as a status text, a resend time and a token; a change is signalled by
 * changed(), and refresh() then reads the state anew. A one-second timer calls the same refresh(),
 * because the cooldown and the need for a security check move with the clock and send no signal of
 * their own.
 */
#include "Optarium/Account/VerifyEmailView.h"

#include "Optarium/Account/AccountStyle.h"
#include "Optarium/Account/AccountText.h"
#include "Optarium/Account/AuthButton.h"
#include "Optarium/Account/TurnstileSection.h"
#include "Optarium/Kit/AccessibleRole.h"
#include "Optarium/Kit/Typography.h"
#include "backend/coordinator/SessionCoordinator.h"

#include <QLabel>

#include <cmath>

namespace Optarium::Account {

using LensBackend::AuthFailure;
using LensBackend::BootstrapState;
using LensBackend::SessionCoordinator;

namespace {

// Reports a coordinator that is gone as a server failure. The steps call this inside their
// coroutine body, so the exception travels in the returned task and not out of the call that
// started the step.
std::shared_ptr<LensBackend::AuthAPI> authOf(const QPointer<SessionCoordinator> &coordinator)
{
    if (!coordinator)
        throw AuthFailure::of(AuthFailure::Kind::server);
    // Returned as an owning pointer, so the API object outlives the coordinator while a step is
    // suspended on one of its calls.
    return coordinator->dependencies().auth;
}

// `self` is never read: as a by-value parameter it lives in the coroutine frame and keeps the
// model alive until the step ends.
QCoro::Task<> recheckStep([[maybe_unused]] std::shared_ptr<VerifyEmailModel> self,
                          QPointer<SessionCoordinator> coordinator, std::function<void()> notYet)
{
    // Throws without a coordinator, which is why the next statement can use the pointer unchecked;
    // nothing suspends in between.
    const std::shared_ptr<LensBackend::AuthAPI> auth = authOf(coordinator);
    // An answer that lands after a sign-out belongs to a session that is gone.
    const SessionCoordinator::SessionMark since = coordinator->sessionMark();
    const bool verified = co_await auth->isEmailVerified();
    if (!verified) {
        notYet();
        co_return;
    }
    // The coordinator may have been destroyed during the await, so the pointer is tested again.
    // The mark taken before the request goes along to tie the answer to its session.
    if (coordinator)
        co_await coordinator->continueFromVerification(since);
}

// `sent` runs only after the request succeeded. An exception from the request skips it, so a
// failed resend sets no status and starts no cooldown.
QCoro::Task<> resendStep(QPointer<SessionCoordinator> coordinator, std::optional<QString> token,
                         std::function<void(bool)> sent)
{
    const std::shared_ptr<LensBackend::AuthAPI> auth = authOf(coordinator);
    const bool alreadyVerified = co_await auth->sendVerificationEmail(token);
    sent(alreadyVerified);
}

// Takes no session mark, unlike recheckStep(): nothing is awaited here before the coordinator is
// called, so there is no stale answer to rule out.
QCoro::Task<> continueStep(QPointer<SessionCoordinator> coordinator)
{
    if (!coordinator)
        throw AuthFailure::of(AuthFailure::Kind::server);
    co_await coordinator->continueFromVerification();
}

} // namespace

int VerifyEmailModel::resendCooldown(const QDateTime &now,
                                     const std::optional<QDateTime> &lastResend)
{
    if (!lastResend)
        return 0;
    // Dividing by 1000.0 keeps the fraction, and rounding up keeps the button locked for the full
    // time: 29.2 s after a resend leaves 0.8 s, shown as 1, and 0 comes only once 30 s have
    // passed.
    const double elapsed = lastResend->msecsTo(now) / 1000.0;
    const int left = int(std::ceil(cooldownSeconds - elapsed));
    return left < 1 ? 0 : left;
}

QString VerifyEmailModel::resendTitle(int cooldown)
{
    return cooldown == 0 ? QStringLiteral("Resend email")
                         : QStringLiteral("Resend email (%1 s)").arg(cooldown);
}

bool VerifyEmailModel::turnstileNeeded(const BootstrapState &bootstrap,
                                       const std::optional<QDateTime> &signedUpAt,
                                       const QDateTime &now)
{
    const auto *ready = bootstrap.getIf<BootstrapState::Ready>();
    if (!ready || !ready->bootstrap.turnstileActive)
        return false;
    if (!signedUpAt)
        return true;
    // Strictly greater: at exactly 60000 ms after the sign-up no check is asked for, at 60001 ms
    // it is.
    return signedUpAt->msecsTo(now) > qint64(checkAfterSeconds) * 1000;
}

// A missing token blocks the resend only while a check is needed; otherwise `hasToken` has no
// influence.
bool VerifyEmailModel::resendEnabled(bool running, int cooldown, bool turnstileNeeded,
                                     bool hasToken)
{
    return !running && cooldown < 1 && !(turnstileNeeded && !hasToken);
}

VerifyEmailModel::VerifyEmailModel(SessionCoordinator *coordinator) : m_coordinator(coordinator)
{
    // The view derives its button states from the running flag, so a change of it must reach the
    // view as changed().
    connect(m_task.get(), &AuthTask::runningChanged, this, &VerifyEmailModel::changed);
}

// Resend times are stored from this clock and compared with it. Mixing in another clock would give
// a wrong cooldown.
QDateTime VerifyEmailModel::now() const
{
    if (m_coordinator && m_coordinator->dependencies().now)
        return m_coordinator->dependencies().now();
    return QDateTime::currentDateTimeUtc();
}

// Without a coordinator no check is asked for; a resend then fails in authOf().
bool VerifyEmailModel::turnstileNeeded(const QDateTime &now) const
{
    if (!m_coordinator)
        return false;
    return turnstileNeeded(m_coordinator->bootstrapState(), m_coordinator->signedUpAt(), now);
}

// An equal value is dropped silently. resend() clears the token through here even when none was
// held, and that must not cause a redraw.
void VerifyEmailModel::setToken(const std::optional<QString> &token)
{
    if (m_token == token)
        return;
    m_token = token;
    Q_EMIT changed();
}

void VerifyEmailModel::setStatus(std::optional<QString> status)
{
    if (m_status == status)
        return;
    m_status = std::move(status);
    Q_EMIT changed();
}

void VerifyEmailModel::recheck()
{
    // shared_from_this() requires that a shared_ptr already owns the model, as the view's
    // make_shared() provides. The copy lets a running step finish even when the view is gone.
    const std::shared_ptr<VerifyEmailModel> self = shared_from_this();
    startAuthStep(m_task, [self] {
        return recheckStep(self, self->m_coordinator,
                           [self] { self->setStatus(tr("Your email isn't verified yet.")); });
    });
}

void VerifyEmailModel::resend()
{
    const std::shared_ptr<VerifyEmailModel> self = shared_from_this();
    // Only a check the resend needs right now is sent along.
    const std::optional<QString> token =
        turnstileNeeded(now()) ? m_token : std::optional<QString>();
    AuthStepHooks hooks;
    // A Turnstile token can be redeemed only once, so the old one is dropped and a new check
    // requested. Clearing comes first, so that a token brought by the reset is not wiped.
    hooks.always = [self] {
        self->setToken(std::nullopt);
        Q_EMIT self->resetRequested();
    };
    startAuthStep(
        m_task,
        [self, token] {
            return resendStep(self->m_coordinator, token, [self](bool alreadyVerified) {
                // Set before setStatus(), whose signal already makes the view read the cooldown.
                // It is set for an already verified address too, so the button locks for 30 s in
                // both cases.
                self->m_lastResend = self->now();
                self->setStatus(alreadyVerified ? tr("Your email is already verified.")
                                                : tr("A new verification email is on its way."));
                // A second resend usually gives the same text, for which setStatus() stays silent;
                // this signal still shows the restarted cooldown.
                Q_EMIT self->changed();
            });
        },
        std::move(hooks));
}

void VerifyEmailModel::continueOn()
{
    const std::shared_ptr<VerifyEmailModel> self = shared_from_this();
    startAuthStep(m_task, [self] { return continueStep(self->m_coordinator); });
}

VerifyEmailView::VerifyEmailView(SessionCoordinator *coordinator, const QString &email,
                                 QWidget *parent)
    : AuthForm(parent), m_model(std::make_shared<VerifyEmailModel>(coordinator))
{
    setObjectName(QStringLiteral("verifyEmail.view"));
    addWidget(new AuthTitle(tr("Verify your email"), std::nullopt, this));

    m_message = makeLabel(QString(), Kit::font(14), Kit::Color::Fg2, this);
    m_message->setObjectName(QStringLiteral("verifyEmail.message"));
    m_message->setWordWrap(true);
    addWidget(m_message);

    m_status = makeLabel(QString(), Kit::font(13), Kit::Color::Fg, this);
    m_status->setObjectName(QStringLiteral("verifyEmail.status"));
    m_status->setWordWrap(true);
    m_status->hide();
    addWidget(m_status);

    auto *error = new AuthErrorText(QStringLiteral("verifyEmail.error"), this);
    // The label is the connection's context and the task its sender, so the connection ends with
    // either one and the captured raw pointers are not used after that.
    connect(m_model->task().get(), &AuthTask::messageChanged, error,
            [error, task = m_model->task().get()] { error->setMessage(task->message()); });
    addWidget(error);

    m_recheck = new AuthButton(tr("I've verified my email"), AuthButton::Style::primary, this);
    m_recheck->setObjectName(QStringLiteral("verifyEmail.recheck"));
    m_recheck->setAccessibleName(tr("I've verified my email"));
    connect(m_recheck, &QPushButton::clicked, m_model.get(), &VerifyEmailModel::recheck);
    addWidget(m_recheck);

    m_turnstile =
        new TurnstileSection(coordinator, LensBackend::TurnstileAction::emailVerification, this);
    m_turnstile->setIdentifier(QStringLiteral("verifyEmail.turnstile"));
    // Inactive until refresh() has worked out whether a check is needed.
    m_turnstile->setActive(false);
    connect(m_turnstile, &TurnstileSection::tokenChanged, m_model.get(),
            &VerifyEmailModel::setToken);
    connect(m_model.get(), &VerifyEmailModel::resetRequested, m_turnstile,
            &TurnstileSection::reset);
    addWidget(m_turnstile);

    m_resend = new AuthButton(VerifyEmailModel::resendTitle(0), AuthButton::Style::secondary, this);
    m_resend->setObjectName(QStringLiteral("verifyEmail.resend"));
    connect(m_resend, &QPushButton::clicked, m_model.get(), &VerifyEmailModel::resend);
    addWidget(m_resend);

    m_continue = new AuthButton(tr("Continue"), AuthButton::Style::secondary, this);
    m_continue->setObjectName(QStringLiteral("verifyEmail.continue"));
    m_continue->setAccessibleName(tr("Continue"));
    connect(m_continue, &QPushButton::clicked, m_model.get(), &VerifyEmailModel::continueOn);
    addWidget(m_continue);

    connect(m_model.get(), &VerifyEmailModel::changed, this, &VerifyEmailView::refresh);
    // Bootstrap and sign-up time both feed the decision on the check. Without a coordinator, only
    // the model and the timer cause refreshes.
    if (coordinator) {
        connect(coordinator, &SessionCoordinator::bootstrapStateChanged, this,
                &VerifyEmailView::refresh);
        connect(coordinator, &SessionCoordinator::signedUpAtChanged, this,
                &VerifyEmailView::refresh);
    }
    m_tick.setInterval(1000);
    connect(&m_tick, &QTimer::timeout, this, &VerifyEmailView::refresh);
    m_tick.start();
    // Must stay last: it ends in refresh(), which uses the labels, buttons and security section
    // created above.
    setEmail(email);
}

void VerifyEmailView::setEmail(const QString &email)
{
    const LabelText message = namingAddress(
        tr("We sent a verification link to %1. Open it on any device to verify your vantrel "
           "account."),
        email);
    m_message->setText(message.shown);
    Kit::setSpokenName(m_message, message.spoken);
    refresh();
}

void VerifyEmailView::refresh()
{
    const VerifyEmailModel &model = *m_model;
    // The clock is read once, so the cooldown and the need for a check describe the same instant.
    const QDateTime now = model.now();
    const bool running = model.task()->isRunning();
    const int cooldown = VerifyEmailModel::resendCooldown(now, model.lastResend());
    const bool needed = model.turnstileNeeded(now);

    m_status->setText(model.status().value_or(QString()));
    Kit::setSpokenName(m_status, m_status->text());
    m_status->setVisible(model.status().has_value());
    m_turnstile->setActive(needed);
    m_recheck->setEnabled(!running);
    const QString title = VerifyEmailModel::resendTitle(cooldown);
    m_resend->setTitle(title);
    Kit::setSpokenName(m_resend, title);
    m_resend->setEnabled(
        VerifyEmailModel::resendEnabled(running, cooldown, needed, model.token().has_value()));
    m_continue->setEnabled(!running);
}

} // namespace Optarium::Account
