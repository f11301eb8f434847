#pragma once

#include "Optarium/Store/Facet.h"
#include "Optarium/Store/FormatFilter.h"

#include "core/CatalogCounts.h"
#include "core/CatalogSnapshot.h"
#include "core/DataUpdateNotice.h"
#include "core/Lens.h"
#include "core/RawManufacturer.h"
#include "core/RawSource.h"
#include "core/SeriesGroup.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>

#include <array>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QTimer;

namespace Optarium {

// The browsing state behind the catalog browser window: the loaded catalog in
// lookup form, the filters the window's controls set, facet counts, brand and
// series groups, and the visible lists, published a short quiet period after
// the last filter change so the large lists do not re-render on every keystroke.
//
// Main thread only. Every observed field has a `…Changed` signal that fires only
// when the value really changes, except `visibleGroups`, which notifies on every
// publication, and the counters, which notify on every step. Every assignment to
// a filter property advances `revision` (the one key of the derived caches) and
// restarts the publication delay, whether or not the value changed.
class CatalogStore final : public QObject
{
    Q_OBJECT

public:
    using LensList = QList<LensCore::LensPtr>;
    using LensMap = QHash<QString, LensCore::LensPtr>;
    using SeriesMap = QHash<QString, LensList>;
    using ManufacturerMap = QHash<QString, LensCore::RawManufacturer>;
    using SourceMap = QHash<QString, LensCore::RawSource>;
    using KeySet = QSet<QString>;
    using OptionalKeySet = std::optional<QSet<QString>>;
    using FacetCounts = QHash<QString, qint64>;
    using BrandGroups = QList<LensCore::BrandGroup>;
    using ManufacturerList = QList<LensCore::RawManufacturer>;

private:
    Q_PROPERTY(bool loaded READ loaded NOTIFY loadedChanged)
    Q_PROPERTY(LensList lenses READ lenses NOTIFY lensesChanged)
    Q_PROPERTY(ManufacturerMap manufacturers READ manufacturers NOTIFY manufacturersChanged)
    Q_PROPERTY(SourceMap sources READ sources NOTIFY sourcesChanged)
    Q_PROPERTY(SeriesMap bySeries READ bySeries NOTIFY bySeriesChanged)
    Q_PROPERTY(LensMap byID READ byID NOTIFY byIDChanged)
    Q_PROPERTY(QString asOf READ asOf NOTIFY asOfChanged)
    Q_PROPERTY(std::optional<LensCore::DataUpdateNotice> dataNotice READ dataNotice WRITE
                   setDataNotice NOTIFY dataNoticeChanged)
    Q_PROPERTY(
        std::optional<QString> catalogVersion READ catalogVersion NOTIFY catalogVersionChanged)
    Q_PROPERTY(std::optional<LensCore::CatalogCounts> counts READ counts NOTIFY countsChanged)
    Q_PROPERTY(double focalLow READ focalLow NOTIFY focalLowChanged)
    Q_PROPERTY(double focalHigh READ focalHigh NOTIFY focalHighChanged)
    Q_PROPERTY(QString query READ query WRITE setQuery NOTIFY queryChanged)
    Q_PROPERTY(bool searchEverywhere READ searchEverywhere WRITE setSearchEverywhere NOTIFY
                   searchEverywhereChanged)
    Q_PROPERTY(OptionalKeySet brands READ brands WRITE setBrands NOTIFY brandsChanged)
    Q_PROPERTY(Optarium::FormatFilter format READ format WRITE setFormat NOTIFY formatChanged)
    Q_PROPERTY(KeySet types READ types WRITE setTypes NOTIFY typesChanged)
    Q_PROPERTY(KeySet squeezes READ squeezes WRITE setSqueezes NOTIFY squeezesChanged)
    Q_PROPERTY(KeySet coverages READ coverages WRITE setCoverages NOTIFY coveragesChanged)
    Q_PROPERTY(KeySet mounts READ mounts WRITE setMounts NOTIFY mountsChanged)
    Q_PROPERTY(
        std::optional<double> focalMin READ focalMin WRITE setFocalMin NOTIFY focalMinChanged)
    Q_PROPERTY(
        std::optional<double> focalMax READ focalMax WRITE setFocalMax NOTIFY focalMaxChanged)
    Q_PROPERTY(std::optional<double> maxAperture READ maxAperture WRITE setMaxAperture NOTIFY
                   maxApertureChanged)
    Q_PROPERTY(qint64 revision READ revision NOTIFY revisionChanged)
    Q_PROPERTY(QStringList squeezeKeys READ squeezeKeys NOTIFY squeezeKeysChanged)
    Q_PROPERTY(QStringList mountKeys READ mountKeys NOTIFY mountKeysChanged)
    Q_PROPERTY(LensList visible READ visible NOTIFY visibleChanged)
    Q_PROPERTY(BrandGroups visibleGroups READ visibleGroups NOTIFY visibleGroupsChanged)
    Q_PROPERTY(qint64 visibleRevision READ visibleRevision NOTIFY visibleRevisionChanged)
    Q_PROPERTY(ManufacturerList brandList READ brandList NOTIFY brandListChanged)
    Q_PROPERTY(KeySet expanded READ expanded WRITE setExpanded NOTIFY expandedChanged)
    Q_PROPERTY(qint64 filterResets READ filterResets NOTIFY filterResetsChanged)
    // Every input of these summaries advances the revision when it changes.
    Q_PROPERTY(qint64 activeFilterCount READ activeFilterCount NOTIFY revisionChanged)
    Q_PROPERTY(bool hasActiveFilters READ hasActiveFilters NOTIFY revisionChanged)
    Q_PROPERTY(std::optional<QString> singleBrandKey READ singleBrandKey NOTIFY revisionChanged)
    Q_PROPERTY(std::optional<QString> singleBrandName READ singleBrandName NOTIFY revisionChanged)
    Q_PROPERTY(QString brandSummary READ brandSummary NOTIFY revisionChanged)

public:
    static constexpr std::chrono::milliseconds defaultPublishDelay{90};

