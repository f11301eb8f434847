/*
 * Turns a catalog's lenses into small integer ranks and orders table rows by counting those ranks
 * instead of comparing texts and numbers. The constructor ranks the distinct brands, series and
 * formats first, then fills one key per lens, and ranks the numeric fields last, because a rank
 * needs every value to be known. For a sort, keysOf fetches the keys of the rows and order returns
 * a permutation whose entry i is the index of the row to show at place i. Lenses are recognised by
 * address through plain pointers, so the keys do not keep a lens alive. Lenses from outside the
 * catalog carry number rank -1, which sends numeric columns to a comparison sort.
 */
#include "Optarium/Browser/LensTable/LensTableSort.h"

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

// Sort values for a missing or non-finite number. Being larger than the values expected in a
// column, they put such lenses last when ascending and first when descending.
constexpr double farAway = 1e9;
constexpr double noAperture = 99;

// Ranks of the distinct values under `less`: equal values share a rank.
template <typename T, typename Less>
QHash<QString, int> ranks(std::vector<std::pair<QString, T>> values, Less less)
{
    // Sorting brings equal values together, so the loop below need only compare neighbours. With a
    // case-insensitive `less`, "abc", "ABC" and "b" get ranks 0, 0 and 1.
    std::sort(values.begin(), values.end(),
              [&](const auto &a, const auto &b) { return less(a.second, b.second); });
    QHash<QString, int> out;
    out.reserve(qsizetype(values.size()));
    int rank = 0;
    for (size_t i = 0; i < values.size(); ++i) {
        // After the ascending sort, a previous value that is not less is equal, so the rank stays.
        if (i > 0 && less(values[i - 1].second, values[i].second))
            ++rank;
        out.insert(values[i].first, rank);
    }
    return out;
}

// The rank of each value among the distinct values.
std::vector<int> numberRanks(const std::vector<double> &values)
{
    // {50, 35, 50} has the distinct values {35, 50} and gives the ranks {1, 0, 1}. The input must
    // hold no NaN, which would break both the sort and the search; numberKey has already replaced
    // those. Each value is in the distinct list, so lower_bound lands exactly on it.
    std::vector<double> distinct = values;
    std::sort(distinct.begin(), distinct.end());
    distinct.erase(std::unique(distinct.begin(), distinct.end()), distinct.end());
    std::vector<int> out;
    out.reserve(values.size());
    for (double v : values)
        out.push_back(
            int(std::lower_bound(distinct.begin(), distinct.end(), v) - distinct.begin()));
    return out;
}

// Rows ordered by an integer rank, stable in either direction: one count per rank, then each
// row goes to the next free place of its rank.
template <typename Rank>
std::vector<int> countingOrder(const std::vector<LensSortKeys::Keys> &keyed, bool ascending,
                               Rank rank)
{
    // Ranks must be zero or more, because they index the counts. With no rows, top stays 0 and the
    // result is empty.
    int top = 0;
    for (const auto &k : keyed)
        top = std::max(top, rank(k));
    std::vector<int> next(size_t(top) + 1, 0);
    for (const auto &k : keyed)
        ++next[size_t(rank(k))];
    // Turns each count into the first place of its rank. Ranks {1, 0, 1} count as {1, 2};
    // ascending, the ranks start at places 0 and 1 and the result is {1, 0, 2}. Descending, rank 1
    // starts at 0 and rank 0 at 2, which gives {0, 2, 1}.
    int place = 0;
    for (int r = 0; r <= top; ++r) {
        int &slot = next[size_t(ascending ? r : top - r)];
        const int count = slot;
        slot = place;
        place += count;
    }
    std::vector<int> out(keyed.size());
    // Rows are placed in their given order in both directions, which is what keeps ties stable.
    for (size_t i = 0; i < keyed.size(); ++i)
        out[size_t(next[size_t(rank(keyed[i]))]++)] = int(i);
    return out;
}

// One text that identifies a series, used as the key of its rank. The separator keeps neighbouring
// fields apart, so "ab" with "c" differs from "a" with "bc".
QString seriesIdentity(const LensCore::SeriesOrder &order)
{
    return order.stableKey + QChar(0x1f) + order.name + QChar(0x1f) +
           QString::number(order.kindRank);
}

} // namespace

