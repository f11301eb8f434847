#pragma once

#include <QFrame>
#include <QPointer>

namespace Optarium {

// A panel that pops up under a control, as a Qt::Popup frame: a click outside it or Escape
// closes it, and Escape gives the keyboard focus back to the control that opened it. A click
// on that control only closes it: that press is not handed on, so it cannot open the panel
// again at once. A closed frame deletes itself.
//
// To a screen reader the frame is a dialog inside its host (see hostPopovers), not a window
// of its own beside the application's windows, where Qt would leave a popup unlisted.
class PopoverFrame final : public QFrame
{
    Q_OBJECT
public:
    // The frame is a window of its own, parented to `opener` for its life and its palette.
    PopoverFrame(QWidget *content, QWidget *opener);

    // Lists the open frames of the controls inside `host` among its accessible children, and
    // makes `host` their accessible parent.
    static void hostPopovers(QWidget *host);
    // The accessible parent: the nearest host around the opener, else the opener's window.
    QWidget *accessibleHost() const;

    QWidget *content() const { return m_content; }
    // Where Escape puts the focus; the opener unless set.
    void setFocusReturn(QWidget *widget) { m_focusReturn = widget; }
    QWidget *focusReturn() const { return m_focusReturn; }
    // Whether a frame (possibly already deleted) is showing.
    static bool isShowing(const PopoverFrame *frame) { return frame && frame->isVisible(); }
    // Shows the frame centred under `anchor` (global coordinates), kept on the screen; above
    // the anchor when there is no room below. The frame keeps the size of its content, and
    // is placed again for the same anchor as the content grows or shrinks while shown.
    void popUp(const QRect &anchor);
    // The same under a control, placed again as the control moves or changes its size (a
    // chip whose label grows).
    void popUp(QWidget *anchor);

    // Where a frame of `size` goes for `anchor` on a screen's available area.
    static QPoint placement(const QRect &anchor, const QSize &size, const QRect &screen);
    static constexpr int gap = 6;

Q_SIGNALS:
    void closed();

protected:
    void paintEvent(QPaintEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void changeEvent(QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void place();

    QWidget *m_content;
    QRect m_anchor;
    QPointer<QWidget> m_anchorWidget;
    QPointer<QWidget> m_opener;
    QPointer<QWidget> m_focusReturn;
};

// Keeps the press that closes `popup` (a PopoverFrame or a QMenu) from reaching `opener`,
// so a click on the opener closes the popup without opening it again.
void closeWithoutReopening(QWidget *popup, QWidget *opener);

} // namespace Optarium
