#pragma once

#include <QObject>
#include <QPointer>

class QWidget;

namespace Optarium {

// Tells its owner whether the window that shows a widget is in full-screen mode: once
// shortly after the widget joins a window (that window's state, posted, so it never arrives
// inside the caller's own step), then at every change of the window's state. Follows the
// widget into another window. The value, and the signal, change only when it really changes.
//
// Reads the top-level widget's QEvent::WindowStateChange, which arrives once per change (the
// QWindow's own signal may fire more often).
class FullScreenReader final : public QObject
{
    Q_OBJECT
public:
    explicit FullScreenReader(QWidget *view);

    bool isFullScreen() const { return m_fullScreen; }
    // The top-level widget being watched, if any.
    QWidget *watchedWindow() const { return m_window; }

Q_SIGNALS:
    void fullScreenChanged(bool fullScreen);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void attach();
    void report(bool fullScreen);

    QPointer<QWidget> m_view;
    QPointer<QWidget> m_window;
    bool m_fullScreen = false;
};

} // namespace Optarium
