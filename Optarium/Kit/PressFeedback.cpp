/*
 * Follows a button's pressed and released signals with a spring and turns its progress into a
 * scale and an opacity. Each step of the animation stores the progress and asks the button to
 * repaint; its paintEvent then calls apply, which reads the stored value.
 */
#include "Optarium/Kit/PressFeedback.h"

#include "Optarium/Kit/Spring.h"

#include <QAbstractButton>
#include <QPainter>

namespace Optarium::Kit {

namespace {
constexpr Spring pressSpring{0.25, 0.7};
}

PressFeedback::PressFeedback(QAbstractButton *button, qreal pressedScale, qreal pressedOpacity)
    : QObject(button), m_button(button), m_animation(new SpringAnimation(pressSpring, this)),
      m_pressedScale(pressedScale), m_pressedOpacity(pressedOpacity)
{
    // Done before connecting, so setting the start value cannot trigger a repaint.
    m_animation->jumpTo(0.0);
    connect(m_animation, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) {
        m_progress = v.toReal();
        if (m_button)
            m_button->update();
    });
    connect(button, &QAbstractButton::pressed, this, [this] { setDown(true); });
    connect(button, &QAbstractButton::released, this, [this] { setDown(false); });
}

PressFeedback *PressFeedback::forIconButton(QAbstractButton *button)
{
    return new PressFeedback(button, iconScale, iconOpacity);
}

PressFeedback *PressFeedback::forTextButton(QAbstractButton *button)
{
    return new PressFeedback(button, buttonScale, 1.0);
}

qreal PressFeedback::scale() const
{
    // The overshoot is kept here: at progress 1.1 a pressed scale of 0.92 gives 0.912.
    return 1.0 + (m_pressedScale - 1.0) * m_progress;
}

qreal PressFeedback::opacity() const
{
    // Bounded because the spring can swing past rest: progress -0.1 with a pressed opacity of 0.8
    // would give 1.02.
    return qBound<qreal>(0.0, 1.0 + (m_pressedOpacity - 1.0) * m_progress, 1.0);
}

void PressFeedback::apply(QPainter &painter, const QRectF &rect) const
{
    const qreal s = scale();
    if (s != 1.0) {
        const QPointF c = rect.center();
        // Moving the centre to the origin and back keeps it in place while scaling. The painter is
        // not restored, so everything the caller draws afterwards is affected too.
        painter.translate(c);
        painter.scale(s, s);
        painter.translate(-c);
    }
    painter.setOpacity(painter.opacity() * opacity());
}

void PressFeedback::setDown(bool down)
{
    m_animation->animateTo(down ? 1.0 : 0.0);
}

} // namespace Optarium::Kit
