/*
 * Asks the backend for a password-reset link and shows how that went. A model without widgets
 * holds the e-mail, the verification token and the address last confirmed; the view feeds it
 * through its setters and redraws from it in refresh() on each changed(). Return and the button
 * both end in send(), which runs the request as a step of the shared AuthTask. The step's hooks
 * record or clear the confirmation, then drop the token and ask the verification section to start
 * over. The model has to be owned by a shared_ptr, because send() calls shared_from_this().
 */
#include "Optarium/Account/ForgotPasswordView.h"

#include "Optarium/Account/AccountStyle.h"
#include "Optarium/Account/AccountText.h"
#include "Optarium/Account/AuthButton.h"
#include "Optarium/Account/AuthField.h"
#include "Optarium/Account/TurnstileSection.h"
#include "Optarium/Kit/AccessibleRole.h"
#include "Optarium/Kit/Typography.h"
#include "backend/coordinator/SessionCoordinator.h"

#include <QLabel>

namespace Optarium::Account {

using LensBackend::AuthFailure;

namespace {

// The parameters are taken by value so that they live in the coroutine's frame and stay valid
// while the request is suspended.
QCoro::Task<> sendResetLink(QPointer<LensBackend::SessionCoordinator> coordinator,
                            bool turnstileActive, QString email, std::optional<QString> token)
{
    // The token is read when the step starts, after send() made its own check, so the rule is
    // applied again to the value actually sent.
    if (turnstileActive && !token)
        throw AuthFailure::of(AuthFailure::Kind::humanVerificationRequired);
    // The QPointer is null once the coordinator is destroyed; the step then fails as a server
    // error instead of calling through it.
    if (!coordinator)
        throw AuthFailure::of(AuthFailure::Kind::server);
    co_await coordinator->auth().sendPasswordResetEmail(email, token);
}

} // namespace

ForgotPasswordModel::ForgotPasswordModel(LensBackend::SessionCoordinator *coordinator,
                                         LensBackend::AuthBootstrap bootstrap, QString email)
    : m_coordinator(coordinator), m_bootstrap(std::move(bootstrap)), m_email(trimmedEmail(email))
{
    // Running is one of the inputs of canSubmit(), so a start or finish of the task counts as a
    // change of the model.
    connect(m_task.get(), &AuthTask::runningChanged, this, &ForgotPasswordModel::changed);
}

// An address that trims to nothing is refused. With verification active, a filled address without
// a token gives false; the same address with a token and no running task gives true. With
// verification inactive the token is ignored.
bool ForgotPasswordModel::canSubmit(const QString &email, bool turnstileActive,
                                    const std::optional<QString> &token, bool running)
{
    return !trimmedEmail(email).isEmpty() && (!turnstileActive || token.has_value()) && !running;
}

bool ForgotPasswordModel::canSubmit() const
{
    return canSubmit(m_email, m_bootstrap.turnstileActive, m_token, m_task->isRunning());
}

void ForgotPasswordModel::setEmail(const QString &email)
{
    // The text is kept as typed; only canSubmit() and send() trim it, so the field is not
    // rewritten under the user's cursor.
    if (m_email == email)
        return;
    m_email = email;
    Q_EMIT changed();
}

void ForgotPasswordModel::setToken(const std::optional<QString> &token)
{
    if (m_token == token)
        return;
    m_token = token;
    Q_EMIT changed();
}

void ForgotPasswordModel::setSentTo(std::optional<QString> sentTo)
{
    if (m_sentTo == sentTo)
        return;
    m_sentTo = std::move(sentTo);
    Q_EMIT changed();
}

void ForgotPasswordModel::send()
{
    // Return in the field gets here even while the button is disabled, so the check cannot be left
    // to the button.
    if (!canSubmit())
        return;
    // Fixed at the start: edits made while the request runs change neither the address asked for
    // nor the one confirmed.
    const QString email = trimmedEmail(m_email);
    // The hooks and the step hold this pointer, which keeps the model alive if the view goes away
    // before the request ends.
    const std::shared_ptr<ForgotPasswordModel> self = shared_from_this();
    AuthStepHooks hooks;
    hooks.onSuccess = [self, email] { self->setSentTo(email); };
    // Clears the confirmation of an earlier success, so a failed second attempt does not show it
    // beside the error.
    hooks.onFailure = [self] { self->setSentTo(std::nullopt); };
    hooks.always = [self] {
        // The token goes before the reset is announced; in the other order a token delivered
        // during the reset would be wiped.
        self->setToken(std::nullopt);
        ++self->m_resetID;
        Q_EMIT self->resetRequested(self->m_resetID);
    };
    startAuthStep(
        m_task,
        [self, email] {
            return sendResetLink(self->m_coordinator, self->m_bootstrap.turnstileActive, email,
                                 self->m_token);
        },
        std::move(hooks));
}

QString ForgotPasswordView::sentText(const QString &address)
{
    return tr("If an account exists for %1, a reset link is on its way. Open it, set a new "
              "password, then sign in here.")
        .arg(address);
}

ForgotPasswordView::ForgotPasswordView(LensBackend::SessionCoordinator *coordinator,
                                       LensBackend::AuthBootstrap bootstrap, const QString &email,
                                       QWidget *parent)
    : AuthForm(parent),
      m_model(std::make_shared<ForgotPasswordModel>(coordinator, std::move(bootstrap), email))
{
    addWidget(new AuthTitle(tr("Reset password"),
                            tr("We'll email you a link to set a new password."), this));

    m_sent = makeLabel(QString(), Kit::font(14), Kit::Color::Fg, this);
    m_sent->setObjectName(QStringLiteral("forgotPassword.sent"));
    m_sent->setWordWrap(true);
    m_sent->hide();
    addWidget(m_sent);

    m_email = new AuthField(this);
    m_email->setObjectName(QStringLiteral("forgotPassword.email"));
    m_email->setPlaceholderText(QStringLiteral("name@example.com"));
    m_email->setInputMethodHints(Qt::ImhEmailCharactersOnly | Qt::ImhNoAutoUppercase |
                                 Qt::ImhNoPredictiveText);
    m_email->setText(m_model->email());
    // Whatever the field shows, however it came there (a dictation tool sets it whole).
    connect(m_email, &QLineEdit::textChanged, m_model.get(), &ForgotPasswordModel::setEmail);
    connect(m_email, &QLineEdit::returnPressed, m_model.get(), &ForgotPasswordModel::send);
    addWidget(new LabeledField(tr("Email"), m_email, this));

    auto *turnstile =
        new TurnstileSection(coordinator, LensBackend::TurnstileAction::passwordReset, this);
    turnstile->setIdentifier(QStringLiteral("forgotPassword.turnstile"));
    turnstile->setActive(m_model->bootstrap().turnstileActive);
    connect(turnstile, &TurnstileSection::tokenChanged, m_model.get(),
            &ForgotPasswordModel::setToken);
    connect(m_model.get(), &ForgotPasswordModel::resetRequested, turnstile,
            &TurnstileSection::reset);
    addWidget(turnstile);

    auto *error = new AuthErrorText(QStringLiteral("forgotPassword.error"), this);
    // The task is captured as a raw pointer because the connection belongs to the task itself: a
    // shared_ptr in it would keep the task alive for good.
    connect(m_model->task().get(), &AuthTask::messageChanged, error,
            [error, task = m_model->task().get()] { error->setMessage(task->message()); });
    addWidget(error);

    m_submit = new AuthButton(tr("Send reset link"), AuthButton::Style::primary, this);
    m_submit->setObjectName(QStringLiteral("forgotPassword.submit"));
    connect(m_submit, &QPushButton::clicked, m_model.get(), &ForgotPasswordModel::send);
    connect(m_model->task().get(), &AuthTask::runningChanged, m_submit, &AuthButton::setRunning);
    addWidget(m_submit);

    connect(m_model.get(), &ForgotPasswordModel::changed, this, &ForgotPasswordView::refresh);
    // Nothing has emitted changed() yet, so the first state of the button and the confirmation is
    // set by hand.
    refresh();
}

void ForgotPasswordView::refresh()
{
    const std::optional<QString> &sentTo = m_model->sentTo();
    m_sent->setText(sentTo ? sentText(breakableAddress(*sentTo)) : QString());
    Kit::setSpokenName(m_sent, sentTo ? sentText(*sentTo) : QString());
    m_sent->setVisible(sentTo.has_value());
    m_submit->setTitle(sentTo ? tr("Send again") : tr("Send reset link"));
    m_submit->setEnabled(m_model->canSubmit());
}

} // namespace Optarium::Account
