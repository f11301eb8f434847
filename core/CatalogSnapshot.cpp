/*
 * Collects a copy of the definition held by each lens, in lens order.
 */
#include "core/CatalogSnapshot.h"

namespace LensCore {

QList<RawDefinition> CatalogSnapshot::definitions() const
{
    QList<RawDefinition> out;
    out.reserve(lenses.size());
    for (const LensPtr &lens : lenses)
        out.push_back(lens->d());
    return out;
}

} // namespace LensCore
