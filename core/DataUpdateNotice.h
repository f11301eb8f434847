#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <optional>

namespace LensCore {

class JsonReader;

// What changed when a new catalog version replaced the previous one. A plain
// value; safe to copy between threads.
struct DataUpdateNotice
{
    std::optional<QString> version; // catalog version text of the new catalog, e.g. "v12"
    std::optional<QString> date;    // as-of text of the new catalog
    qint64 lensesAdded = 0;
    qint64 lensesRemoved = 0;
    qint64 lensesChanged = 0;
    qint64 seriesAdded = 0;
    qint64 seriesRemoved = 0;
    QStringList newBrands; // display names, in code-point order
    qint64 totalLenses = 0;

    bool operator==(const DataUpdateNotice &) const = default;

    // The notice for replacing the artifact `oldArtifact` by `newArtifact`,
    // compared on their generic JSON structure. Absent when nothing counted
    // changed or either input is not a JSON object; never throws.
    static std::optional<DataUpdateNotice> diff(const QByteArray &oldArtifact,
                                                const QByteArray &newArtifact,
                                                const std::optional<QString> &version,
                                                const std::optional<QString> &asOf);

    // One line for the update banner, e.g. "v12 · +3 lenses · 4 updated".
    QString shortSummary() const;
    // Whether anything counted changed; the total does not count.
    bool hasChanges() const;

    // Compact JSON, keys in field order, absent version and date left out.
    QByteArray toJson() const;
    // Strict reading: the seven counts and lists are required with their JSON
    // types; version and date may be missing or null. Absent on any failure.
    static std::optional<DataUpdateNotice> fromJson(const QByteArray &json);
    // The same reading inside a larger document; throws JsonDecodeError.
    static DataUpdateNotice read(const JsonReader &in);
};

} // namespace LensCore
