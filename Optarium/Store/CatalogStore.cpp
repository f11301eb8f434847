/*
 * Holds a lens catalog with its search and filter state, and publishes the lenses and groups that
 * pass. A load prepares an immutable bundle, on the caller's thread or on a worker, and install()
 * swaps it in before the first signal. A filter change advances m_revision, which keys the cached
 * pass, and restarts a timer at whose end the visible fields are published. The pass runs over
 * integer ids and a word index made at load, so the lens list and the index have to be replaced
 * together.
 */
#include "Optarium/Store/CatalogStore.h"

#include "core/SeriesOrder.h"

#include <QCollator>
#include <QFutureWatcher>
#include <QLocale>
#include <QPointer>
#include <QStringMatcher>
#include <QTimer>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>
#include <cmath>
#include <numeric>

using namespace Qt::Literals::StringLiterals;
using LensCore::BrandGroup;
using LensCore::Lens;
using LensCore::LensPtr;
using LensCore::SeriesGroup;

namespace Optarium {

namespace {

// One bit per facet, so that a set of facets fits in an unsigned. The enumerator's value is the
// shift, and the same value indexes the tallies and m_facetCache.
constexpr unsigned bit(Facet facet)
{
    return 1u << static_cast<unsigned>(facet);
}

// With six facets this is (1 << 6) - 1 = 63, every facet's bit set. It holds only while the
// enumerators run from 0 without gaps.
constexpr unsigned everyFacet = (1u << allFacets.size()) - 1;

// The fallback for plain values. For lens lists and maps the non-template overloads below are
// preferred; they must stay above assign() and stage(), whose calls pick among what is declared
// before them.
template <typename T>
bool same(const T &a, const T &b)
{
    return a == b;
}

// Lens lists and maps are equal by lens id, not by object.
bool sameLens(const LensPtr &a, const LensPtr &b)
{
    return a == b || (a && b && a->id() == b->id());
}

// Order counts, and lists of different lengths are unequal because both ends are passed.
bool same(const CatalogStore::LensList &a, const CatalogStore::LensList &b)
{
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), sameLens);
}

// Keys are unique, so equal sizes plus every key of `a` being found in `b` mean equal key sets;
// the reverse walk is not needed.
template <typename Map, typename Equal>
bool sameMap(const Map &a, const Map &b, Equal equal)
{
    if (a.size() != b.size())
        return false;
    for (auto it = a.cbegin(); it != a.cend(); ++it) {
        const auto other = b.constFind(it.key());
        if (other == b.cend() || !equal(it.value(), other.value()))
            return false;
    }
    return true;
}

bool same(const CatalogStore::LensMap &a, const CatalogStore::LensMap &b)
{
    return sameMap(a, b, sameLens);
}

bool same(const CatalogStore::SeriesMap &a, const CatalogStore::SeriesMap &b)
{
    return sameMap(a, b, [](const auto &x, const auto &y) { return same(x, y); });
}

// Whitespace for clearing the query: space separators and the tab; a line
// break is content.
bool isBlank(const QString &text)
{
    // True for an empty text as well, so an emptied query counts as blank.
    return std::all_of(text.begin(), text.end(), [](QChar c) {
        return c == u'\t' || c.category() == QChar::Separator_Space;
    });
}

// With no tokens the answer is true: an empty query lets every text through.
bool containsAll(const QString &hay, const QStringList &tokens)
{
    return std::all_of(tokens.begin(), tokens.end(),
                       [&](const QString &token) { return hay.contains(token); });
}

// One shared key is enough. A lens without any keys never intersects, so it fails as soon as
// something is selected.
bool intersects(const QSet<QString> &selected, const QStringList &keys)
{
    return std::any_of(keys.begin(), keys.end(),
                       [&](const QString &key) { return selected.contains(key); });
}

// A key that is not a plain number as a whole sorts as 0.
double squeezeValue(const QString &key)
{
    if (key.isEmpty() || key.front().isSpace() || key.back().isSpace())
        return 0;
    bool ok = false;
    const double value = key.toDouble(&ok);
    // The text "nan" converts successfully, but a NaN compares false with everything and would
    // break the ordering std::stable_sort relies on.
    return ok && !std::isnan(value) ? value : 0;
}

// Gives each distinct key a dense id in order of first appearance, the id being the key's position
// in the list: "a", "b", "a" return 0, 1, 0 and leave {"a", "b"}. The list is the caller's; it
// must outlive the interner, and nothing else may append to it meanwhile, or ids and positions
// part.
class Interner
{
public:
    explicit Interner(QStringList &keys) : m_keys(keys) {}

    int operator()(const QString &key)
    {
        const auto it = m_ids.constFind(key);
        if (it != m_ids.cend())
            return it.value();
        const int id = int(m_keys.size());
        m_ids.insert(key, id);
        m_keys.append(key);
        return id;
    }

private:
    QStringList &m_keys;
    QHash<QString, int> m_ids;
};

// A map from each record's key to the first record with that key.
template <typename Record>
QHash<QString, Record> firstByKey(const QList<Record> &records, QString Record::*key)
{
    // QHash::insert() replaces an existing value, so the contains() test below is what lets the
    // first of several records with one key win.
    QHash<QString, Record> map;
    map.reserve(records.size());
    for (const Record &record : records) {
        if (!map.contains(record.*key))
            map.insert(record.*key, record);
    }
    return map;
}

// Uses the default locale at the time of the call. The ranks made with it are stored in the index,
// so a later change of locale shows only after the next load.
QCollator nameCollator()
{
    QCollator collator{QLocale()};
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    return collator;
}

// Positions of ids 0..n-1 when ordered by `less`; ties keep id order.
template <typename Less>
std::vector<int> ranks(std::size_t n, Less less)
{
    // `order` lists ids by position and `rank` is its inverse. For the names C, A, B the order is
    // {1, 2, 0} and the rank {2, 0, 1}: id 0 comes last. Ranks are distinct even for ties, so
    // sorting by them needs no tie-break.
    std::vector<int> order(n);
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(), less);
    std::vector<int> rank(n);
    for (std::size_t i = 0; i < n; ++i)
        rank[std::size_t(order[i])] = int(i);
    return rank;
}

// Under the C locale Qt's sort keys ignore the collator's case setting (its
// compare does not), so there the case-folded text is keyed instead.
std::vector<QCollatorSortKey> sortKeys(const QCollator &collator, const QStringList &names)
{
    // Keys can be compared only with keys of the same collator, so a list is always keyed in one
    // call.
    const bool foldFirst = collator.locale().language() == QLocale::C;
    std::vector<QCollatorSortKey> keys;
    keys.reserve(std::size_t(names.size()));
    for (const QString &name : names)
        keys.push_back(collator.sortKey(foldFirst ? name.toCaseFolded() : name));
    return keys;
}

} // namespace

