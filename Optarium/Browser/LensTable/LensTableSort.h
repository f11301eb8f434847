#pragma once

#include "core/Lens.h"

#include <QHash>
#include <QList>
#include <QString>

#include <optional>
#include <vector>

namespace Optarium {

// The lens table's columns, in display order.
enum class LensColumn { Brand, Series, Focal, Aperture, Format, CloseFocus, Front, Weight, Mount };
inline constexpr int lensColumnCount = 9;

// The lens table's order: one column and a direction. Brand sorts by the locale's standard
// text comparison once its header was clicked; the table's initial order compares brand names
// by code point instead.
struct LensSort
{
    LensColumn column = LensColumn::Brand;
    bool ascending = true;
    bool plainBrand = true;

    static LensSort initial() { return {}; }
    // What a click on a header does: a new column sorts ascending, the sorted column flips.
    // Mount is not sortable: the order stays.
    LensSort clicked(LensColumn header) const;
    bool operator==(const LensSort &) const = default;
};

// Sort keys of every lens of one catalog, computed once per catalog so a sort compares only
// integers and numbers. Non-finite numbers count as missing, so every column is a strict weak
// order. Each number also gets its rank among the catalog's values, so sorting rows of the
// catalog is a counting pass over ranks rather than a comparison sort.
class LensSortKeys final
{
public:
    struct Keys
    {
        int plainBrand = 0;
        int brand = 0;
        int series = 0;
        int format = 0;
        double focal = 0;
        double aperture = 0;
        double closeFocus = 0;
        double front = 0;
        double weight = 0;
        // Ranks of the five numbers among the catalog's values; -1 for a lens of another
        // catalog.
        int focalRank = -1;
        int apertureRank = -1;
        int closeFocusRank = -1;
        int frontRank = -1;
        int weightRank = -1;
    };

    LensSortKeys() = default;
    explicit LensSortKeys(const QList<LensCore::LensPtr> &lenses);

    // Keys of a lens of the catalog these keys were made from; another lens gets its numbers
    // and rank 0 for the text columns.
    Keys keys(const LensCore::Lens &lens) const;

    // "Sph", or "Ana " followed by the squeeze with 2 decimals and "×" when known.
    static QString formatText(const LensCore::Lens &lens);
    // A value as the column sorts it: missing or non-finite counts as `missing`.
    static double numberKey(const std::optional<double> &value, double missing);

    // The lenses in the order, stable: ties keep their given order.
    std::vector<int> order(const QList<LensCore::LensPtr> &rows, const LensSort &sort) const;
    // The same over keys looked up once (a header click re-sorts the same rows).
    std::vector<Keys> keysOf(const QList<LensCore::LensPtr> &rows) const;
    static std::vector<int> order(const std::vector<Keys> &keyed, const LensSort &sort);

private:
    // In catalog order, with the position of each lens: published rows keep the catalog's
    // order, so a walk along it finds most of them without hashing.
    std::vector<const LensCore::Lens *> m_lenses;
    std::vector<Keys> m_keys;
    QHash<const LensCore::Lens *, int> m_position;
};

} // namespace Optarium
