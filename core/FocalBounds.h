#pragma once

#include "core/Lens.h"

#include <QList>

#include <optional>

namespace LensCore {

// Focal range of a catalog in millimetres, padded for the range control.
struct FocalBounds
{
    double low = 0;
    double high = 0;

    friend bool operator==(const FocalBounds &, const FocalBounds &) = default;

    // Absent when no lens has a focal length.
    static std::optional<FocalBounds> compute(const QList<LensPtr> &lenses);
};

} // namespace LensCore