CatalogStore::CatalogStore(QObject *parent) : CatalogStore(defaultPublishDelay, parent) {}

// The as-of text is an em dash until a catalog is loaded.
CatalogStore::CatalogStore(std::chrono::milliseconds publishDelay, QObject *parent)
    : QObject(parent), m_asOf(QChar(0x2014)), m_publishDelay(publishDelay),
      m_publishTimer(new QTimer(this))
{
    m_publishTimer->setObjectName(u"publishTimer"_s);
    // Single shot: a burst of changes, each restarting the timer, ends in one publication.
    m_publishTimer->setSingleShot(true);
    m_publishTimer->setTimerType(Qt::PreciseTimer);
    connect(m_publishTimer, &QTimer::timeout, this, &CatalogStore::publish);
}

CatalogStore::~CatalogStore() = default;

// For fields the filter pass does not read: neither the revision nor the publish timer is touched.
// The comparison comes first because `value` is moved from, and the signal last so that a slot
// reads the new value.
template <typename T>
void CatalogStore::assign(T &field, T value, Notify changed)
{
    const bool differs = !same(field, value);
    field = std::move(value);
    if (differs)
        Q_EMIT(this->*changed)();
}

// Like assign(), but the signal is queued instead of emitted, so that several fields can change
// before an observer hears of one. A caller that already knows whether the value differs passes
// `differs` and spares the comparison.
template <typename T>
void CatalogStore::stage(T &field, T value, Notify changed, std::vector<Notify> &pending,
                         std::optional<bool> differs)
{
    if (differs ? *differs : !same(field, value))
        pending.push_back(changed);
    field = std::move(value);
}

// Emits in the order queued, duplicates included: a signal staged twice is sent twice.
void CatalogStore::announce(const std::vector<Notify> &pending)
{
    for (const Notify changed : pending)
        Q_EMIT(this->*changed)();
}

// The follow-up runs whether or not the value changed, and before observers
// hear of the change, so they already see the new revision.
template <typename T>
void CatalogStore::assignFilter(T &field, T value, Notify changed)
{
    const bool differs = !same(field, value);
    field = std::move(value);
    advanceRevision();
    schedulePublish(m_publishDelay);
    if (differs)
        Q_EMIT(this->*changed)();
}

void CatalogStore::setDataNotice(const std::optional<LensCore::DataUpdateNotice> &notice)
{
    assign(m_dataNotice, notice, &CatalogStore::dataNoticeChanged);
}

void CatalogStore::setOnDismissNotice(std::function<void()> callback)
{
    m_onDismissNotice = std::move(callback);
}

void CatalogStore::setQuery(const QString &query)
{
    const bool differs = m_query != query;
    m_query = query;
    // Runs after m_query is stored, so observers of the nested setter's signals already read the
    // blank query. That setter advances the revision and schedules on its own, so clearing a query
    // this way moves the revision by two.
    if (isBlank(query) && m_searchEverywhere)
        setSearchEverywhere(false);
    advanceRevision();
    schedulePublish(m_publishDelay);
    if (differs)
        Q_EMIT queryChanged();
}

void CatalogStore::setSearchEverywhere(bool on)
{
    assignFilter(m_searchEverywhere, on, &CatalogStore::searchEverywhereChanged);
}

// No value means all brands, while an empty set means none and fails every lens. The other key
// sets differ: there, empty means no restriction.
void CatalogStore::setBrands(const OptionalKeySet &brands)
{
    assignFilter(m_brands, brands, &CatalogStore::brandsChanged);
}

// Narrows a selection to brands with a manufacturer record. With only "a" on record, {"a", "b"}
// becomes {"a"}, and {"b"} becomes no value, that is all brands, since an empty set would hide
// every lens. A selection that was empty from the start is kept as the user's choice.
CatalogStore::OptionalKeySet CatalogStore::brandsInCatalog(const OptionalKeySet &selection) const
{
    if (!selection || selection->isEmpty())
        return selection;
    KeySet kept;
    for (const QString &key : std::as_const(*selection)) {
        if (m_manufacturers.contains(key))
            kept.insert(key);
    }
    // `kept` is a subset, so equal sizes mean nothing was dropped.
    if (kept.size() == selection->size())
        return selection;
    return kept.isEmpty() ? OptionalKeySet() : OptionalKeySet(std::move(kept));
}

void CatalogStore::setFormat(FormatFilter format)
{
    assignFilter(m_format, format, &CatalogStore::formatChanged);
}

void CatalogStore::setTypes(const KeySet &types)
{
    assignFilter(m_types, types, &CatalogStore::typesChanged);
}

void CatalogStore::setSqueezes(const KeySet &squeezes)
{
    assignFilter(m_squeezes, squeezes, &CatalogStore::squeezesChanged);
}

void CatalogStore::setCoverages(const KeySet &coverages)
{
    assignFilter(m_coverages, coverages, &CatalogStore::coveragesChanged);
}

void CatalogStore::setMounts(const KeySet &mounts)
{
    assignFilter(m_mounts, mounts, &CatalogStore::mountsChanged);
}

void CatalogStore::setFocalMin(std::optional<double> focalMin)
{
    assignFilter(m_focalMin, focalMin, &CatalogStore::focalMinChanged);
}

void CatalogStore::setFocalMax(std::optional<double> focalMax)
{
    assignFilter(m_focalMax, focalMax, &CatalogStore::focalMaxChanged);
}

void CatalogStore::setMaxAperture(std::optional<double> maxAperture)
{
    assignFilter(m_maxAperture, maxAperture, &CatalogStore::maxApertureChanged);
}

// Expansion does not affect which lenses pass, so no revision is advanced and nothing is
// published.
void CatalogStore::setExpanded(const KeySet &expanded)
{
    assign(m_expanded, expanded, &CatalogStore::expandedChanged);
}

void CatalogStore::toggleExpanded(const QString &key)
{
    // remove() tells whether the key was there, which decides the direction. The set changes
    // either way, so the signal needs no comparison.
    if (!m_expanded.remove(key))
        m_expanded.insert(key);
    Q_EMIT expandedChanged();
}

// The pass and group caches are valid for one revision only. Whatever changes a value the pass
// reads has to come through here or increment m_revision itself, or the readers keep getting old
// results.
void CatalogStore::advanceRevision()
{
    ++m_revision;
    Q_EMIT revisionChanged();
}

