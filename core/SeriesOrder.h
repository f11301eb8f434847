#pragma once

#include "core/RawSeries.h"

#include <QString>
#include <QStringView>
#include <QtGlobal>

namespace LensCore {

// Sort key of a series: by name (case-insensitive, current locale), prime
// before zoom before other kinds, then by stable key, then by exact name.
struct SeriesOrder
{
    QString name;
    qint64 kindRank = 2; // 0 prime, 1 zoom, 2 any other or absent kind
    QString stableKey;

    // Rank of a series' lens type: exact "prime" 0, exact "zoom" 1, else 2
    // (also for no series).
    static qint64 rankOf(const RawSeries *series);
    // The name followed by the separator and "Prime" or "Zoom" for those ranks.
    static QString titled(const QString &name, qint64 kindRank, QStringView separator);

    friend bool operator==(const SeriesOrder &, const SeriesOrder &) = default;
    // Names collate under the current default locale. Thread-safe.
    friend bool operator<(const SeriesOrder &a, const SeriesOrder &b);
    friend bool operator>(const SeriesOrder &a, const SeriesOrder &b) { return b < a; }
    friend bool operator<=(const SeriesOrder &a, const SeriesOrder &b) { return !(b < a); }
    friend bool operator>=(const SeriesOrder &a, const SeriesOrder &b) { return !(a < b); }
};

} // namespace LensCore
