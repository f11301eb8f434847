#pragma once

#include <QFont>

namespace Optarium::Kit {

// Fonts in pixel sizes, so that a size in points of the layout is one logical pixel
// at any screen density.
QFont font(qreal pixelSize, QFont::Weight weight = QFont::Normal);
// The monospaced design of the system font.
QFont monoFont(qreal pixelSize, QFont::Weight weight = QFont::Normal);

} // namespace Optarium::Kit
