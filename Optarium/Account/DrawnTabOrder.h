#pragma once

#include <QList>

class QWidget;

namespace Optarium::Account {

// The Tab stops inside `root` in the order they are drawn: down its layouts and leading to
// trailing within a row, hidden ones included, windows of their own left out.
QList<QWidget *> drawnTabStops(QWidget *root);

// Keeps the Tab chain inside `root` in drawn order for as long as `root` lives. Qt puts a
// widget made after its window at the end of the window's chain, so a control that comes
// later (a check loaded again, links that wait for the bootstrap, a page's own widget that
// the web engine makes once it renders) would otherwise be reached last. Main thread.
void keepDrawnTabOrder(QWidget *root);

} // namespace Optarium::Account
