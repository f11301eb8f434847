#include "Optarium/Kit/Motion.h"

namespace Optarium::Kit {

namespace {
bool g_animations = true;
}

bool animationsEnabled()
{
    return g_animations;
}

void setAnimationsEnabled(bool enabled)
{
    g_animations = enabled;
}

} // namespace Optarium::Kit
