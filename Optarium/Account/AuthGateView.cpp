#include "Optarium/Account/AuthGateView.h"

#include "Optarium/Account/NavigationStack.h"
#include "Optarium/Account/ProviderConsentView.h"
#include "Optarium/Account/RegisterView.h"
#include "Optarium/Account/StatusScreens.h"
#include "Optarium/Account/VerifyEmailView.h"
#include "Optarium/Account/WelcomeView.h"
#include "Optarium/Kit/AccessibleRole.h"
#include "Optarium/Kit/Keyboard.h"
#include "Optarium/Kit/Motion.h"
#include "Optarium/Kit/Spring.h"
#include "backend/coordinator/SessionCoordinator.h"

#include <QGraphicsOpacityEffect>
#include <QStackedLayout>

namespace Optarium::Account {

using LensBackend::AuthState;
using LensBackend::CatalogState;

GateScreen gateScreen(const AuthState &authState, bool hasCatalog,
                      const CatalogState &catalogState)
{
    if (authState.is<AuthState::Launching>())
        return GateScreen::launch;
    if (authState.is<AuthState::SignedOut>())
        return GateScreen::welcome;
    if (authState.is<AuthState::RegistrationIncomplete>())
        return GateScreen::finishRegistration;
    if (authState.is<AuthState::EmailVerificationPending>())
        return GateScreen::verifyEmail;
    if (authState.is<AuthState::ProviderConsentRequired>())
        return GateScreen::providerConsent;
    if (hasCatalog)
        return GateScreen::content;
    if (catalogState.is<CatalogState::NeedsConnection>())
        return GateScreen::needsConnection;
    if (catalogState.is<CatalogState::Failed>())
        return GateScreen::catalogFailed;
    return GateScreen::downloadingCatalog;
}

namespace {

std::optional<QString> stateEmail(const AuthState &state)
{
    if (const auto *incomplete = state.getIf<AuthState::RegistrationIncomplete>())
        return incomplete->email;
    if (const auto *pending = state.getIf<AuthState::EmailVerificationPending>())
        return pending->email;
    if (const auto *consent = state.getIf<AuthState::ProviderConsentRequired>())
        return consent->email;
    return std::nullopt;
}

std::optional<LensBackend::SignedOutReason> stateReason(const AuthState &state)
{
    if (const auto *signedOut = state.getIf<AuthState::SignedOut>())
        return signedOut->reason;
    return std::nullopt;
}

} // namespace

AuthGateView::AuthGateView(LensBackend::SessionCoordinator *coordinator, ContentFactory content,
                           QWidget *parent)
    : QWidget(parent), m_coordinator(coordinator), m_content(std::move(content))
{
    // The screen shown holds the window's focus until the user goes to one of its controls:
    // a reader then hears the window's name and a pane, not a nameless filler.
    Kit::setAccessibleScreens(this, tr("Optarium"));
    m_layout = new QStackedLayout(this);
    m_layout->setContentsMargins(0, 0, 0, 0);
    if (coordinator) {
        using LensBackend::SessionCoordinator;
        // One change can send all three signals, the catalog's first: whichever comes first
        // switches the screen, and fades it in when the authentication state changed.
        connect(coordinator, &SessionCoordinator::authStateChanged, this, &AuthGateView::refresh);
        connect(coordinator, &SessionCoordinator::catalogChanged, this, &AuthGateView::refresh);
        connect(coordinator, &SessionCoordinator::catalogStateChanged, this,
                &AuthGateView::refresh);
        m_shownAuthState = coordinator->authState();
    }
    m_screen = m_coordinator ? gateScreen(m_coordinator->authState(),
                                          m_coordinator->catalog().has_value(),
                                          m_coordinator->catalogState())
                             : GateScreen::launch;
    m_current = makeScreen(m_screen);
    m_layout->addWidget(m_current);
    focusOnShow(m_current);
}

AuthGateView::~AuthGateView() = default;

void AuthGateView::refresh()
{
    if (!m_coordinator)
        return;
    const AuthState &state = m_coordinator->authState();
    const GateScreen next =
        gateScreen(state, m_coordinator->catalog().has_value(), m_coordinator->catalogState());
    const bool authChanged = !(state == m_shownAuthState);
    m_shownAuthState = state;

    if (next == m_screen && m_current) {
        // Same kind of screen: it keeps its view state and takes the new payload.
        if (auto *welcome = qobject_cast<WelcomeView *>(m_current))
            welcome->setReason(stateReason(state));
        else if (auto *verify = qobject_cast<VerifyEmailView *>(m_current))
            verify->setEmail(stateEmail(state).value_or(QString()));
        else if (auto *consent = qobject_cast<ProviderConsentView *>(m_current))
            consent->setEmail(stateEmail(state));
        else if (auto *stack = qobject_cast<NavigationStack *>(m_current)) {
            if (auto *finish = qobject_cast<RegisterView *>(stack->screenAt(0)))
                finish->setEmail(stateEmail(state));
        }
        return;
    }

    QPointer<QWidget> old = m_current;
    m_screen = next;
    m_current = makeScreen(next);
    m_layout->addWidget(m_current);
    m_layout->setCurrentWidget(m_current);
    focusOnShow(m_current);
    if (old) {
        m_layout->removeWidget(old);
        old->hide();
        // The old screen may be the caller of this very change (a step that completed a
        // sign-in), so it goes once control is back in the event loop.
        old->deleteLater();
    }
    if (authChanged)
        fadeIn(m_current);
}

void AuthGateView::focusOnShow(QWidget *screen)
{
    // The welcome screen opens as the main window does, holding the focus itself, however it
    // came (at launch, after a sign-out); the others on their first control.
    if (qobject_cast<WelcomeView *>(screen))
        Kit::holdFocusOnShow(screen);
    else
        Kit::focusFirstControlOnShow(screen);
}

QWidget *AuthGateView::makeScreen(GateScreen screen)
{
    LensBackend::SessionCoordinator *coordinator = m_coordinator;
    const AuthState state = coordinator ? coordinator->authState() : AuthState::launching();
    switch (screen) {
    case GateScreen::launch:
        return new LaunchView(this);
    case GateScreen::welcome: {
        auto *welcome = new WelcomeView(coordinator, stateReason(state), this);
        welcome->setPasskeyAuthenticator(m_passkeys);
        return welcome;
    }
    case GateScreen::finishRegistration: {
        // Its own stack, so the step title shows as the stack's title.
        auto *finish = new RegisterView(coordinator, RegisterModel::Mode::finishSetup,
                                        std::nullopt, stateEmail(state));
        auto *stack = new NavigationStack(finish, this);
        stack->setObjectName(QStringLiteral("register.navigation"));
        return stack;
    }
    case GateScreen::verifyEmail:
        return new VerifyEmailView(coordinator, stateEmail(state).value_or(QString()), this);
    case GateScreen::providerConsent:
        return new ProviderConsentView(coordinator, stateEmail(state), this);
    case GateScreen::content:
        if (m_content) {
            if (QWidget *content = m_content(this))
                return content;
        }
        return new QWidget(this);
    case GateScreen::downloadingCatalog:
        return new DownloadingCatalogView(this);
    case GateScreen::needsConnection:
        return new NeedsConnectionView(coordinator, this);
    case GateScreen::catalogFailed:
        return new CatalogFailedView(coordinator, this);
    }
    return new QWidget(this);
}

void AuthGateView::fadeIn(QWidget *screen)
{
    if (!Kit::animationsEnabled())
        return;
    auto *effect = new QGraphicsOpacityEffect(screen);
    effect->setOpacity(0);
    screen->setGraphicsEffect(effect);
    auto *animation = new Kit::SpringAnimation(Kit::Spring{0.25, 0.85}, screen);
    animation->jumpTo(0.0);
    connect(animation, &QVariantAnimation::valueChanged, effect,
            [effect](const QVariant &value) { effect->setOpacity(qBound(0.0, value.toReal(), 1.0)); });
    // The effect goes once the screen is in: web views inside must not render through it.
    connect(animation, &QAbstractAnimation::finished, screen, [screen, animation] {
        screen->setGraphicsEffect(nullptr);
        animation->deleteLater();
    });
    animation->animateTo(1.0);
}

} // namespace Optarium::Account
