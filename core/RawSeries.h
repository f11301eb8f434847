#pragma once

#include <QString>
#include <QStringList>

#include <optional>

namespace LensCore {

// A lens series as the catalog holds it. Plain value; build with designated
// initialisers, optional fields default to absent. An absent list and an
// empty list are different values.
struct RawSeries
{
    QString stableKey;
    QString manufacturerKey;
    QString displayName;
    std::optional<QStringList> aliases = {};
    std::optional<QString> lensType = {};      // "prime", "zoom" or other
    std::optional<QString> opticalFormat = {}; // "anamorphic" or other
    std::optional<QStringList> mounts = {};
    std::optional<QString> coverage = {};
    std::optional<double> imageCircleMm = {};
    std::optional<double> squeezeFactor = {};
    std::optional<QStringList> sourceIds = {};

    friend bool operator==(const RawSeries &, const RawSeries &) = default;
};

} // namespace LensCore
