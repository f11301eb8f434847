#pragma once

#include "core/Lens.h"

#include <QList>
#include <QPointF>
#include <QString>

#include <optional>

namespace Optarium {

// The focal ruler of a series card: every lens of the series placed on a logarithmic
// focal-length scale between the catalog's focal bounds. Pure geometry; the list paints it.
//
// Positions are in points from the ruler's left edge. A scale that cannot be computed
// (non-positive or non-finite bounds, or a span that is not positive) places everything
// at 0, and no position leaves [0, width], so a bad bound never paints a NaN or a mark off
// the card.
struct FocalRuler
{
    struct Tick
    {
        double value = 0;
        double x = 0;
        friend bool operator==(const Tick &, const Tick &) = default;
    };

    struct Mark
    {
        QString lensId;
        double x0 = 0;
        double x1 = 0;
        int index = 0; // position in the ruler's lens list: the stagger of the dots
        bool dot() const { return x1 - x0 < 1; }
        friend bool operator==(const Mark &, const Mark &) = default;
    };

    static constexpr double height = 24;
    static constexpr double hitHeight = 22; // a mark's click area, centred on the baseline
    static constexpr double dotHitWidth = 22;
    static constexpr double longSetWidth = 500;

    double low = 2;
    double high = 1500;
    double width = 0;

    double position(double focal) const;
    // The tick values for this width that lie within the bounds.
    QList<Tick> ticks() const;
    // A mark for every lens with a focal length; `lenses` in ruler order.
    QList<Mark> marks(const QList<LensCore::LensPtr> &lenses) const;

    // The mark a click at `p` (ruler coordinates, baseline at y 0.5) opens: of the marks whose
    // click area holds the point, the one whose dot (or bar) lies nearest; on a tie the later
    // one, which is drawn on top. Neighbouring dots' click areas overlap, so the first one
    // containing the point is not necessarily the one aimed at.
    static std::optional<qsizetype> markAt(const QList<Mark> &marks, QPointF p);
};

} // namespace Optarium
