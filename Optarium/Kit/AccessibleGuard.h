#pragma once

namespace Optarium::Kit {

// Screen readers ask for a child by the index they counted, and Qt's accessibility bridge
// passes it on as it is: a scroll area whose bar hid since then would be asked past the end
// of its children, which Qt's own interface for scroll areas reads unchecked. And a reader
// asks for the word at the caret after every key, which Qt's own line edit interface never
// answers at some offsets, and a client may send any offset. Installs, once, interfaces of
// ours for those widgets that answer such an index with nothing, every lookup with the kit's
// bounded one (AccessibleText.h), and every offset within the text. Call it after the
// QApplication is made and before the first window.
void installAccessibleGuard();

} // namespace Optarium::Kit