// A negative delay counts as zero. Even then publish() runs from the event loop and not inside
// this call. Changes that keep arriving within the delay put the publication off until they pause.
void CatalogStore::schedulePublish(std::chrono::milliseconds delay)
{
    // Restarting a running single-shot timer cancels the pending publication.
    m_publishTimer->start(std::max(delay, std::chrono::milliseconds{0}));
}

void CatalogStore::publish()
{
    // Everything is computed before anything is stored, so observers never see
    // the three published fields out of step.
    LensList visible = filtered();
    // Built from the same cached pass as `visible`, so the list and its groups agree.
    BrandGroups visibleGroups = groups();
    // Compared before the move below. Lenses are equal by id, so visibleChanged stays silent when
    // a reload brings the same ids in the same order, whereas the groups and revision signals go
    // out at every publication.
    const bool visibleDiffers = !same(m_visible, visible);
    m_visible = std::move(visible);
    m_visibleGroups = std::move(visibleGroups);
    ++m_visibleRevision;
    if (visibleDiffers)
        Q_EMIT visibleChanged();
    Q_EMIT visibleGroupsChanged();
    Q_EMIT visibleRevisionChanged();
}

QStringList CatalogStore::queryTokens() const
{
    // Only the space separates tokens, and runs of it yield no empty ones: " Prime  50MM" gives
    // "prime" and "50mm". Lens texts are compared with these exactly as they stand.
    QStringList tokens = m_query.toLower().split(u' ', Qt::SkipEmptyParts);
    for (QString &token : tokens)
        token = token.normalized(QString::NormalizationForm_C);
    return tokens;
}

// Returns the set of facets a lens fails as bits, which lets a caller leave one out. refreshPass()
// repeats these tests on interned ids for speed; a change to a rule belongs in both places, or
// matches() and the filtered list disagree.
unsigned CatalogStore::failedFacets(const Lens &lens) const
{
    unsigned failed = 0;
    // An empty set contains nothing, so "no brands" fails each lens here without a case of its
    // own.
    if (m_brands && !m_brands->contains(lens.brandKey()))
        failed |= bit(Facet::brand);
    if ((m_format == FormatFilter::spherical && lens.isAnamorphic()) ||
        (m_format == FormatFilter::anamorphic && !lens.isAnamorphic()))
        failed |= bit(Facet::format);
    if (!m_types.isEmpty() && !m_types.contains(lens.type()))
        failed |= bit(Facet::type);
    if (!m_squeezes.isEmpty() && !m_squeezes.contains(lens.squeezeKey()))
        failed |= bit(Facet::squeeze);
    // Coverage and mount are lists on the lens: one selected entry among them is enough.
    if (!m_coverages.isEmpty() && !intersects(m_coverages, lens.covTags()))
        failed |= bit(Facet::coverage);
    if (!m_mounts.isEmpty() && !intersects(m_mounts, lens.mountGroups()))
        failed |= bit(Facet::mount);
    return failed;
}

// Focal and aperture limits, which no facet leaves out. Written so that a
// comparison with NaN fails.
bool CatalogStore::withinLimits(const Lens &lens) const
{
    // The minimum is held against f1() and the maximum against f0(). With limits 50 and 85, a lens
    // with f1() 70 and f0() 24 passes both. A lens lacking the value fails as soon as that limit
    // is set.
    if (m_focalMin && !(lens.f1() && *lens.f1() >= *m_focalMin))
        return false;
    if (m_focalMax && !(lens.f0() && *lens.f0() <= *m_focalMax))
        return false;
    // The margin absorbs rounding in the stored stop: with a limit of 2.0, a value of 2.0000000001
    // still passes.
    if (m_maxAperture && !(lens.tStop() && *lens.tStop() <= *m_maxAperture + 1e-9))
        return false;
    return true;
}

// Tests a single lens by its texts, without the index or the caches. `excluding` drops one facet's
// verdict, the rule by which that facet's own counts are made; text and limits still apply.
bool CatalogStore::matches(const Lens &lens, std::optional<Facet> excluding,
                           const QStringList &tokens) const
{
    if (!containsAll(lens.hay(), tokens))
        return false;
    // Searching everywhere sets aside all facets and limits, but only once there is a token; with
    // an empty query the filters still hold.
    if (!tokens.isEmpty() && m_searchEverywhere)
        return true;
    unsigned failed = failedFacets(lens);
    if (excluding)
        failed &= ~bit(*excluding);
    return failed == 0 && withinLimits(lens);
}

// Each token is sought once through the distinct words; a word it occurs in
// marks every lens whose text holds that word. A lens passes when every token
// marked it, which is the result of testing each lens's text on its own, as a
// token (never a space) can only occur inside one space-separated word.
std::vector<bool> CatalogStore::searchHits(const QStringList &tokens) const
{
    const Index &index = m_index;
    const std::size_t n = index.rows.size();
    std::vector<bool> hit(n, true);
    if (tokens.isEmpty())
        return hit;
    // Per lens, how many tokens have matched in a row from the first one.
    std::vector<qsizetype> found(n, 0);
    const QChar *text = index.wordText.constData();
    const qsizetype end = index.wordText.size();
    const std::size_t words = index.wordStart.size();
    for (qsizetype t = 0; t < tokens.size(); ++t) {
        const QStringMatcher matcher(tokens.at(t));
        qsizetype from = 0;
        std::size_t word = 0;
        while (from < end) {
            // One search over the joined text of all distinct words; the separating spaces keep a
            // token from matching across two words.
            const qsizetype at = matcher.indexIn(text, end, from);
            if (at < 0)
                break;
            // The word holding the hit is the last one starting at or before it. With the text
            // "prime 50mm" the starts are {0, 6}; "0m" is found at 7, upper_bound() yields 2, and
            // the word is 1. Hits only move forward, so the search begins at the previous word.
            word = std::size_t(std::upper_bound(index.wordStart.cbegin() + qsizetype(word),
                                                index.wordStart.cend(), at) -
                               index.wordStart.cbegin()) -
                   1;
            for (quint32 k = index.wordLensStart[word]; k < index.wordLensStart[word + 1]; ++k) {
                qsizetype &count = found[std::size_t(index.wordLenses[k])];
                // Counts a lens once per token, however many of its words match, and only if it
                // matched all tokens before. A lens that missed token 0 stays at 0, is passed over
                // at token 1, and cannot reach the full count.
                if (count == t)
                    ++count;
            }
            // Goes on at the next word: a second hit in the same word would mark the same lenses
            // again.
            from = word + 1 < words ? index.wordStart[word + 1] : end;
        }
    }
    for (std::size_t i = 0; i < n; ++i)
        hit[i] = found[i] == tokens.size();
    return hit;
}

