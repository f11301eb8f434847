/*
 * Offers one sign-in button per provider and runs the browser sign-in behind it. setProviders()
 * rebuilds the rows, a click goes through start() to signInWithProvider(), and the shared AuthTask
 * carries the step and disables the rows while it runs. The sign-in asks the backend for an
 * authorization URL, lets the user through it in a web dialog, hands the callback back to the
 * backend and then tells the coordinator. Rows and providers stay parallel lists, since names are
 * set by index. The coroutine works on guarded pointers because the widgets may be gone before it
 * ends.
 */
#include "Optarium/Account/OAuthButtons.h"

#include "Optarium/Account/AccountText.h"
#include "Optarium/Account/AuthTask.h"
#include "Optarium/Kit/Icons.h"
#include "Optarium/Kit/Painting.h"
#include "Optarium/Kit/Palette.h"
#include "Optarium/Kit/PressFeedback.h"
#include "Optarium/Kit/Typography.h"
#include "backend/account/AuthFailure.h"
#include "backend/coordinator/SessionCoordinator.h"

#include <QDialog>
#include <QPainter>
#include <QVBoxLayout>

using namespace Qt::Literals::StringLiterals;
using LensBackend::AuthFailure;

namespace Optarium::Account {

namespace {

constexpr qreal radius = 9;
constexpr int verticalPadding = 10;
constexpr int markGap = 6;
constexpr qreal markSide = 16;

} // namespace

ProviderButton::ProviderButton(const QString &title, Mark mark, const QString &markName,
                               QWidget *parent)
    : QPushButton(parent), m_title(title), m_mark(mark), m_markName(markName)
{
    setText(buttonText(title));
    setAccessibleName(title);
    setFont(Kit::font(15, QFont::Medium));
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::TabFocus);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    m_press = new Kit::PressFeedback(this, Kit::PressFeedback::wideButtonScale);
    m_focusRing = new Kit::FocusRing(this);
}

QSize ProviderButton::sizeHint() const
{
    const QFontMetrics metrics(font());
    const int mark = m_mark == Mark::none ? 0 : int(markSide) + markGap;
    // A mark takes 16 + 6 = 22 points. With a title 140 wide and a font 18 high the hint is 22 +
    // 140 + 32 = 194 by 18 + 20 = 38.
    return {mark + metrics.horizontalAdvance(m_title) + 32, metrics.height() + 2 * verticalPadding};
}

QSize ProviderButton::minimumSizeHint() const
{
    // Narrower than the hint on purpose: a tight column may shrink the row, and painting then
    // elides the title.
    return {sizeHint().height() * 2, sizeHint().height()};
}

void ProviderButton::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    static_cast<Kit::PressFeedback *>(m_press)->apply(painter, QRectF(rect()));
    Kit::paintRoundedBox(painter, QRectF(rect()), radius, Kit::color(Kit::Color::Card),
                         Kit::color(Kit::Color::Border));
    if (static_cast<Kit::FocusRing *>(m_focusRing)->isVisible())
        Kit::paintFocusRing(painter, QRectF(rect()), radius);
    const QFontMetricsF metrics(font());
    // The cap leaves room for a mark even when there is none: at a width of 200 the title gets at
    // most 200 - 24 - 16 - 6 = 154.
    const qreal textWidth =
        std::min(metrics.horizontalAdvance(m_title), qreal(width() - 24 - markSide - markGap));
    const qreal markWidth = m_mark == Mark::none ? 0 : markSide + markGap;
    // Centres mark and title as one block: at a width of 200 with a mark and a title 100 wide, x
    // is (200 - 22 - 100) / 2 = 39 and the title starts at 61.
    qreal x = (width() - markWidth - textWidth) / 2;
    const QColor label = Kit::color(Kit::Color::Fg);
    const QRectF markRect(x, (height() - markSide) / 2, markSide, markSide);
    if (m_mark == Mark::symbol)
        Kit::paintIcon(painter, markRect, m_markName, label);
    else if (m_mark == Mark::image)
        Kit::paintImage(painter, markRect, m_markName);
    x += markWidth;
    painter.setPen(label);
    painter.setFont(font());
    // The extra point keeps rounding from eliding a title that just fits.
    painter.drawText(QRectF(x, 0, textWidth + 1, height()), Qt::AlignLeft | Qt::AlignVCenter,
                     metrics.elidedText(m_title, Qt::ElideRight, textWidth + 1));
}

OAuthButtons::OAuthButtons(LensBackend::SessionCoordinator *coordinator,
                           std::shared_ptr<AuthTask> task, QWidget *parent)
    : QWidget(parent), m_coordinator(coordinator), m_task(std::move(task))
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    m_session = new Platform::WebAuthSession(this);
    connect(m_task.get(), &AuthTask::runningChanged, this, [this](bool running) {
        for (ProviderButton *row : std::as_const(m_rows))
            row->setEnabled(!running);
    });
}

void OAuthButtons::setProviders(const QList<LensBackend::SocialProvider> &providers)
{
    m_providers = providers;
    rebuild();
}

void OAuthButtons::setIdentifierPrefix(const QString &prefix)
{
    m_prefix = prefix;
    // Relies on rebuild() having made one row per provider in the same order.
    for (qsizetype i = 0; i < m_rows.size(); ++i)
        m_rows[i]->setObjectName(m_prefix + u'.' + m_providers[i].id);
}