    explicit CatalogStore(QObject *parent = nullptr);
    // Tests pass a zero delay: the publication then runs on the next turn of the
    // event loop instead of after a sleep.
    explicit CatalogStore(std::chrono::milliseconds publishDelay, QObject *parent = nullptr);
    ~CatalogStore() override;

    // The catalog, replaced by each load.
    bool loaded() const { return m_loaded; }
    const LensList &lenses() const { return m_lenses; }
    const ManufacturerMap &manufacturers() const { return m_manufacturers; }
    const SourceMap &sources() const { return m_sources; }
    // Each series' lenses in focal order.
    const SeriesMap &bySeries() const { return m_bySeries; }
    const LensMap &byID() const { return m_byID; }
    const QString &asOf() const { return m_asOf; }
    const std::optional<QString> &catalogVersion() const { return m_catalogVersion; }
    const std::optional<LensCore::CatalogCounts> &counts() const { return m_counts; }
    // Bounds of the focal-range control, mm.
    double focalLow() const { return m_focalLow; }
    double focalHigh() const { return m_focalHigh; }
    // Options of the squeeze facet, in ascending numeric order.
    const QStringList &squeezeKeys() const { return m_squeezeKeys; }
    // Options of the mount facet, most common first.
    const QStringList &mountKeys() const { return m_mountKeys; }
    // Manufacturers that have lenses, by display name.
    const ManufacturerList &brandList() const { return m_brandList; }

    // Held for the update banner; the store never reads or calls them itself.
    const std::optional<LensCore::DataUpdateNotice> &dataNotice() const { return m_dataNotice; }
    void setDataNotice(const std::optional<LensCore::DataUpdateNotice> &notice);
    const std::function<void()> &onDismissNotice() const { return m_onDismissNotice; }
    void setOnDismissNotice(std::function<void()> callback);

    // The filter properties.
    const QString &query() const { return m_query; }
    // Clearing the query to blanks also turns search-everywhere off.
    void setQuery(const QString &query);
    // With a query of at least one word, a lens matching the words passes
    // whatever the other filters say.
    bool searchEverywhere() const { return m_searchEverywhere; }
    void setSearchEverywhere(bool on);
    // Absent means every brand; an empty set means none.
    const OptionalKeySet &brands() const { return m_brands; }
    void setBrands(const OptionalKeySet &brands);
    // `selection` without the brands this catalog lacks; all brands when none is left. An
    // empty set (no brands) stays as it is.
    OptionalKeySet brandsInCatalog(const OptionalKeySet &selection) const;
    FormatFilter format() const { return m_format; }
    void setFormat(FormatFilter format);
    const KeySet &types() const { return m_types; }
    void setTypes(const KeySet &types);
    const KeySet &squeezes() const { return m_squeezes; }
    void setSqueezes(const KeySet &squeezes);
    const KeySet &coverages() const { return m_coverages; }
    void setCoverages(const KeySet &coverages);
    const KeySet &mounts() const { return m_mounts; }
    void setMounts(const KeySet &mounts);
    // Focal limits in mm: a lens passes when its range overlaps them.
    const std::optional<double> &focalMin() const { return m_focalMin; }
    void setFocalMin(std::optional<double> focalMin);
    const std::optional<double> &focalMax() const { return m_focalMax; }
    void setFocalMax(std::optional<double> focalMax);
    // Largest accepted T-stop.
    const std::optional<double> &maxAperture() const { return m_maxAperture; }
    void setMaxAperture(std::optional<double> maxAperture);

