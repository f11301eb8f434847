#pragma once

#include <QAccessible>

class QWidget;

namespace Optarium::Kit {

// Gives `widget` the accessibility role `role` in place of the one its class would get (a
// plain widget is a "filler" to a screen reader); a label keeps its text as its name. Meant
// for a widget being made, before a screen reader knows it.
void setAccessibleRole(QWidget *widget, QAccessible::Role role);
// Drops the interface accessibility already built for `widget`, so the next request builds
// it with what was set since.
void forgetAccessibleInterface(QWidget *widget);

} // namespace Optarium::Kit
