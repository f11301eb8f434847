#pragma once

#include <QList>

class QKeyEvent;
class QWidget;

namespace Optarium::Kit {

// The keyboard habits of a Linux desktop, for every window of the application, installed
// once: Return and Enter press the focused button as Space does; plain scroll areas are not
// Tab stops (the controls inside them are); a button without a focus ring of its own shows
// the kit's ring while it has focus from the keyboard.
void installKeyboardHabits();
bool keyboardHabitsInstalled();

// Set on a button that paints its own focus ring, so the kit's ring leaves it alone. A
// FocusRing (Painting.h) sets it on the widget it watches.
inline constexpr char ownFocusRingProperty[] = "kitOwnFocusRing";

// The rings a user sees on `widget` now: its own (drawn through a FocusRing) and the kit's.
// Never both.
struct FocusRings
{
    bool own = false;
    bool kit = false;
    bool operator==(const FocusRings &) const = default;
};
FocusRings focusRingsOn(const QWidget *widget);

// Whether Tab should stop at `widget` now: shown, enabled, taking Tab focus, and inside its
// window's visible area (a widget parked off-screen or slid away is out of reach). A group
// of choices that is one stop keeps Tab focus on that stop alone (QVSegmented).
bool isTabStop(const QWidget *widget);

// The Tab stops among `container`'s descendants in reading order: line by line from the
// top, leading to trailing within a line. `horizontal` orders by x alone (a toolbar). What a
// scroll area holds reads where the scroll area stands, in the order of its content however
// far it is scrolled.
QList<QWidget *> tabStops(const QWidget *container, bool horizontal = false);

// Whether a key press acts: the repeats of a held key do not, so Space or Return held on a
// button, a row or a column header acts once rather than at key-repeat speed.
bool actsOnPress(const QKeyEvent *event);

// Puts focus on the first control of a screen that has just come up, unless the focus is
// inside it already. The first stop of `stops`, else of the screen's own reading order.
void focusFirstControl(QWidget *screen);
// The same once the screen is on screen and its layout has settled (the next event-loop turn
// after it is shown, or now if it is).
void focusFirstControlOnShow(QWidget *screen);

// Escape and the platform's Close keys (Ctrl+W among them) close `window`, a secondary
// window such as Settings or About, while it is the active window.
void closeWithKeys(QWidget *window);

} // namespace Optarium::Kit
