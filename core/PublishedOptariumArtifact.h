#pragma once

#include "core/CatalogCounts.h"

#include <QByteArray>
#include <QLatin1StringView>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QtGlobal>

#include <functional>
#include <optional>
#include <utility>

namespace LensCore {

// The records of a published catalog artifact exactly as the document holds them.
// Decoded only, never written. Lengths in millimetres, distances in metres, weights
// in kilograms. Values are never normalised here; the mapping decides.

struct PublishedCatalogManufacturer
{
    QString stableKey;
    QString displayName;
    QStringList aliases;

    friend bool operator==(const PublishedCatalogManufacturer &,
                           const PublishedCatalogManufacturer &) = default;
};

struct PublishedCatalogSeries
{
    QString stableKey;
    QString manufacturerStableKey;
    QString displayName;
    QStringList aliases;
    QString lensKind;
    QString opticalFormat;
    std::optional<QStringList> mounts = {};
    std::optional<QString> coverage = {};
    std::optional<double> imageCircleMm = {};
    std::optional<double> squeezeFactor = {};
    QStringList sourceIds;
    std::optional<QString> notes = {};

    friend bool operator==(const PublishedCatalogSeries &,
                           const PublishedCatalogSeries &) = default;
};

struct PublishedCatalogDefinition
{
    QString stableKey;
    QString manufacturerStableKey;
    QString seriesStableKey;
    QString displayName;
    QString lensKind;
    QString opticalFormat;
    std::optional<double> focalLengthMm = {};
    std::optional<double> zoomFromMm = {};
    std::optional<double> zoomToMm = {};
    QString apertureUnit;
    QString apertureMode;
    std::optional<double> apertureStart = {};
    std::optional<double> apertureEnd = {};
    std::optional<QString> variantKey = {};
    std::optional<QStringList> mounts = {};
    std::optional<QString> coverage = {};
    std::optional<double> imageCircleMm = {};
    std::optional<double> squeezeFactor = {};
    std::optional<double> minimumFocusM = {};
    std::optional<double> frontDiameterMm = {};
    std::optional<double> filterThreadMm = {};
    std::optional<double> weightKg = {};
    std::optional<double> minimumAperture = {};
    std::optional<double> lengthMm = {};
    std::optional<double> irisBlades = {}; // a number: a fraction is accepted
    std::optional<QString> filterThreadStatus = {};
    std::optional<QStringList> enrichmentSourceIds = {};
    QStringList sourceIds;
    std::optional<QString> notes = {};

    friend bool operator==(const PublishedCatalogDefinition &,
                           const PublishedCatalogDefinition &) = default;
};

struct PublishedCatalogSource
{
    QString stableKey;
    QString displayName;
    std::optional<QString> publisher = {};
    QString sourceKind;
    std::optional<QString> sourceUrl = {};
    std::optional<QString> sourceReference = {};
    QString retrievedAt;

    friend bool operator==(const PublishedCatalogSource &,
                           const PublishedCatalogSource &) = default;
};

// The top-level object of a published catalog artifact. Lists keep document order,
// duplicates included; references between records are not checked.
struct PublishedOptariumArtifact
{
    QString registryKey;
    qint64 schemaVersion = 0;
    qint64 version = 0;
    QList<PublishedCatalogManufacturer> manufacturers;
    QList<PublishedCatalogSeries> series;
    QList<PublishedCatalogDefinition> definitions;
    QList<PublishedCatalogSource> sources;

    // The registry key an acceptable artifact carries (compared as exact text).
    static constexpr QLatin1StringView expectedRegistryKey{"global_optarium"};
    // Schema versions read by this build (all read identically). Built once; thread-safe.
    static const QSet<qint64> &supportedSchemaVersions();

    // Decodes UTF-8 JSON bytes strictly: a required key missing, null or of another type,
    // or an optional key of another type, refuses the whole document. Unknown keys are
    // ignored. Throws JsonDecodeError naming the failing key path.
    static PublishedOptariumArtifact decode(const QByteArray &json);

    // The same decoding, except that each definition goes to `take` as soon as it is read
    // instead of into `definitions`, which stays empty: for a caller that frees the
    // definitions one by one as it maps them. Returns the artifact and the number of
    // definitions; when it throws, `take` may have had some of them.
    static std::pair<PublishedOptariumArtifact, qsizetype>
    decode(const QByteArray &json, const std::function<void(PublishedCatalogDefinition &&)> &take);

    // The numbers of records in the four lists as decoded.
    CatalogCounts counts() const;

    friend bool operator==(const PublishedOptariumArtifact &,
                           const PublishedOptariumArtifact &) = default;
};

} // namespace LensCore
