#pragma once

class QApplication;
class QPalette;

namespace Optarium::Kit {

enum class Appearance { Light, Dark };

// Builds the application palette from the kit's colours for one appearance.
QPalette makePalette(Appearance appearance);

// Installs the appearance on the application: the kit's colours switch to it, the Fusion
// palette is rebuilt from them and every widget repaints. Call on the main thread.
void applyAppearance(Appearance appearance);
Appearance currentAppearance();

} // namespace Optarium::Kit
