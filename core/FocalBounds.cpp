/*
 * Scans the lenses once for the lowest f0 and highest f1, then widens that range.
 */
#include "core/FocalBounds.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace LensCore {

std::optional<FocalBounds> FocalBounds::compute(const QList<LensPtr> &lenses)
{
    double low = std::numeric_limits<double>::infinity();
    double high = 0;
    for (const LensPtr &lens : lenses) {
        if (!lens->f0())
            continue;
        low = std::min(low, *lens->f0());
        high = std::max(high, lens->f1().value_or(*lens->f0()));
    }
    if (std::isinf(low))
        return std::nullopt;
    // Lenses spanning 24 to 70 give 20.4 to 80.5; low never drops below 1.
    return FocalBounds{std::max(low * 0.85, 1.0), high * 1.15};
}

} // namespace LensCore
