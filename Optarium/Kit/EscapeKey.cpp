#include "Optarium/Kit/Keyboard.h"

#include <QAction>
#include <QKeyEvent>
#include <QKeySequence>
#include <QPointer>
#include <QWidget>

namespace Optarium::Kit {

namespace {

// Watches the window `owner` lies in, whichever it is now: the owner may be built apart and
// put into its window later.
class EscapeKey final : public QObject
{
public:
    EscapeKey(QWidget *owner, std::function<bool()> act)
        : QObject(owner), m_owner(owner), m_act(std::move(act))
    {
        owner->installEventFilter(this);
        follow();
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched == m_owner &&
            (event->type() == QEvent::ParentChange || event->type() == QEvent::Show))
            follow();
        if (watched != m_window || event->type() != QEvent::KeyPress)
            return false;
        auto *key = static_cast<QKeyEvent *>(event);
        // Escape alone, as a shortcut on Escape matched it.
        if (key->key() != Qt::Key_Escape || key->modifiers() != Qt::NoModifier ||
            !m_owner->isVisible() || !m_owner->isEnabled() || !m_act())
            return false;
        key->accept();
        return true;
    }

private:
    void follow()
    {
        QWidget *window = m_owner->window();
        if (window == m_window)
            return;
        if (m_window && m_window != m_owner)
            m_window->removeEventFilter(this);
        m_window = window;
        if (window != m_owner)
            window->installEventFilter(this);
    }

    QWidget *m_owner;
    QPointer<QWidget> m_window;
    std::function<bool()> m_act;
};

} // namespace

void onEscape(QWidget *owner, std::function<bool()> act)
{
    new EscapeKey(owner, std::move(act));
}

void closeWithKeys(QWidget *window)
{
    // Escape as a key press the reader hears first; the rest carry modifiers and stay
    // shortcuts.
    onEscape(window, [window] { return window->close(); });
    QList<QKeySequence> keys = QKeySequence::keyBindings(QKeySequence::Close);
    // Some desktops' Close is Ctrl+F4 alone; Ctrl+W is what users reach for.
    if (const QKeySequence w(Qt::CTRL | Qt::Key_W); !keys.contains(w))
        keys.append(w);
    keys.removeAll(QKeySequence(Qt::Key_Escape));
    auto *close = new QAction(window);
    close->setShortcuts(keys);
    // Only while the window itself is active: a dialog it opens is another window.
    close->setShortcutContext(Qt::WindowShortcut);
    QObject::connect(close, &QAction::triggered, window, &QWidget::close);
    window->addAction(close);
}

} // namespace Optarium::Kit
