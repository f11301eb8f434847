/*
 * Decides where keyboard focus goes when a screen appears: to its first control, or to the screen
 * itself until Tab is pressed. Both helper objects are children of the screen, watch it with an
 * event filter and set the focus from a timer, after the show event has been dealt with. The first
 * helper deletes itself when done, while the second stays to handle Tab. The order of controls
 * comes from tabStops().
 */
#include "Optarium/Kit/Keyboard.h"

#include <QAbstractSpinBox>
#include <QCoreApplication>
#include <QEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextEdit>
#include <QTimer>
#include <QWidget>

#include <algorithm>

namespace Optarium::Kit {

namespace {

// Waits for a screen's first show, then focuses its first control a turn later.
class FirstFocus final : public QObject
{
public:
    explicit FirstFocus(QWidget *screen) : QObject(screen), m_screen(screen)
    {
        // A screen that is already visible sends no new show event to wait for.
        if (screen->isVisible())
            later();
        else
            screen->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched == m_screen && event->type() == QEvent::Show) {
            // Only the first show counts, so showing the screen again does not move the focus.
            m_screen->removeEventFilter(this);
            later();
        }
        return false;
    }

private:
    // A screen whose controls are not laid out yet (or still coming) is tried again for a
    // moment.
    void later()
    {
        // The first try comes at 0 ms and up to nine more follow 30 ms apart, so the last is about
        // 270 ms later. With `this` as context, a destroyed screen cancels the timer.
        QTimer::singleShot(m_tries ? 30 : 0, this, [this] {
            // Delivers the pending layout requests now, so the controls have their places before
            // tabStops() looks at them.
            QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
            if (tabStops(m_screen).isEmpty() && m_screen->isVisible() && ++m_tries < 10) {
                later();
                return;
            }
            focusFirstControl(m_screen);
            deleteLater();
        });
    }

    QWidget *m_screen;
    int m_tries = 0;
};

// Holds a screen's focus on the screen itself from its first show; Tab from there enters it.
class FocusHold final : public QObject
{
public:
    explicit FocusHold(QWidget *screen) : QObject(screen), m_screen(screen)
    {
        screen->installEventFilter(this);
        if (screen->isVisible())
            later();
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched != m_screen)
            return false;
        // The filter stays installed for Tab, so this flag is what limits the hold to the first
        // show.
        if (event->type() == QEvent::Show && !m_taken) {
            later();
        } else if (event->type() == QEvent::KeyPress && m_screen->hasFocus()) {
            const auto *key = static_cast<QKeyEvent *>(event);
            const bool tab = key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab;
            // Shift only picks the direction and the keypad flag is ignored; Ctrl+Tab and the like
            // pass through.
            const auto others = key->modifiers() & ~(Qt::ShiftModifier | Qt::KeypadModifier);
            if (tab && others == Qt::NoModifier) {
                const bool back =
                    key->key() == Qt::Key_Backtab || (key->modifiers() & Qt::ShiftModifier);
                const QList<QWidget *> stops = tabStops(m_screen);
                // Without any stop the key goes on to Qt's usual Tab handling.
                if (!stops.isEmpty()) {
                    (back ? stops.last() : stops.first())
                        ->setFocus(back ? Qt::BacktabFocusReason : Qt::TabFocusReason);
                    return true;
                }
            }
        }
        return false;
    }

private:
    // The screen it replaces hides after it shows, and hiding hands its focus on.
    void later()
    {
        m_taken = true;
        QTimer::singleShot(0, this, [this] {
            if (m_screen->isVisible())
                m_screen->setFocus(Qt::OtherFocusReason);
        });
    }

    QWidget *m_screen;
    bool m_taken = false;
};

bool isField(const QWidget *w)
{
    return qobject_cast<const QLineEdit *>(w) || qobject_cast<const QTextEdit *>(w) ||
           qobject_cast<const QPlainTextEdit *>(w) || qobject_cast<const QAbstractSpinBox *>(w);
}

} // namespace

void focusFirstControlOnShow(QWidget *screen)
{
    if (screen)
        new FirstFocus(screen);
}

void holdFocusOnShow(QWidget *screen)
{
    if (screen)
        new FocusHold(screen);
}

void focusFirstControl(QWidget *screen)
{
    if (!screen || !screen->isVisible())
        return;
    // The window remembers its focus widget even while inactive, so a control chosen earlier keeps
    // the focus. The screen itself does not count as its own descendant and does not block the
    // search.
    const QWidget *focus = screen->window()->focusWidget();
    if (focus && screen->isAncestorOf(focus) && focus->isVisible())
        return;
    const QList<QWidget *> stops = tabStops(screen);
    // Its first field, else its first button.
    const auto field = std::find_if(stops.cbegin(), stops.cend(), isField);
    if (field != stops.cend())
        (*field)->setFocus(Qt::OtherFocusReason);
    else if (!stops.isEmpty())
        stops.first()->setFocus(Qt::OtherFocusReason);
}

} // namespace Optarium::Kit
