/*
 * Gives store tests a fixed catalog and the means to wait for a publication. SnapshotBuilder
 * collects records in call order, and build() derives the totals and focal bounds from what was
 * collected. A lens is linked to its brand and series at the moment it is added, so those records
 * have to come first. sampleCatalog() is the ready-made result; the remaining helpers reach the
 * store's timer, run the event loop until it has fired, and reduce lenses to their ids for
 * comparison.
 */
#pragma once

#include "Optarium/Store/CatalogStore.h"

#include "core/CatalogSnapshot.h"
#include "core/FocalBounds.h"
#include "core/Lens.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QHash>
#include <QTimer>

#include <algorithm>
#include <memory>

namespace StoreTest {

using namespace Qt::Literals::StringLiterals;

// Builds a catalog snapshot by hand: lenses find their series and manufacturer
// by key as the mapper finds them, the first record of a key winning.
class SnapshotBuilder
{
public:
    SnapshotBuilder &brand(const QString &key, const QString &name)
    {
        m_snapshot.manufacturers.append({.stableKey = key, .displayName = name});
        return *this;
    }

    SnapshotBuilder &series(const LensCore::RawSeries &series)
    {
        // The list keeps duplicates too, while the hash below keeps the first record of a key. The
        // check is needed because QHash::insert() would replace the earlier entry.
        m_snapshot.series.append(series);
        if (!m_series.contains(series.stableKey))
            m_series.insert(series.stableKey, std::make_shared<const LensCore::RawSeries>(series));
        return *this;
    }

    // An unknown series key yields a null series and an unknown manufacturer key a null maker; the
    // lens is added all the same. ghost in the sample catalog takes both paths.
    SnapshotBuilder &lens(const LensCore::RawDefinition &def)
    {
        // The const reference makes begin() and end() the const ones, so the search does not
        // detach the list.
        const auto &makers = m_snapshot.manufacturers;
        const auto maker = std::find_if(makers.begin(), makers.end(), [&](const auto &m) {
            return m.stableKey == def.manufacturerKey;
        });
        m_snapshot.lenses.append(LensCore::Lens::make(def, m_series.value(def.seriesKey),
                                                      maker == makers.end() ? nullptr : &*maker));
        return *this;
    }

    SnapshotBuilder &source(const QString &id)
    {
        m_snapshot.sources.append({.sourceId = id});
        return *this;
    }

