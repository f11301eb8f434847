/*
 * Registers an account with email and password, and finishes a setup that was left incomplete.
 * RegisterView passes each edit to RegisterModel's setters and redraws in refresh() when the model
 * emits changed(). submit() chooses between two coroutines: createAccount() signs up, and
 * finishAccountSetup() completes an account that already exists. The pending intent id links them:
 * it is set after a successful sign-up and stays when the completion fails, so the next submit
 * does not sign up again. The shared AuthTask carries the running flag and the error text.
 */
#include "Optarium/Account/RegisterView.h"

#include "Optarium/Account/AccountStyle.h"
#include "Optarium/Account/AccountText.h"
#include "Optarium/Account/AuthButton.h"
#include "Optarium/Account/AuthField.h"
#include "Optarium/Account/BusySpinner.h"
#include "Optarium/Account/LegalLinks.h"
#include "Optarium/Account/SymbolLabel.h"
#include "Optarium/Account/TurnstileSection.h"
#include "Optarium/Kit/AccessibleRole.h"
#include "Optarium/Kit/Typography.h"
#include "backend/account/RegistrationPasswordPolicy.h"
#include "backend/coordinator/SessionCoordinator.h"
#include "backend/http/Log.h"

#if __has_include("Optarium/Account/OAuthButtons.h")
#include "Optarium/Account/OAuthButtons.h"
// Defined only when the header is present, so the view also builds without provider buttons; the
// constructor then leaves out the divider along with them.
#define OPTARIUM_HAS_OAUTH_BUTTONS 1
#endif

#include <QCheckBox>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace Optarium::Account {

using LensBackend::AuthBootstrap;
using LensBackend::AuthFailure;
using LensBackend::BootstrapState;
using LensBackend::SessionCoordinator;

namespace {

// Started without an awaiting caller, so exceptions are dropped here. The pointer parameter is
// stored in the coroutine's frame and is checked for null before use.
QCoro::Task<> detachedSignOut(QPointer<SessionCoordinator> coordinator)
{
    try {
        if (coordinator)
            co_await coordinator->signOut();
    } catch (...) {
        // Signing out always ends signed out; the state tells the rest.
    }
}

QCoro::Task<> detachedLoadBootstrap(QPointer<SessionCoordinator> coordinator)
{
    try {
        if (coordinator)
            co_await coordinator->loadBootstrap();
    } catch (...) {
        // The outcome is the bootstrap state.
    }
}

// Turns a missing coordinator into an AuthFailure the task can show. The returned shared pointer
// keeps the API object alive across later awaits, even if the coordinator is destroyed meanwhile.
std::shared_ptr<LensBackend::AuthAPI> authOf(const QPointer<SessionCoordinator> &coordinator)
{
    if (!coordinator)
        throw AuthFailure::of(AuthFailure::Kind::server);
    return coordinator->dependencies().auth;
}

// The completion's failure as this screen reports it: offline stays offline, anything else
// becomes the setup message.
AuthFailure setupFailure(const std::exception_ptr &failure)
{
    // Rethrowing is the way to look at the type inside an exception_ptr. An AuthFailure of another
    // kind leaves the first handler without returning, and a foreign exception is swallowed by the
    // second; both reach the general message below.
    try {
        std::rethrow_exception(failure);
    } catch (const AuthFailure &known) {
        if (known.kind == AuthFailure::Kind::offline)
            return known;
    } catch (...) {
    }
    return AuthFailure::general(RegisterModel::setupFailedText());
}

} // namespace

QString RegisterModel::setupFailedText()
{
    return QStringLiteral("Your account was created, but setup could not finish. Select Finish "
                          "Account Setup to retry safely.");
}

// Two empty fields do not count as a match. Both sides are brought to NFC first, so an "é" typed
// as one code point equals an "e" followed by a combining accent, which some keyboards or password
// managers may produce.
bool RegisterModel::passwordsMatch(const QString &password, const QString &confirmation)
{
    return !password.isEmpty() && password.normalized(QString::NormalizationForm_C) ==
                                      confirmation.normalized(QString::NormalizationForm_C);
}

