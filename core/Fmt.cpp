#include "core/Fmt.h"

#include "core/FocalLength.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <string_view>

using namespace Qt::Literals::StringLiterals;

namespace LensCore::Fmt {

namespace {

// std::to_chars rounds the exact binary value like C's "%.Nf" (ties to even on
// exact halves) but never consults the locale. A double's exact expansion ends
// within 1074 decimals, so more decimals only add zeros that are dropped
// anyway. The buffer holds the widest finite double (309 digits) with them.
constexpr int maxDecimals = 1074;
using FixedBuffer = char[309 + 2 + maxDecimals + 1];

QLatin1StringView fixed(double value, int decimals, FixedBuffer &buffer)
{
    decimals = std::clamp(decimals, 0, maxDecimals);
    const auto [end, ec] =
        std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, decimals);
    std::string_view text(buffer, ec == std::errc{} ? static_cast<size_t>(end - buffer) : 0);
    if (text.find('.') != std::string_view::npos) {
        while (text.ends_with('0'))
            text.remove_suffix(1);
        if (text.ends_with('.'))
            text.remove_suffix(1);
    }
    return QLatin1StringView(text.data(), static_cast<qsizetype>(text.size()));
}

// Appends in place: lens texts are built for every lens of the catalog.
void appendNum(QString &out, double value, int decimals)
{
    FixedBuffer buffer;
    out += fixed(value, decimals, buffer);
}

} // namespace

QString num(double value, int decimals)
{
    FixedBuffer buffer;
    return fixed(value, decimals, buffer).toString();
}

QString focal(std::optional<double> f0, std::optional<double> f1)
{
    if (!FocalLength::known(f0))
        return u"—"_s;
    const double low = *f0;
    const double high = FocalLength::known(f1).value_or(low);
    QString text;
    text.reserve(16);
    appendNum(text, low, 1);
    if (low != high) {
        text += u'–';
        appendNum(text, high, 1);
    }
    text += "mm"_L1;
    return text;
}

QString aperture(const RawDefinition &def)
{
    if (!def.apertureStart)
        return {};
    QString text;
    text.reserve(16);
    if (def.apertureUnit)
        text += *def.apertureUnit;
    else
        text += u'T';
    appendNum(text, *def.apertureStart, 2);
    if (def.apertureEnd && *def.apertureEnd != *def.apertureStart) {
        text += u'–';
        appendNum(text, *def.apertureEnd, 2);
    }
    return text;
}

QString ftin(double metres)
{
    const double inches = metres / 0.0254;
    const double feet = std::floor(inches / 12);
    // 2^63 is exact as a double; anything outside cannot become a qint64.
    constexpr double limit = 9223372036854775808.0;
    if (!std::isfinite(feet) || feet < -limit || feet >= limit)
        return u"—"_s;
    qint64 wholeFeet = static_cast<qint64>(feet);
    int rest = static_cast<int>(std::round(inches - feet * 12));
    if (rest == 12) {
        // Below 2^63 a double is at most 2^63 - 1024, so this cannot overflow.
        ++wholeFeet;
        rest = 0;
    }
    return QString::number(wholeFeet) + u'′' + QString::number(rest) + u'″';
}

UnitText dist(double metres, const QString &unit)
{
    if (unit == "ft"_L1)
        return {ftin(metres), std::nullopt};
    QString metric = num(metres, 3) + " m"_L1;
    if (unit == "m"_L1)
        return {std::move(metric), std::nullopt};
    return {std::move(metric), ftin(metres)};
}

namespace {

// The metric form, unless the preference names the imperial unit; both for "both".
UnitText inPreference(const QString &unit, QLatin1StringView imperialUnit, QString metric,
                      QString imperial)
{
    if (unit == imperialUnit)
        return {std::move(imperial), std::nullopt};
    if (unit == "both"_L1)
        return {std::move(metric), std::move(imperial)};
    return {std::move(metric), std::nullopt};
}

} // namespace

UnitText weight(double kilograms, const QString &unit)
{
    return inPreference(unit, "lb"_L1, num(kilograms, 3) + " kg"_L1,
                        num(kilograms * 2.20462, 2) + " lb"_L1);
}

UnitText dim(double millimetres, const QString &unit)
{
    return inPreference(unit, "in"_L1, num(millimetres, 1) + " mm"_L1,
                        num(millimetres / 25.4, 2) + " in"_L1);
}

QString joined(const UnitText &value)
{
    if (!value.second)
        return value.first;
    return value.first + u" · "_s + *value.second;
}

} // namespace LensCore::Fmt
