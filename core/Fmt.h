#pragma once

#include "core/RawDefinition.h"

#include <QString>

#include <optional>
#include <utility>

namespace LensCore {

// Display text of catalog numbers. Always "." as the decimal point, whatever
// the locale. Pure; any thread.
namespace Fmt {

// A value in the user's unit preference: the primary text and, when the
// preference asks for both, the other form to show after it.
using UnitText = std::pair<QString, std::optional<QString>>;

// Fixed-point with the given decimals, rounded as C's "%.Nf" rounds the stored
// binary value (0.125 -> "0.12"), then trailing zeros and a trailing point
// dropped. Whole numbers keep their zeros ("10"). Non-finite values read as
// C prints them ("inf", "nan").
QString num(double value, int decimals);
// "24–70mm", "50mm", or "—" when f0 is missing.
QString focal(std::optional<double> f0, std::optional<double> f1);
// "T1.5", "F2.8–4", or empty when the definition has no aperture.
QString aperture(const RawDefinition &def);
// Metres as whole feet and inches ("1′6″"); "—" for a non-finite value or
// one whose feet do not fit 64 bits.
QString ftin(double metres);
// unit "m", "ft", or anything else for both.
UnitText dist(double metres, const QString &unit);
// unit "lb", "both", or anything else for kilograms.
UnitText weight(double kilograms, const QString &unit);
// unit "in", "both", or anything else for millimetres.
UnitText dim(double millimetres, const QString &unit);
QString joined(const UnitText &value);

} // namespace Fmt
} // namespace LensCore