bool RegisterModel::canSubmit(const Inputs &in)
{
    // These three hold in every mode: the user has agreed, the legal data is known and no step is
    // running.
    if (!in.agreed || !in.hasBootstrap || in.running)
        return false;
    // The account exists already, so email, passwords and the check token are not asked for again.
    if (in.finishSetup || in.pendingIntent)
        return true;
    // A fresh sign-up needs everything. With matching passwords and an address but an active check
    // and no token, the result is false; with the check inactive the same input passes.
    return !trimmedEmail(in.email).isEmpty() && passwordsMatch(in.password, in.confirmation) &&
           (!in.turnstileActive || in.hasToken);
}

// Forwards task and bootstrap changes as changed(), so a listener needs just that one signal to
// stay current. The task and the coordinator are the sources of state that the setters do not
// cover.
RegisterModel::RegisterModel(SessionCoordinator *coordinator, Mode mode,
                             std::optional<AuthBootstrap> bootstrap, std::optional<QString> email)
    : m_coordinator(coordinator), m_mode(mode), m_bootstrap(std::move(bootstrap)),
      m_stateEmail(std::move(email))
{
    connect(m_task.get(), &AuthTask::runningChanged, this, &RegisterModel::changed);
    if (coordinator)
        connect(coordinator, &SessionCoordinator::bootstrapStateChanged, this,
                &RegisterModel::changed);
}

SessionCoordinator *RegisterModel::coordinator() const
{
    return m_coordinator;
}

std::optional<AuthBootstrap> RegisterModel::bootstrap() const
{
    // Create mode keeps the copy it was built with, so the terms and the check do not change under
    // the user. Finish mode reads the coordinator each time and has no value until its state is
    // Ready.
    if (m_mode == Mode::create)
        return m_bootstrap;
    if (!m_coordinator)
        return std::nullopt;
    if (const auto *ready = m_coordinator->bootstrapState().getIf<BootstrapState::Ready>())
        return ready->bootstrap;
    return std::nullopt;
}

bool RegisterModel::canSubmit() const
{
    const std::optional<AuthBootstrap> current = bootstrap();
    return canSubmit({m_agreed, current.has_value(), m_task->isRunning(),
                      m_mode == Mode::finishSetup, m_pendingIntentId.has_value(), m_email,
                      m_password, m_confirmation, current && current->turnstileActive,
                      m_token.has_value()});
}

QString RegisterModel::stepTitle() const
{
    // A pending intent makes a create screen look like the finish screen, in the title and on the
    // submit button.
    return m_mode == Mode::finishSetup || m_pendingIntentId ? tr("Finish account setup")
                                                            : tr("Create account");
}

bool RegisterModel::agreementEnabled() const
{
    // Only a fresh sign-up ties the box to the passwords. Once an intent is pending, the fields
    // are hidden and the agreement can be given or taken back freely.
    return !(m_mode == Mode::create && !m_pendingIntentId && !passwordsMatch());
}

bool RegisterModel::checkActive() const
{
    const std::optional<AuthBootstrap> current = bootstrap();
    // m_signedUp is needed beside the pending id: the id is cleared again after a successful
    // completion, while this flag stays set and keeps the check off.
    return m_mode == Mode::create && !m_signedUp && current && current->turnstileActive;
}

void RegisterModel::setEmail(const QString &email)
{
    // Each setter returns early on an equal value, so changed() and the redraw behind it come only
    // with a real change.
    if (m_email == email)
        return;
    m_email = email;
    Q_EMIT changed();
}

