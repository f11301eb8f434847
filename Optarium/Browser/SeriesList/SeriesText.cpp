/*
 * Turns lens and series data into the short strings, styled runs, pill labels and share rows that
 * a list can draw. Each function works from its arguments alone and leaves no state behind, so
 * calls may come in any order. Missing values are skipped, and where nothing remains the result is
 * a dash, an empty string or a fixed sentence. Two overloads build the same three share rows, one
 * from a flat lens list and one from brand groups.
 */
#include "Optarium/Browser/SeriesList/SeriesText.h"

#include "core/Fmt.h"

#include <QHash>
#include <QSet>

#include <algorithm>
#include <limits>
#include <set>

namespace Optarium {

using namespace Qt::Literals::StringLiterals;
using LensCore::Fmt::joined;

QString plainText(const StyledText &text)
{
    QString out;
    for (const TextRun &run : text)
        out += run.text;
    return out;
}

QString seriesFocalSpanText(const LensList &lenses)
{
    std::optional<double> low;
    std::optional<double> high;
    for (const auto &lens : lenses) {
        const auto f0 = lens->f0();
        if (!f0)
            continue;
        // A lens without a long end counts as a single focal length: 24–70 together with a plain
        // 85 widens the span to 24–85.
        const double f1 = lens->f1().value_or(*f0);
        low = low ? std::min(*low, *f0) : *f0;
        high = high ? std::max(*high, f1) : f1;
    }
    if (!low)
        return u"—"_s;
    return LensCore::Fmt::focal(low, high);
}

QString seriesFastestApertureText(const LensList &lenses)
{
    std::optional<double> fastest;
    std::optional<double> slowest;
    QString prefix;
    for (const auto &lens : lenses) {
        const auto t = lens->tStop();
        if (!t)
            continue;
        // Must run before `fastest` is set below, since its emptiness marks the first lens with an
        // aperture. A faster lens found later changes the number but not the prefix.
        if (!fastest)
            prefix = lens->d().apertureUnit.value_or(u"T"_s);
        fastest = fastest ? std::min(*fastest, *t) : *t;
        slowest = slowest ? std::max(*slowest, *t) : *t;
    }
    if (!fastest)
        return {};
    QString text = prefix + LensCore::Fmt::num(*fastest, 2);
    if (*slowest != *fastest)
        text += u'–' + LensCore::Fmt::num(*slowest, 2);
    return text;
}

QStringList seriesMountNames(const LensList &lenses)
{
    QStringList names;
    QSet<QString> seen;
    for (const auto &lens : lenses) {
        for (const QString &mount : lens->mounts()) {
            if (!seen.contains(mount)) {
                seen.insert(mount);
                names.append(mount);
            }
        }
    }
    return names;
}

PillText seriesPill(const LensCore::SeriesGroup &group)
{
    if (!group.isAnamorphic())
        return {u"Sph"_s, Kit::Pill::Kind::Sph};
    // The ordered set sorts and drops repeats: squeezes 2, 1.5 and 2 give "Ana 1.5×/2×". It is
    // filled from `group.all`, so lenses that are filtered out still count here.
    std::set<double> squeezes;
    for (const auto &lens : group.all) {
        if (const auto &s = lens->squeeze())
            squeezes.insert(*s);
    }
    if (squeezes.empty())
        return {u"Ana"_s, Kit::Pill::Kind::Ana};
    QStringList parts;
    for (const double s : squeezes)
        parts.append(LensCore::Fmt::num(s, 2) + u'×');
    return {u"Ana "_s + parts.join(u'/'), Kit::Pill::Kind::Ana};
}

QString seriesCountText(const LensCore::SeriesGroup &group)
{
    const auto n = group.lenses.size();
    const auto m = group.all.size();
    if (n < m)
        return QString::number(n) + u'/' + QString::number(m);
    return QString::number(m);
}

StyledText labeledSpecText(const QString &label, const QString &value, Kit::Color color)
{
    return {TextRun{label, color, 1.0, true}, TextRun{u" "_s, color, 1.0, false},
            TextRun{value, color, 0.85, false}};
}

StyledText lensDimensionStrip(const LensCore::Lens &lens, const Units &units)
{
    using namespace LensCore::Fmt;
    const auto &d = lens.d();
    QList<StyledText> parts;
    if (d.minimumFocusM)
        parts.append(labeledSpecText(u"CF"_s, joined(dist(*d.minimumFocusM, units.dist)),
                                     Kit::Color::SpecCF));
    if (d.frontDiameterMm)
        parts.append(labeledSpecText(u"Ø"_s, joined(dim(*d.frontDiameterMm, units.dim)),
                                     Kit::Color::SpecFront));
    if (d.weightKg)
        parts.append({TextRun{joined(weight(*d.weightKg, units.weight)), Kit::Color::SpecWeight,
                              0.85, false}});
    if (d.lengthMm)
        parts.append(
            labeledSpecText(u"L"_s, joined(dim(*d.lengthMm, units.dim)), Kit::Color::SpecLength));
    if (parts.isEmpty())
        return {TextRun{u"No published dimensions"_s, Kit::Color::Fg3, 1.0, false}};
    StyledText out;
    for (qsizetype i = 0; i < parts.size(); ++i) {
        // The separator has to stay a run of exactly three spaces: stripOf recognises it by that
        // text and makes the spaces in other runs unbreakable.
        if (i > 0)
            out.append(TextRun{u"   "_s, Kit::Color::Fg3, 1.0, false});
        out.append(parts.at(i));
    }
    return out;
}

QString lensLineTitle(const LensCore::Lens &lens)
{
    return lens.f0() ? lens.focalText() : lens.d().displayName;
}

BrandFormatCounts brandFormatCounts(const LensCore::BrandGroup &group)
{
    BrandFormatCounts counts;
    // The conditional yields the counter itself, so the increment lands in one of the two fields.
    for (const auto &series : group.series)
        ++(series.isAnamorphic() ? counts.anamorphic : counts.spherical);
    return counts;
}

QList<BarRow> shareBars(const LensList &lenses)
{
    // One pass: a bit per format for each series key; runs of one series skip the lookup.
    QHash<QString, quint8> formats;
    qint64 ana = 0;
    const QString *lastKey = nullptr;
    quint8 *lastBits = nullptr;
    for (const auto &lens : lenses) {
        const bool isAna = lens->isAnamorphic();
        ana += isAna;
        const QString &key = lens->d().seriesKey;
        // `lastBits` points into the hash, and an insertion may move its values. The pointer is
        // fetched anew whenever the key changes, which is also the one place that inserts.
        if (!lastKey || *lastKey != key) {
            lastKey = &key;
            lastBits = &formats[key];
        }
        *lastBits |= isAna ? 2 : 1;
    }
    // A series holding both formats has bits 1 and 2 set, so it counts in both rows, and the two
    // series counts can add up to more than the total.
    qint64 sphSeries = 0;
    qint64 anaSeries = 0;
    for (const quint8 bits : std::as_const(formats)) {
        sphSeries += (bits & 1) != 0;
        anaSeries += (bits & 2) != 0;
    }
    const qint64 total = lenses.size();
    return {
        {u"Total"_s, total, total, formats.size(), Kit::Color::Fg2, Kit::Color::Fg2},
        {u"Spherical"_s, total - ana, total, sphSeries, Kit::Color::Sph, Kit::Color::SphMark},
        {u"Anamorphic"_s, ana, total, anaSeries, Kit::Color::Ana, Kit::Color::AnaMark},
    };
}

QList<BarRow> shareBars(const QList<LensCore::BrandGroup> &groups)
{
    qint64 total = 0;
    qint64 ana = 0;
    // A series listed under two brands still counts once.
    QHash<QString, quint8> formats;
    for (const auto &brand : groups) {
        for (const auto &series : brand.series) {
            quint8 bits = 0;
            for (const auto &lens : series.lenses) {
                const bool isAna = lens->isAnamorphic();
                ana += isAna;
                bits |= isAna ? 2 : 1;
            }
            total += series.lenses.size();
            // A series with no listed lenses has no bits and stays out of the series total.
            if (bits)
                formats[series.id] |= bits;
        }
    }
    qint64 sphSeries = 0;
    qint64 anaSeries = 0;
    for (const quint8 bits : std::as_const(formats)) {
        sphSeries += (bits & 1) != 0;
        anaSeries += (bits & 2) != 0;
    }
    return {
        {u"Total"_s, total, total, formats.size(), Kit::Color::Fg2, Kit::Color::Fg2},
        {u"Spherical"_s, total - ana, total, sphSeries, Kit::Color::Sph, Kit::Color::SphMark},
        {u"Anamorphic"_s, ana, total, anaSeries, Kit::Color::Ana, Kit::Color::AnaMark},
    };
}

QString emptyListText(bool noBrandPicked)
{
    return noBrandPicked ? u"No brand picked. Check one in the sidebar, or click All brands."_s
                         : u"No lenses match. Clear the search or reset filters."_s;
}

BrandHeaderRoom brandHeaderRoom(qreal width, qreal name, qreal seriesBadge, qreal lenses,
                                qreal pills)
{
    // name 8 badge 8 lenses, a gap of at least 4, then 8 before the pills.
    const qreal fixed = 8 + seriesBadge + 8 + 4 + (pills > 0 ? pills + 8 : 0);
    // With width 300, badge 60 and pills 80 the fixed part is 168 and the room 132. A name of 200
    // beside a lens text of 60 gets 72, which is at least half the room (66), so both are shown.
    // With a lens text of 70 the name would get 62, so the count goes and the name takes 132.
    const qreal room = std::max<qreal>(0, width - fixed);
    name = std::max<qreal>(0, name);
    lenses = std::max<qreal>(0, lenses);
    if (name + lenses <= room)
        return {name, lenses};
    if (room - lenses >= std::min(name, room / 2))
        return {room - lenses, lenses};
    return {std::min(name, room), 0};
}

} // namespace Optarium
