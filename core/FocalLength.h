#pragma once

#include <cmath>
#include <optional>

namespace LensCore {

// The one rule for focal lengths: a value counts only when finite and above zero.
namespace FocalLength {

inline std::optional<double> known(std::optional<double> mm)
{
    if (mm && std::isfinite(*mm) && *mm > 0)
        return mm;
    return std::nullopt;
}

inline bool isUnknownFocal(std::optional<double> mm)
{
    return !known(mm);
}

} // namespace FocalLength
} // namespace LensCore
