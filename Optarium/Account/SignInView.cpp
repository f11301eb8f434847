/*
 * Drives an e-mail and password sign-in form, with provider and passkey buttons beside it. Field
 * edits and verification tokens flow into the model, whose changed signal makes the view recompute
 * whether the submit button is enabled. Submitting starts a coroutine on the model's task, which
 * authenticates and then hands over to the coordinator. A failed submit clears the token and asks
 * the verification section to start again. The task is the shared state: its running flag blocks
 * another submit, and its message feeds the error line.
 */
#include "Optarium/Account/SignInView.h"

#include "Optarium/Account/AccountText.h"
#include "Optarium/Account/AuthButton.h"
#include "Optarium/Account/CredentialFields.h"
#include "Optarium/Account/LinkButton.h"
#include "Optarium/Account/OAuthButtons.h"
#include "Optarium/Account/PasskeyButton.h"
#include "Optarium/Account/TurnstileSection.h"
#include "backend/coordinator/SessionCoordinator.h"

#include <QVBoxLayout>

namespace Optarium::Account {

using LensBackend::AuthFailure;

namespace {

// The arguments are taken by value because the coroutine can suspend and must not depend on the
// caller's variables. Failures leave as exceptions.
QCoro::Task<> signIn(QPointer<LensBackend::SessionCoordinator> coordinator, bool turnstileActive,
                     QString email, QString password, std::optional<QString> token)
{
    if (turnstileActive && !token)
        throw AuthFailure::of(AuthFailure::Kind::humanVerificationRequired);
    if (!coordinator)
        throw AuthFailure::of(AuthFailure::Kind::server);
    co_await coordinator->auth().signIn(email, password, token);
    // The coordinator may be destroyed while the sign-in is awaited. QPointer then reads null, so
    // it has to be checked again before the next call.
    if (!coordinator)
        throw AuthFailure::of(AuthFailure::Kind::server);
    co_await coordinator->didAuthenticate();
}

} // namespace

SignInModel::SignInModel(LensBackend::SessionCoordinator *coordinator,
                         LensBackend::AuthBootstrap bootstrap)
    : m_coordinator(coordinator), m_bootstrap(std::move(bootstrap))
{
    // Running is one of the inputs of canSubmit(), so a step's start or end must be announced like
    // an edit.
    connect(m_task.get(), &AuthTask::runningChanged, this, &SignInModel::changed);
}

bool SignInModel::canSubmit(const QString &email, const QString &password, bool turnstileActive,
                            const std::optional<QString> &token, bool running)
{
    // With an address, the password "  " and the check on, a missing token gives false; once a
    // token arrives the result is true, provided nothing is running.
    return !trimmedEmail(email).isEmpty() && !password.isEmpty() &&
           (!turnstileActive || token.has_value()) && !running;
}

bool SignInModel::canSubmit() const
{
    return canSubmit(m_email, m_password, m_bootstrap.turnstileActive, m_token,
                     m_task->isRunning());
}

void SignInModel::setBootstrap(LensBackend::AuthBootstrap bootstrap)
{
    // Equal values return early here and in the other setters, so changed() fires only for a real
    // change.
    if (m_bootstrap == bootstrap)
        return;
    m_bootstrap = std::move(bootstrap);
    Q_EMIT changed();
}

void SignInModel::setEmail(const QString &email)
{
    if (m_email == email)
        return;
    m_email = email;
    Q_EMIT changed();
}

void SignInModel::setPassword(const QString &password)
{
    if (m_password == password)
        return;
    m_password = password;
    Q_EMIT changed();
}

void SignInModel::setToken(const std::optional<QString> &token)
{
    if (m_token == token)
        return;
    m_token = token;
    Q_EMIT changed();
}

void SignInModel::submit()
{
    // The credential fields can call this directly, without going through the submit button, so
    // its enabled state alone is not enough of a guard.
    if (!canSubmit())
        return;
    // Needs the model to be owned by a shared_ptr; otherwise shared_from_this() throws. The view
    // creates it with make_shared.
    const std::shared_ptr<SignInModel> self = shared_from_this();
    AuthStepHooks hooks;
    // Every failure of this step spends the token, also the missing-token one.
    hooks.onFailure = [self] {
        // The token goes first, so while the check is on canSubmit() is already false when the
        // reset is requested. The counter gives each request a new number: the first failure sends
        // 1, the second 2.
        self->setToken(std::nullopt);
        ++self->m_resetID;
        Q_EMIT self->resetRequested(self->m_resetID);
    };
    startAuthStep(
        m_task,
        [self] {
            // The fields are copied into the coroutine's parameters, so edits made during the
            // attempt don't alter it.
            return signIn(self->m_coordinator, self->m_bootstrap.turnstileActive,
                          trimmedEmail(self->m_email), self->m_password, self->m_token);
        },
        std::move(hooks));
}

// Whether the server supports web credentials is read once here, and a null coordinator counts as
// no.
SignInView::SignInView(LensBackend::SessionCoordinator *coordinator,
                       LensBackend::AuthBootstrap bootstrap,
                       Platform::PasskeyAuthenticator *passkeys, QWidget *parent)
    : AuthForm(parent), m_model(std::make_shared<SignInModel>(coordinator, std::move(bootstrap))),
      m_https(coordinator && coordinator->config().supportsWebCredentials())
{
    addWidget(new AuthTitle(tr("Sign in"), tr("Use your vantrel account."), this));

    m_fields = new CredentialFields(this);
    m_fields->setOnSubmit([model = m_model] { model->submit(); });
    connect(m_fields, &CredentialFields::emailEdited, m_model.get(), &SignInModel::setEmail);
    connect(m_fields, &CredentialFields::passwordEdited, m_model.get(),
            &SignInModel::setPassword);
    addWidget(m_fields);

    m_turnstile =
        new TurnstileSection(coordinator, LensBackend::TurnstileAction::signin, this);
    m_turnstile->setIdentifier(QStringLiteral("signIn.turnstile"));
    m_turnstile->setActive(m_model->bootstrap().turnstileActive);
    connect(m_turnstile, &TurnstileSection::tokenChanged, m_model.get(), &SignInModel::setToken);
    connect(m_model.get(), &SignInModel::resetRequested, m_turnstile, &TurnstileSection::reset);
    addWidget(m_turnstile);

    auto *error = new AuthErrorText(QStringLiteral("signIn.error"), this);
    // The raw pointer is enough because the task itself is the sender. Capturing the shared_ptr
    // would let the task's own connection keep it alive forever.
    connect(m_model->task().get(), &AuthTask::messageChanged, error,
            [error, task = m_model->task().get()] { error->setMessage(task->message()); });
    addWidget(error);

    m_submit = new AuthButton(tr("Sign in"), AuthButton::Style::primary, this);
    m_submit->setObjectName(QStringLiteral("signIn.submit"));
    connect(m_submit, &QPushButton::clicked, m_model.get(), &SignInModel::submit);
    connect(m_model->task().get(), &AuthTask::runningChanged, m_submit, &AuthButton::setRunning);
    addWidget(m_submit);

    auto *forgot = new LinkButton(tr("Forgot password?"), this);
    forgot->setObjectName(QStringLiteral("signIn.forgotPassword"));
    connect(forgot, &QAbstractButton::clicked, this,
            [this] { Q_EMIT forgotPasswordRequested(trimmedEmail(m_model->email())); });
    addWidget(forgot);

    // Provider and passkey sign-in share the screen's task, so one step runs at a time.
    m_alternatives = new QWidget(this);
    m_alternatives->setObjectName(QStringLiteral("signIn.alternatives"));
    auto *alternatives = new QVBoxLayout(m_alternatives);
    alternatives->setContentsMargins(0, 0, 0, 0);
    alternatives->setSpacing(AuthForm::spacing);
    alternatives->addWidget(new OrDivider(m_alternatives));
    // Sharing the task also means that a running provider step makes the model's canSubmit()
    // false.
    m_providers = new OAuthButtons(coordinator, m_model->task(), m_alternatives);
    m_providers->setIdentifierPrefix(QStringLiteral("signIn.provider"));
    alternatives->addWidget(m_providers);
    if (passkeys) {
        m_passkey = new PasskeyButton(coordinator, passkeys, m_model->task(), m_alternatives);
        alternatives->addWidget(m_passkey);
    }
    m_alternatives->hide();
    addWidget(m_alternatives);
    // Must come after the provider and passkey buttons are created, since it reads both pointers.
    refreshAlternatives();

    connect(m_model.get(), &SignInModel::changed, this, &SignInView::refresh);
    // The connection covers later changes only; this call sets the initial state, which is
    // disabled because the fields start empty.
    refresh();
}

void SignInView::setBootstrap(LensBackend::AuthBootstrap bootstrap)
{
    // The model is updated first because the following steps read the new settings back from it.
    m_model->setBootstrap(std::move(bootstrap));
    m_turnstile->setActive(m_model->bootstrap().turnstileActive);
    refreshAlternatives();
}

void SignInView::refreshAlternatives()
{
    // Over plain http the backend's callbacks and relying party cannot be trusted.
    const LensBackend::AuthBootstrap &bootstrap = m_model->bootstrap();
    if (m_providers->providers() != bootstrap.providers)
        m_providers->setProviders(bootstrap.providers);
    if (m_passkey)
        m_passkey->setVisible(bootstrap.passkeysEnabled);
    // Without an authenticator a passkey-only area would be a bare divider.
    const bool passkeys = bootstrap.passkeysEnabled && m_passkey;
    // Over https, with no providers and passkeys enabled but no passkey button, the area stays
    // hidden; a single provider is enough to show it.
    m_alternatives->setVisible(m_https && (!bootstrap.providers.isEmpty() || passkeys));
}

void SignInView::refresh()
{
    m_submit->setEnabled(m_model->canSubmit());
}

} // namespace Optarium::Account