// One pass gives the filtered list and the counts of all six facets: a lens
// that fails no facet counts for every facet, one that fails exactly one facet
// counts only for that facet, as that facet's counts leave its own test out.
void CatalogStore::refreshPass() const
{
    // The pass is lazy: the first reader after a change pays for it, and the list, the row numbers
    // and the facet counts then share the result until the revision moves.
    if (m_passRevision == m_revision)
        return;
    const QStringList tokens = queryTokens();
    const bool everywhere = !tokens.isEmpty() && m_searchEverywhere;
    const Index &index = m_index;

    // One counter per key id and facet, sized by the index's key lists; format has no interned
    // keys and uses two fixed slots.
    std::array<std::vector<qint64>, allFacets.size()> tally;
    const auto tallyOf = [&](Facet facet) -> std::vector<qint64> & {
        return tally[std::size_t(facet)];
    };
    tallyOf(Facet::brand).assign(std::size_t(index.brandKeys.size()), 0);
    tallyOf(Facet::format).assign(2, 0);
    tallyOf(Facet::type).assign(std::size_t(index.typeKeys.size()), 0);
    tallyOf(Facet::squeeze).assign(std::size_t(index.squeezeKeys.size()), 0);
    tallyOf(Facet::coverage).assign(std::size_t(index.coverageKeys.size()), 0);
    tallyOf(Facet::mount).assign(std::size_t(index.mountKeys.size()), 0);

    // The selections as one flag per key id, so that the pass tests each lens's ids rather
    // than hashing its texts: what failedFacets() answers, for the lens of `row`.
    const auto flags = [](const KeySet &selected, const QStringList &keys) {
        // A selected key the catalog lacks has no id and sets no flag. A selection of nothing but
        // such keys still fails every lens, because the tests below ask whether the selection is
        // empty, not the flags.
        std::vector<char> chosen(std::size_t(keys.size()), 0);
        for (qsizetype id = 0; id < keys.size(); ++id)
            chosen[std::size_t(id)] = selected.contains(keys.at(id)) ? 1 : 0;
        return chosen;
    };
    // Left empty when all brands are allowed; the m_brands test in failedFacetsOf() keeps it from
    // being indexed then.
    const std::vector<char> brandChosen =
        m_brands ? flags(*m_brands, index.brandKeys) : std::vector<char>();
    const std::vector<char> typeChosen = flags(m_types, index.typeKeys);
    const std::vector<char> squeezeChosen = flags(m_squeezes, index.squeezeKeys);
    const std::vector<char> coverageChosen = flags(m_coverages, index.coverageKeys);
    const std::vector<char> mountChosen = flags(m_mounts, index.mountKeys);
    // The ids from `begin` up to but not including `end` are one lens's slice of the shared id
    // array; an empty slice gives false.
    const auto anyChosen = [](const std::vector<char> &chosen, const std::vector<int> &ids,
                              quint32 begin, quint32 end) {
        for (quint32 k = begin; k < end; ++k)
            if (chosen[std::size_t(ids[k])])
                return true;
        return false;
    };
    const auto failedFacetsOf = [&](const Lens &lens, const Index::Row &row) {
        unsigned failed = 0;
        if (m_brands && !brandChosen[std::size_t(row.brand)])
            failed |= bit(Facet::brand);
        if ((m_format == FormatFilter::spherical && lens.isAnamorphic()) ||
            (m_format == FormatFilter::anamorphic && !lens.isAnamorphic()))
            failed |= bit(Facet::format);
        if (!m_types.isEmpty() && !typeChosen[std::size_t(row.type)])
            failed |= bit(Facet::type);
        if (!m_squeezes.isEmpty() && !squeezeChosen[std::size_t(row.squeeze)])
            failed |= bit(Facet::squeeze);
        if (!m_coverages.isEmpty() &&
            !anyChosen(coverageChosen, index.coverageIds, row.coverageBegin, row.coverageEnd))
            failed |= bit(Facet::coverage);
        if (!m_mounts.isEmpty() &&
            !anyChosen(mountChosen, index.mountIds, row.mountBegin, row.mountEnd))
            failed |= bit(Facet::mount);
        return failed;
    };

    const std::vector<bool> hits = searchHits(tokens);
    std::vector<int> rows;
    // hits, index.rows and m_lenses are parallel, which is why the index is always stored along
    // with the list it was built from.
    for (qsizetype i = 0; i < m_lenses.size(); ++i) {
        const Lens &lens = *m_lenses.at(i);
        if (!hits[std::size_t(i)])
            continue;
        const Index::Row &row = index.rows[std::size_t(i)];
        // When searching everywhere, a hit keeps this value and counts for all facets, as no
        // filter is asked.
        unsigned counted = everyFacet;
        if (!everywhere) {
            // The limits belong to no facet, so a lens outside them is missing from every count.
            if (!withinLimits(lens))
                continue;
            const unsigned failed = failedFacetsOf(lens, row);
            // Clearing the lowest set bit leaves something only when two or more facets failed:
            // 0b0101 & 0b0100 is 0b0100, so the lens is skipped; 0b0100 & 0b0011 is 0, so it goes
            // on. With two failures, leaving out either facet would still reject it.
            if (failed & (failed - 1))
                continue;
            // Exactly one bit is set here, so the mask of failed facets is also the mask of facets
            // to count for.
            if (failed)
                counted = failed;
        }
        // Only a lens that fails nothing is listed; the rest contribute to a count alone. Rows are
        // added in ascending order, so the filtered list keeps catalog order.
        if (counted == everyFacet)
            rows.push_back(int(i));
        if (counted & bit(Facet::brand))
            ++tallyOf(Facet::brand)[std::size_t(row.brand)];
        if (counted & bit(Facet::format))
            ++tallyOf(Facet::format)[lens.isAnamorphic() ? 1 : 0];
        if (counted & bit(Facet::type))
            ++tallyOf(Facet::type)[std::size_t(row.type)];
        if (counted & bit(Facet::squeeze))
            ++tallyOf(Facet::squeeze)[std::size_t(row.squeeze)];
        // A lens with several tags counts once under each of its entries, so these counts can add
        // up to more than the number of lenses.
        if (counted & bit(Facet::coverage)) {
            for (quint32 k = row.coverageBegin; k < row.coverageEnd; ++k)
                ++tallyOf(Facet::coverage)[std::size_t(index.coverageIds[k])];
        }
        if (counted & bit(Facet::mount)) {
            for (quint32 k = row.mountBegin; k < row.mountEnd; ++k)
                ++tallyOf(Facet::mount)[std::size_t(index.mountIds[k])];
        }
    }

    // The order must match the format tally, where slot 0 is spherical and slot 1 anamorphic.
    static const QStringList formatKeys{u"spherical"_s, u"anamorphic"_s};
    const auto keysOf = [&](Facet facet) -> const QStringList & {
        switch (facet) {
        case Facet::brand:
            return index.brandKeys;
        case Facet::format:
            return formatKeys;
        case Facet::type:
            return index.typeKeys;
        case Facet::squeeze:
            return index.squeezeKeys;
        case Facet::coverage:
            return index.coverageKeys;
        case Facet::mount:
            break;
        }
        return index.mountKeys;
    };
    for (const Facet facet : allFacets) {
        const std::vector<qint64> &counts = tallyOf(facet);
        const QStringList &keys = keysOf(facet);
        FacetCounts map;
        // Keys without a lens are left out of the map, so a reader has to take a missing key as
        // zero.
        for (std::size_t id = 0; id < counts.size(); ++id) {
            if (counts[id] > 0)
                map.insert(keys.at(qsizetype(id)), counts[id]);
        }
        m_facetCache[std::size_t(facet)] = std::move(map);
    }

    // When everything passes, the list is shared with the catalog's own instead of being copied.
    if (rows.size() == std::size_t(m_lenses.size())) {
        m_cacheFiltered = m_lenses;
    } else {
        m_cacheFiltered.clear();
        m_cacheFiltered.reserve(qsizetype(rows.size()));
        for (const int row : rows)
            m_cacheFiltered.append(m_lenses.at(row));
    }
    m_cacheFilteredRows = std::move(rows);
    // Set last: from here on the caches answer for this revision.
    m_passRevision = m_revision;
}

