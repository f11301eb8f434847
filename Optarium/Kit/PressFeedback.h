#pragma once

#include <QObject>
#include <QPointer>
#include <QRectF>

class QAbstractButton;
class QPainter;

namespace Optarium::Kit {

class SpringAnimation;

// The pressed look of a button: while it is down its label is scaled about its centre (and
// optionally dimmed); the change follows a spring (response 0.25 s, damping 0.7). The
// button's paintEvent calls apply() before drawing what should move.
class PressFeedback final : public QObject
{
    Q_OBJECT
public:
    static constexpr qreal iconScale = 0.92;
    static constexpr qreal iconOpacity = 0.8;
    static constexpr qreal buttonScale = 0.96;
    static constexpr qreal wideButtonScale = 0.98;

    PressFeedback(QAbstractButton *button, qreal pressedScale, qreal pressedOpacity = 1.0);

    // The icon buttons' feedback (0.92, opacity 0.8) and the bordered text button's (0.96).
    static PressFeedback *forIconButton(QAbstractButton *button);
    static PressFeedback *forTextButton(QAbstractButton *button);

    // 0 at rest, 1 fully pressed (may overshoot a little on the way).
    qreal progress() const { return m_progress; }
    qreal scale() const;
    qreal opacity() const;

    // Scales the painter about the centre of `rect` and multiplies its opacity.
    void apply(QPainter &painter, const QRectF &rect) const;

private:
    void setDown(bool down);

    QPointer<QAbstractButton> m_button;
    SpringAnimation *m_animation;
    qreal m_pressedScale;
    qreal m_pressedOpacity;
    qreal m_progress = 0;
};

} // namespace Optarium::Kit