void OAuthButtons::setWebAuthSession(Platform::WebAuthSession *session)
{
    m_session = session;
}

QString OAuthButtons::title(const LensBackend::SocialProvider &provider)
{
    return u"Continue with "_s + provider.name;
}

Platform::WebAuthCallback OAuthButtons::callback(const LensBackend::BackendConfig &config,
                                                 const QString &providerId)
{
    // The page counts as finished at this host and path; for the provider id "google" the path is
    // /auth/callback/google.
    return {config.host, u"/auth/callback/"_s + providerId};
}

void OAuthButtons::rebuild()
{
    qDeleteAll(m_rows);
    m_rows.clear();
    for (const LensBackend::SocialProvider &provider : std::as_const(m_providers)) {
        // Exact ids only: "Apple" or "Google" get the plain title.
        const auto mark = provider.id == u"apple"_s    ? ProviderButton::Mark::symbol
                          : provider.id == u"google"_s ? ProviderButton::Mark::image
                                                       : ProviderButton::Mark::none;
        const QString markName = provider.id == u"apple"_s    ? u"apple.logo"_s
                                 : provider.id == u"google"_s ? u"ProviderGoogle"_s
                                                              : QString();
        auto *row = new ProviderButton(title(provider), mark, markName, this);
        row->setObjectName(m_prefix + u'.' + provider.id);
        // runningChanged reports only changes, so rows made during a running step have to take its
        // state here.
        row->setEnabled(!m_task->isRunning());
        // The id is copied, as the loop's reference points into a list that the next
        // setProviders() replaces.
        connect(row, &QPushButton::clicked, this, [this, id = provider.id] { start(id); });
        layout()->addWidget(row);
        m_rows.append(row);
    }
}

void OAuthButtons::start(const QString &providerId)
{
    QPointer<LensBackend::SessionCoordinator> coordinator = m_coordinator;
    QPointer<Platform::WebAuthSession> session = m_session;
    QPointer<QWidget> window = this->window();
    // The lambda captures no this, so the step does not depend on the buttons living on; the
    // coroutine copies the captures into its own by-value parameters.
    startAuthStep(m_task, [coordinator, session, window, providerId] {
        return signInWithProvider(coordinator, session, window, providerId);
    });
}

QCoro::Task<>
OAuthButtons::signInWithProvider(QPointer<LensBackend::SessionCoordinator> coordinator,
                                 QPointer<Platform::WebAuthSession> session,
                                 QPointer<QWidget> window, QString providerId)
{
    if (!coordinator || !session)
        throw AuthFailure::of(AuthFailure::Kind::server);
    // The service must outlive its operations, whatever happens to the coordinator.
    const std::shared_ptr<LensBackend::AuthAPI> auth = coordinator->dependencies().auth;
    // Worked out before the first suspension, while the coordinator is known to exist.
    const Platform::WebAuthCallback expected = callback(coordinator->config(), providerId);

    // The user is away from the app until the finish is back: a late deletion answer waits.
    // A deletion of the session in calls the page off instead: it closes as if the user had.
    struct Page
    {
        bool calledOff = false;
        QPointer<QDialog> dialog;
    };
    // Shared between this coroutine, the account step's callback and the signal connection, which
    // each need the same state while the coroutine is suspended.
    const auto page = std::make_shared<Page>();
    LensBackend::SessionCoordinator::AccountStep step = coordinator->accountStep([page] {
        // The flag covers a call-off that comes before a dialog exists; once one is open,
        // rejecting it ends the wait.
        page->calledOff = true;
        if (page->dialog)
            page->dialog->reject();
    });
    // Each step is named before it is awaited: GCC 12 mishandles non-trivial temporaries
    // inside a co_await expression.
    QCoro::Task<LensBackend::OAuthStart> starting = auth->oauthStart(providerId);
    const LensBackend::OAuthStart start = co_await std::move(starting);
    // Both may have changed during the request: the session can be destroyed, and a call-off must
    // keep the page from opening at all.
    if (!session || page->calledOff)
        throw AuthFailure::of(AuthFailure::Kind::cancelled);
    QString callbackText;
    try {
        // The dialog opens before the first suspension.
        const QMetaObject::Connection opened =
            QObject::connect(session, &Platform::WebAuthSession::dialogOpened, session,
                             [page](Platform::WebAuthDialog *dialog) { page->dialog = dialog; });
        QCoro::Task<QString> browsing =
            session->authenticate(window.data(), start.authorizationURL, expected);
        QObject::disconnect(opened);
        callbackText = co_await std::move(browsing);
    } catch (const Platform::WebAuthSessionError &error) {
        // Closing the page is reported as a cancellation, every other session error as the expired
        // message; exceptions of other types pass through unchanged.
        if (error.code == Platform::WebAuthSessionError::Code::cancelled)
            throw AuthFailure::of(AuthFailure::Kind::cancelled);
        throw AuthFailure::general(u"Your login session expired. Please try again."_s);
    }
    QCoro::Task<> finishing = auth->oauthFinish(start, callbackText);
    co_await std::move(finishing);
    // The finish is back, so the account step ends here and is not held through didAuthenticate()
    // below.
    step.end();
    // The coordinator may have gone during the awaits; the backend has accepted the sign-in by
    // then, so the step ends without an error.
    if (!coordinator)
        co_return;
    QCoro::Task<> completing = coordinator->didAuthenticate();
    co_await std::move(completing);
}

} // namespace Optarium::Account
