#pragma once

namespace Optarium::Kit {

// Qt's line edit tells the accessibility bridge the text typed, pasted, cut, deleted or set
// in it whatever its echo mode, and the bridge passes it on to every client on the user's
// accessibility bus. Installs, once, an update handler in front of the bridge that rewrites
// every event about a field that hides its text (a line edit whose echo mode is not Normal,
// or any node that says it is a password field) before it is sent: the same positions and
// lengths, the text as the field shows it to the eye. The handler installed before it, if
// any, hears every event after the rewrite. On Linux's AT-SPI bridge it also sends, on the
// bridge's own connection, what the bridge of Qt 6.4 sends unreadably or not at all: a name or
// description change with its text, and every state a state change names, each as its own
// event (Qt's sends one kind per event), so a reader's copy of a node's states stays what the
// node reports. A state change names every state that changes with it (a disclosure's
// expanded and collapsed). installAccessibleGuard installs it with the kit's interfaces, so no
// screen has to.
void installAccessibleEventMask();

// Set (to true) on a widget that stands for several nodes of its own (a header's titles): its
// focus, name and description events are told about the node its interface names as its
// focus child while it has one, the node a reader finds in the tree, not about the widget.
inline constexpr char focusOnChildProperty[] = "kitAccessibleFocusOnChild";

} // namespace Optarium::Kit
