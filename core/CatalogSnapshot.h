#pragma once

#include "core/CatalogCounts.h"
#include "core/FocalBounds.h"
#include "core/Lens.h"
#include "core/RawDefinition.h"
#include "core/RawManufacturer.h"
#include "core/RawSeries.h"
#include "core/RawSource.h"

#include <QList>
#include <QString>
#include <QtGlobal>

#include <optional>

namespace LensCore {

// The mapped catalog as the rest of the application sees it. Every list keeps the
// artifact's document order, duplicates included; `lenses` has one lens per definition,
// in the same order. Treated as immutable once built; copies share their lists and
// lenses, so any thread may read it.
struct CatalogSnapshot
{
    QString sha256;         // digest of the artifact bytes, as given to the mapper
    qint64 version = 0;     // the artifact's version
    QString catalogVersion; // "v" followed by version
    QString asOf;           // greatest retrieval date of the sources, or "—"
    QList<RawManufacturer> manufacturers;
    QList<RawSeries> series;
    QList<RawSource> sources;
    QList<LensPtr> lenses;
    std::optional<FocalBounds> focalBounds; // absent when no lens has a focal length
    CatalogCounts counts;                   // sizes of the artifact's four lists

    // Every definition record, in document order. The lenses hold them, so this list is
    // built on each call rather than kept twice.
    QList<RawDefinition> definitions() const;
};

} // namespace LensCore
