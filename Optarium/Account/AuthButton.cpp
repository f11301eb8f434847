/*
 * Paints a push button itself instead of leaving it to the style. The setters store the title and
 * the running and destructive states and ask for a repaint; paintEvent turns them into fill, focus
 * ring and label, while the spinner is a child widget that is shown where the title was. The title
 * is held twice: raw in m_title for measuring and painting, escaped in the button's own text.
 */
#include "Optarium/Account/AuthButton.h"

#include "Optarium/Account/AccountStyle.h"
#include "Optarium/Account/AccountText.h"
#include "Optarium/Account/BusySpinner.h"
#include "Optarium/Kit/AccessibleRole.h"
#include "Optarium/Kit/Painting.h"
#include "Optarium/Kit/Palette.h"
#include "Optarium/Kit/PressFeedback.h"
#include "Optarium/Kit/Typography.h"

#include <QPainter>

namespace Optarium::Account {

namespace {
constexpr qreal radius = 9;
} // namespace

AuthButton::AuthButton(const QString &title, Style style, QWidget *parent)
    : QPushButton(parent), m_style(style)
{
    setFont(style == Style::primary ? Kit::font(15, QFont::DemiBold)
                                    : Kit::font(15, QFont::Medium));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setCursor(Qt::PointingHandCursor);
    // Like the platform's buttons: a click does not take the focus from the fields.
    setFocusPolicy(Qt::TabFocus);
    m_press = new Kit::PressFeedback(this, Kit::PressFeedback::wideButtonScale);
    m_focusRing = new Kit::FocusRing(this);
    m_spinner = new BusySpinner(BusySpinner::smallSize, Kit::Color::PrimaryFg, this);
    m_spinner->hide();
    setTitle(title);
}

void AuthButton::setTitle(const QString &title)
{
    m_title = title;
    // "R&D" is stored as "R&&D", so QPushButton makes no Alt shortcut of it; title() and
    // paintEvent still use "R&D".
    setText(buttonText(title));
    Kit::setSpokenName(this, title);
    updateGeometry();
    update();
}

void AuthButton::setDestructive(bool destructive)
{
    m_destructive = destructive;
    update();
}

// Changes the look only: whether the button can be pressed still depends on its enabled state.
void AuthButton::setRunning(bool running)
{
    if (m_running == running)
        return;
    m_running = running;
    m_spinner->setVisible(running);
    update();
}

QSize AuthButton::sizeHint() const
{
    const int padding = m_style == Style::primary ? 11 : 10;
    const QFontMetrics metrics(font());
    // With a font 18 high, a primary button is 18 + 2 * 11 = 40 high and a secondary one 38. The
    // title is measured even while running, so the width does not jump when the spinner replaces
    // it.
    return {metrics.horizontalAdvance(m_title) + 32, metrics.height() + 2 * padding};
}

QSize AuthButton::minimumSizeHint() const
{
    // Depends on the height alone, so a long title does not force its column to grow.
    return {sizeHint().height() * 2, sizeHint().height()};
}

void AuthButton::resizeEvent(QResizeEvent *event)
{
    QPushButton::resizeEvent(event);
    // The spinner is in no layout, so it has to be centred again after each resize.
    m_spinner->move((width() - m_spinner->width()) / 2, (height() - m_spinner->height()) / 2);
}

void AuthButton::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    m_press->apply(painter, QRectF(rect()));
    QColor label;
    if (m_style == Style::primary) {
        QColor fill = m_destructive ? systemRed() : Kit::color(Kit::Color::Primary);
        // Multiplied, not replaced: an opaque fill drops to 0.4 while disabled, a half-transparent
        // one to 0.2.
        fill.setAlphaF(fill.alphaF() * (isEnabled() ? 1.0 : 0.4));
        Kit::paintRoundedBox(painter, QRectF(rect()), radius, fill, QColor());
        label = Kit::color(Kit::Color::PrimaryFg);
    } else {
        Kit::paintRoundedBox(painter, QRectF(rect()), radius, Kit::color(Kit::Color::Card),
                             Kit::color(Kit::Color::Border));
        label = Kit::color(Kit::Color::Fg);
    }
    if (m_focusRing->isVisible())
        Kit::paintFocusRing(painter, QRectF(rect()), radius);
    if (!m_running) {
        painter.setPen(label);
        painter.setFont(font());
        painter.drawText(rect(), Qt::AlignCenter, m_title);
    }
}

} // namespace Optarium::Account