// Takes the earlier result as an argument because the new value is already stored by now. Example:
// with "abcd1234" in both fields and the box ticked, typing one more character breaks the match
// and unticks the box; restoring the match does not tick it again.
void RegisterModel::afterPasswordsChange(bool matchedBefore)
{
    // Losing the match withdraws the agreement.
    if (matchedBefore && !passwordsMatch())
        m_agreed = false;
    Q_EMIT changed();
}

void RegisterModel::setPassword(const QString &password)
{
    if (m_password == password)
        return;
    // Has to be read before the assignment below, or the loss of a match could not be noticed.
    const bool before = passwordsMatch();
    m_password = password;
    afterPasswordsChange(before);
}

void RegisterModel::setConfirmation(const QString &confirmation)
{
    if (m_confirmation == confirmation)
        return;
    const bool before = passwordsMatch();
    m_confirmation = confirmation;
    afterPasswordsChange(before);
}

void RegisterModel::setAgreed(bool agreed)
{
    if (m_agreed == agreed)
        return;
    m_agreed = agreed;
    Q_EMIT changed();
}

void RegisterModel::setToken(const std::optional<QString> &token)
{
    if (m_token == token)
        return;
    m_token = token;
    Q_EMIT changed();
}

void RegisterModel::setStateEmail(std::optional<QString> email)
{
    if (m_stateEmail == email)
        return;
    m_stateEmail = std::move(email);
    Q_EMIT changed();
}

void RegisterModel::setPendingIntentId(std::optional<QString> id)
{
    if (m_pendingIntentId == id)
        return;
    m_pendingIntentId = std::move(id);
    Q_EMIT changed();
}

// Starts one registration step if the inputs allow it. The model must be owned by a shared_ptr,
// because shared_from_this() is what keeps it alive until the step is over, even when the view
// closes first.
void RegisterModel::submit()
{
    // Tested here as well as on the button, so the rule also holds for other callers.
    if (!canSubmit())
        return;
    const std::optional<AuthBootstrap> current = bootstrap();
    if (!current)
        return;
    const std::shared_ptr<RegisterModel> self = shared_from_this();
    AuthStepHooks hooks;
    // The token is dropped before the reset is requested, so a fresh sign-up with an active check
    // stays blocked until a new token arrives. A retry with a pending intent needs no token and
    // can be submitted again at once.
    hooks.onFailure = [self] {
        self->setToken(std::nullopt);
        Q_EMIT self->resetRequested();
    };
    // The lambda is not a coroutine itself: it hands the model and the bootstrap by value to one,
    // whose frame then owns them. The path is picked when the step starts, from the pending id at
    // that moment.
    startAuthStep(
        m_task,
        [self, bootstrap = *current]() -> QCoro::Task<> {
            if (self->m_mode == Mode::create && !self->m_pendingIntentId)
                return createAccount(self, bootstrap);
            return finishAccountSetup(self, bootstrap);
        },
        std::move(hooks));
}

void RegisterModel::signOut()
{
    detachedSignOut(m_coordinator);
}