// The reference leads into a cache that the next pass rewrites. A caller that needs the list
// beyond the next change takes a copy, as publish() does.
const CatalogStore::LensList &CatalogStore::filtered() const
{
    refreshPass();
    return m_cacheFiltered;
}

const CatalogStore::FacetCounts &CatalogStore::facetCounts(Facet facet) const
{
    refreshPass();
    return m_facetCache[std::size_t(facet)];
}

// When every lens passes, the groups are those made at load.
const CatalogStore::BrandGroups &CatalogStore::groups() const
{
    // Grouping has its own revision mark because it is built only on request; a reader of the
    // counts or the flat list does not pay for it.
    if (m_groupsRevision == m_revision)
        return m_cacheGroups;
    refreshPass();
    m_cacheGroups = m_cacheFilteredRows.size() == m_index.rows.size()
                        ? m_index.allGroups
                        : groupRows(m_index, m_lenses, m_cacheFilteredRows);
    m_groupsRevision = m_revision;
    return m_cacheGroups;
}

// Groups the rows by series, each series under the brand of its first lens in
// focal order. Walking every lens in the order recorded at load (series rank,
// then focal position) meets each series' rows together and in focal order, and
// the series in the order a brand lists them.
CatalogStore::BrandGroups CatalogStore::groupRows(const Index &index, const LensList &lenses,
                                                  const std::vector<int> &rows)
{
    // How many lenses of each series pass, needed up front to tell whole series from partial ones.
    std::vector<int> seriesCount(std::size_t(index.seriesKeys.size()), 0);
    std::vector<char> passed(index.rows.size(), 0);
    for (const int row : rows) {
        passed[std::size_t(row)] = 1;
        ++seriesCount[std::size_t(index.rows[std::size_t(row)].series)];
    }

    // Maps a brand id to its place in `brands`, or -1 until the brand is first met.
    std::vector<int> brandSlot(std::size_t(index.brandKeys.size()), -1);
    BrandGroups brands;
    std::vector<int> brandIds;
    int current = -1;
    SeriesGroup *group = nullptr;
    // A series whose every lens passes shares its list of all lenses.
    bool whole = false;
    for (const int row : index.groupOrder) {
        if (!passed[std::size_t(row)])
            continue;
        const Index::Row &r = index.rows[std::size_t(row)];
        // The rows of a series are adjacent in groupOrder, so a change of series id always opens a
        // new group.
        if (r.series != current) {
            current = r.series;
            int &slot = brandSlot[std::size_t(r.brand)];
            if (slot < 0) {
                slot = int(brands.size());
                BrandGroup brand;
                brand.id = index.brandKeys.at(r.brand);
                brand.name = index.brandNames.at(r.brand);
                brands.append(std::move(brand));
                brandIds.push_back(r.brand);
            }
            // The first passing lens, not necessarily the first of the series, supplies the brand,
            // series record and name.
            const Lens &first = *lenses.at(row);
            SeriesGroup next;
            next.id = index.seriesKeys.at(r.series);
            next.series = first.sharedSeries();
            next.name = first.seriesName();
            next.all = index.seriesLenses[std::size_t(r.series)];
            whole = seriesCount[std::size_t(r.series)] == next.all.size();
            if (whole)
                next.lenses = next.all;
            else
                next.lenses.reserve(seriesCount[std::size_t(r.series)]);
            // `group` points into a list whose storage later appends may move. It is taken anew
            // after every append, and brands are appended only on the way to a new group, so it is
            // never used stale.
            QList<SeriesGroup> &series = brands[slot].series;
            series.append(std::move(next));
            group = &series.last();
        }
        // A whole series already holds its lenses; appending would list them twice.
        if (!whole)
            group->lenses.append(lenses.at(row));
    }

    std::vector<int> order(std::size_t(brands.size()));
    std::iota(order.begin(), order.end(), 0);
    // Brands were collected in the order their first series came up. They are now put in name
    // order through brandIds, which gives the brand id for each slot.
    std::sort(order.begin(), order.end(), [&](int a, int b) {
        return index.brandRank[std::size_t(brandIds[std::size_t(a)])] <
               index.brandRank[std::size_t(brandIds[std::size_t(b)])];
    });
    BrandGroups result;
    result.reserve(brands.size());
    // Each slot occurs once in `order`, so its group can be moved out.
    for (const int slot : order)
        result.append(std::move(brands[slot]));
    return result;
}

