/*
 * Applies up to two inclusive focal limits to a lens; a set limit fails when the value it needs is
 * absent.
 */
#include "core/LensFilter.h"

namespace LensCore::LensFilter {

bool matchesFocal(const Lens &lens, std::optional<double> min, std::optional<double> max)
{
    if (min && !(lens.f1() && *lens.f1() >= *min))
        return false;
    if (max && !(lens.f0() && *lens.f0() <= *max))
        return false;
    return true;
}

} // namespace LensCore::LensFilter
