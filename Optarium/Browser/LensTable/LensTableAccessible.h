#pragma once

namespace Optarium {

// Screen readers' view of the lens table: the table, its column titles and its cells, laid out
// as Qt lays out a table view's (a corner, then a title per column, then per row a row title
// and the row's cells), so the events Qt's table view sends for a cell name the same node.
// Unlike Qt's, the title the keyboard is on is a node in focus (the header widget's focus is
// told as that title's), and a cell says it has the focus only while the table has it.

// Installs the factory that gives every LensTable and its header their interfaces; once per
// process.
void installLensTableAccessibility();

} // namespace Optarium
