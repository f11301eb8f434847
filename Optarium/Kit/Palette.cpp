/*
 * Turns colour names into light or dark values and blends colours. The table is indexed by the
 * Color value itself, and the global g_dark picks the column for calls that don't name an
 * appearance. Switching g_dark changes what later calls return but not colours already handed out,
 * so users should look colours up when they paint.
 */
#include "Optarium/Kit/Palette.h"

#include <array>

namespace Optarium::Kit {

namespace {

// One table row per Color. The values are 0xAARRGGBB. A forgotten row would still compile, leaving
// a zeroed one at the end and shifting the colours after the gap, so add rows and enumerators at
// the same position.
struct Entry
{
    const char16_t *name;
    QRgb light;
    QRgb dark;
};

// Order follows Color.
constexpr std::array<Entry, colorCount> entries{{
    {u"qvBg", 0xFFF6F6F3, 0xFF16171A},
    {u"qvCard", 0xFFFFFFFF, 0xFF1F2024},
    {u"qvPop", 0xFFFBFBF9, 0xFF1C1D21},
    {u"qvMuted", 0xFFEEEEEA, 0xFF2B2C31},
    {u"qvBorder", 0xFFE0E0DB, 0xFF35363C},
    {u"qvFg", 0xFF1A1B1F, 0xFFECECEF},
    {u"qvFg2", 0xFF55575E, 0xFFB3B5BC},
    {u"qvFg3", 0xFF8A8C93, 0xFF7F818A},
    {u"qvPrimary", 0xFF1F2126, 0xFFE9E9EC},
    {u"qvPrimaryFg", 0xFFFFFFFF, 0xFF16171A},
    {u"qvIndigo", 0xFF4B4FD6, 0xFF8E95F7},
    {u"qvSph", 0xFF0E7469, 0xFF3FD2BE},
    {u"qvSphMark", 0xFF14A193, 0xFF2FC0AC},
    {u"qvAna", 0xFFB25A0B, 0xFFF5B43C},
    {u"qvAnaMark", 0xFFE38A12, 0xFFE5A02A},
    {u"qvSel", 0xFFE9ECFC, 0xFF2A2E47},
    {u"qvSpecCF", 0xFF7A3FD6, 0xFFC3B2FB},
    {u"qvSpecFront", 0xFF0A6AA3, 0xFF7FCFF8},
    {u"qvSpecWeight", 0xFFB8243F, 0xFFF8A0AE},
    {u"qvSpecLength", 0xFF187A3C, 0xFF86E4A4},
}};

bool g_dark = false;

} // namespace

QString colorName(Color c)
{
    return QString::fromUtf16(entries[static_cast<size_t>(c)].name);
}

std::optional<Color> colorFromName(const QString &name)
{
    // Matches the whole name, case included, and returns the row index as the Color.
    for (size_t i = 0; i < entries.size(); ++i) {
        if (name == QString::fromUtf16(entries[i].name))
            return static_cast<Color>(i);
    }
    return std::nullopt;
}

QColor color(Color c, bool dark, qreal opacity)
{
    const Entry &e = entries[static_cast<size_t>(c)];
    QColor result = QColor::fromRgba(dark ? e.dark : e.light);
    // Opacity scales the entry's own alpha: 1 or more leaves it alone, and negative values count
    // as 0.
    if (opacity < 1.0)
        result.setAlphaF(result.alphaF() * std::max<qreal>(opacity, 0.0));
    return result;
}

// A call like color(c, true) lands here with true taken as opacity 1. To choose the appearance,
// pass all three arguments.
QColor color(Color c, qreal opacity)
{
    return color(c, g_dark, opacity);
}

std::optional<Color> specLabelColor(const QString &label)
{
    if (label == u"Close focus")
        return Color::SpecCF;
    if (label == u"Front diameter")
        return Color::SpecFront;
    if (label == u"Weight")
        return Color::SpecWeight;
    if (label == u"Length")
        return Color::SpecLength;
    return std::nullopt;
}

QColor mix(const QColor &a, const QColor &b, qreal t)
{
    // Values of t outside 0 to 1 give the nearer end unchanged, so an overshooting animation does
    // not extrapolate.
    if (t <= 0)
        return a;
    if (t >= 1)
        return b;
    // Blend in premultiplied space so a clear end does not drag the other's hue to black.
    const qreal aa = a.alphaF(), ba = b.alphaF();
    const qreal alpha = aa + (ba - aa) * t;
    // Both ends are clear here, and the division by alpha below would be by zero.
    if (alpha <= 0)
        return QColor(0, 0, 0, 0);
    // Halfway from clear black to opaque red, alpha is 0.5 and red is (0 + (1 - 0) * 0.5) / 0.5 =
    // 1: full red at half strength, not a darkened one.
    auto channel = [&](qreal x, qreal y) { return (x * aa + (y * ba - x * aa) * t) / alpha; };
    return QColor::fromRgbF(float(channel(a.redF(), b.redF())), float(channel(a.greenF(), b.greenF())),
                            float(channel(a.blueF(), b.blueF())), float(alpha));
}

QColor systemRed()
{
    return isDark() ? QColor(0xFF, 0x45, 0x3A) : QColor(0xD9, 0x30, 0x25);
}

bool isDark()
{
    return g_dark;
}

void setDark(bool dark)
{
    // Only stores the flag; repainting the views is left to the caller.
    g_dark = dark;
}

} // namespace Optarium::Kit