// The order of the calls matters: prepare the consent, sign up with its id, then complete the
// registration with the same id. Failures before the sign-up succeeds leave no pending id, so the
// next submit starts from the beginning.
QCoro::Task<> RegisterModel::createAccount(std::shared_ptr<RegisterModel> self,
                                           AuthBootstrap bootstrap)
{
    // Policy and token are checked before the first request, so a password the rules reject costs
    // no consent intent and no sign-up attempt.
    if (const std::optional<QString> rule =
            LensBackend::RegistrationPasswordPolicy::error(self->m_password))
        throw AuthFailure::general(*rule);
    if (bootstrap.turnstileActive && !self->m_token)
        throw AuthFailure::of(AuthFailure::Kind::humanVerificationRequired);
    const QString email = trimmedEmail(self->m_email);
    const std::shared_ptr<LensBackend::AuthAPI> auth = authOf(self->m_coordinator);

    const LensBackend::ConsentIntent intent =
        co_await auth->prepareEmailPasswordConsent(bootstrap.legal);
    const LensBackend::SignUpOutcome outcome =
        co_await auth->signUp(email, self->m_password, intent.intentId, self->m_token);
    // signUp() can report failure in its result as well as by throwing. A failed result without
    // details becomes a server failure.
    if (outcome.kind == LensBackend::SignUpOutcome::Kind::failed)
        throw outcome.failure.value_or(AuthFailure::of(AuthFailure::Kind::server));

    // From here on the account exists: a failed completion is retried with this intent,
    // never with a second sign-up, and the check is not taken again.
    self->m_signedUp = true;
    // Emits changed(), and the redraw reads checkActive(); that is why m_signedUp is set one line
    // earlier. In the other order this redraw would still treat the check as active.
    self->setPendingIntentId(intent.intentId);
    bool completed = true;
    try {
        co_await auth->completeEmailPasswordRegistration(intent.intentId);
    } catch (...) {
        completed = false;
    }
    // The pending id is left in place on purpose of the retry: the next submit takes
    // finishAccountSetup() with it.
    if (!completed)
        throw AuthFailure::general(setupFailedText());
    self->setPendingIntentId(std::nullopt);

    try {
        co_await auth->sendVerificationEmail(std::nullopt);
    } catch (...) {
        // The verification screen can send it again.
    }
    // Tested again because the coordinator may have been destroyed during the awaits above. The
    // trimmed address from the start of the step is used, not the field's current content.
    if (self->m_coordinator)
        self->m_coordinator->didRegister(email);
}

// Completes an account that exists but is not set up. It tries the pending intent first if there
// is one, then a single fresh intent. In finish mode it ends by authenticating; after a sign-up on
// this screen it ends like createAccount(), with the verification email and didRegister().
QCoro::Task<> RegisterModel::finishAccountSetup(std::shared_ptr<RegisterModel> self,
                                                AuthBootstrap bootstrap)
{
    // authOf() throws when the coordinator is gone, and nothing is awaited before the next line,
    // so the pointer can be used there without another test.
    const std::shared_ptr<LensBackend::AuthAPI> auth = authOf(self->m_coordinator);
    // A completion that lands after a sign-out belongs to a session that is gone.
    const SessionCoordinator::SessionMark since = self->m_coordinator->sessionMark();
    bool done = false;
    if (const std::optional<QString> pending = self->m_pendingIntentId) {
        // The exception is kept and examined after the handler, since co_await is not allowed
        // inside a catch block and the second attempt has to await.
        std::exception_ptr failure;
        try {
            co_await auth->completeEmailPasswordRegistration(*pending);
            done = true;
        } catch (...) {
            failure = std::current_exception();
        }
        if (!done) {
            const AuthFailure mapped = setupFailure(failure);
            // Offline says nothing about the intent itself, so the id stays and the next submit
            // tries it again. Other failures fall through to a fresh intent.
            if (mapped.kind == AuthFailure::Kind::offline)
                throw mapped;
        }
    }
    // Reached directly when there was no pending id, as when the screen opens in finish mode, or
    // after the pending intent failed for a reason other than being offline.
    if (!done) {
        // A fresh intent, once; it is not kept when it fails too.
        std::exception_ptr failure;
        try {
            const LensBackend::ConsentIntent intent =
                co_await auth->prepareEmailPasswordConsent(bootstrap.legal);
            co_await auth->completeEmailPasswordRegistration(intent.intentId);
            done = true;
        } catch (...) {
            failure = std::current_exception();
        }
        // An earlier pending id is still set at this point, so another submit begins with it again
        // and then asks for a new intent.
        if (!done)
            throw setupFailure(failure);
    }
    self->setPendingIntentId(std::nullopt);

    // This mode works within an existing session, so it goes through didAuthenticate() with the
    // mark taken at the start, and no verification email is requested here.
    if (self->m_mode == Mode::finishSetup) {
        if (self->m_coordinator)
            co_await self->m_coordinator->didAuthenticate(since);
        co_return;
    }
    try {
        co_await auth->sendVerificationEmail(std::nullopt);
    } catch (...) {
        // The verification screen can send it again.
    }
    if (self->m_coordinator)
        self->m_coordinator->didRegister(trimmedEmail(self->m_email));
}

