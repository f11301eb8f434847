/*
 * Shows the start screen of a signed-out user and opens the sign-in, registration and
 * password-reset screens on top of it. The coordinator's bootstrap state drives it:
 * refreshBootstrap() runs at the end of construction and on each state change, picks the status
 * page, enables the two buttons and shows or hides forms opened earlier. push() and
 * openForgotPassword() look at the state again, since the screens they build need the bootstrap
 * data. The sign-out reason takes a separate path, from setReason() through reasonText() to the
 * banner.
 */
#include "Optarium/Account/WelcomeView.h"

#include "Optarium/Account/AccountStyle.h"
#include "Optarium/Account/AccountText.h"
#include "Optarium/Account/AuthButton.h"
#include "Optarium/Account/BusySpinner.h"
#include "Optarium/Account/ForgotPasswordView.h"
#include "Optarium/Account/NavigationStack.h"
#include "Optarium/Account/RegisterView.h"
#include "Optarium/Account/SignInView.h"
#include "Optarium/Kit/AccessibleRole.h"
#include "Optarium/Kit/Icons.h"
#include "Optarium/Kit/Painting.h"
#include "Optarium/Kit/QVButton.h"
#include "Optarium/Kit/Typography.h"
#include "backend/coordinator/SessionCoordinator.h"

#include <QLabel>
#include <QPainter>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace Optarium::Account {

using LensBackend::BootstrapState;
using LensBackend::SignedOutReason;

namespace {

class Logo final : public QWidget
{
public:
    explicit Logo(QWidget *parent) : QWidget(parent) { setFixedSize(72, 72); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        Kit::paintImage(painter, QRectF(rect()), QStringLiteral("Logo"));
    }
};

// The reason banner: 14-point text centred on a qvCard card with a hairline, padding 12.
class Banner final : public QWidget
{
public:
    explicit Banner(QWidget *parent) : QWidget(parent) {}

protected:
    // Qt paints a parent before its children, so the box ends up beneath the text label.
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        Kit::paintRoundedBox(painter, QRectF(rect()), 10, Kit::color(Kit::Color::Card),
                             Kit::color(Kit::Color::Border));
    }
};

// Started from a click handler that drops the returned task. Nobody awaits it, so an exception has
// to end here. The pointer is held weakly because the coordinator may be gone by the time of the
// click.
QCoro::Task<> reloadBootstrap(QPointer<LensBackend::SessionCoordinator> coordinator)
{
    try {
        if (coordinator)
            co_await coordinator->loadBootstrap();
    } catch (...) {
        // The coordinator reports its outcome through the bootstrap state.
    }
}

// Builds the layout shared by the failure and offline pages: a message above a "Retry" button. The
// caller creates the label without a parent, and the column takes it over.
QWidget *statusColumn(QLabel *message, LensBackend::SessionCoordinator *coordinator,
                      QWidget *parent)
{
    auto *column = new QWidget(parent);
    auto *layout = new QVBoxLayout(column);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(10);
    message->setParent(column);
    message->setAlignment(Qt::AlignHCenter);
    message->setWordWrap(true);
    layout->addWidget(message);
    // A free function has no tr() of its own; going through WelcomeView keeps the text in that
    // class's translation context.
    auto *retry = new Kit::QVButton(WelcomeView::tr("Retry"), column);
    retry->setObjectName(QStringLiteral("welcome.retry"));
    retry->setAccessibleName(WelcomeView::tr("Retry"));
    // With the column as context, the connection ends together with the page that holds the
    // button.
    QObject::connect(retry, &QPushButton::clicked, column,
                     [target = QPointer(coordinator)] { reloadBootstrap(target); });
    layout->addWidget(retry, 0, Qt::AlignHCenter);
    return column;
}

} // namespace

std::optional<QString> WelcomeView::reasonText(const std::optional<SignedOutReason> &reason,
                                               const QLocale &locale)
{
    if (!reason)
        return std::nullopt;
    if (const auto *scheduled = std::get_if<SignedOutReason::DeletionScheduled>(&reason->value))
        return tr("Your account is scheduled for deletion on %1. Until then you can still sign "
                  "in, and you can cancel the deletion from Privacy & Data in the vantrel web "
                  "app.")
            .arg(longDateWithoutWeekday(scheduled->date, locale));
    // This reason brings its own text, which is passed on unchanged.
    if (const auto *blocked = std::get_if<SignedOutReason::AccountBlocked>(&reason->value))
        return blocked->message;
    if (reason->is<SignedOutReason::SessionExpired>())
        return tr("Your session ended. Please sign in again.");
    if (reason->is<SignedOutReason::ProviderAccountDeleted>())
        return tr("The new account was deleted.");
    // A reason without a branch above gives no banner, so a new kind of reason stays invisible
    // until it gets one here.
    return std::nullopt;
}

