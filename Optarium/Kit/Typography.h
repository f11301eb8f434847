#pragma once

#include <QFont>

namespace Optarium::Kit {

// Fonts in pixel sizes, so that a size in points of the layout is one logical pixel
// at any screen density.
QFont font(qreal pixelSize, QFont::Weight weight = QFont::Normal);
// The monospaced design of the system font.
QFont monoFont(qreal pixelSize, QFont::Weight weight = QFont::Normal);

// How large the user's text is against the standard: the application font in pixels (its
// point size at the screen's logical dpi, so a desktop's text scaling counts) over Qt's own
// default of 9 points at 96 dpi, 12 px. 1 where nothing says otherwise.
qreal textScale();
// A size given for the standard text size, following the user's text size.
qreal scaledTextSize(qreal standardSize);

} // namespace Optarium::Kit
