#pragma once

#include <QString>
#include <QStringList>

#include <optional>

namespace LensCore {

// A manufacturer (shown as a brand) as the catalog holds it. Plain value;
// build with designated initialisers, optional fields default to absent.
struct RawManufacturer
{
    QString stableKey;
    QString displayName;
    std::optional<QStringList> aliases = {};

    friend bool operator==(const RawManufacturer &, const RawManufacturer &) = default;
};

} // namespace LensCore