// Interns the keys the passes read, sorts each series into focal order (stable,
// so equal lenses keep catalog order) and ranks brands and series with sort
// keys made once here rather than collating on every comparison. Brand names
// come from the manufacturers already stored by this load.
CatalogStore::Index CatalogStore::buildIndex(const LensCore::CatalogSnapshot &snapshot,
                                             const ManufacturerMap &manufacturers,
                                             SeriesMap &bySeries)
{
    const LensList &lenses = snapshot.lenses;
    Index index;
    index.rows.resize(std::size_t(lenses.size()));
    // Word ids by text (views into the lenses' own texts) and, per word, its lenses.
    QHash<QStringView, int> wordIds;
    std::vector<std::vector<int>> wordMembers;
    // Each interner fills one key list of the index, so key ids are positions in those lists.
    Interner brand(index.brandKeys), type(index.typeKeys), squeeze(index.squeezeKeys),
        coverage(index.coverageKeys), mount(index.mountKeys), series(index.seriesKeys);
    std::vector<std::vector<int>> members;
    for (qsizetype i = 0; i < lenses.size(); ++i) {
        const Lens &lens = *lenses.at(i);
        Index::Row &row = index.rows[std::size_t(i)];
        row.brand = brand(lens.brandKey());
        row.type = type(lens.type());
        row.squeeze = squeeze(lens.squeezeKey());
        row.series = series(lens.d().seriesKey);
        // Ids are dense, so an id equal to the current size can only be a series met for the first
        // time.
        if (std::size_t(row.series) == members.size())
            members.emplace_back();
        members[std::size_t(row.series)].push_back(int(i));
        // All lenses share one flat id array and each row keeps its slice. If the first lens has
        // two tags and the second has one, their slices are [0, 2) and [2, 3).
        row.coverageBegin = quint32(index.coverageIds.size());
        for (const QString &tag : lens.covTags())
            index.coverageIds.push_back(coverage(tag));
        row.coverageEnd = quint32(index.coverageIds.size());
        row.mountBegin = quint32(index.mountIds.size());
        for (const QString &group : lens.mountGroups())
            index.mountIds.push_back(mount(group));
        row.mountEnd = quint32(index.mountIds.size());
        for (const QStringView word : QStringView(lens.hay()).tokenize(u' ', Qt::SkipEmptyParts)) {
            auto it = wordIds.constFind(word);
            if (it == wordIds.cend()) {
                it = wordIds.insert(word, int(wordMembers.size()));
                wordMembers.emplace_back();
            }
            std::vector<int> &holders = wordMembers[std::size_t(it.value())];
            // Lenses are visited in ascending order, so a word repeated within one text can be
            // recognized by the last holder alone.
            if (holders.empty() || holders.back() != int(i))
                holders.push_back(int(i));
        }
    }
    std::vector<QStringView> words(wordMembers.size());
    // Turns the hash around so that words can be written out by id.
    for (auto it = wordIds.cbegin(); it != wordIds.cend(); ++it)
        words[std::size_t(it.value())] = it.key();
    qsizetype wordChars = 0;
    std::size_t wordRefs = 0;
    for (std::size_t id = 0; id < words.size(); ++id) {
        // One more than the text, for the separating space.
        wordChars += words[id].size() + 1;
        wordRefs += wordMembers[id].size();
    }
    index.wordText.reserve(wordChars);
    index.wordStart.reserve(words.size());
    index.wordLensStart.reserve(words.size() + 1);
    index.wordLenses.reserve(wordRefs);
    for (std::size_t id = 0; id < words.size(); ++id) {
        if (id > 0)
            index.wordText += u' ';
        index.wordStart.push_back(index.wordText.size());
        index.wordText += words[id];
        // Marks where this word's lenses begin. If word 0 occurs in lenses 0 and 2 and word 1 in
        // lens 2, wordLenses is {0, 2, 2} and wordLensStart becomes {0, 2, 3}.
        index.wordLensStart.push_back(quint32(index.wordLenses.size()));
        index.wordLenses.insert(index.wordLenses.end(), wordMembers[id].begin(),
                                wordMembers[id].end());
    }
    // The closing entry lets searchHits() read wordLensStart[word + 1] for the last word too.
    index.wordLensStart.push_back(quint32(index.wordLenses.size()));

    bySeries.clear();
    bySeries.reserve(qsizetype(members.size()));
    index.seriesLenses.reserve(members.size());
    for (std::size_t id = 0; id < members.size(); ++id) {
        // Sorted in place: the group order below is put together from these same lists and relies
        // on their being in focal order.
        std::vector<int> &rows = members[id];
        std::stable_sort(rows.begin(), rows.end(),
                         [&](int a, int b) { return Lens::byFocal(*lenses.at(a), *lenses.at(b)); });
        LensList list;
        list.reserve(qsizetype(rows.size()));
        for (std::size_t position = 0; position < rows.size(); ++position) {
            index.rows[std::size_t(rows[position])].seriesPosition = int(position);
            list.append(lenses.at(rows[position]));
        }
        // The map and the index share one list per series, which groupRows() hands on to the
        // groups again.
        bySeries.insert(index.seriesKeys.at(qsizetype(id)), list);
        index.seriesLenses.push_back(std::move(list));
    }

    const QCollator collator = nameCollator();

    // Every lens of a series carries the same series record and name, so the
    // first one's sort key stands for the whole series.
    std::vector<LensCore::SeriesOrder> seriesOrders;
    QStringList seriesNames;
    seriesOrders.reserve(members.size());
    for (const std::vector<int> &rows : members) {
        // front() needs no check: a series has an entry here only because some lens brought it in.
        seriesOrders.push_back(lenses.at(rows.front())->seriesOrder());
        seriesNames.append(seriesOrders.back().name);
    }
    const std::vector<QCollatorSortKey> seriesKeys = sortKeys(collator, seriesNames);
    // Names are compared by the locale's rules first. Names that collate equal fall back to the
    // series order's own comparison, and what is still tied keeps the order of first appearance.
    index.seriesRank = ranks(members.size(), [&](int a, int b) {
        const int c = seriesKeys[std::size_t(a)].compare(seriesKeys[std::size_t(b)]);
        return c != 0 ? c < 0 : seriesOrders[std::size_t(a)] < seriesOrders[std::size_t(b)];
    });
    // The inverse of seriesRank: which series stands at each rank.
    std::vector<int> seriesByRank(members.size());
    for (std::size_t id = 0; id < members.size(); ++id)
        seriesByRank[std::size_t(index.seriesRank[id])] = int(id);
    index.groupOrder.reserve(std::size_t(lenses.size()));
    for (const int id : seriesByRank)
        index.groupOrder.insert(index.groupOrder.end(), members[std::size_t(id)].begin(),
                                members[std::size_t(id)].end());

    // Parallel to brandKeys. A brand without a manufacturer record is shown, and sorted, under its
    // key.
    for (const QString &key : std::as_const(index.brandKeys)) {
        const auto manufacturer = manufacturers.constFind(key);
        index.brandNames.append(manufacturer != manufacturers.cend() ? manufacturer->displayName
                                                                     : key);
    }
    const std::vector<QCollatorSortKey> brandKeys = sortKeys(collator, index.brandNames);
    index.brandRank = ranks(std::size_t(index.brandKeys.size()), [&](int a, int b) {
        return brandKeys[std::size_t(a)].compare(brandKeys[std::size_t(b)]) < 0;
    });
    // Has to come last: groupRows() reads the group order, series lists, brand names and ranks
    // filled in above. groups() returns this result whenever nothing is filtered out.
    std::vector<int> every(std::size_t(lenses.size()));
    std::iota(every.begin(), every.end(), 0);
    index.allGroups = groupRows(index, lenses, every);
    return index;
}

