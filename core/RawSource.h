#pragma once

#include <QString>

#include <optional>

namespace LensCore {

// A data source as the catalog holds it. Plain value; build with designated
// initialisers, optional fields default to absent.
struct RawSource
{
    QString sourceId;
    std::optional<QString> name = {};
    std::optional<QString> publisher = {};
    std::optional<QString> type = {}; // kind code, see Catalog::sourceKind
    std::optional<QString> urlOrReference = {};

    friend bool operator==(const RawSource &, const RawSource &) = default;
};

} // namespace LensCore
