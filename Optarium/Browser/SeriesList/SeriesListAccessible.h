#pragma once

namespace Optarium {

// Screen readers' view of the series list. Its rows are painted, not widgets, so the list
// answers for them itself: each row is a small interface of its own, registered on first
// request, looked up again by its id and retired when a publication takes the row away.
// Apart from the view because the reader's protocol (children, indexes, states, actions)
// is a concern of its own over the rows the keyboard also walks.

// Installs the factory that gives every SeriesListView its interface; once per process.
void installSeriesListAccessibility();

} // namespace Optarium
