/*
 * Runs the verification card as a small state machine over the active flag, the current token and
 * the fold. The page's token arrives in setToken(), which rebuilds the content and starts a settle
 * wait; when that wait yields a token, settled() folds the card into the passed line and starts
 * the expiry wait. Expiry and reset() both withdraw the token through setToken(), which brings the
 * page back. rebuild() is the one place that creates or removes the page and the passed line. The
 * waits are detached coroutines, so they hold guarded pointers and check them again after each
 * suspension.
 */
#include "Optarium/Account/TurnstileSection.h"

#include "Optarium/Kit/Icons.h"
#include "Optarium/Kit/Motion.h"
#include "Optarium/Kit/Palette.h"
#include "Optarium/Kit/Typography.h"
#include "Optarium/Platform/Announcer.h"
#include "backend/coordinator/SessionCoordinator.h"

#include <QEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPaintEvent>
#include <QPixmap>
#include <QVariantAnimation>
#include <QVBoxLayout>

using namespace Qt::Literals::StringLiterals;

namespace Optarium::Account {

namespace {

constexpr int sectionHeight = 65;
constexpr qreal cornerRadius = 9;
const QString passedText = u"Security check passed"_s;
const QString neededAgainText = u"Security check needed again"_s;
constexpr int fadeMs = 250;

// The ease-in-out of the fades: the cubic Bézier (0.42, 0, 0.58, 1).
QEasingCurve easeInOut()
{
    QEasingCurve curve(QEasingCurve::BezierSpline);
    curve.addCubicBezierSegment({0.42, 0}, {0.58, 1}, {1, 1});
    return curve;
}

// "Security check passed" with its check mark, on one line, leading, shrinking to 0.7 of its
// size before it elides.
class TurnstilePassedLine final : public QWidget
{
public:
    explicit TurnstilePassedLine(QWidget *parent) : QWidget(parent)
    {
        // The text is painted, not held by a label, so a screen reader needs it as the accessible
        // name.
        setAccessibleName(passedText);
        setFocusPolicy(Qt::NoFocus);
    }

    void setOpacity(qreal opacity)
    {
        m_opacity = opacity;
        update();
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setOpacity(m_opacity);
        painter.setRenderHint(QPainter::Antialiasing);
        const QColor color = Kit::color(Kit::Color::Fg2);
        const QRectF area = QRectF(rect()).adjusted(12, 0, -12, 0);
        qreal size = 11;
        QFont font = Kit::font(size);
        const auto widthAt = [&](qreal px) {
            QFont f = Kit::font(px);
            return Kit::symbolSide(px) + 5 + QFontMetricsF(f).horizontalAdvance(passedText);
        };
        // Tries 11, 10.5, 10 and so on until icon, gap and text fit. The last step is taken from
        // 8, which is still above 7.7, so the smallest size is 7.5; what does not fit then is
        // elided below.
        while (size > 11 * 0.7 && widthAt(size) > area.width())
            size -= 0.5;
        font = Kit::font(size);
        const qreal side = Kit::symbolSide(size);
        const QRectF iconRect(area.left(), area.center().y() - side / 2, side, side);
        Kit::paintIcon(painter, iconRect, u"checkmark.circle"_s, color);
        painter.setFont(font);
        painter.setPen(color);
        const QRectF textRect = area.adjusted(side + 5, 0, 0, 0);
        const QString text = QFontMetricsF(font).elidedText(passedText, Qt::ElideRight,
                                                            textRect.width());
        painter.drawText(textRect, Qt::AlignLeft | Qt::AlignVCenter, text);
    }

private:
    qreal m_opacity = 1;
};

// What the card showed before a change, fading out over what it shows now; the passed line
// fades in with it. A web view gets no opacity effect (it would not render through one): an
// incoming page is blank until it loads anyway.
class TurnstileFade final : public QWidget
{
public:
    TurnstileFade(const QPixmap &before, QWidget *parent) : QWidget(parent), m_before(before)
    {
        // The overlay covers the whole card, so without this it would swallow clicks meant for the
        // page during the fade.
        setAttribute(Qt::WA_TransparentForMouseEvents);
        m_animation = new QVariantAnimation(this);
        m_animation->setDuration(fadeMs);
        m_animation->setEasingCurve(easeInOut());
        m_animation->setStartValue(0.0);
        m_animation->setEndValue(1.0);
        // One progress value drives both sides: at 0.25 the old picture is painted at 0.75 and the
        // incoming line at 0.25.
        connect(m_animation, &QVariantAnimation::valueChanged, this, [this](const QVariant &value) {
            m_progress = value.toReal();
            if (m_incoming)
                m_incoming->setOpacity(m_progress);
            update();
        });
        // The line may have been deleted during the fade, hence the guarded pointer. The overlay
        // deletes itself, which clears the section's m_fade and makes fadeProgress() report 1
        // again.
        connect(m_animation, &QAbstractAnimation::finished, this, [this] {
            if (m_incoming)
                m_incoming->setOpacity(1);
            deleteLater();
        });
    }

