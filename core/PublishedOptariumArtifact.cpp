/*
 * Turns the JSON bytes of a catalog artifact into plain records, one reader function per record
 * kind. Both forms of decode() parse the bytes, take the head fields, manufacturers and series
 * through readHead(), then read definitions and finally sources. They differ only in where a
 * definition goes: into the artifact's list, or straight to a callback. No state is kept between
 * calls, and a failure leaves by exception, so no partial artifact is returned.
 */
#include "core/PublishedOptariumArtifact.h"

#include "core/JsonReader.h"

namespace LensCore {

using namespace Qt::Literals::StringLiterals;

namespace {

// Values that recur across records share one string each.
constexpr auto Repeated = JsonReader::Texts::Repeated;

PublishedCatalogManufacturer readManufacturer(const JsonReader &r)
{
    return {
        .stableKey = r.text("stableKey"_L1),
        .displayName = r.text("displayName"_L1),
        .aliases = r.textList("aliases"_L1),
    };
}

// Keys read with text() or textList() are required, those read with the opt forms are not: a
// series without "mounts" decodes with the field absent, one without "aliases" refuses the
// document.
PublishedCatalogSeries readSeries(const JsonReader &r)
{
    return {
        .stableKey = r.text("stableKey"_L1),
        .manufacturerStableKey = r.text("manufacturerStableKey"_L1, Repeated),
        .displayName = r.text("displayName"_L1),
        .aliases = r.textList("aliases"_L1),
        .lensKind = r.text("lensKind"_L1, Repeated),
        .opticalFormat = r.text("opticalFormat"_L1, Repeated),
        .mounts = r.optTextList("mounts"_L1, Repeated),
        .coverage = r.optText("coverage"_L1, Repeated),
        .imageCircleMm = r.optNumber("imageCircleMm"_L1),
        .squeezeFactor = r.optNumber("squeezeFactor"_L1),
        .sourceIds = r.textList("sourceIds"_L1, Repeated),
        .notes = r.optText("notes"_L1),
    };
}

PublishedCatalogDefinition readDefinition(const JsonReader &r)
{
    // Designated initialisers must follow the declaration order of the struct and are evaluated in
    // that order. A new field therefore goes at the same position in both places, and its position
    // decides which of two bad keys is reported first.
    return {
        .stableKey = r.text("stableKey"_L1),
        .manufacturerStableKey = r.text("manufacturerStableKey"_L1, Repeated),
        .seriesStableKey = r.text("seriesStableKey"_L1, Repeated),
        .displayName = r.text("displayName"_L1),
        .lensKind = r.text("lensKind"_L1, Repeated),
        .opticalFormat = r.text("opticalFormat"_L1, Repeated),
        .focalLengthMm = r.optNumber("focalLengthMm"_L1),
        .zoomFromMm = r.optNumber("zoomFromMm"_L1),
        .zoomToMm = r.optNumber("zoomToMm"_L1),
        .apertureUnit = r.text("apertureUnit"_L1, Repeated),
        .apertureMode = r.text("apertureMode"_L1, Repeated),
        .apertureStart = r.optNumber("apertureStart"_L1),
        .apertureEnd = r.optNumber("apertureEnd"_L1),
        .variantKey = r.optText("variantKey"_L1, Repeated),
        .mounts = r.optTextList("mounts"_L1, Repeated),
        .coverage = r.optText("coverage"_L1, Repeated),
        .imageCircleMm = r.optNumber("imageCircleMm"_L1),
        .squeezeFactor = r.optNumber("squeezeFactor"_L1),
        .minimumFocusM = r.optNumber("minimumFocusM"_L1),
        .frontDiameterMm = r.optNumber("frontDiameterMm"_L1),
        .filterThreadMm = r.optNumber("filterThreadMm"_L1),
        .weightKg = r.optNumber("weightKg"_L1),
        .minimumAperture = r.optNumber("minimumAperture"_L1),
        .lengthMm = r.optNumber("lengthMm"_L1),
        .irisBlades = r.optNumber("irisBlades"_L1),
        .filterThreadStatus = r.optText("filterThreadStatus"_L1, Repeated),
        .enrichmentSourceIds = r.optTextList("enrichmentSourceIds"_L1, Repeated),
        .sourceIds = r.textList("sourceIds"_L1, Repeated),
        .notes = r.optText("notes"_L1),
    };
}

// The retrieval time stays the text found in the document; nothing here parses it as a date.
PublishedCatalogSource readSource(const JsonReader &r)
{
    return {
        .stableKey = r.text("stableKey"_L1),
        .displayName = r.text("displayName"_L1),
        .publisher = r.optText("publisher"_L1, Repeated),
        .sourceKind = r.text("sourceKind"_L1, Repeated),
        .sourceUrl = r.optText("sourceUrl"_L1),
        .sourceReference = r.optText("sourceReference"_L1),
        .retrievedAt = r.text("retrievedAt"_L1),
    };
}

// Everything before the definitions, read in the same order by both forms of decoding,
// so that a document that fails names the same key path whichever decodes it.
PublishedOptariumArtifact readHead(const JsonReader &r)
{
    // The two empty lists are filled by the decode() that called, after this returns.
    return {
        .registryKey = r.text("registryKey"_L1),
        .schemaVersion = r.integer("schemaVersion"_L1),
        .version = r.integer("version"_L1),
        .manufacturers = r.objectList("manufacturers"_L1, readManufacturer),
        .series = r.objectList("series"_L1, readSeries),
        .definitions = {},
        .sources = {},
    };
}

} // namespace

// Neither decode() consults this set or expectedRegistryKey: a document stating version 3 still
// decodes if its records fit, so acceptance is a separate comparison on the result.
const QSet<qint64> &PublishedOptariumArtifact::supportedSchemaVersions()
{
    static const QSet<qint64> versions{1, 2};
    return versions;
}

PublishedOptariumArtifact PublishedOptariumArtifact::decode(const QByteArray &json)
{
    const JsonReader r = JsonReader::parse(json);
    PublishedOptariumArtifact artifact = readHead(r);
    artifact.definitions = r.objectList("definitions"_L1, readDefinition);
    artifact.sources = r.objectList("sources"_L1, readSource);
    return artifact;
}

// Definitions reach the callback before the sources are read. A bad source therefore throws after
// every definition has been handed over, and whatever the callback built from them must be
// discarded by the caller.
std::pair<PublishedOptariumArtifact, qsizetype>
PublishedOptariumArtifact::decode(const QByteArray &json,
                                  const std::function<void(PublishedCatalogDefinition &&)> &take)
{
    const JsonReader r = JsonReader::parse(json);
    PublishedOptariumArtifact artifact = readHead(r);
    // Each definition is a temporary that ends with its call, so the callback has to move or copy
    // what it wants to keep.
    const qsizetype count =
        r.forEachObject("definitions"_L1, [&](const JsonReader &d) { take(readDefinition(d)); });
    artifact.sources = r.objectList("sources"_L1, readSource);
    // Moved because a local named inside braces would otherwise be copied into the pair.
    return {std::move(artifact), count};
}

// After the callback form of decode() the definitions count here is 0; the real number is the
// second half of the pair it returned.
CatalogCounts PublishedOptariumArtifact::counts() const
{
    return {
        .manufacturers = manufacturers.size(),
        .series = series.size(),
        .definitions = definitions.size(),
        .sources = sources.size(),
    };
}

} // namespace LensCore
