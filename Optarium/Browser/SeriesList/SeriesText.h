#pragma once

#include "Optarium/Kit/Palette.h"
#include "Optarium/Kit/Pill.h"

#include "core/Lens.h"
#include "core/SeriesGroup.h"

#include <QList>
#include <QString>
#include <QStringList>

namespace Optarium {

// The texts of a series row and of the lens lines in its card. Pure; main thread or any.

struct PillText
{
    QString text;
    Kit::Pill::Kind kind = Kit::Pill::Kind::Neutral;

    friend bool operator==(const PillText &, const PillText &) = default;
};

// One run of a styled text.
struct TextRun
{
    QString text;
    Kit::Color color = Kit::Color::Fg;
    qreal opacity = 1.0;
    bool semibold = false;

    friend bool operator==(const TextRun &, const TextRun &) = default;
};
using StyledText = QList<TextRun>;

QString plainText(const StyledText &text);

// The unit settings a card reads ("unitDist", "unitWeight", "unitDim").
struct Units
{
    QString dist = QStringLiteral("both");
    QString weight = QStringLiteral("kg");
    QString dim = QStringLiteral("mm");

    friend bool operator==(const Units &, const Units &) = default;
};

using LensList = QList<LensCore::LensPtr>;

// "24–70mm" from the lowest short end to the highest long end; "—" without focal data.
QString seriesFocalSpanText(const LensList &lenses);
// "T1.5" or "T1.5–2.8", the unit of the first lens with an aperture; empty without one.
QString seriesFastestApertureText(const LensList &lenses);
// Distinct mounts in order of first appearance.
QStringList seriesMountNames(const LensList &lenses);
// "Ana", "Ana 1.5×/2×" or "Sph".
PillText seriesPill(const LensCore::SeriesGroup &group);
// "3/7" when some lenses are filtered out, else "7".
QString seriesCountText(const LensCore::SeriesGroup &group);

StyledText labeledSpecText(const QString &label, const QString &value, Kit::Color color);
// Close focus, front diameter, weight and length in the chosen units, three spaces apart;
// "No published dimensions" when the lens has none of them.
StyledText lensDimensionStrip(const LensCore::Lens &lens, const Units &units);
// The lens's focal text, or its display name without focal data.
QString lensLineTitle(const LensCore::Lens &lens);

// Series of a brand by optical format, for its header's pills.
struct BrandFormatCounts
{
    int spherical = 0;
    int anamorphic = 0;

    friend bool operator==(const BrandFormatCounts &, const BrandFormatCounts &) = default;
};
BrandFormatCounts brandFormatCounts(const LensCore::BrandGroup &group);

// How much of a brand header's line its two texts get from what the series badge, the pills
// and the gaps leave, so neither runs into the pills. The name is elided into its room; the
// lens count is never cut (a cut number reads as another number): it is shown whole while the
// name keeps at least half the room (or all it needs), else left out for the name. Widths in
// points; `pills` is 0 without pills.
struct BrandHeaderRoom
{
    qreal name = 0;
    qreal lenses = 0;

    friend bool operator==(const BrandHeaderRoom &, const BrandHeaderRoom &) = default;
};
BrandHeaderRoom brandHeaderRoom(qreal width, qreal name, qreal seriesBadge, qreal lenses,
                                qreal pills);

// One line of the share bars.
struct BarRow
{
    QString label;
    qint64 count = 0;
    qint64 total = 0;
    qint64 series = 0;
    Kit::Color labelColor = Kit::Color::Fg2;
    Kit::Color barColor = Kit::Color::Fg2;

    double fraction() const { return total > 0 ? double(count) / double(total) : 0.0; }
    friend bool operator==(const BarRow &, const BarRow &) = default;
};
// "Total", "Spherical", "Anamorphic".
QList<BarRow> shareBars(const LensList &lenses);
// The same from the grouped results, which hold every listed lens once: one pass without
// hashing a key per lens.
QList<BarRow> shareBars(const QList<LensCore::BrandGroup> &groups);

// The list's text when nothing passes: depends on whether the brand filter is an empty set.
QString emptyListText(bool noBrandPicked);

} // namespace Optarium
