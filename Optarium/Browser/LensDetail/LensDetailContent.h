#pragma once

#include "core/Lens.h"
#include "core/RawSource.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <optional>

namespace Optarium {

// What the lens detail pane shows for one lens, without pixels.
namespace LensDetailContent {

// The stored unit preferences, with their defaults.
struct Units
{
    QString dist = QStringLiteral("both");
    QString weight = QStringLiteral("kg");
    QString dim = QStringLiteral("mm");
};

struct Tile
{
    QString label;
    QString value;
    bool operator==(const Tile &) const = default;
};

// A row of the lens data; an absent value reads "Not published".
struct SpecRow
{
    QString label;
    std::optional<QString> value;
    bool operator==(const SpecRow &) const = default;
};

struct SourceCard
{
    QString title;
    QString subtitle;
    bool document = false;
    // Only an http or https address with a host opens; the card is clickable exactly then.
    std::optional<QUrl> url;
    std::optional<QString> host;
    bool operator==(const SourceCard &) const = default;
};

// The focal text when the lens has a focal length, else its display name.
QString focalOrName(const LensCore::Lens &lens);
// The series name and focalOrName: the pane's title and the window's.
QString title(const LensCore::Lens &lens);
// A sibling chip: the focal text without "mm", else the display name.
QString siblingText(const LensCore::Lens &lens);
// A sibling chip's name for a reader, which tells the lens from a sibling of the same focal
// length: the lens's own title (its display name, with its variant when the name lacks it).
QString siblingName(const LensCore::Lens &lens);
// The sticky header's pill: "Sph", or "Ana" with the squeeze ("Ana 1.8×").
QString pillText(const LensCore::Lens &lens);

QList<Tile> tiles(const LensCore::Lens &lens, const Units &units);
// Always fifteen rows, in their fixed order.
QList<SpecRow> specRows(const LensCore::Lens &lens, const Units &units);
// The definition's, the enrichment and the series' source ids, first occurrence kept.
QStringList sourceIds(const LensCore::Lens &lens);
SourceCard sourceCard(const LensCore::RawSource &source);
// Each word's first letter upper case, the rest lower case.
QString capitalizeWords(const QString &text);

} // namespace LensDetailContent
} // namespace Optarium
