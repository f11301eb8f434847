#pragma once

#include "core/Lens.h"

#include <optional>

namespace LensCore {
namespace LensFilter {

// Whether the lens's focal range overlaps [min, max] (millimetres); either
// limit may be absent. A lens without focal lengths passes only when neither
// limit is set.
bool matchesFocal(const Lens &lens, std::optional<double> min, std::optional<double> max);

} // namespace LensFilter
} // namespace LensCore
