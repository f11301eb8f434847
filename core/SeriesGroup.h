#pragma once

#include "core/Lens.h"
#include "core/RawSeries.h"
#include "core/SeriesOrder.h"

#include <QList>
#include <QString>

#include <memory>

namespace LensCore {

// One series in the grouped list.
struct SeriesGroup
{
    QString id;                              // the series' stable key
    std::shared_ptr<const RawSeries> series; // null when the key matched none
    QString name;
    QList<LensPtr> lenses; // those passing the current filters, display order
    QList<LensPtr> all;    // every lens of the series in the catalog

    // Of the first filtered lens; false when none passes.
    bool isAnamorphic() const;
    QString title() const;       // "Name · Prime", "Name · Zoom" or "Name"
    QString spokenTitle() const; // "Name, Prime", "Name, Zoom" or "Name"
    SeriesOrder order() const;
};

// One brand with its series groups, in series order.
struct BrandGroup
{
    QString id; // the manufacturer's stable key
    QString name;
    QList<SeriesGroup> series;

    // Filtered lenses over all its series.
    qint64 lensCount() const;
};

} // namespace LensCore
