/*
 * Builds a lens from its definition, series and brand, computing the texts, focal lengths and
 * coverage bits once in the constructor. Fields that a definition may leave open are looked up in
 * the definition first and then in the series, and returned by reference to whichever holds them.
 * The constructor relies on those same accessors, so the definition and series are in place before
 * anything else is derived. The search text comes last because it joins names and texts computed
 * earlier. Ordering by focal length replaces absent values with fixed numbers so that comparisons
 * stay consistent.
 */
#include "core/Lens.h"

#include "core/Catalog.h"
#include "core/Fmt.h"
#include "core/FocalLength.h"
#include "core/TextPool.h"

#include <cmath>
#include <limits>

using namespace Qt::Literals::StringLiterals;

namespace LensCore {

namespace {

// Returns a reference into one of its arguments, so both must outlive the result. Without a series
// the empty own value comes back, which callers read as absent.
template <typename T>
const std::optional<T> &orSeries(const std::optional<T> &own, const RawSeries *series,
                                 std::optional<T> RawSeries::*field)
{
    if (own || !series)
        return own;
    return series->*field;
}

// A mount without an alias forms its own group. Two mounts with the same alias give one entry, at
// the place of the first.
QStringList groupsOf(const QStringList &mounts)
{
    QStringList groups;
    groups.reserve(mounts.size());
    const auto &alias = Catalog::mountAlias();
    for (const QString &name : mounts) {
        const auto it = alias.constFind(name);
        const QString &group = it == alias.constEnd() ? name : *it;
        if (!groups.contains(group))
            groups.append(group);
    }
    return groups;
}

// Without a pool the text is returned as it came, so callers need not tell the two cases apart.
QString pooled(TextPool *pool, QString text)
{
    return pool ? pool->text(text) : text;
}

qsizetype joinedSize(const QStringList &parts)
{
    // One blank between neighbours: parts of 2, 3 and 4 characters give 2 + 9 = 11. Must agree
    // with appendJoined, as the search text is reserved from it.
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
    // The non-const data() detaches first, so a buffer shared with another string is not altered.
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
        // Tests the lowered character, since that is what the result holds; one at U+0300 or above
        // is enough to require normalising.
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

Lens::Lens(RawDefinition def, std::shared_ptr<const RawSeries> series, const RawManufacturer *brand,
           TextPool *pool)
    : m_d(std::move(def)), m_series(std::move(series))
{
    const RawSeries *s = m_series.get();
    // `def` has been moved from, so everything below reads the member instead.
    const RawDefinition &d = m_d;

    // A dangling reference shows its key in place of a name, here and for the series below.
    m_brandName = brand ? brand->displayName : d.manufacturerKey;
    const qint64 rank = SeriesOrder::rankOf(s);
    m_seriesOrder = SeriesOrder{s ? s->displayName : d.seriesKey, rank, d.seriesKey};
    m_seriesTitle = pooled(pool, SeriesOrder::titled(m_seriesOrder.name, rank, u" · "));

    const QStringList &lensMounts = mounts();
    m_mountGroups = pool ? pool->list(groupsOf(lensMounts)) : groupsOf(lensMounts);

    // NaN marks a missing focal length, which f0() and f1() turn into an empty optional.
    const double absent = std::numeric_limits<double>::quiet_NaN();
    m_f0 = absent;
    m_f1 = absent;
    // A single focal length wins over a range. A range of 24 to 70 gives 24 and 70; 24 without an
    // end gives 24 twice; an end without a start gives nothing.
    if (const auto single = FocalLength::known(d.focalLengthMm)) {
        m_f0 = *single;
        m_f1 = *single;
    } else if (const auto from = FocalLength::known(d.focalFromMm)) {
        m_f0 = *from;
        m_f1 = FocalLength::known(d.focalToMm).value_or(*from);
    }

    const auto &format = orSeries(d.opticalFormat, s, &RawSeries::opticalFormat);
    m_isAnamorphic = format && *format == "anamorphic"_L1;

    // Narrowed to eight bits, so a tag bit above the eighth would be lost.
    m_covTagBits = static_cast<quint8>(Catalog::covTagBits(coverage(), imageCircle()));
    const std::optional<double> f0 = this->f0();
    m_focalText = pooled(pool, Fmt::focal(f0, this->f1()));
    m_apertureText = pooled(pool, Fmt::aperture(d));
    m_squeezeKey = pooled(pool, Catalog::squeezeKey(squeeze()));

    // Every part keeps its place, so an empty part leaves two blanks. Sized
    // exactly: the text is kept for the life of the catalog.
    const QStringList noParts;
    const QStringList &brandAliases = brand && brand->aliases ? *brand->aliases : noParts;
    const QStringList &seriesAliases = s && s->aliases ? *s->aliases : noParts;
    QString hay;
    // The 7 counts the blanks added unconditionally: five up to the variant and two around the
    // aperture text. The kind word and the focal text bring their own. A part added below needs
    // its size here too.
    hay.reserve(m_brandName.size() + joinedSize(brandAliases) + m_seriesOrder.name.size() +
                joinedSize(seriesAliases) + d.displayName.size() +
                (d.variant ? d.variant->size() : 0) + (rank < 2 ? 6 : 0) +
                (f0 ? m_focalText.size() + 1 : 0) + m_apertureText.size() + joinedSize(lensMounts) +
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
    // Only ranks below 2 add a searchable kind word; for the others neither the word nor its blank
    // is added.
    if (rank < 2) {
        hay += u' ';
        hay += rank == 0 ? "prime"_L1 : "zoom"_L1;
    }
    if (f0) {
        hay += u' ';
        hay += m_focalText;
    }
    hay += u' ';
    hay += m_apertureText;
    hay += u' ';
    appendJoined(hay, lensMounts);
    // Lower case without the locale; NFC so that canonically equivalent
    // spellings match when searched.
    m_hay = searchText(std::move(hay));
}

const QStringList &Lens::mounts() const
{
    static const QStringList none;
    // An empty list counts as none here, unlike in orSeries, where any value that is present wins.
    if (m_d.mounts && !m_d.mounts->isEmpty())
        return *m_d.mounts;
    if (m_series && m_series->mounts)
        return *m_series->mounts;
    return none;
}

const std::optional<double> &Lens::imageCircle() const
{
    return orSeries(m_d.imageCircleMm, m_series.get(), &RawSeries::imageCircleMm);
}

const std::optional<QString> &Lens::coverage() const
{
    return orSeries(m_d.coverage, m_series.get(), &RawSeries::coverage);
}

const std::optional<double> &Lens::squeeze() const
{
    return orSeries(m_d.squeezeFactor, m_series.get(), &RawSeries::squeezeFactor);
}

const QString &Lens::type() const
{
    // Static, so that the reference returned for a lens without any type stays valid.
    static const QString prime = u"prime"_s;
    const auto &type = orSeries(m_d.lensType, m_series.get(), &RawSeries::lensType);
    return type ? *type : prime;
}

const QStringList &Lens::covTags() const
{
    // Each lens keeps only the bits; the list belonging to them comes from the catalog.
    return Catalog::covTagList(m_covTagBits);
}

QString Lens::spokenSeriesTitle() const
{
    // Same name and rank as seriesTitle(), joined by a comma instead of a dot, and put together on
    // each call.
    return SeriesOrder::titled(m_seriesOrder.name, m_seriesOrder.kindRank, u", ");
}

QString Lens::shortTitle() const
{
    return std::isnan(m_f0) ? m_d.displayName : m_focalText;
}

bool Lens::byFocal(const Lens &a, const Lens &b)
{
    const double a0 = orAbsent(a.f0(), 1'000'000'000);
    const double b0 = orAbsent(b.f0(), 1'000'000'000);
    if (a0 != b0)
        return a0 < b0;
    // With equal short ends the smaller long end goes first: a 50 prime, held as 50 and 50,
    // precedes a 50 to 100 zoom.
    const double a1 = orAbsent(a.f1(), 0);
    const double b1 = orAbsent(b.f1(), 0);
    if (a1 != b1)
        return a1 < b1;
    // Lenses equal in all three values compare false both ways, so their mutual order is left to
    // the sort.
    return orAbsent(a.tStop(), 9) < orAbsent(b.tStop(), 9);
}

} // namespace LensCore
