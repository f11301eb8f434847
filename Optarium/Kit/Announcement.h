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
void announce(QWidget *anyOfWindow, const QString &message);

} // namespace Optarium::Kit