    qint64 revision() const { return m_revision; }

    // Published lists: refreshed once per quiet period after the last change.
    const LensList &visible() const { return m_visible; }
    const BrandGroups &visibleGroups() const { return m_visibleGroups; }
    qint64 visibleRevision() const { return m_visibleRevision; }

    // Keys of the groups the series list shows open; not a filter.
    const KeySet &expanded() const { return m_expanded; }
    void setExpanded(const KeySet &expanded);
    void toggleExpanded(const QString &key);
    qint64 filterResets() const { return m_filterResets; }

    // Derived results, recomputed at most once per revision. The references
    // stay valid until the next filter assignment or load.
    // Lenses that pass every filter, in catalog order.
    const LensList &filtered() const;
    // Counts per key of the facet over the lenses that pass every filter but
    // that facet's own; keys no such lens has are missing.
    const FacetCounts &facetCounts(Facet facet) const;
    // The filtered lenses by brand (by name) and series (in series order).
    const BrandGroups &groups() const;

    // Lower-case, NFC-normalised words of the query, split at spaces only.
    QStringList queryTokens() const;
    // Whether the lens passes the search and every filter except `excluding`'s.
    bool matches(const LensCore::Lens &lens, std::optional<Facet> excluding,
                 const QStringList &tokens) const;

    // What a load derives from a snapshot (lookup tables, indexes, sort keys,
    // facet options), built without touching any store; any thread.
    class Prepared;
    static std::shared_ptr<const Prepared> prepare(const LensCore::CatalogSnapshot &snapshot);

    // Replaces the catalog and keeps the filters; drops selected brands the new
    // catalog lacks. Every value is in place before the first change signal.
    void load(const LensCore::CatalogSnapshot &snapshot);
    // The same load with the derivation on a worker thread; the result is swapped
    // in on the main thread with the same values and signals as load(). A later
    // load, of either kind, supersedes one still being prepared.
    void loadInBackground(LensCore::CatalogSnapshot snapshot);
    // Whether a background load is still being prepared.
    bool loading() const { return m_loading; }
    // Swaps a prepared catalog in, as load() does.
    void install(const Prepared &prepared);
    // Clears every filter but the query, search-everywhere and brands; observers
    // hear of it once every filter is cleared.
    void resetFilters();

    qint64 activeFilterCount() const;
    bool hasActiveFilters() const;
    std::optional<QString> singleBrandKey() const;
    std::optional<QString> singleBrandName() const;
    QString brandSummary() const;

Q_SIGNALS:
    void loadedChanged();
    void lensesChanged();
    void manufacturersChanged();
    void sourcesChanged();
    void bySeriesChanged();
    void byIDChanged();
    void asOfChanged();
    void dataNoticeChanged();
    void catalogVersionChanged();
    void countsChanged();
    void focalLowChanged();
    void focalHighChanged();
    void queryChanged();
    void searchEverywhereChanged();
    void brandsChanged();
    void formatChanged();
    void typesChanged();
    void squeezesChanged();
    void coveragesChanged();
    void mountsChanged();
    void focalMinChanged();
    void focalMaxChanged();
    void maxApertureChanged();
    void revisionChanged();
    void squeezeKeysChanged();
    void mountKeysChanged();
    void visibleChanged();
    void visibleGroupsChanged();
    void visibleRevisionChanged();
    void brandListChanged();
    void expandedChanged();
    void filterResetsChanged();

private:
    using Notify = void (CatalogStore::*)();

