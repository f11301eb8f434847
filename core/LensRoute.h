#pragma once

#include <QHashFunctions>
#include <QString>

namespace LensCore {

// Navigation value naming one lens.
struct LensRoute
{
    QString id;

    friend bool operator==(const LensRoute &, const LensRoute &) = default;
};

inline size_t qHash(const LensRoute &route, size_t seed = 0) noexcept
{
    return qHash(route.id, seed);
}

} // namespace LensCore