    LensCore::CatalogSnapshot build() const
    {
        // Works on a copy, so the builder stays unchanged and can be extended and built again.
        LensCore::CatalogSnapshot snapshot = m_snapshot;
        snapshot.version = 3;
        snapshot.catalogVersion = u"v3"_s;
        snapshot.asOf = u"2024-11-30"_s;
        // Bounds and counts are taken here, once the lists are complete. Duplicate records count
        // as well, since the lists hold them.
        snapshot.focalBounds = LensCore::FocalBounds::compute(snapshot.lenses);
        snapshot.counts = {snapshot.manufacturers.size(), snapshot.series.size(),
                           snapshot.lenses.size(), snapshot.sources.size()};
        return snapshot;
    }

private:
    LensCore::CatalogSnapshot m_snapshot;
    // The first series record of each key, shared by the lenses that name it.
    QHash<QString, std::shared_ptr<const LensCore::RawSeries>> m_series;
};

// A small catalog that exercises every filter:
//   alpha   ARRI prime, spherical, 35 mm, T1.8, PL LDS, full frame
//   bravo   ARRI prime, spherical, 50 mm, T2.8, PL LDS, full frame
//   charlie Cooke prime, anamorphic 2x, 40 mm, T2.81, PL, Super 35
//   cafe    Zeiss zoom, 24-70 mm, T2.8000000005, Canon EF + Sony E, full frame
//   ghost   brand and series without records, no focal length, no aperture
inline LensCore::CatalogSnapshot sampleCatalog()
{
    using LensCore::RawSeries;
    // The builder is a temporary that lives to the end of this statement, which is long enough
    // because build() returns by value. The apertures are deliberate neighbours: cafe lies
    // 0.0000000005 above bravo's 2.8 and charlie 0.01 above it, so rounding them would lose the
    // difference. No source is added, so that count is 0.
    return SnapshotBuilder()
        .brand(u"arri"_s, u"ARRI"_s)
        .brand(u"cooke"_s, u"Cooke"_s)
        .brand(u"zeiss"_s, u"Zeiss"_s)
        .series({.stableKey = u"arri-sp"_s,
                 .manufacturerKey = u"arri"_s,
                 .displayName = u"Signature"_s,
                 .lensType = u"prime"_s,
                 .mounts = QStringList{u"PL LDS"_s},
                 .coverage = u"Full Frame"_s})
        .series({.stableKey = u"cooke-an"_s,
                 .manufacturerKey = u"cooke"_s,
                 .displayName = u"Anamorphic"_s,
                 .lensType = u"prime"_s,
                 .opticalFormat = u"anamorphic"_s,
                 .mounts = QStringList{u"PL"_s},
                 .coverage = u"Super 35"_s,
                 .squeezeFactor = 2.0})
        .series({.stableKey = u"zeiss-zm"_s,
                 .manufacturerKey = u"zeiss"_s,
                 .displayName = u"Compact"_s,
                 .lensType = u"zoom"_s,
                 .mounts = QStringList{u"Canon EF"_s, u"Sony E"_s},
                 .coverage = u"Full Frame"_s})
        .lens({.stableKey = u"alpha"_s,
               .manufacturerKey = u"arri"_s,
               .seriesKey = u"arri-sp"_s,
               .displayName = u"Alpha"_s,
               .focalLengthMm = 35,
               .apertureStart = 1.8})
        .lens({.stableKey = u"bravo"_s,
               .manufacturerKey = u"arri"_s,
               .seriesKey = u"arri-sp"_s,
               .displayName = u"Bravo"_s,
               .focalLengthMm = 50,
               .apertureStart = 2.8})
        .lens({.stableKey = u"charlie"_s,
               .manufacturerKey = u"cooke"_s,
               .seriesKey = u"cooke-an"_s,
               .displayName = u"Charlie"_s,
               .focalLengthMm = 40,
               .apertureStart = 2.81})
        .lens({.stableKey = u"cafe"_s,
               .manufacturerKey = u"zeiss"_s,
               .seriesKey = u"zeiss-zm"_s,
               .displayName = u"Caf\u00e9"_s,
               .focalFromMm = 24,
               .focalToMm = 70,
               .apertureStart = 2.8000000005})
        .lens({.stableKey = u"ghost"_s,
               .manufacturerKey = u"phantom"_s,
               .seriesKey = u"phantom-x"_s,
               .displayName = u"Mystery\tLens"_s})
        .build();
}

// Finds the timer by its object name among the store's children. The result is null when no child
// has that name, and runPendingPublication() uses it unchecked, so the name here must match the
// one the store gives its timer.
inline QTimer *publishTimer(const Optarium::CatalogStore &store)
{
    return store.findChild<QTimer *>(u"publishTimer"_s);
}

// Lets a pending zero-delay publication run.
inline void runPendingPublication(const Optarium::CatalogStore &store)
{
    const QTimer *timer = publishTimer(store);
    // Bounds the wait to five seconds. A single-shot timer turns inactive when it fires, which
    // ends the loop early; with nothing pending the loop is not entered at all. Running out of
    // time is not reported here, so it shows in the caller's own expectations.
    const QDeadlineTimer deadline(5000);
    while (timer->isActive() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
}

// Keeps the order of the list, so a comparison also checks how the lenses are sorted.
inline QStringList ids(const QList<LensCore::LensPtr> &lenses)
{
    QStringList out;
    for (const auto &lens : lenses)
        out.append(lens->id());
    return out;
}

} // namespace StoreTest
