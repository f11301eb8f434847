#pragma once

namespace Optarium::Kit {

// Screen readers ask for a child by the index they counted, and Qt's accessibility bridge
// passes it on as it is: a scroll area whose bar hid since then would be asked past the end
// of its children, which Qt's own interface for scroll areas reads unchecked. Installs, once,
// interfaces of ours for those widgets that answer such an index with nothing. Call it after
// the QApplication is made and before the first window.
void installAccessibleGuard();

} // namespace Optarium::Kit
