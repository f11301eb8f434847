#pragma once

namespace Optarium::Kit {

// When off, every spring and ease lands on its end value at once. Tests switch it off so
// that what they read never depends on a frame clock.
bool animationsEnabled();
void setAnimationsEnabled(bool enabled);

} // namespace Optarium::Kit
