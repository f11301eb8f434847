/*
 * Follows a widget's top-level window with event filters and passes on changes of its full-screen
 * state. The filter on the view runs attach again when the view is reparented or shown; the one on
 * the window catches state changes. Both paths end in report, which drops repeated values.
 */
#include "Optarium/Browser/Toolbar/FullScreenReader.h"

#include <QEvent>
#include <QMetaObject>
#include <QWidget>

namespace Optarium {

FullScreenReader::FullScreenReader(QWidget *view) : QObject(view), m_view(view)
{
    view->installEventFilter(this);
    attach();
}

void FullScreenReader::attach()
{
    QWidget *window = m_view ? m_view->window() : nullptr;
    if (window == m_window)
        return;
    // When the view is its own window, one filter serves both purposes; removing it would also
    // lose the view's later parent changes.
    if (m_window && m_window != m_view)
        m_window->removeEventFilter(this);
    m_window = window;
    if (!window)
        return;
    if (window != m_view)
        window->installEventFilter(this);
    // The state at attachment, reported after the current step returns.
    QMetaObject::invokeMethod(
        this,
        [this, watched = QPointer<QWidget>(window)] {
            // The view may have moved to another window before this runs; the old window's state
            // is then dropped.
            if (watched && watched == m_window)
                report(watched->isFullScreen());
        },
        Qt::QueuedConnection);
}

bool FullScreenReader::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_view &&
        (event->type() == QEvent::ParentChange || event->type() == QEvent::Show))
        attach();
    if (watched == m_window && event->type() == QEvent::WindowStateChange)
        report(m_window->isFullScreen());
    return QObject::eventFilter(watched, event);
}

void FullScreenReader::report(bool fullScreen)
{
    if (fullScreen == m_fullScreen)
        return;
    m_fullScreen = fullScreen;
    Q_EMIT fullScreenChanged(fullScreen);
}

} // namespace Optarium