// All that a load derives from a snapshot, complete before the store is touched. It can therefore
// be made on another thread and handed over as one piece.
class CatalogStore::Prepared
{
public:
    ManufacturerMap manufacturers;
    SourceMap sources;
    LensList lenses;
    Index index;
    SeriesMap bySeries;
    LensMap byID;
    // These two bounds stand when the snapshot carries none.
    double focalLow = 2.0;
    double focalHigh = 1500.0;
    QString asOf;
    QString catalogVersion;
    LensCore::CatalogCounts counts;
    QStringList squeezeKeys;
    QStringList mountKeys;
    ManufacturerList brandList;

    // The large lists as a background load found them in the store, and whether the new
    // ones differ: compared on the worker, so the swap on the main thread does not compare
    // 20,000 lenses by id. Used only while the store still holds exactly these lists.
    struct Comparison
    {
        // Holding these copies keeps their data shared with the store's fields for as long as
        // those are unchanged, which is what install() checks.
        LensList lenses;
        SeriesMap bySeries;
        LensMap byID;
        bool lensesDiffer = true;
        bool bySeriesDiffer = true;
        bool byIDDiffer = true;
    };
    // Empty after a direct load(), in which case install() does the comparing itself.
    std::optional<Comparison> compared;
};

std::shared_ptr<const CatalogStore::Prepared>
CatalogStore::prepare(const LensCore::CatalogSnapshot &snapshot)
{
    // Reads nothing but the snapshot and no member of a store, as the background load calls it off
    // the main thread.
    auto out = std::make_shared<Prepared>();
    out->manufacturers = firstByKey(snapshot.manufacturers, &LensCore::RawManufacturer::stableKey);
    out->sources = firstByKey(snapshot.sources, &LensCore::RawSource::sourceId);
    out->index = buildIndex(snapshot, out->manufacturers, out->bySeries);
    out->lenses = snapshot.lenses;
    out->byID.reserve(out->lenses.size());
    for (const LensPtr &lens : std::as_const(out->lenses))
        out->byID.insert(lens->id(), lens);
    if (const auto &bounds = snapshot.focalBounds) {
        out->focalLow = bounds->low;
        out->focalHigh = bounds->high;
    }
    out->asOf = snapshot.asOf;
    out->catalogVersion = snapshot.catalogVersion;
    out->counts = snapshot.counts;

    const Index &ix = out->index;
    // Sorted by number, since as text "10" would come before "2". Keys of equal value, such as
    // those that count as 0, stay in order of first appearance.
    out->squeezeKeys = ix.squeezeKeys;
    std::stable_sort(
        out->squeezeKeys.begin(), out->squeezeKeys.end(),
        [](const QString &a, const QString &b) { return squeezeValue(a) < squeezeValue(b); });

    // Orders the mount groups by how many lens entries name them, most used first, ties by first
    // appearance: uses of {3, 7, 7} give the order 1, 2, 0.
    std::vector<qint64> mountUse(std::size_t(ix.mountKeys.size()), 0);
    for (const int id : ix.mountIds)
        ++mountUse[std::size_t(id)];
    std::vector<int> mountOrder(mountUse.size());
    std::iota(mountOrder.begin(), mountOrder.end(), 0);
    std::stable_sort(mountOrder.begin(), mountOrder.end(), [&](int a, int b) {
        return mountUse[std::size_t(a)] > mountUse[std::size_t(b)];
    });
    for (const int id : mountOrder)
        out->mountKeys.append(ix.mountKeys.at(id));

    // Inverts the ranks to walk the brands in name order.
    std::vector<int> brandOrder(std::size_t(ix.brandKeys.size()));
    for (std::size_t id = 0; id < brandOrder.size(); ++id)
        brandOrder[std::size_t(ix.brandRank[id])] = int(id);
    for (const int id : brandOrder) {
        const auto manufacturer = out->manufacturers.constFind(ix.brandKeys.at(id));
        // A brand known only from its lenses has no record to list; it still appears among the
        // groups under its key.
        if (manufacturer != out->manufacturers.cend())
            out->brandList.append(*manufacturer);
    }
    return out;
}

void CatalogStore::load(const LensCore::CatalogSnapshot &snapshot)
{
    // Runs to the end on the calling thread, and install() makes any background load still under
    // way obsolete.
    install(*prepare(snapshot));
}

void CatalogStore::loadInBackground(LensCore::CatalogSnapshot snapshot)
{
    // A later load of either kind moves m_loadTicket on, so a result that arrives with an older
    // ticket is known to be outdated.
    const quint64 ticket = ++m_loadTicket;
    m_loading = true;
    // Connected before the future is set, so that a quick finish cannot be missed. With the store
    // as the connection's context the slot runs on the store's thread, and not at all once the
    // store is gone.
    auto *watcher = new QFutureWatcher<std::shared_ptr<const Prepared>>(this);
    connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher, ticket] {
        // Comes before the ticket test so that an outdated load frees its watcher as well.
        watcher->deleteLater();
        if (ticket != m_loadTicket)
            return;
        const std::shared_ptr<const Prepared> prepared = watcher->result();
        install(*prepared);
    });
    // The worker gets copies of the current lists and never reads the store, which may change
    // meanwhile. Qt containers share their data, so the copies cost little.
    watcher->setFuture(QtConcurrent::run([snapshot = std::move(snapshot), lenses = m_lenses,
                                          bySeries = m_bySeries, byID = m_byID] {
        // Made here and not shared yet, so it may still be completed.
        auto prepared = std::const_pointer_cast<Prepared>(CatalogStore::prepare(snapshot));
        Prepared::Comparison comparison;
        comparison.lensesDiffer = !same(lenses, prepared->lenses);
        comparison.bySeriesDiffer = !same(bySeries, prepared->bySeries);
        comparison.byIDDiffer = !same(byID, prepared->byID);
        comparison.lenses = lenses;
        comparison.bySeries = bySeries;
        comparison.byID = byID;
        prepared->compared = std::move(comparison);
        return std::shared_ptr<const Prepared>(std::move(prepared));
    }));
}

