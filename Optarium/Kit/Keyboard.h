#pragma once

#include <QList>

#include <functional>

class QKeyEvent;
class QWidget;

namespace Optarium::Kit {

// The keyboard habits of a Linux desktop, for every window of the application, installed
// once: Return and Enter press the focused button as Space does; plain scroll areas are not
// Tab stops (the controls inside them are); a button without a focus ring of its own shows
// the kit's ring while the user is on the keyboard.
void installKeyboardHabits();
bool keyboardHabitsInstalled();

// Whether the user of `widget`'s window is on the keyboard: the last key or click there (a
// press of a key other than a modifier, or of a mouse button, a touch, a pen) was a key.
// Focus rings show only then, whatever moved the focus: Tab, a popup or a menu closing, a
// sidebar collapsing, a choice made elsewhere. Each window keeps its own: one turning active
// again shows what it showed, a popup counts as the window it opened from, and a window that
// opens (each time it is shown again too), or that comes back because a key or a click closed
// another (hidden, or deleted as it closed), takes the state of that last input.
bool onKeyboard(const QWidget *widget);

// Forgets the last key or click, as at the application's start: no window is on the keyboard
// until its next input, and no key is held. Only for a fresh start within one process (each test of
// a test run).
void forgetLastInput();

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
// button, a row or a column header acts once rather than at key-repeat speed, and a held
// Escape closes one thing. Decided from the keys as the platform sent them (KeyTruth.h), also
// when a screen reader's bridge hands them on late and without their time; a press the reader
// keeps costs no later press. The repeats of a held Space, Return or Enter reach no widget but
// the one its press acted on, and no button; those of Escape reach nothing.
bool actsOnPress(const QKeyEvent *event);

// Puts focus on the first control of a screen that has just come up, unless the focus is
// inside it already. The first stop of `stops`, else of the screen's own reading order.
void focusFirstControl(QWidget *screen);
// The same once the screen is on screen and its layout has settled (the next event-loop turn
// after it is shown, or now if it is).
void focusFirstControlOnShow(QWidget *screen);

// Gives a screen that has just come up the focus itself, as the main window opens: no
// control is aimed at, so a stray key (Space, Return) acts on nothing and no ring shows; the
// first Tab reaches the screen's first stop, Shift+Tab its last. Taken a turn after the screen
// is shown, also from a control of the screen it replaces.
void holdFocusOnShow(QWidget *screen);

// Escape and the platform's Close keys (Ctrl+W among them) close `window`, a secondary
// window such as Settings or About, while it is the active window.
void closeWithKeys(QWidget *window);

// Runs `act` when Escape reaches the window of `owner` as an ordinary key press that no
// widget on its way took, while `owner` is shown; `act` says whether it acted, and the key
// goes on as untaken when it did not. Never a shortcut: Qt resolves those before its
// accessibility bridge hands a key to a screen reader, which then never hears it.
void onEscape(QWidget *owner, std::function<bool()> act);

} // namespace Optarium::Kit
