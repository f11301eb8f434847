#pragma once

#include <QString>
#include <QStringList>

#include <optional>

namespace LensCore {

// One lens definition as the catalog holds it. Plain value; build with
// designated initialisers, optional fields default to absent. Lengths in
// millimetres, distances in metres, weights in kilograms.
struct RawDefinition
{
    QString stableKey;
    QString manufacturerKey;
    QString seriesKey;
    QString displayName;
    std::optional<QString> variant = {};
    std::optional<QString> lensType = {};
    std::optional<QString> opticalFormat = {};
    std::optional<double> focalLengthMm = {}; // only finite values above zero
    std::optional<double> focalFromMm = {};   // only finite values above zero
    std::optional<double> focalToMm = {};     // only finite values above zero
    std::optional<QString> apertureUnit = {}; // "T" or "F"
    std::optional<QString> apertureMode = {};
    std::optional<double> apertureStart = {};
    std::optional<double> apertureEnd = {};
    std::optional<QStringList> mounts = {};
    std::optional<QString> coverage = {};
    std::optional<double> imageCircleMm = {};
    std::optional<double> squeezeFactor = {};
    std::optional<double> minimumFocusM = {};
    std::optional<double> minimumAperture = {};
    std::optional<double> frontDiameterMm = {};
    std::optional<double> filterThreadMm = {};
    std::optional<QString> filterThreadStatus = {};
    std::optional<double> weightKg = {};
    std::optional<double> lengthMm = {};
    std::optional<double> irisBlades = {};
    std::optional<QStringList> sourceIds = {};
    std::optional<QStringList> enrichmentSourceIds = {};

    friend bool operator==(const RawDefinition &, const RawDefinition &) = default;
};

} // namespace LensCore