// Every value, the index and the revision are in place before the first signal,
// so an observer of any of them reads the whole new catalog, and the caches,
// which hold row numbers of the old one, are dropped. The signals keep the order
// in which the fields are listed.
void CatalogStore::install(const Prepared &prepared)
{
    // Outdates any background load still running: its result would otherwise replace this newer
    // catalog.
    ++m_loadTicket;
    m_loading = false;
    std::vector<Notify> pending;
    // Whether a list differs, as the worker found it, while the store still holds the list
    // it compared against.
    using Comparison = Prepared::Comparison;
    const Comparison *compared = prepared.compared ? &*prepared.compared : nullptr;
    // The worker's verdict holds only against the list it saw. While the field still shares data
    // with that copy nothing has replaced it; otherwise no value is returned and stage() compares.
    const auto known = [compared](const auto &field, auto found,
                                  bool Comparison::*differs) -> std::optional<bool> {
        if (compared && field.isSharedWith(compared->*found))
            return compared->*differs;
        return std::nullopt;
    };
    stage(m_manufacturers, prepared.manufacturers, &CatalogStore::manufacturersChanged, pending);
    stage(m_sources, prepared.sources, &CatalogStore::sourcesChanged, pending);
    stage(m_lenses, prepared.lenses, &CatalogStore::lensesChanged, pending,
          known(m_lenses, &Comparison::lenses, &Comparison::lensesDiffer));
    // Stored right after m_lenses: the rows of the index are positions in exactly that list.
    m_index = prepared.index;
    m_passRevision = -1;
    m_groupsRevision = -1;
    stage(m_bySeries, prepared.bySeries, &CatalogStore::bySeriesChanged, pending,
          known(m_bySeries, &Comparison::bySeries, &Comparison::bySeriesDiffer));
    stage(m_byID, prepared.byID, &CatalogStore::byIDChanged, pending,
          known(m_byID, &Comparison::byID, &Comparison::byIDDiffer));
    stage(m_focalLow, prepared.focalLow, &CatalogStore::focalLowChanged, pending);
    stage(m_focalHigh, prepared.focalHigh, &CatalogStore::focalHighChanged, pending);
    stage(m_asOf, prepared.asOf, &CatalogStore::asOfChanged, pending);
    // The store keeps the version and the counts as optionals, so the values are wrapped to match
    // the field's type.
    stage(m_catalogVersion, std::optional<QString>(prepared.catalogVersion),
          &CatalogStore::catalogVersionChanged, pending);
    stage(m_counts, std::optional<LensCore::CatalogCounts>(prepared.counts),
          &CatalogStore::countsChanged, pending);

    // Selected brands the new catalog lacks are dropped, as a filter assignment.
    if (auto kept = brandsInCatalog(m_brands); kept != m_brands) {
        // Must follow the staging of m_manufacturers, which brandsInCatalog() reads. The dropped
        // selection counts as a revision of its own, so revisionChanged goes out twice for such a
        // load.
        ++m_revision;
        pending.push_back(&CatalogStore::revisionChanged);
        stage(m_brands, std::move(kept), &CatalogStore::brandsChanged, pending);
    }

    stage(m_squeezeKeys, prepared.squeezeKeys, &CatalogStore::squeezeKeysChanged, pending);
    stage(m_mountKeys, prepared.mountKeys, &CatalogStore::mountKeysChanged, pending);
    ++m_revision;
    pending.push_back(&CatalogStore::revisionChanged);
    stage(m_brandList, prepared.brandList, &CatalogStore::brandListChanged, pending);
    stage(m_loaded, true, &CatalogStore::loadedChanged, pending);

    // Until the timer fires, m_visible and m_visibleGroups still hold what was published from the
    // old catalog.
    schedulePublish(m_publishDelay);
    announce(pending);
}

// Each cleared filter counts as one assignment, as through its setter, but
// the signals follow only once all of them are cleared.
void CatalogStore::resetFilters()
{
    std::vector<Notify> pending;
    // Advances and queues even when the field was already clear; only the field's own signal
    // depends on a difference.
    const auto clear = [&](auto &field, auto value, Notify changed) {
        ++m_revision;
        pending.push_back(&CatalogStore::revisionChanged);
        stage(field, std::move(value), changed, pending);
    };
    clear(m_types, KeySet(), &CatalogStore::typesChanged);
    clear(m_squeezes, KeySet(), &CatalogStore::squeezesChanged);
    clear(m_coverages, KeySet(), &CatalogStore::coveragesChanged);
    clear(m_mounts, KeySet(), &CatalogStore::mountsChanged);
    clear(m_focalMin, std::optional<double>(), &CatalogStore::focalMinChanged);
    clear(m_focalMax, std::optional<double>(), &CatalogStore::focalMaxChanged);
    clear(m_maxAperture, std::optional<double>(), &CatalogStore::maxApertureChanged);
    clear(m_format, FormatFilter::all, &CatalogStore::formatChanged);
    // Counted and announced on every call, even when no filter was set. The query, the search
    // scope and the brand selection are left as they are.
    ++m_filterResets;
    pending.push_back(&CatalogStore::filterResetsChanged);
    schedulePublish(m_publishDelay);
    announce(pending);
}

// Counts every selected key and every limit set: two types and a minimum focal length make 3.
// Format and brands are not included; hasActiveFilters() adds them.
qint64 CatalogStore::activeFilterCount() const
{
    return m_types.size() + m_squeezes.size() + m_coverages.size() + m_mounts.size() +
           (m_focalMin ? 1 : 0) + (m_focalMax ? 1 : 0) + (m_maxAperture ? 1 : 0);
}

bool CatalogStore::hasActiveFilters() const
{
    // Any brand selection counts as active, an empty one too, as it has a value and hides lenses.
    return activeFilterCount() > 0 || m_format != FormatFilter::all || m_brands.has_value();
}

std::optional<QString> CatalogStore::singleBrandKey() const
{
    if (m_brands && m_brands->size() == 1)
        return *m_brands->cbegin();
    return std::nullopt;
}

std::optional<QString> CatalogStore::singleBrandName() const
{
    // No value unless exactly one brand is selected and it has a manufacturer record.
    const std::optional<QString> key = singleBrandKey();
    if (!key)
        return std::nullopt;
    const auto manufacturer = m_manufacturers.constFind(*key);
    if (manufacturer == m_manufacturers.cend())
        return std::nullopt;
    return manufacturer->displayName;
}

QString CatalogStore::brandSummary() const
{
    // The order of the tests matters: the set may be read only once it is known to exist. No
    // selection reads "All brands", an empty one "No brands", and three keys "3 brands".
    if (!m_brands)
        return u"All brands"_s;
    if (const std::optional<QString> name = singleBrandName())
        return *name;
    if (m_brands->isEmpty())
        return u"No brands"_s;
    return QString::number(m_brands->size()) + u" brands"_s;
}

} // namespace Optarium
