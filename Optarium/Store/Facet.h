#pragma once

#include <QHashFunctions>

#include <array>

namespace Optarium {

// The filter facets of the catalog browser; each keys its own counts and names
// the test that those counts leave out.
enum class Facet { brand, format, type, squeeze, coverage, mount };

inline constexpr std::array<Facet, 6> allFacets{Facet::brand,   Facet::format,   Facet::type,
                                                Facet::squeeze, Facet::coverage, Facet::mount};

inline size_t qHash(Facet facet, size_t seed = 0) noexcept
{
    return ::qHash(static_cast<int>(facet), seed);
}

} // namespace Optarium