namespace {

// A bare container with a vertical layout and no margins, so its content lines up with the rest of
// the form.
QWidget *column(QWidget *parent, int spacing)
{
    auto *widget = new QWidget(parent);
    auto *layout = new QVBoxLayout(widget);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(spacing);
    return widget;
}

SymbolLabel *requirementChip(const QString &text, QWidget *parent)
{
    auto *chip = new SymbolLabel(parent);
    chip->setText(text);
    chip->setCapsule(true);
    return chip;
}

// A click on a checkbox's separate label toggles the box, as a click on its own text would.
class ClickForwarder final : public QObject
{
public:
    // Parented to the label, which owns and deletes it; the caller need not keep the pointer. The
    // button is held weakly because it may be destroyed before the label.
    ClickForwarder(QWidget *label, QAbstractButton *button) : QObject(label), m_button(button)
    {
        label->installEventFilter(this);
        label->setCursor(Qt::PointingHandCursor);
    }

    bool eventFilter(QObject *, QEvent *event) override
    {
        // Acts on the left button's release and calls click(), so the usual toggled signal reaches
        // the model. A disabled box is tested for explicitly, so its label does nothing either.
        if (event->type() == QEvent::MouseButtonRelease &&
            static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton && m_button &&
            m_button->isEnabled())
            m_button->click();
        // The label still handles the event itself; the filter only listens.
        return false;
    }

private:
    QPointer<QAbstractButton> m_button;
};

void setMet(SymbolLabel *chip, bool met)
{
    chip->setSymbol(met ? QStringLiteral("checkmark.circle.fill") : QStringLiteral("circle"));
    chip->setColor(met ? std::function<QColor()>([] { return Kit::color(Kit::Color::Indigo); })
                       : std::function<QColor()>([] { return Kit::color(Kit::Color::Fg3); }));
    // The symbol and its colour show the state to the eye alone, so it is also given as a spoken
    // description.
    Kit::setSpokenDescription(chip, met ? RegisterView::tr("met") : RegisterView::tr("not met"));
    chip->setProperty("met", met);
}

} // namespace

