/*
 * Each reveal is one pass: the locator turns keys into rectangles, reveal() gathers them with the
 * scroll bar's state into a Geometry, and target() decides on a position from those numbers alone.
 * The bar is then set at once or driven by the animation, whose ticks write to it. A key that
 * cannot be located, or a target equal to the current position, ends the call without touching a
 * running animation.
 */
#include "Optarium/Browser/SeriesList/ListReveal.h"

#include "Optarium/Kit/Motion.h"

#include <QAbstractScrollArea>
#include <QScrollBar>
#include <QVariantAnimation>

#include <algorithm>

namespace Optarium {

namespace {

constexpr int revealMs = 250;

} // namespace

Kit::Spring revealSpring()
{
    return {0.25, 0.85};
}

ListReveal::ListReveal(QAbstractScrollArea *area, Locator locator, QObject *parent)
    : QObject(parent), m_area(area), m_locator(std::move(locator)),
      m_animation(new QVariantAnimation(this))
{
    m_animation->setDuration(revealMs);
    m_animation->setEasingCurve(Kit::easeOutCurve());
    connect(m_animation, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) {
        if (m_area)
            m_area->verticalScrollBar()->setValue(v.toInt());
    });
}

ListReveal::~ListReveal() = default;

std::optional<int> ListReveal::target(const Geometry &g)
{
    const int visibleBottom = g.visible.y() + g.visible.height();
    if (g.bottom && *g.bottom <= visibleBottom + 1)
        return std::nullopt;
    // Puts the row just under the header; content below limits the move to what its bottom needs.
    // With 600 points visible from 1000, a row at 1500, a header of 40 and a bottom at 1700,
    // min(1460, 1100) scrolls to 1100.
    int y = g.row.y() - g.header - g.topInset;
    if (g.bottom)
        y = std::min(y, *g.bottom - g.visible.height());
    y = std::max(y, g.visible.y());
    y = std::clamp(y, 0, std::max(0, g.maxScroll));
    if (y == g.visible.y())
        return std::nullopt;
    return y;
}

void ListReveal::reveal(const QString &id, const QStringList &also,
                        const std::optional<QString> &header)
{
    if (!m_area || !m_locator)
        return;
    const auto row = m_locator(id);
    if (!row)
        return;
    QScrollBar *bar = m_area->verticalScrollBar();
    Geometry g;
    g.visible = QRect(0, bar->value(), m_area->viewport()->width(), m_area->viewport()->height());
    g.row = *row;
    if (!also.isEmpty()) {
        if (const auto below = m_locator(also.last()))
            g.bottom = below->y() + below->height();
    }
    if (header) {
        if (const auto h = m_locator(*header))
            g.header = h->height();
    }
    g.maxScroll = bar->maximum();
    const auto y = target(g);
    if (!y)
        return;
    // A movement still running would overwrite a directly set value on its next tick.
    m_animation->stop();
    if (!Kit::animationsEnabled()) {
        bar->setValue(*y);
        return;
    }
    m_animation->setStartValue(bar->value());
    m_animation->setEndValue(*y);
    m_animation->start();
}

bool ListReveal::isAnimating() const
{
    return m_animation->state() == QAbstractAnimation::Running;
}

} // namespace Optarium
