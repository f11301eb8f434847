/*
 * Maps focal lengths to positions on a logarithmic ruler and finds the mark under a point. ticks
 * and marks both go through position, so labels and lenses share one scale. markAt takes the marks
 * made earlier and tests the point against them.
 */
#include "Optarium/Browser/SeriesList/FocalRuler.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace Optarium {

namespace {

constexpr std::array<double, 8> shortSet{4, 8, 18, 35, 75, 150, 300, 1000};
constexpr std::array<double, 16> longSet{2,  4,   8,   12,  18,  25,  35,   50,
                                         75, 100, 150, 200, 300, 500, 1000, 1500};

bool usable(double v)
{
    return std::isfinite(v) && v > 0;
}

} // namespace

double FocalRuler::position(double focal) const
{
    // Logarithms need positive, finite input; anything else lands at 0.
    if (!usable(low) || !usable(high) || !usable(focal) || !std::isfinite(width) || width <= 0)
        return 0;
    const double span = std::log(high) - std::log(low);
    // Also catches equal or reversed limits, which would divide by zero or mirror the ruler.
    if (!(span > 0))
        return 0;
    // With limits 10 and 1000 and width 200, focal 100 lies at 100. Values outside the limits are
    // clamped to the ends.
    const double x = width * (std::log(focal) - std::log(low)) / span;
    return std::clamp(x, 0.0, width);
}

QList<FocalRuler::Tick> FocalRuler::ticks() const
{
    QList<Tick> out;
    const auto add = [&](const auto &set) {
        for (const double v : set) {
            if (low <= v && v <= high)
                out.append({v, position(v)});
        }
    };
    if (width < longSetWidth)
        add(shortSet);
    else
        add(longSet);
    return out;
}

QList<FocalRuler::Mark> FocalRuler::marks(const QList<LensCore::LensPtr> &lenses) const
{
    QList<Mark> out;
    for (qsizetype i = 0; i < lenses.size(); ++i) {
        const auto &lens = lenses.at(i);
        const auto f0 = lens->f0();
        if (!f0)
            continue;
        const double x0 = position(*f0);
        // A lens without a second focal length gets both ends at the same place.
        const double x1 = position(lens->f1().value_or(*f0));
        // The index counts in `lenses`, not in the marks, because lenses without a focal length
        // are skipped.
        out.append({lens->id(), x0, std::max(x0, x1), int(i)});
    }
    return out;
}

std::optional<qsizetype> FocalRuler::markAt(const QList<Mark> &marks, QPointF p)
{
    constexpr double cy = 0.5;
    // Written as a negation so that a NaN coordinate is rejected too.
    if (!(std::abs(p.y() - cy) <= hitHeight / 2))
        return std::nullopt;
    std::optional<qsizetype> best;
    double bestDistance = 0;
    for (qsizetype i = 0; i < marks.size(); ++i) {
        const Mark &m = marks.at(i);
        double left = 0;
        double right = 0;
        double distance = 0;
        if (m.dot()) {
            left = m.x0 - dotHitWidth / 2;
            right = m.x0 + dotHitWidth / 2;
            distance = std::abs(p.x() - m.x0);
        } else {
            // Short bars can be hit over at least 4 units: ends 10 and 12 have middle 11 and
            // accept 9 to 13.
            const double w = std::max(m.x1 - m.x0, 4.0);
            const double mid = (m.x0 + m.x1) / 2;
            left = mid - w / 2;
            right = mid + w / 2;
            // Anywhere along a zoom's bar is as close as its line gets.
            distance = p.x() < m.x0 ? m.x0 - p.x() : p.x() > m.x1 ? p.x() - m.x1 : 0;
        }
        if (!(left <= p.x() && p.x() <= right))
            continue;
        // At equal distance the later mark wins, as where two bars overlap and both distances are
        // 0.
        if (!best || distance <= bestDistance) {
            best = i;
            bestDistance = distance;
        }
    }
    return best;
}

} // namespace Optarium
