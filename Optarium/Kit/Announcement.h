#pragma once

class QString;
class QWidget;

namespace Optarium::Kit {

// Tells a screen reader `message` about the window `anyOfWindow` is in, as something that just
// happened there ("Signed out", "Details of …"). Qt 6.4 has no announcement call and its
// AT-SPI bridge drops alerts; readers speak a notification node as it appears, so the window
// shows one, named `message`, out of everyone's way: one pixel, painted with nothing, taking
// neither the focus nor the mouse. Nothing without a reader, an empty message or a window that
// is not shown.
//
// The node is said once and then goes, hidden and nameless, so a reader reviewing the window
// later finds nothing stale: a moment after it appears, and at once when `subject` (what the
// message tells of; the window when null) is hidden or deleted, with its window too. A window
// that is not the active one says it once it is active again and its focus has landed: a
// reader speaks the focus over whatever it is saying.
void announce(QWidget *anyOfWindow, const QString &message, QWidget *subject = nullptr);

// Takes back at once what the window of `subject` says about `subject`, while it says it.
void withdrawAnnouncement(QWidget *subject);

} // namespace Optarium::Kit