// Builds the widgets from top to bottom, in the order of the addWidget() calls. Fields,
// requirement chips and the human check exist in create mode only, the header and the sign-out
// button in finish mode only, so code outside this constructor must test m_fields, m_turnstile and
// m_header before use.
RegisterView::RegisterView(SessionCoordinator *coordinator, RegisterModel::Mode mode,
                           std::optional<AuthBootstrap> bootstrap, std::optional<QString> email,
                           QWidget *parent)
    : AuthForm(parent), m_model(std::make_shared<RegisterModel>(
                            coordinator, mode, std::move(bootstrap), std::move(email)))
{
    setObjectName(QStringLiteral("register.view"));
    const bool create = mode == RegisterModel::Mode::create;
    if (create) {
        addWidget(new AuthTitle(tr("Create account"),
                                tr("One vantrel account for Optarium and the vantrel web app."),
                                this));
#ifdef OPTARIUM_HAS_OAUTH_BUTTONS
        const std::optional<AuthBootstrap> ready = m_model->bootstrap();
        // The provider rows need a configuration that supports web credentials and at least one
        // provider in the bootstrap. Otherwise both rows and divider are left out, and the form
        // starts with the email field.
        if (coordinator && coordinator->config().supportsWebCredentials() && ready &&
            !ready->providers.isEmpty()) {
            // Sharing the model's task means a provider sign-in and a registration do not run side
            // by side, and both report in the same error text.
            auto *providers = new OAuthButtons(coordinator, m_model->task(), this);
            providers->setIdentifierPrefix(QStringLiteral("register.provider"));
            providers->setProviders(ready->providers);
            addWidget(providers);
            addWidget(new OrDivider(this));
        }
#endif
        m_fields = column(this, 16);
        auto *fields = static_cast<QVBoxLayout *>(m_fields->layout());

        auto *emailField = new AuthField(m_fields);
        emailField->setObjectName(QStringLiteral("register.email"));
        emailField->setPlaceholderText(QStringLiteral("name@example.com"));
        emailField->setInputMethodHints(Qt::ImhEmailCharactersOnly | Qt::ImhNoAutoUppercase |
                                        Qt::ImhNoPredictiveText);
        // The fields write to the model and are not written back by refresh(), so a redraw does
        // not disturb the cursor or the selection.
        connect(emailField, &QLineEdit::textChanged, m_model.get(), &RegisterModel::setEmail);
        fields->addWidget(new LabeledField(tr("Email"), emailField, m_fields));

        auto *password = new AuthField(m_fields);
        password->setObjectName(QStringLiteral("register.password"));
        password->setPlaceholderText(tr("Password"));
        password->setEchoMode(QLineEdit::Password);
        connect(password, &QLineEdit::textChanged, m_model.get(), &RegisterModel::setPassword);
        fields->addWidget(new LabeledField(tr("Password"), password, m_fields));

        auto *chips = new QWidget(m_fields);
        chips->setObjectName(QStringLiteral("register.passwordRequirements"));
        chips->setAccessibleName(tr("Password requirements"));
        auto *chipRow = new QHBoxLayout(chips);
        chipRow->setContentsMargins(0, 0, 0, 0);
        chipRow->setSpacing(6);
        m_lengthChip =
            requirementChip(tr("At least %1 characters")
                                .arg(LensBackend::RegistrationPasswordPolicy::minimumLength),
                            chips);
        m_lengthChip->setObjectName(QStringLiteral("register.requirement.length"));
        m_letterChip = requirementChip(tr("Contains a letter"), chips);
        m_letterChip->setObjectName(QStringLiteral("register.requirement.letter"));
        chipRow->addWidget(m_lengthChip);
        chipRow->addWidget(m_letterChip);
        chipRow->addStretch(1);
        fields->addWidget(chips);

        auto *confirmation = new AuthField(m_fields);
        confirmation->setObjectName(QStringLiteral("register.confirmPassword"));
        confirmation->setPlaceholderText(tr("Confirm password"));
        confirmation->setEchoMode(QLineEdit::Password);
        connect(confirmation, &QLineEdit::textChanged, m_model.get(),
                &RegisterModel::setConfirmation);
        fields->addWidget(new LabeledField(tr("Confirm password"), confirmation, m_fields));

        m_match = new SymbolLabel(m_fields);
        m_match->setObjectName(QStringLiteral("register.passwordMatch"));
        fields->addWidget(m_match);
        addWidget(m_fields);
    } else {
        m_header = column(this, 0);
        m_header->setObjectName(QStringLiteral("register.header"));
        addWidget(m_header);
        refreshHeader();
    }

    // The legal section, or a spinner until the bootstrap is ready.
    m_legal = new QStackedWidget(this);
    auto *spinnerPage = column(m_legal, 0);
    spinnerPage->layout()->addWidget(
        new BusySpinner(BusySpinner::regularSize, Kit::Color::Fg2, spinnerPage));
    // The order of adding fixes the page numbers: 0 is the spinner, 1 the legal section. refresh()
    // switches by these numbers.
    m_legal->addWidget(spinnerPage);
    auto *legalPage = column(m_legal, 8);
    // The box and its label apart: a checkbox draws its text on one line, and the titles
    // of the legal documents make it longer than the column.
    auto *toggle = new QWidget(legalPage);
    auto *toggleRow = new QHBoxLayout(toggle);
    toggleRow->setContentsMargins(0, 0, 0, 0);
    toggleRow->setSpacing(6);
    m_agree = new QCheckBox(toggle);
    m_agree->setObjectName(QStringLiteral("register.legalToggle"));
    m_agree->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    // The style draws the box's outline from the window colour, darker: on qvBg it vanishes
    // in the dark appearance.
    tint(m_agree, {{QPalette::Window, Kit::Color::Fg3},
                   {QPalette::Base, Kit::Color::Card},
                   {QPalette::Text, Kit::Color::Fg}});
    connect(m_agree, &QCheckBox::toggled, m_model.get(), &RegisterModel::setAgreed);
    toggleRow->addWidget(m_agree, 0, Qt::AlignTop);
    m_agreeText = makeLabel(QString(), Kit::font(13), Kit::Color::Fg, toggle);
    m_agreeText->setObjectName(QStringLiteral("register.legalText"));
    m_agreeText->setWordWrap(true);
    // Not leaked: the label becomes its parent.
    new ClickForwarder(m_agreeText, m_agree);
    toggleRow->addWidget(m_agreeText, 1);
    legalPage->layout()->addWidget(toggle);
    m_links = new LegalLinks(coordinator, QStringLiteral("register"), legalPage);
    legalPage->layout()->addWidget(m_links);
    m_legal->addWidget(legalPage);
    addWidget(m_legal);

    if (create) {
        m_turnstile = new TurnstileSection(coordinator, LensBackend::TurnstileAction::signup, this);
        m_turnstile->setIdentifier(QStringLiteral("register.turnstile"));
        const std::optional<AuthBootstrap> ready = m_model->bootstrap();
        // Sets the check from the initial bootstrap; refresh() later replaces this with
        // checkActive(), which also takes a finished sign-up into account.
        m_turnstile->setActive(ready && ready->turnstileActive);
        connect(m_turnstile, &TurnstileSection::tokenChanged, m_model.get(),
                &RegisterModel::setToken);
        connect(m_model.get(), &RegisterModel::resetRequested, m_turnstile,
                &TurnstileSection::reset);
        addWidget(m_turnstile);
    }

    auto *error = new AuthErrorText(QStringLiteral("register.error"), this);
    // Runs only while the task is emitting, so the raw task pointer is valid then. The error label
    // is the context object, which ends the connection when the label goes.
    connect(m_model->task().get(), &AuthTask::messageChanged, error,
            [error, task = m_model->task().get()] { error->setMessage(task->message()); });
    addWidget(error);

    m_submit = new AuthButton(m_model->stepTitle(), AuthButton::Style::primary, this);
    m_submit->setObjectName(QStringLiteral("register.submit"));
    connect(m_submit, &QPushButton::clicked, m_model.get(), &RegisterModel::submit);
    connect(m_model->task().get(), &AuthTask::runningChanged, m_submit, &AuthButton::setRunning);
    addWidget(m_submit);

    if (!create) {
        auto *signOut = new AuthButton(tr("Sign out"), AuthButton::Style::secondary, this);
        signOut->setObjectName(QStringLiteral("register.signOut"));
        connect(signOut, &QPushButton::clicked, m_model.get(), &RegisterModel::signOut);
        addWidget(signOut);
    }

    connect(m_model.get(), &RegisterModel::changed, this, &RegisterView::refresh);
    // Comes last because it uses the legal section, the submit button and, where they exist, the
    // fields and the check. In finish mode it may also start the bootstrap load.
    refresh();
}