WelcomeView::WelcomeView(LensBackend::SessionCoordinator *coordinator,
                         std::optional<SignedOutReason> reason, QWidget *parent)
    : ScreenBackground(parent), m_coordinator(coordinator)
{
    // The content goes into a second background that becomes the bottom page of the navigation
    // stack. This widget itself holds just the stack, so pushed screens can take the place of the
    // whole start screen.
    auto *root = new ScreenBackground;
    QVBoxLayout *column = centredColumn(root, 420, 24, 22);
    QWidget *holder = column->parentWidget();

    column->addWidget(new Logo(holder), 0, Qt::AlignHCenter);

    auto *titleBlock = new QWidget(holder);
    // Names the block as a whole, since the visible name is split over two labels.
    titleBlock->setAccessibleName(tr("Optarium by vantrel"));
    auto *titles = new QVBoxLayout(titleBlock);
    titles->setContentsMargins(0, 0, 0, 0);
    titles->setSpacing(4);
    QLabel *title = makeLabel(tr("Optarium"), Kit::monoFont(26, QFont::Bold), Kit::Color::Fg);
    Kit::setAccessibleRole(title, QAccessible::Heading);
    titles->addWidget(title, 0, Qt::AlignHCenter);
    titles->addWidget(
        makeLabel(tr("by vantrel"), Kit::monoFont(16, QFont::DemiBold), Kit::Color::Fg2), 0,
        Qt::AlignHCenter);
    column->addWidget(titleBlock);

    m_banner = new Banner(holder);
    m_banner->setObjectName(QStringLiteral("welcome.reasonBanner"));
    auto *bannerLayout = new QVBoxLayout(m_banner);
    bannerLayout->setContentsMargins(12, 12, 12, 12);
    m_bannerText = makeLabel(QString(), Kit::font(14), Kit::Color::Fg, m_banner);
    m_bannerText->setAlignment(Qt::AlignHCenter);
    m_bannerText->setWordWrap(true);
    bannerLayout->addWidget(m_bannerText);
    column->addWidget(m_banner);

    // A container of its own lets the two buttons sit 10 apart, independent of the spacing of the
    // outer column.
    auto *buttons = new QWidget(holder);
    auto *buttonColumn = new QVBoxLayout(buttons);
    buttonColumn->setContentsMargins(0, 0, 0, 0);
    buttonColumn->setSpacing(10);
    m_signIn = new AuthButton(tr("Sign in"), AuthButton::Style::primary, buttons);
    m_signIn->setObjectName(QStringLiteral("welcome.signIn"));
    connect(m_signIn, &QPushButton::clicked, this, [this] { push(WelcomeRoute::signIn); });
    buttonColumn->addWidget(m_signIn);
    m_register = new AuthButton(tr("Create account"), AuthButton::Style::secondary, buttons);
    m_register->setObjectName(QStringLiteral("welcome.register"));
    connect(m_register, &QPushButton::clicked, this, [this] { push(WelcomeRoute::register_); });
    buttonColumn->addWidget(m_register);
    column->addWidget(buttons);

    // The order of the four addWidget() calls on this stack fixes the indexes that
    // refreshBootstrap() uses: 0 empty, 1 spinner, 2 failure, 3 offline. A page inserted between
    // them would shift the later ones.
    m_status = new QStackedWidget(holder);
    m_status->addWidget(new QWidget(m_status));
    auto *loading = new QWidget(m_status);
    auto *loadingLayout = new QVBoxLayout(loading);
    loadingLayout->setContentsMargins(0, 0, 0, 0);
    loadingLayout->addWidget(new BusySpinner(BusySpinner::regularSize, Kit::Color::Fg2, loading), 0,
                             Qt::AlignHCenter);
    m_status->addWidget(loading);
    m_failedText = makeLabel(QString(), Kit::font(13), Kit::Color::Fg2);
    m_failedText->setObjectName(QStringLiteral("welcome.errorMessage"));
    m_status->addWidget(statusColumn(m_failedText, coordinator, m_status));
    QLabel *offline = makeLabel(tr("An internet connection is needed to register or sign in."),
                                Kit::font(13), Kit::Color::Fg2);
    offline->setObjectName(QStringLiteral("welcome.offlineMessage"));
    m_status->addWidget(statusColumn(offline, coordinator, m_status));
    column->addWidget(m_status);

    // Has to exist before refreshBootstrap() runs below, which asks it for its depth.
    m_navigation = new NavigationStack(root, this);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_navigation);

    // Fills the banner or hides it, so the constructor and later callers share one path.
    setReason(std::move(reason));
    if (coordinator)
        connect(coordinator, &LensBackend::SessionCoordinator::bootstrapStateChanged, this,
                &WelcomeView::refreshBootstrap);
    refreshBootstrap();
}

