#pragma once

#include <QObject>
#include <QPointer>

#include <optional>

class QEvent;
class QWidget;

namespace Optarium::Kit {

class RingFrame;

// Which window's user is on the keyboard, and the kit's ring on the focused button while it
// is (Keyboard.h: onKeyboard, focusRingsOn). Fed by the keyboard habits' application event
// filter; the kit's alone.
class KeyboardRings final : public QObject
{
public:
    explicit KeyboardRings(QObject *parent = nullptr);
    ~KeyboardRings() override;

    // A key (not a modifier) or a click reached `widget`.
    void noteInput(QWidget *widget, bool keyboard);
    // Any other event the application handles: windows showing and turning active, focus,
    // the ring's button resizing, scroll areas polished.
    void observe(QObject *watched, QEvent *event);

    QWidget *ringTarget() const;
    void forgetLastInput();

    static bool onKeyboard(const QWidget *widget);

private:
    void setOnKeyboard(QWidget *window, bool keyboard);
    void showRing();
    void show(QWidget *target);

    QPointer<RingFrame> m_ring;
    // Which the last key or click was (none yet: unset), and the window it went to; that
    // window may be gone since, deleted as it closed.
    std::optional<bool> m_lastKeyboard;
    QPointer<QWidget> m_lastWindow;
};

} // namespace Optarium::Kit
