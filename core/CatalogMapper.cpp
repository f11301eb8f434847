/*
 * Copies the records of a decoded artifact into a CatalogSnapshot, normalising a few values on the
 * way. Both snapshot overloads run the same build and differ only in how definitions reach it:
 * from a list, or pulled one at a time. build fills the manufacturer, series and source lists
 * first, indexes manufacturers and series by key, then turns each definition into a lens through
 * those indexes. The focal bounds come last because they are computed from the finished lenses.
 */
#include "core/CatalogMapper.h"

#include "core/CodePointOrder.h"
#include "core/FocalLength.h"
#include "core/TextPool.h"

#include <QHash>
#include <QTextBoundaryFinder>

#include <algorithm>
#include <memory>

namespace LensCore {

using namespace Qt::Literals::StringLiterals;

namespace {

RawManufacturer mapManufacturer(const PublishedCatalogManufacturer &m)
{
    return {.stableKey = m.stableKey, .displayName = m.displayName, .aliases = m.aliases};
}

RawSeries mapSeries(const PublishedCatalogSeries &s)
{
    return {
        .stableKey = s.stableKey,
        .manufacturerKey = s.manufacturerStableKey,
        .displayName = s.displayName,
        .aliases = s.aliases,
        .lensType = s.lensKind,
        .opticalFormat = s.opticalFormat,
        .mounts = s.mounts,
        .coverage = s.coverage,
        .imageCircleMm = s.imageCircleMm,
        .squeezeFactor = s.squeezeFactor,
        .sourceIds = s.sourceIds,
    };
}

// Only the exact lower-case codes name a unit.
std::optional<QString> apertureUnit(const QString &unit)
{
    if (unit == u"t"_s)
        return u"T"_s;
    if (unit == u"f"_s)
        return u"F"_s;
    // An upper-case "T" or any other text ends up here as absent; Fmt::aperture then prints the
    // number with a T.
    return std::nullopt;
}

RawDefinition mapDefinition(const PublishedCatalogDefinition &d)
{
    // The manufacturer and series keys are copied unresolved, and build looks them up afterwards.
    // The mode "unspecified" becomes absent, while any other mode passes through unchanged.
    return {
        .stableKey = d.stableKey,
        .manufacturerKey = d.manufacturerStableKey,
        .seriesKey = d.seriesStableKey,
        .displayName = d.displayName,
        .variant = d.variantKey,
        .lensType = d.lensKind,
        .opticalFormat = d.opticalFormat,
        .focalLengthMm = FocalLength::known(d.focalLengthMm),
        .focalFromMm = FocalLength::known(d.zoomFromMm),
        .focalToMm = FocalLength::known(d.zoomToMm),
        .apertureUnit = apertureUnit(d.apertureUnit),
        .apertureMode =
            d.apertureMode == u"unspecified"_s ? std::nullopt : std::optional(d.apertureMode),
        .apertureStart = d.apertureStart,
        .apertureEnd = d.apertureEnd,
        .mounts = d.mounts,
        .coverage = d.coverage,
        .imageCircleMm = d.imageCircleMm,
        .squeezeFactor = d.squeezeFactor,
        .minimumFocusM = d.minimumFocusM,
        .minimumAperture = d.minimumAperture,
        .frontDiameterMm = d.frontDiameterMm,
        .filterThreadMm = d.filterThreadMm,
        .filterThreadStatus = d.filterThreadStatus,
        .weightKg = d.weightKg,
        .lengthMm = d.lengthMm,
        .irisBlades = d.irisBlades,
        .sourceIds = d.sourceIds,
        .enrichmentSourceIds = d.enrichmentSourceIds,
    };
}

// The first `count` characters as a reader counts them (grapheme clusters), so that a cut
// never splits a surrogate pair or a letter from its accent.
QString firstCharacters(const QString &text, int count)
{
    // ASCII without a carriage return (CR LF is one character) cuts by code unit; the
    // character after the cut is checked too, as it might combine with the last one.
    const qsizetype checked = std::min(text.size(), qsizetype(count) + 1);
    // With a count of 10, up to 11 code units are checked. If ten ASCII letters are followed by a
    // combining accent, the eleventh unit fails the test and the boundary search below decides.
    bool plain = true;
    for (qsizetype i = 0; i < checked && plain; ++i)
        plain = text.at(i).unicode() < 0x80 && text.at(i) != u'\r';
    if (plain)
        return text.left(count);
    QTextBoundaryFinder characters(QTextBoundaryFinder::Grapheme, text);
    qsizetype end = 0;
    // A text with fewer than count characters stops at its own end. toNextBoundary gives -1 when
    // it finds no further boundary, and the whole text is then returned.
    for (int i = 0; i < count && end >= 0 && end < text.size(); ++i)
        end = characters.toNextBoundary();
    return end < 0 ? text : text.left(end);
}

RawSource mapSource(const PublishedCatalogSource &s)
{
    // The URL wins when a source has both a URL and a reference.
    return {
        .sourceId = s.stableKey,
        .name = s.displayName,
        .publisher = s.publisher,
        .type = s.sourceKind,
        .urlOrReference = s.sourceUrl ? s.sourceUrl : s.sourceReference,
    };
}

} // namespace

namespace {

// `eachDefinition(f)` calls f with every definition in document order.
template <typename Definitions>
CatalogSnapshot build(const PublishedOptariumArtifact &from, qsizetype definitionCount,
                      const Definitions &eachDefinition, const QString &sha256)
{
    CatalogSnapshot out;
    out.sha256 = sha256;
    out.version = from.version;
    out.catalogVersion = u'v' + QString::number(from.version);
    out.counts = from.counts();
    // The definitions may be streamed rather than held in from.definitions, so the caller's count
    // replaces the size of that list. The same number reserves room for the lenses below.
    out.counts.definitions = definitionCount;

    out.manufacturers.reserve(from.manufacturers.size());
    for (const PublishedCatalogManufacturer &m : from.manufacturers)
        out.manufacturers.push_back(mapManufacturer(m));

    out.series.reserve(from.series.size());
    for (const PublishedCatalogSeries &s : from.series)
        out.series.push_back(mapSeries(s));

    out.sources.reserve(from.sources.size());
    for (const PublishedCatalogSource &s : from.sources)
        out.sources.push_back(mapSource(s));

    // First record of a repeated key wins. The manufacturer pointers stay valid because
    // out.manufacturers is not changed while the lenses are built.
    QHash<QString, const RawManufacturer *> brands;
    brands.reserve(out.manufacturers.size());
    for (const RawManufacturer &m : std::as_const(out.manufacturers)) {
        if (!brands.contains(m.stableKey))
            brands.insert(m.stableKey, &m);
    }
    QHash<QString, std::shared_ptr<const RawSeries>> seriesByKey;
    seriesByKey.reserve(out.series.size());
    for (const RawSeries &s : std::as_const(out.series)) {
        // Each distinct series is copied once into shared ownership, so its lenses can hold the
        // same record without depending on the storage of out.series.
        if (!seriesByKey.contains(s.stableKey))
            seriesByKey.insert(s.stableKey, std::make_shared<const RawSeries>(s));
    }

    // One pool serves all lenses of this build. It is local to the call, so threads that map at
    // the same time do not share it.
    TextPool pool;
    out.lenses.reserve(definitionCount);
    eachDefinition([&](const PublishedCatalogDefinition &published) {
        RawDefinition d = mapDefinition(published);
        // Both lookups read keys from d, so they must come before d is moved into the lens. A key
        // without a record gives a null series or brand, which is passed on as such.
        std::shared_ptr<const RawSeries> series = seriesByKey.value(d.seriesKey);
        const RawManufacturer *brand = brands.value(d.manufacturerKey);
        out.lenses.push_back(Lens::make(std::move(d), std::move(series), brand, &pool));
    });

    // Dates are compared as text: the first ten characters of an ISO timestamp.
    std::optional<QString> newest;
    for (const PublishedCatalogSource &s : from.sources) {
        // For example, "2024-05-01T08:00:00Z" becomes "2024-05-01". Year, month and day have fixed
        // widths in this form, so text order is also date order.
        QString day = firstCharacters(s.retrievedAt, 10);
        if (!newest || codePointLess(*newest, day))
            newest = std::move(day);
    }
    // The dash appears only when there are no sources, since the first source always sets newest.
    out.asOf = newest.value_or(u"\u2014"_s);

    out.focalBounds = FocalBounds::compute(out.lenses);
    return out;
}

} // namespace

CatalogSnapshot CatalogMapper::snapshot(const PublishedOptariumArtifact &from,
                                        const QString &sha256)
{
    return build(
        from, from.definitions.size(),
        [&](const auto &map) {
            for (const PublishedCatalogDefinition &d : from.definitions)
                map(d);
        },
        sha256);
}

CatalogSnapshot
CatalogMapper::snapshot(const PublishedOptariumArtifact &from, qsizetype definitionCount,
                        const std::function<std::optional<PublishedCatalogDefinition>()> &next,
                        const QString &sha256)
{
    return build(
        from, definitionCount,
        [&](const auto &map) {
            // The first absent result ends the loop. d is destroyed at the end of each pass,
            // before next is called again, so one decoded definition is held here at a time.
            while (std::optional<PublishedCatalogDefinition> d = next())
                map(*d);
        },
        sha256);
}

} // namespace LensCore