LensSort LensSort::clicked(LensColumn header) const
{
    if (header == LensColumn::Mount)
        return *this;
    // The last field turns plainBrand off, so a click that changes the order leaves code point
    // comparison behind. From the initial order, a click on Brand gives Brand descending under the
    // locale's comparison.
    if (header == column)
        return {column, !ascending, false};
    return {header, true, false};
}

double LensSortKeys::numberKey(const std::optional<double> &value, double missing)
{
    // Zero and negative numbers are finite and pass through unchanged; only an empty, infinite or
    // NaN value is replaced.
    return value && std::isfinite(*value) ? *value : missing;
}

QString LensSortKeys::formatText(const LensCore::Lens &lens)
{
    if (!lens.isAnamorphic())
        return u"Sph"_s;
    if (const auto &squeeze = lens.squeeze())
        return u"Ana "_s + LensCore::Fmt::num(*squeeze, 2) + u"×"_s;
    // Without a squeeze the text is a prefix of those with one, so it sorts before them. All "Ana
    // " texts sort before "Sph".
    return u"Ana "_s;
}

LensSortKeys::LensSortKeys(const QList<LensCore::LensPtr> &lenses)
{
    // Each pair holds the key a rank is looked up by and the value it is sorted by. For brands and
    // formats both are the same text.
    std::vector<std::pair<QString, QString>> brands;
    std::vector<std::pair<QString, LensCore::SeriesOrder>> series;
    std::vector<std::pair<QString, QString>> formats;
    // Used as sets, so each distinct text is ranked once however many lenses share it.
    QHash<QString, bool> seenBrand, seenSeries, seenFormat;
    // One entry per input lens, repeats included, so both lists can be read with the index of
    // `lenses` further down.
    QList<QString> formatOf, seriesOf;
    formatOf.reserve(lenses.size());
    // Each lens's series identity is made once and looked up again below.
    seriesOf.reserve(lenses.size());
    for (const auto &lens : lenses) {
        if (!seenBrand.contains(lens->brandName())) {
            seenBrand.insert(lens->brandName(), true);
            brands.emplace_back(lens->brandName(), lens->brandName());
        }
        seriesOf.append(seriesIdentity(lens->seriesOrder()));
        const QString &sid = seriesOf.last();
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
    // Names that differ only in case tie under this collator and share a brand rank. Numeric mode
    // puts "A 9" before "A 10", while plainRank compares the digits as characters and puts "A 10"
    // first.
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    collator.setNumericMode(true);
    const auto brandRank = ranks(
        brands, [&](const QString &a, const QString &b) { return collator.compare(a, b) < 0; });
    const auto plainRank = ranks(
        brands, [](const QString &a, const QString &b) { return LensCore::codePointLess(a, b); });
    const auto seriesRank = ranks(series, std::less<LensCore::SeriesOrder>());
    const auto formatRank = ranks(formats, std::less<QString>());

    m_lenses.reserve(size_t(lenses.size()));
    m_keys.reserve(size_t(lenses.size()));
    m_position.reserve(lenses.size());
    for (qsizetype i = 0; i < lenses.size(); ++i) {
        const LensCore::Lens &lens = *lenses.at(i);
        // A lens listed twice is kept once. For lenses A, A, B the loop index of B is 2 but its
        // position is 1, which is why the position comes from the size of m_keys and not from i.
        if (m_position.contains(&lens))
            continue;
        // The lens is not in m_position yet, so this computes its numbers and leaves the number
        // ranks at -1 until rankNumbers runs.
        Keys k = keys(lens);
        k.brand = brandRank.value(lens.brandName());
        k.plainBrand = plainRank.value(lens.brandName());
        k.series = seriesRank.value(seriesOf.at(i));
        k.format = formatRank.value(formatOf.at(i));
        m_position.insert(&lens, int(m_keys.size()));
        m_lenses.push_back(&lens);
        m_keys.push_back(k);
    }

    // Runs after the loop, since a rank depends on the whole catalog. The member pointers choose
    // which number is read and which rank is written. Missing values share the highest rank: focal
    // lengths 35, missing and 50 get 0, 2 and 1.
    const auto rankNumbers = [this](double Keys::*value, int Keys::*rank) {
        std::vector<double> values;
        values.reserve(m_keys.size());
        for (const Keys &k : m_keys)
            values.push_back(k.*value);
        const std::vector<int> ranked = numberRanks(values);
        for (size_t i = 0; i < m_keys.size(); ++i)
            m_keys[i].*rank = ranked[i];
    };
    rankNumbers(&Keys::focal, &Keys::focalRank);
    rankNumbers(&Keys::aperture, &Keys::apertureRank);
    rankNumbers(&Keys::closeFocus, &Keys::closeFocusRank);
    rankNumbers(&Keys::front, &Keys::frontRank);
    rankNumbers(&Keys::weight, &Keys::weightRank);
}

LensSortKeys::Keys LensSortKeys::keys(const LensCore::Lens &lens) const
{
    // The lookup goes by address, so an equal lens held in another object takes the path below and
    // gets no ranks.
    if (const auto it = m_position.constFind(&lens); it != m_position.cend())
        return m_keys[size_t(*it)];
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
    // The catalog position expected for the next row. With catalog A, B, C, D and rows A, C, D, A
    // matches at 0, C misses B and is found by hash at 2, and D then matches at 3 without hashing.
    size_t next = 0;
    for (const auto &lens : rows) {
        if (next < m_lenses.size() && m_lenses[next] == lens.get()) {
            keyed.push_back(m_keys[next++]);
            continue;
        }
        const auto it = m_position.constFind(lens.get());
        // A lens from outside the catalog leaves `next` alone, so the walk resumes with the
        // following row.
        if (it == m_position.cend()) {
            keyed.push_back(keys(*lens));
            continue;
        }
        next = size_t(*it) + 1;
        keyed.push_back(m_keys[size_t(*it)]);
    }
    return keyed;
}

std::vector<int> LensSortKeys::order(const QList<LensCore::LensPtr> &rows,
                                     const LensSort &sort) const
{
    return order(keysOf(rows), sort);
}

std::vector<int> LensSortKeys::order(const std::vector<Keys> &keyed, const LensSort &sort)
{
    const bool up = sort.ascending;
    const auto byNumber = [&](double Keys::*value, int Keys::*rank) {
        // A rank of -1 cannot index the counts, so a single outside row moves all rows to the
        // comparison below.
        const bool ranked = std::all_of(keyed.cbegin(), keyed.cend(),
                                        [rank](const Keys &k) { return k.*rank >= 0; });
        if (ranked)
            return countingOrder(keyed, up, [rank](const Keys &k) { return k.*rank; });
        // Rows from outside the catalog: compare the numbers, the row breaking ties.
        std::vector<std::pair<double, int>> pairs(keyed.size());
        for (size_t i = 0; i < keyed.size(); ++i)
            pairs[i] = {keyed[i].*value, int(i)};
        // std::sort is not stable, so the row index decides ties, and it does so upwards in both
        // directions. Values {50, 35, 50} descending give {0, 2, 1}.
        std::sort(pairs.begin(), pairs.end(), [up](const auto &a, const auto &b) {
            if (a.first != b.first)
                return up ? a.first < b.first : b.first < a.first;
            return a.second < b.second;
        });
        std::vector<int> out;
        out.reserve(pairs.size());
        for (const auto &p : pairs)
            out.push_back(p.second);
        return out;
    };
    // The text columns have no fallback: an outside lens has rank 0 there and ties with the first
    // catalog value.
    switch (sort.column) {
    case LensColumn::Brand:
        return sort.plainBrand
                   ? countingOrder(keyed, up, [](const Keys &k) { return k.plainBrand; })
                   : countingOrder(keyed, up, [](const Keys &k) { return k.brand; });
    case LensColumn::Series:
        return countingOrder(keyed, up, [](const Keys &k) { return k.series; });
    case LensColumn::Format:
        return countingOrder(keyed, up, [](const Keys &k) { return k.format; });
    case LensColumn::Focal:
        return byNumber(&Keys::focal, &Keys::focalRank);
    case LensColumn::Aperture:
        return byNumber(&Keys::aperture, &Keys::apertureRank);
    case LensColumn::CloseFocus:
        return byNumber(&Keys::closeFocus, &Keys::closeFocusRank);
    case LensColumn::Front:
        return byNumber(&Keys::front, &Keys::frontRank);
    case LensColumn::Weight:
        return byNumber(&Keys::weight, &Keys::weightRank);
    case LensColumn::Mount:
        break;
    }
    // Reached for Mount, which keeps the rows as given and ignores the direction.
    std::vector<int> out(keyed.size());
    for (size_t i = 0; i < out.size(); ++i)
        out[i] = int(i);
    return out;
}

} // namespace Optarium