// Visibility depends on whether there is a text at all. A reason without one hides the banner and
// clears what an earlier reason left in it.
void WelcomeView::setReason(std::optional<SignedOutReason> reason)
{
    const std::optional<QString> text = reasonText(reason);
    m_bannerText->setText(text.value_or(QString()));
    Kit::setSpokenName(m_banner, text.value_or(QString()));
    m_banner->setVisible(text.has_value());
}

void WelcomeView::refreshBootstrap()
{
    // A local copy, so the pointers that getIf() returns stay valid to the end of the method. A
    // missing coordinator counts as idle, which leaves both buttons disabled and the spinner
    // showing.
    const BootstrapState state =
        m_coordinator ? m_coordinator->bootstrapState() : BootstrapState::idle();
    const auto *ready = state.getIf<BootstrapState::Ready>();
    m_signIn->setEnabled(ready != nullptr);
    m_register->setEnabled(ready != nullptr);
    // The status area is a stack: nothing, spinner, failure, offline.
    if (ready) {
        m_status->setCurrentIndex(0);
    } else if (const auto *failed = state.getIf<BootstrapState::Failed>()) {
        m_failedText->setText(failed->message);
        m_status->setCurrentIndex(2);
    } else if (state.is<BootstrapState::Offline>()) {
        m_status->setCurrentIndex(3);
    } else {
        // States without a page of their own, idle among them, show the spinner.
        m_status->setCurrentIndex(1);
    }
    // The nothing page takes no room.
    m_status->setVisible(!ready);

    // Pushed screens need a ready bootstrap; without one they stay empty until it returns.
    for (int i = 1; i < m_navigation->depth(); ++i) {
        QWidget *screen = m_navigation->screenAt(i);
        if (!screen)
            continue;
        // Hides the form's content and leaves the screen on the stack, so text already typed is
        // still there when the bootstrap returns. With sign-in and password reset open the depth
        // is 3, and the loop visits 1 and 2 but not the start screen at 0.
        if (auto *form = qobject_cast<AuthForm *>(screen); form && form->widget())
            form->widget()->setVisible(ready != nullptr);
        // A sign-in screen that is already open was built from an earlier bootstrap, so it is
        // handed the current one.
        if (ready) {
            if (auto *signIn = qobject_cast<SignInView *>(screen))
                signIn->setBootstrap(ready->bootstrap);
        }
    }
}

// Does nothing without a ready bootstrap. The buttons are disabled then, but this method is public
// and can be called without them.
void WelcomeView::push(WelcomeRoute route)
{
    const auto *ready =
        m_coordinator ? m_coordinator->bootstrapState().getIf<BootstrapState::Ready>() : nullptr;
    if (!ready)
        return;
    if (route == WelcomeRoute::signIn) {
        auto *screen = new SignInView(m_coordinator, ready->bootstrap, m_passkeys);
        // The sign-in screen only asks for the reset screen; this view does the pushing, so the
        // navigation stack is handled in one place.
        connect(screen, &SignInView::forgotPasswordRequested, this,
                &WelcomeView::openForgotPassword);
        m_navigation->push(screen, tr("Sign in"));
    } else {
        m_navigation->push(new RegisterView(m_coordinator, RegisterModel::Mode::create,
                                            ready->bootstrap, std::nullopt),
                           tr("Create account"));
    }
}

// Pushes on top of the sign-in screen that asked, which stays beneath with its input. The
// bootstrap is checked anew, as it may have changed since that screen was opened.
void WelcomeView::openForgotPassword(const QString &email)
{
    const auto *ready =
        m_coordinator ? m_coordinator->bootstrapState().getIf<BootstrapState::Ready>() : nullptr;
    if (!ready)
        return;
    m_navigation->push(new ForgotPasswordView(m_coordinator, ready->bootstrap, email),
                       tr("Reset password"));
}

} // namespace Optarium::Account
