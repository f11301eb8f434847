#include "core/Lens.h"

#include "core/Catalog.h"
#include "core/Fmt.h"
#include "core/FocalLength.h"

#include <cmath>

using namespace Qt::Literals::StringLiterals;

namespace LensCore {

namespace {

template <typename T>
const std::optional<T> &orSeries(const std::optional<T> &own, const RawSeries *series,
                                 std::optional<T> RawSeries::*field)
{
    if (own || !series)
        return own;
    return series->*field;
}

QStringList groupsOf(const QStringList &mounts)
{
    // Lenses of one series usually share their mount list and arrive one
    // after another: reuse the last answer on this thread.
    thread_local QStringList lastMounts;
    thread_local QStringList lastGroups;
    if (!mounts.isEmpty() && mounts == lastMounts)
        return lastGroups;
    QStringList groups;
    groups.reserve(mounts.size());
    const auto &alias = Catalog::mountAlias();
    for (const QString &name : mounts) {
        const auto it = alias.constFind(name);
        const QString &group = it == alias.constEnd() ? name : *it;
        if (!groups.contains(group))
            groups.append(group);
    }
    lastMounts = mounts;
    lastGroups = groups;
    return groups;
}

QString sharedSeriesTitle(const QString &name, qint64 rank)
{
    // Shared by the lenses of a series, which the mapping builds in a row.
    thread_local QString lastName;
    thread_local qint64 lastRank = -1;
    thread_local QString lastTitle;
    if (rank != lastRank || name != lastName) {
        lastTitle = SeriesOrder::titled(name, rank, u" · ");
        lastName = name;
        lastRank = rank;
    }
    return lastTitle;
}

qsizetype joinedSize(const QStringList &parts)
{
    qsizetype size = parts.isEmpty() ? 0 : parts.size() - 1;
    for (const QString &part : parts)
        size += part.size();
    return size;
}

void appendJoined(QString &out, const QStringList &parts)
{
    for (qsizetype i = 0; i < parts.size(); ++i) {
        if (i > 0)
            out += u' ';
        out += parts.at(i);
    }
}

// Qt's whole-string lower-casing costs tens of instructions per character;
// search texts are mostly ASCII, so they are lowered here, character by
// character, and only a text that needs more goes to Qt. Text below U+0300
// is already in NFC, so normalising is only needed above it.
QString searchText(QString text)
{
    char16_t *p = reinterpret_cast<char16_t *>(text.data());
    const qsizetype n = text.size();
    bool composed = true;
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t c = p[i];
        if (c < 0x80) {
            if (c >= u'A' && c <= u'Z')
                p[i] = c + (u'a' - u'A');
            continue;
        }
        // Surrogate pairs, and U+0130 whose lower case is two characters.
        if (QChar::isSurrogate(c) || c == 0x130)
            return std::move(text).toLower().normalized(QString::NormalizationForm_C);
        const char16_t lower = static_cast<char16_t>(QChar::toLower(char32_t(c)));
        p[i] = lower;
        composed = composed && lower < 0x300;
    }
    return composed ? text : text.normalized(QString::NormalizationForm_C);
}

// The finite value, or the stand-in for absent: a NaN never reaches a comparison.
double orAbsent(const std::optional<double> &value, double absent)
{
    return value && !std::isnan(*value) ? *value : absent;
}

} // namespace

