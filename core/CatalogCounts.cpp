/*
 * Carries the four record counts between a JSON object and the struct, using the same key names in
 * both directions.
 */
#include "core/CatalogCounts.h"

#include "core/JsonReader.h"

using namespace Qt::Literals::StringLiterals;

namespace LensCore {

CatalogCounts CatalogCounts::read(const JsonReader &reader)
{
    // The initialisers run in order, so the first bad key throws and no partly filled value is
    // returned.
    return CatalogCounts{
        .manufacturers = reader.integer("manufacturers"_L1),
        .series = reader.integer("series"_L1),
        .definitions = reader.integer("definitions"_L1),
        .sources = reader.integer("sources"_L1),
    };
}

QJsonObject CatalogCounts::toJson() const
{
    return QJsonObject{
        {"manufacturers"_L1, manufacturers},
        {"series"_L1, series},
        {"definitions"_L1, definitions},
        {"sources"_L1, sources},
    };
}

} // namespace LensCore
