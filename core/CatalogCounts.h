#pragma once

#include <QJsonObject>
#include <QtGlobal>

namespace LensCore {

class JsonReader;

// Numbers of records of each kind: of a catalog, an artifact or a manifest.
struct CatalogCounts
{
    qint64 manufacturers = 0;
    qint64 series = 0;
    qint64 definitions = 0;
    qint64 sources = 0;

    friend bool operator==(const CatalogCounts &, const CatalogCounts &) = default;

    // JSON form: an object with the four keys, each a required integer; other
    // keys are ignored. Throws JsonDecodeError naming the failing key's path.
    static CatalogCounts read(const JsonReader &reader);
    QJsonObject toJson() const;
};

} // namespace LensCore