Lens::Lens(RawDefinition def, std::shared_ptr<const RawSeries> series, const RawManufacturer *brand)
    : m_d(std::move(def)), m_series(std::move(series))
{
    const RawSeries *s = m_series.get();
    const RawDefinition &d = m_d;

    m_brandName = brand ? brand->displayName : d.manufacturerKey;
    const qint64 rank = SeriesOrder::rankOf(s);
    m_seriesOrder = SeriesOrder{s ? s->displayName : d.seriesKey, rank, d.seriesKey};
    m_seriesTitle = sharedSeriesTitle(m_seriesOrder.name, rank);

    if (d.mounts && !d.mounts->isEmpty())
        m_mounts = *d.mounts;
    else if (s && s->mounts)
        m_mounts = *s->mounts;
    m_mountGroups = groupsOf(m_mounts);

    m_imageCircle = orSeries(d.imageCircleMm, s, &RawSeries::imageCircleMm);
    m_coverage = orSeries(d.coverage, s, &RawSeries::coverage);
    m_squeeze = orSeries(d.squeezeFactor, s, &RawSeries::squeezeFactor);

    if (const auto single = FocalLength::known(d.focalLengthMm)) {
        m_f0 = single;
        m_f1 = single;
    } else if (const auto from = FocalLength::known(d.focalFromMm)) {
        m_f0 = from;
        m_f1 = FocalLength::known(d.focalToMm).value_or(*from);
    }

    const auto &format = orSeries(d.opticalFormat, s, &RawSeries::opticalFormat);
    m_isAnamorphic = format && *format == "anamorphic"_L1;
    const auto &type = orSeries(d.lensType, s, &RawSeries::lensType);
    m_type = type ? *type : u"prime"_s;

    m_covTags = Catalog::covTags(m_coverage, m_imageCircle);
    m_focalText = Fmt::focal(m_f0, m_f1);
    m_apertureText = Fmt::aperture(d);
    m_squeezeKey = Catalog::squeezeKey(m_squeeze);

    // Every part keeps its place, so an empty part leaves two blanks. Sized
    // exactly: the text is kept for the life of the catalog.
    const QStringList noParts;
    const QStringList &brandAliases = brand && brand->aliases ? *brand->aliases : noParts;
    const QStringList &seriesAliases = s && s->aliases ? *s->aliases : noParts;
    QString hay;
    hay.reserve(m_brandName.size() + joinedSize(brandAliases) + m_seriesOrder.name.size() +
                joinedSize(seriesAliases) + d.displayName.size() +
                (d.variant ? d.variant->size() : 0) + (rank < 2 ? 6 : 0) +
                (m_f0 ? m_focalText.size() + 1 : 0) + m_apertureText.size() + joinedSize(m_mounts) +
                7);
    hay += m_brandName;
    hay += u' ';
    appendJoined(hay, brandAliases);
    hay += u' ';
    hay += m_seriesOrder.name;
    hay += u' ';
    appendJoined(hay, seriesAliases);
    hay += u' ';
    hay += d.displayName;
    hay += u' ';
    if (d.variant)
        hay += *d.variant;
    if (rank < 2) {
        hay += u' ';
        hay += rank == 0 ? "prime"_L1 : "zoom"_L1;
    }
    if (m_f0) {
        hay += u' ';
        hay += m_focalText;
    }
    hay += u' ';
    hay += m_apertureText;
    hay += u' ';
    appendJoined(hay, m_mounts);
    // Lower case without the locale; NFC so that canonically equivalent
    // spellings match when searched.
    m_hay = searchText(std::move(hay));
}

QString Lens::spokenSeriesTitle() const
{
    return SeriesOrder::titled(m_seriesOrder.name, m_seriesOrder.kindRank, u", ");
}

QString Lens::shortTitle() const
{
    return m_f0 ? m_focalText : m_d.displayName;
}

bool Lens::byFocal(const Lens &a, const Lens &b)
{
    const double a0 = orAbsent(a.m_f0, 1'000'000'000);
    const double b0 = orAbsent(b.m_f0, 1'000'000'000);
    if (a0 != b0)
        return a0 < b0;
    const double a1 = orAbsent(a.m_f1, 0);
    const double b1 = orAbsent(b.m_f1, 0);
    if (a1 != b1)
        return a1 < b1;
    return orAbsent(a.tStop(), 9) < orAbsent(b.tStop(), 9);
}

} // namespace LensCore
