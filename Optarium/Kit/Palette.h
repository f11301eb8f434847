#pragma once

#include <QColor>
#include <QString>

#include <optional>

namespace Optarium::Kit {

// The twenty named colours of the application. Each has a light and a dark value; which
// one a view gets follows the appearance the application has installed (see Theme).
enum class Color {
    Bg,
    Card,
    Pop,
    Muted,
    Border,
    Fg,
    Fg2,
    Fg3,
    Primary,
    PrimaryFg,
    Indigo,
    Sph,
    SphMark,
    Ana,
    AnaMark,
    Sel,
    SpecCF,
    SpecFront,
    SpecWeight,
    SpecLength,
};

inline constexpr int colorCount = 20;

// The asset name of a colour ("qvBg", …).
QString colorName(Color c);
std::optional<Color> colorFromName(const QString &name);

// The colour for the current appearance; `opacity` multiplies its alpha.
QColor color(Color c, qreal opacity = 1.0);
QColor color(Color c, bool dark, qreal opacity);

// The value colour of a lens data row, by exact label text.
std::optional<Color> specLabelColor(const QString &label);

// Linear blend of two colours, alpha included (t = 0 gives `a`, 1 gives `b`); used by
// looks that ease between two states.
QColor mix(const QColor &a, const QColor &b, qreal t);

// The platform's system red for the current appearance, for errors and destructive actions.
QColor systemRed();

// Whether views currently draw with the dark values. Set by Theme::apply.
bool isDark();
void setDark(bool dark);

} // namespace Optarium::Kit