void RegisterView::setEmail(std::optional<QString> email)
{
    m_model->setStateEmail(std::move(email));
}

void RegisterView::refreshHeader()
{
    // The count test lets the first call build the title even when there is no address: both
    // values are then nullopt and would look unchanged. In create mode there is no header and the
    // call does nothing.
    if (!m_header || (m_shownEmail == m_model->stateEmail() && m_header->layout()->count() > 0))
        return;
    m_shownEmail = m_model->stateEmail();
    // takeAt() hands over the item but not the widget it refers to, so both are deleted. It
    // returns null once the layout is empty, which ends the loop.
    while (QLayoutItem *item = m_header->layout()->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    m_header->layout()->addWidget(new AuthTitle(
        tr("Finish account setup"),
        m_shownEmail
            ? std::optional<LabelText>(namingAddress(tr("Signed in as %1."), *m_shownEmail))
            : std::nullopt,
        m_header));
}

void RegisterView::loadBootstrapWhileSpinning()
{
    // Once while the spinner shows: a failed load leaves it in place without a retry.
    if (m_loadingBootstrap)
        return;
    // Set before the call, because the coroutine runs at once up to its first suspension and a
    // state change during it can lead back into refresh() and here.
    m_loadingBootstrap = true;
    detachedLoadBootstrap(m_model->coordinator());
}

// Copies the model's state into the widgets; it can be called any number of times, as each call
// works from the model alone. It runs for every changed(), so each typed character passes through
// here.
void RegisterView::refresh()
{
    const RegisterModel &model = *m_model;
    const std::optional<AuthBootstrap> bootstrap = model.bootstrap();
    if (bootstrap) {
        const QString label =
            tr("I agree to the %1 and acknowledge the %2")
                .arg(bootstrap->legal.terms.title, bootstrap->legal.privacy.title);
        // The accessible name is compared with the wanted label, so text and links are left alone
        // while the two are equal, instead of being set again on each keystroke.
        if (m_agree->accessibleName() != label) {
            m_agreeText->setText(label);
            Kit::setSpokenName(m_agree, label);
            m_links->setLegal(bootstrap->legal);
        }
        m_legal->setCurrentIndex(1);
        // The spinner went; when it comes back it loads again.
        m_loadingBootstrap = false;
    } else {
        m_legal->setCurrentIndex(0);
        loadBootstrapWhileSpinning();
    }
    m_agree->setEnabled(model.agreementEnabled());
    {
        // Keeps the model's value from coming back through toggled as if the user had clicked.
        // This is also how the tick disappears after the passwords stop matching.
        const QSignalBlocker block(m_agree);
        m_agree->setChecked(model.agreed());
    }

    const bool pending = model.pendingIntentId().has_value();
    if (m_fields) {
        // Hidden, not removed: the model keeps the typed address, which finishAccountSetup()
        // passes to didRegister() later.
        m_fields->setVisible(!pending);
        const auto met = LensBackend::RegistrationPasswordPolicy::requirements(model.password());
        setMet(m_lengthChip, met.hasMinimumLength);
        setMet(m_letterChip, met.hasLetter);
        const bool matches = model.passwordsMatch();
        // Nothing is said about a mismatch until the user has begun to type the confirmation.
        m_match->setVisible(!model.confirmation().isEmpty());
        m_match->setText(matches ? tr("Passwords match") : tr("Passwords do not match"));
        m_match->setSymbol(matches ? QStringLiteral("checkmark.circle.fill")
                                   : QStringLiteral("xmark.circle"));
        m_match->setColor(
            matches ? std::function<QColor()>([] { return Kit::color(Kit::Color::Indigo); })
                    : std::function<QColor()>(&systemRed));
    }
    if (m_turnstile) {
        // Once the account exists the check is not only hidden but inactive: a failed
        // completion's reset loads and announces nothing, and the completion's success does
        // not bring a fresh check back before the screen leaves.
        m_turnstile->setActive(model.checkActive());
    }
    m_submit->setTitle(model.stepTitle());
    Kit::setSpokenName(m_submit, model.stepTitle());
    // Covers the running step too, since canSubmit() is false while the task runs and the task's
    // changes arrive here through changed().
    m_submit->setEnabled(model.canSubmit());
    setWindowTitle(model.stepTitle());
    refreshHeader();
}

} // namespace Optarium::Account
