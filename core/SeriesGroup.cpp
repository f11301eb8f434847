/*
 * Derives titles, sort key and lens count afresh on each call, leaving kind ranking and title
 * wording to SeriesOrder.
 */
#include "core/SeriesGroup.h"

namespace LensCore {

bool SeriesGroup::isAnamorphic() const
{
    return !lenses.isEmpty() && lenses.constFirst()->isAnamorphic();
}

QString SeriesGroup::title() const
{
    // A null series is fine here: rankOf() gives 2 and the title is the bare name.
    return SeriesOrder::titled(name, SeriesOrder::rankOf(series.get()), u" · ");
}

QString SeriesGroup::spokenTitle() const
{
    return SeriesOrder::titled(name, SeriesOrder::rankOf(series.get()), u", ");
}

SeriesOrder SeriesGroup::order() const
{
    return SeriesOrder{name, SeriesOrder::rankOf(series.get()), id};
}

qint64 BrandGroup::lensCount() const
{
    qint64 count = 0;
    for (const SeriesGroup &group : series)
        count += group.lenses.size();
    return count;
}

} // namespace LensCore
