/*
 * Orders lens table rows through keys prepared once for a catalog. The constructor ranks the
 * distinct brand, series and format texts and stores one key per lens, with its numbers as plain
 * doubles. keysOf looks the keys up by lens address, and order runs a stable sort over row
 * indexes, so entry i of the result is the row to show at place i. Numeric columns compare the
 * doubles directly, so lenses from outside the catalog sort correctly there, while their text
 * ranks stay 0.
 */
#include "Optarium/Browser/LensTableSort.h"

#include "core/CodePointOrder.h"
#include "core/Fmt.h"

#include <QCollator>
#include <QLocale>

#include <algorithm>
#include <cmath>
#include <map>

using namespace Qt::Literals::StringLiterals;

namespace Optarium {

namespace {

// Sort values for missing numbers, large so that those lenses come last when ascending and first
// when descending.
constexpr double farAway = 1e9;
constexpr double noAperture = 99;

// Ranks of the distinct values under `less`: equal values share a rank.
template<typename T, typename Less>
QHash<QString, int> ranks(std::vector<std::pair<QString, T>> values, Less less)
{
    // Equal values must be neighbours for the rank count below. Sorted values a, a, b get ranks 0,
    // 0, 1.
    std::sort(values.begin(), values.end(),
              [&](const auto &a, const auto &b) { return less(a.second, b.second); });
    QHash<QString, int> out;
    out.reserve(qsizetype(values.size()));
    int rank = 0;
    for (size_t i = 0; i < values.size(); ++i) {
        if (i > 0 && less(values[i - 1].second, values[i].second))
            ++rank;
        out.insert(values[i].first, rank);
    }
    return out;
}

// Joins the fields into one lookup key, with a separator so that text cannot shift from one field
// to the next unnoticed.
QString seriesIdentity(const LensCore::SeriesOrder &order)
{
    return order.stableKey + QChar(0x1f) + order.name + QChar(0x1f) + QString::number(order.kindRank);
}

} // namespace

LensSort LensSort::clicked(LensColumn header) const
{
    // Returning the same order lets a caller compare old and new and see that nothing changed.
    if (header == LensColumn::Mount)
        return *this;
    // A flip also clears plainBrand, so a second click on Brand does not bring back the initial
    // code point order.
    if (header == column)
        return {column, !ascending, false};
    return {header, true, false};
}

double LensSortKeys::numberKey(const std::optional<double> &value, double missing)
{
    // A NaN compares false with everything and would break the ordering that std::stable_sort
    // relies on, so it is replaced here.
    return value && std::isfinite(*value) ? *value : missing;
}

QString LensSortKeys::formatText(const LensCore::Lens &lens)
{
    if (!lens.isAnamorphic())
        return u"Sph"_s;
    if (const auto &squeeze = lens.squeeze())
        return u"Ana "_s + LensCore::Fmt::num(*squeeze, 2) + u"×"_s;
    // The bare prefix sorts before the texts that carry a squeeze.
    return u"Ana "_s;
}

LensSortKeys::LensSortKeys(const QList<LensCore::LensPtr> &lenses)
{
    std::vector<std::pair<QString, QString>> brands;
    std::vector<std::pair<QString, LensCore::SeriesOrder>> series;
    std::vector<std::pair<QString, QString>> formats;
    QHash<QString, bool> seenBrand, seenSeries, seenFormat;
    // Filled once per lens in input order, so the second loop can read it by the same index.
    QList<QString> formatOf;
    formatOf.reserve(lenses.size());
    for (const auto &lens : lenses) {
        if (!seenBrand.contains(lens->brandName())) {
            seenBrand.insert(lens->brandName(), true);
            brands.emplace_back(lens->brandName(), lens->brandName());
        }
        const QString sid = seriesIdentity(lens->seriesOrder());
        if (!seenSeries.contains(sid)) {
            seenSeries.insert(sid, true);
            series.emplace_back(sid, lens->seriesOrder());
        }
        formatOf.append(formatText(*lens));
        if (!seenFormat.contains(formatOf.last())) {
            seenFormat.insert(formatOf.last(), true);
            formats.emplace_back(formatOf.last(), formatOf.last());
        }
    }

    // The locale's standard comparison: case-insensitive, digits by value.
    QCollator collator{QLocale()};
    // Names differing only in case share a rank in brandRank and so keep their given order,
    // whereas plainRank goes by code point.
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    collator.setNumericMode(true);
    const auto brandRank = ranks(brands, [&](const QString &a, const QString &b) {
        return collator.compare(a, b) < 0;
    });
    const auto plainRank = ranks(brands, [](const QString &a, const QString &b) {
        return LensCore::codePointLess(a, b);
    });
    // Needs operator< on SeriesOrder. Two identities of which neither is less share a rank.
    const auto seriesRank = ranks(series, std::less<LensCore::SeriesOrder>());
    const auto formatRank = ranks(formats, std::less<QString>());

    m_keys.reserve(lenses.size());
    for (qsizetype i = 0; i < lenses.size(); ++i) {
        const LensCore::Lens &lens = *lenses.at(i);
        // For a new lens this computes the numbers. For a lens listed twice it returns the stored
        // key, and the same ranks are written again, so a repeat does no harm.
        Keys k = keys(lens);
        k.brand = brandRank.value(lens.brandName());
        k.plainBrand = plainRank.value(lens.brandName());
        // The identity must be built exactly as in the first loop; a key that is not found would
        // give rank 0.
        k.series = seriesRank.value(seriesIdentity(lens.seriesOrder()));
        k.format = formatRank.value(formatOf.at(i));
        m_keys.insert(&lens, k);
    }
}

LensSortKeys::Keys LensSortKeys::keys(const LensCore::Lens &lens) const
{
    // Found by address, not by content, so another object with equal data is treated as outside
    // the catalog.
    if (const auto it = m_keys.constFind(&lens); it != m_keys.cend())
        return *it;
    Keys k;
    k.focal = numberKey(lens.f0(), farAway);
    k.aperture = numberKey(lens.tStop(), noAperture);
    k.closeFocus = numberKey(lens.d().minimumFocusM, farAway);
    k.front = numberKey(lens.d().frontDiameterMm, farAway);
    k.weight = numberKey(lens.d().weightKg, farAway);
    return k;
}

std::vector<LensSortKeys::Keys> LensSortKeys::keysOf(const QList<LensCore::LensPtr> &rows) const
{
    std::vector<Keys> keyed;
    keyed.reserve(size_t(rows.size()));
    // The result has one key per row in row order, which order relies on when it indexes `keyed`
    // by row.
    for (const auto &lens : rows)
        keyed.push_back(keys(*lens));
    return keyed;
}

std::vector<int> LensSortKeys::order(const QList<LensCore::LensPtr> &rows,
                                     const LensSort &sort) const
{
    return order(keysOf(rows), sort);
}

std::vector<int> LensSortKeys::order(const std::vector<Keys> &keyed, const LensSort &sort)
{
    // Starts from the given order, which is also the answer for Mount and for ties.
    std::vector<int> out(keyed.size());
    for (size_t i = 0; i < out.size(); ++i)
        out[i] = int(i);
    if (sort.column == LensColumn::Mount)
        return out;

    // Descending swaps the operands instead of reversing the result, so ties stay in their given
    // order. Keys {1, 0, 1} descending give {0, 2, 1}; reversing the ascending {1, 0, 2} would
    // give {2, 0, 1} and turn the tied rows round.
    const auto sortBy = [&](auto key) {
        if (sort.ascending)
            std::stable_sort(out.begin(), out.end(),
                             [&](int a, int b) { return key(keyed[a]) < key(keyed[b]); });
        else
            std::stable_sort(out.begin(), out.end(),
                             [&](int a, int b) { return key(keyed[b]) < key(keyed[a]); });
    };
    switch (sort.column) {
    // Both brand ranks are in every key, so switching the comparison needs no new keys.
    case LensColumn::Brand:
        if (sort.plainBrand)
            sortBy([](const Keys &k) { return k.plainBrand; });
        else
            sortBy([](const Keys &k) { return k.brand; });
        break;
    case LensColumn::Series: sortBy([](const Keys &k) { return k.series; }); break;
    case LensColumn::Focal: sortBy([](const Keys &k) { return k.focal; }); break;
    case LensColumn::Aperture: sortBy([](const Keys &k) { return k.aperture; }); break;
    case LensColumn::Format: sortBy([](const Keys &k) { return k.format; }); break;
    case LensColumn::CloseFocus: sortBy([](const Keys &k) { return k.closeFocus; }); break;
    case LensColumn::Front: sortBy([](const Keys &k) { return k.front; }); break;
    case LensColumn::Weight: sortBy([](const Keys &k) { return k.weight; }); break;
    case LensColumn::Mount: break;
    }
    return out;
}

} // namespace Optarium