    // Per-lens keys as small integers, built once per load, so that the passes
    // over all lenses count into arrays instead of hashing texts.
    struct Index
    {
        struct Row
        {
            int brand = 0;
            int type = 0;
            int squeeze = 0;
            int series = 0;
            int seriesPosition = 0; // in the series' focal order
            quint32 coverageBegin = 0, coverageEnd = 0;
            quint32 mountBegin = 0, mountEnd = 0;
        };
        std::vector<Row> rows; // parallel to the lenses
        std::vector<int> coverageIds, mountIds;
        QStringList brandKeys, typeKeys, squeezeKeys, coverageKeys, mountKeys, seriesKeys;
        std::vector<int> brandRank;  // by brand name, current locale
        QStringList brandNames;      // the manufacturer's name, else the key
        std::vector<int> seriesRank; // by series order
        // Every lens, by series rank and then by focal position in its series: the order in
        // which the groups list them.
        std::vector<int> groupOrder;
        std::vector<LensList> seriesLenses; // by series id, in focal order
        // The groups when every lens passes (no filter, no query), made with the index.
        BrandGroups allGroups;
        // The distinct words of the search texts (split at spaces, which no query token
        // holds, so a token only ever matches inside one word), end to end with a space
        // between and where each starts; per word, the lenses whose text holds it, ascending.
        // A token is sought once through the words rather than through every lens's text.
        QString wordText;
        std::vector<qsizetype> wordStart;
        std::vector<quint32> wordLensStart; // one more than words
        std::vector<int> wordLenses;
    };

    template <typename T>
    void assign(T &field, T value, Notify changed);
    // Stores without telling anyone yet: the signal joins `pending`. `differs`, when known
    // already, spares the comparison.
    template <typename T>
    void stage(T &field, T value, Notify changed, std::vector<Notify> &pending,
               std::optional<bool> differs = std::nullopt);
    void announce(const std::vector<Notify> &pending);
    template <typename T>
    void assignFilter(T &field, T value, Notify changed);
    void setLensField(LensList &field, LensList value, Notify changed);
    void advanceRevision();
    void schedulePublish(std::chrono::milliseconds delay);
    void publish();
    void refreshPass() const;
    // Per lens, whether its search text holds every token.
    std::vector<bool> searchHits(const QStringList &tokens) const;
    unsigned failedFacets(const LensCore::Lens &lens) const;
    bool withinLimits(const LensCore::Lens &lens) const;
    static Index buildIndex(const LensCore::CatalogSnapshot &snapshot,
                            const ManufacturerMap &manufacturers, SeriesMap &bySeries);
    // The brand groups of the given rows (ascending) of `lenses`.
    static BrandGroups groupRows(const Index &index, const LensList &lenses,
                                 const std::vector<int> &rows);

    bool m_loaded = false;
    LensList m_lenses;
    Index m_index;
    ManufacturerMap m_manufacturers;
    SourceMap m_sources;
    SeriesMap m_bySeries;
    LensMap m_byID;
    QString m_asOf;
    std::optional<LensCore::DataUpdateNotice> m_dataNotice;
    std::function<void()> m_onDismissNotice;
    std::optional<QString> m_catalogVersion;
    std::optional<LensCore::CatalogCounts> m_counts;
    double m_focalLow = 2.0;
    double m_focalHigh = 1500.0;
    QString m_query;
    bool m_searchEverywhere = false;
    OptionalKeySet m_brands;
    FormatFilter m_format = FormatFilter::all;
    KeySet m_types;
    KeySet m_squeezes;
    KeySet m_coverages;
    KeySet m_mounts;
    std::optional<double> m_focalMin;
    std::optional<double> m_focalMax;
    std::optional<double> m_maxAperture;
    qint64 m_revision = 0;
    QStringList m_squeezeKeys;
    QStringList m_mountKeys;
    // One pass fills the filtered list and all six facets' counts together.
    mutable qint64 m_passRevision = -1;
    mutable LensList m_cacheFiltered;
    mutable std::vector<int> m_cacheFilteredRows;
    mutable std::array<FacetCounts, allFacets.size()> m_facetCache;
    mutable qint64 m_groupsRevision = -1;
    mutable BrandGroups m_cacheGroups;
    LensList m_visible;
    BrandGroups m_visibleGroups;
    qint64 m_visibleRevision = 0;
    ManufacturerList m_brandList;
    KeySet m_expanded;
    qint64 m_filterResets = 0;
    std::chrono::milliseconds m_publishDelay;
    // Owned, so a destroyed store can publish nothing; restarting it cancels
    // the pending publication.
    QTimer *m_publishTimer;
    // Numbers each load; a background result installs only while its number is
    // the latest.
    quint64 m_loadTicket = 0;
    bool m_loading = false;
};

} // namespace Optarium
