#pragma once

#include <QAccessible>

#include <functional>

class QAbstractButton;
class QString;
class QWidget;

namespace Optarium::Kit {

// Gives `widget` the accessibility role `role` in place of the one its class would get (a
// plain widget is a "filler" to a screen reader); a label keeps its text as its name. Meant
// for a widget being made, before a screen reader knows it.
void setAccessibleRole(QWidget *widget, QAccessible::Role role);
// Gives `widget` the role `role`, as setAccessibleRole does, as one node whose name says all
// it shows: the widgets inside it are not nodes of their own (a caption and its value that a
// reader would otherwise read apart, or only in part).
void setAccessibleLeaf(QWidget *widget, QAccessible::Role role);
// Makes each widget `host` shows as a child of its own (the screens of a window's content) a
// pane, unless given another role, named `name` unless it has a name of its own: a screen
// holds the window's focus until the user goes to a control, and a reader then says where it
// is. Meant for a host being made, before its screens.
void setAccessibleScreens(QWidget *host, const QString &name);
// The name `widget`'s host gives it as one of its screens; empty when it is none.
QString accessibleScreenName(const QWidget *widget);
// Drops the interface accessibility already built for `widget`, so the next request builds
// it with what was set since.
void forgetAccessibleInterface(QWidget *widget);

// Set `widget`'s accessible name or description as QWidget's setters do, but only when it
// changes: Qt tells every reader of every set, also of the text it already has, and a form
// that refreshes on each key would repeat its texts to the reader on each key.
void setSpokenName(QWidget *widget, const QString &name);
void setSpokenDescription(QWidget *widget, const QString &description);

// Makes `button` one that shows and hides what follows it (a disclosure): a reader finds it
// expandable, expanded or collapsed as `expanded` says, and hears each change as the state it
// is, not as a text to read.
void setAccessibleExpanded(QAbstractButton *button, bool expanded);

// Moves the focus to `widget` as a reader's focus action asks (AT-SPI's GrabFocus): the user's
// own request, as a click in it or Tab to it is. While the focus moves, isFocusAskedFor(widget)
// holds, so a widget that undoes a focus it did not expect keeps this one.
void giveFocusAsAsked(QWidget *widget);
bool isFocusAskedFor(const QWidget *widget);

// A value a screen reader reads and sets on a control that moves within bounds.
struct AccessibleRange
{
    double minimum = 0;
    double maximum = 0;
    double step = 1;
    std::function<double()> value;
    std::function<void(double)> setValue;
};
// Gives `widget` the role `role`, as setAccessibleRole does, and `range` as its value. When
// the widget moves or resizes with a new value, the reader hears it.
void setAccessibleRange(QWidget *widget, QAccessible::Role role, AccessibleRange range);

} // namespace Optarium::Kit