    void start(TurnstilePassedLine *incoming)
    {
        m_incoming = incoming;
        // Made transparent before the animation starts, so the line does not flash at full
        // strength first. A null line is allowed and means that the page is coming in.
        if (m_incoming)
            m_incoming->setOpacity(0);
        m_animation->start();
    }

    qreal progress() const { return m_progress; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setOpacity(1 - m_progress);
        painter.drawPixmap(0, 0, m_before);
    }

private:
    QPixmap m_before;
    QVariantAnimation *m_animation = nullptr;
    QPointer<TurnstilePassedLine> m_incoming;
    qreal m_progress = 0;
};

} // namespace

// The card starts hidden and inactive; no page is created before setActive(true) reaches
// rebuild().
TurnstileSection::TurnstileSection(LensBackend::SessionCoordinator *coordinator,
                                   LensBackend::TurnstileAction action, QWidget *parent)
    : QWidget(parent),
      m_coordinator(coordinator),
      m_action(action),
      m_timing(LensBackend::TurnstileTiming::live()),
      m_announcer(Platform::AccessibleAnnouncer::shared())
{
    auto *layout = new QVBoxLayout(this);
    // The hairline border stays visible around the page.
    layout->setContentsMargins(1, 1, 1, 1);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setFixedHeight(sectionHeight);
    setVisible(false);
}

TurnstileSection::~TurnstileSection() = default;

void TurnstileSection::setActive(bool active)
{
    if (m_active == active)
        return;
    m_active = active;
    // An inactive card keeps nothing of its check: shown again it starts afresh, without
    // telling a reader the check is needed again.
    if (!active)
        m_fold.widgetAppeared();
    // Visibility is set before rebuild(), which reads isVisible() to decide on a fade. A card
    // being switched off therefore vanishes without one.
    setVisible(active);
    rebuild();
}

// Renames the children that exist now; those made later take the stored name in rebuild().
void TurnstileSection::setIdentifier(const QString &identifier)
{
    m_identifier = identifier;
    if (m_view)
        m_view->setObjectName(identifier);
    if (m_passedLine)
        m_passedLine->setObjectName(identifier + u".passed"_s);
}

// Applies to waits started from now on. A running wait keeps the copy it was started with.
void TurnstileSection::setTiming(LensBackend::TurnstileTiming timing)
{
    m_timing = std::move(timing);
}

void TurnstileSection::setAnnouncer(Platform::Announcer *announcer)
{
    m_announcer = announcer;
}

QSize TurnstileSection::sizeHint() const
{
    return {320, sectionHeight};
}

QSize TurnstileSection::minimumSizeHint() const
{
    return {0, sectionHeight};
}

// While the passed line shows there is no page to update. Going from 0 to 1, setToken() then makes
// rebuild() create a page that already carries 1, so its constructor's load is the only one. If no
// token was set, setToken() returns early and update() alone has reloaded the page.
void TurnstileSection::reset()
{
    // The counter goes first, so a page that reappears loads once with the new value.
    ++m_resetID;
    if (m_view)
        m_view->update(m_resetID);
    setToken(std::nullopt);
}

void TurnstileSection::setToken(const std::optional<QString> &token)
{
    // A repeated token must not restart the settle wait or emit the signal again.
    if (token == m_token)
        return;
    m_token = token;
    rebuild();
    restartTokenTask();
    // Emitted last, so receivers that query the section see the content and the wait already
    // matching the new token.
    Q_EMIT tokenChanged(m_token);
}

qreal TurnstileSection::fadeProgress() const
{
    // The header knows the overlay only as a QWidget because its class is local to this file;
    // fade() is the only place that sets m_fade, which makes the cast valid.
    return m_fade ? static_cast<TurnstileFade *>(m_fade.data())->progress() : 1;
}

// Can be called at any time: it compares what should show with what exists and changes only the
// difference. Old content goes before new content is added, so the page and the passed line do not
// share the layout.
void TurnstileSection::rebuild()
{
    const bool showPassed = m_active && isPassed();
    const bool showView = m_active && !isPassed();
    // Between the check and the passed line, in either direction, the card fades.
    const bool switching = isVisible() && Kit::animationsEnabled() &&
                           ((showPassed && m_view) || (showView && m_passedLine));
    // The picture has to be taken before any child is removed, or the fade would start from an
    // empty card.
    const QPixmap before = switching ? grab() : QPixmap();

    if (!showPassed && m_passedLine)
        delete m_passedLine;
    if (!showView && m_view) {
        // Later, not here: this may run inside one of the page's own signals.
        delete m_tokenTask;
        TurnstileView *old = m_view;
        // Cleared at once, although the object lives on until the event loop runs, so the rest of
        // the section already sees no page. Disconnecting keeps a late message of the old page
        // from setting a token.
        m_view = nullptr;
        old->disconnect(this);
        old->hide();
        old->deleteLater();
    }

    if (showPassed && !m_passedLine) {
        m_passedLine = new TurnstilePassedLine(this);
        m_passedLine->setObjectName(m_identifier + u".passed"_s);
        layout()->addWidget(m_passedLine);
        m_passedLine->show();
    }
    // Without a coordinator there is no page address to load, and the card stays empty.
    if (showView && !m_view && m_coordinator) {
        const QUrl url = m_coordinator->routes().turnstilePage(m_action);
        m_view = new TurnstileView(url, m_coordinator->config().origin, m_resetID, this);
        m_view->setObjectName(m_identifier);
        m_view->setAccessibleName(u"Security check"_s);
        connect(m_view, &TurnstileView::tokenReceived, this, &TurnstileSection::setToken);
        layout()->addWidget(m_view);
        m_view->show();
        // A check that was passed before has to be taken again.
        if (m_fold.widgetAppeared())
            announce(neededAgainText);
        // A token may already be set when the page is created, for instance after reactivation, so
        // its wait starts here. When setToken() is the caller it restarts the wait once more,
        // which replaces this one.
        restartTokenTask();
    }
    if (switching)
        fade(before);
}

void TurnstileSection::fade(const QPixmap &before)
{
    // A new change replaces a fade that is still running, so two overlays are never stacked.
    delete m_fade;
    auto *fade = new TurnstileFade(before, this);
    fade->setObjectName(m_identifier + u".fade"_s);
    fade->setGeometry(rect());
    fade->show();
    // The overlay must lie above the content that rebuild() has just added, otherwise the old
    // picture would be hidden behind it.
    fade->raise();
    m_fade = fade;
    fade->start(static_cast<TurnstilePassedLine *>(m_passedLine.data()));
}

void TurnstileSection::restartTokenTask()
{
    delete m_tokenTask;
    if (!m_view)
        return;
    // Lives with the page: folding or hiding it cancels the wait too.
    m_tokenTask = new QObject(m_view);
    settleToken(QPointer(this), m_tokenTask, m_timing);
}

// Static, with every argument by value: the section can be destroyed while the wait is suspended,
// and a member coroutine would resume on a dangling this.
QCoro::Task<> TurnstileSection::settleToken(QPointer<TurnstileSection> section,
                                            QPointer<QObject> task,
                                            LensBackend::TurnstileTiming timing)
{
    if (!section || !task)
        co_return;
    // Named first: GCC 12 mishandles non-trivial temporaries inside a co_await expression.
    const LensBackend::TurnstileTiming::TokenReader read = [section] {
        return section ? section->token() : std::nullopt;
    };
    QCoro::Task<std::optional<QString>> wait = timing.solvedTokenAfterPause(task.data(), read);
    const std::optional<QString> token = co_await std::move(wait);
    // Everything is checked again because the page, the section or the token may have gone during
    // the wait. A deleted task means that a newer wait has taken over or that the page was
    // removed.
    if (!token || !section || !task)
        co_return;
    section->settled(*token);
}

void TurnstileSection::settled(const QString &token)
{
    // The fold comes first because rebuild() asks isPassed(), which compares the fold with the
    // current token.
    m_fold.fold(token);
    rebuild();
    announce(passedText);
    // Not cancelled by later token changes: it compares the token before it drops it.
    expireToken(QPointer(this), token, m_timing);
}

// Tied to the section and not to the page, because the page is removed as soon as the check has
// passed. Withdrawing the token makes rebuild() load a new check.
QCoro::Task<> TurnstileSection::expireToken(QPointer<TurnstileSection> section, QString token,
                                            LensBackend::TurnstileTiming timing)
{
    if (!section)
        co_return;
    const LensBackend::TurnstileTiming::TokenReader read = [section] {
        return section ? section->token() : std::nullopt;
    };
    QCoro::Task<bool> wait = timing.tokenExpired(token, section.data(), read);
    const bool expired = co_await std::move(wait);
    if (expired && section)
        section->setToken(std::nullopt);
}

void TurnstileSection::announce(const QString &text)
{
    if (m_announcer)
        m_announcer->announce(text, this);
}

void TurnstileSection::paintEvent(QPaintEvent *event)
{
    Q_UNUSED(event);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath border;
    // A pen 1 wide is centred on its path, so insetting by 0.5 puts the line on whole pixels. The
    // path radius of 8.5 plus half the pen gives an outer radius of 9.
    border.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), cornerRadius - 0.5,
                          cornerRadius - 0.5);
    painter.setPen(QPen(Kit::color(Kit::Color::Border), 1));
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(border);
}

void TurnstileSection::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    // Colours are looked up while painting, so a palette change needs only a repaint.
    if (event->type() == QEvent::PaletteChange)
        update();
}

} // namespace Optarium::Account
