/*
 * Serves the store's visible lenses as table rows, sorted through a vector of positions while the
 * list itself stays put. A changed catalog starts a worker that makes the sort keys; a new visible
 * revision, or the worker finishing, leads to resort(), which resets the model. A new sort order
 * instead moves the existing rows, if the visible revision is still the same, so that persistent
 * indexes survive. Both ways go through fillRows(), which renews the rows, their keys and the
 * order together and records the revision and sort they stand for. Unit settings change cell text
 * and leave the order alone.
 */
#include "Optarium/Browser/LensTable/LensTableModel.h"

#include "Optarium/Kit/ViewSettings.h"
#include "Optarium/Store/CatalogStore.h"

#include "core/Fmt.h"

#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>
#include <cmath>

using namespace Qt::Literals::StringLiterals;

namespace Optarium {

namespace {

const QString unitDistKey = u"unitDist"_s;
const QString unitWeightKey = u"unitWeight"_s;
const QString unitDimKey = u"unitDim"_s;

// Column 3 ascending with plainBrand gives "3ptrue". The text is only compared for equality, so
// every field that affects the order has to be in it.
QString sortKeyPart(const LensSort &sort)
{
    return QString::number(int(sort.column)) + (sort.plainBrand ? u"p"_s : QString()) +
           (sort.ascending ? u"true"_s : u"false"_s);
}

template <typename F>
QString measured(const std::optional<double> &value, F format)
{
    // A missing value, a NaN and an infinity all show as a dash, so the formatter is given finite
    // numbers only.
    if (!value || !std::isfinite(*value))
        return u"—"_s;
    return LensCore::Fmt::joined(format(*value));
}

} // namespace

LensTableModel::LensTableModel(CatalogStore *store, Kit::ViewSettings *settings, QObject *parent)
    : QAbstractTableModel(parent), m_store(store), m_settings(settings),
      m_unitDist(settings->string(unitDistKey, u"both"_s)),
      m_unitWeight(settings->string(unitWeightKey, u"kg"_s)),
      m_unitDim(settings->string(unitDimKey, u"mm"_s))
{
    // A new catalog's keys are made on a worker while the store waits to publish, so its first
    // publication finds them ready instead of making them on the main thread.
    connect(store, &CatalogStore::lensesChanged, this, [this] {
        // Set before the worker starts, so a fill that comes in the meantime waits for the new
        // keys instead of using the old ones. The lens list is captured by value, which keeps the
        // worker away from the store.
        m_keysStale = true;
        m_pendingKeys =
            QtConcurrent::run([lenses = m_store->lenses()] { return LensSortKeys(lenses); });
        // The watcher follows one future at a time: if the catalog changes twice in a row, the
        // finish of the first run no longer triggers a resort.
        m_keysWatcher.setFuture(m_pendingKeys);
    });
    connect(&m_keysWatcher, &QFutureWatcherBase::finished, this, &LensTableModel::resort);
    connect(store, &CatalogStore::visibleRevisionChanged, this, &LensTableModel::resort);
    connect(settings, &Kit::ViewSettings::changed, this, &LensTableModel::settingChanged);
    // Fills the rows the store already has, for which no signal will come.
    resort();
}

QString LensTableModel::columnTitle(LensColumn column)
{
    switch (column) {
    case LensColumn::Brand:
        return tr("Brand");
    case LensColumn::Series:
        return tr("Series");
    case LensColumn::Focal:
        return tr("Focal");
    case LensColumn::Aperture:
        return tr("Aperture");
    case LensColumn::Format:
        return tr("Format");
    case LensColumn::CloseFocus:
        return tr("Close focus");
    case LensColumn::Front:
        return tr("Front Ø");
    case LensColumn::Weight:
        return tr("Weight");
    case LensColumn::Mount:
        return tr("Mount");
    }
    return {};
}

QString LensTableModel::cellText(const LensCore::Lens &lens, LensColumn column,
                                 const QString &unitDist, const QString &unitWeight,
                                 const QString &unitDim)
{
    using namespace LensCore;
    // Close focus, front and weight are the columns that use the units. settingChanged() announces
    // just that range, so another column with a unit would have to be added there too.
    switch (column) {
    case LensColumn::Brand:
        return lens.brandName();
    case LensColumn::Series:
        return lens.seriesTitle();
    case LensColumn::Focal:
        return lens.focalText();
    case LensColumn::Aperture:
        return lens.apertureText();
    case LensColumn::Format:
        return LensSortKeys::formatText(lens);
    case LensColumn::CloseFocus:
        return measured(lens.d().minimumFocusM, [&](double v) { return Fmt::dist(v, unitDist); });
    case LensColumn::Front:
        return measured(lens.d().frontDiameterMm, [&](double v) { return Fmt::dim(v, unitDim); });
    case LensColumn::Weight:
        return measured(lens.d().weightKg, [&](double v) { return Fmt::weight(v, unitWeight); });
    case LensColumn::Mount:
        return lens.mounts().join(u", "_s);
    }
    return {};
}

// Revision 7 sorted by column 3 ascending gives "7|3true". While it equals m_sortedKey, the rows
// are up to date.
QString LensTableModel::sortKey() const
{
    return QString::number(m_store->visibleRevision()) + u'|' + sortKeyPart(m_sort);
}

void LensTableModel::setSortOrder(const LensSort &sort)
{
    if (sort == m_sort)
        return;
    m_sort = sort;
    // Sent for all the titles, since the old sort column loses its spoken sort order and the new
    // one gains it. m_sort is already set, so headerData() answers with the new order.
    Q_EMIT headerDataChanged(Qt::Horizontal, 0, lensColumnCount - 1);
    // Rows of an older revision can't simply be moved, as the set of lenses may differ, so this
    // case takes the full reset.
    if (m_sortedRevision != m_store->visibleRevision()) {
        resort();
        return;
    }
    // Same rows in a new order: move them under the persistent indexes (the selection and the
    // current row, a handful), so they stay on their lenses.
    Q_EMIT layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
    const QModelIndexList before = persistentIndexList();
    // Each persistent index is remembered by its position in m_visible, which a sort doesn't
    // change. This must happen before fillRows() replaces m_order. If the order {2, 0, 1} becomes
    // {1, 2, 0}, an index on row 0 has position 2 and ends up on row 1.
    std::vector<int> positions;
    positions.reserve(size_t(before.size()));
    for (const QModelIndex &index : before)
        positions.push_back(m_order[size_t(index.row())]);
    fillRows();
    // The inverse of m_order, from position to row: {1, 2, 0} gives {2, 0, 1}.
    std::vector<int> rowOfPosition(m_order.size());
    for (size_t row = 0; row < m_order.size(); ++row)
        rowOfPosition[size_t(m_order[row])] = int(row);
    QModelIndexList after;
    after.reserve(before.size());
    for (qsizetype i = 0; i < before.size(); ++i)
        after.append(index(rowOfPosition[size_t(positions[size_t(i)])], before.at(i).column()));
    // The two lists are matched entry by entry, so they must have the same length and order, and
    // the call must come between the two layout signals.
    changePersistentIndexList(before, after);
    Q_EMIT layoutChanged({}, QAbstractItemModel::VerticalSortHint);
}

void LensTableModel::setShown(bool shown)
{
    // Must be set before resort(), which may put off the work for a hidden table but not for a
    // shown one.
    m_shown = shown;
    if (shown)
        resort();
}

void LensTableModel::resort()
{
    // Several signals can lead here for one change. Skipping the repeats matters because a reset
    // makes views drop their selection and current row.
    if (sortKey() == m_sortedKey)
        return;
    // A sync's publication can come before the worker has the keys; a hidden table is
    // sorted when they are ready (the watcher calls again) rather than stall the window.
    if (!m_shown && m_keysStale && m_pendingKeys.isValid() && !m_pendingKeys.isFinished())
        return;
    beginResetModel();
    fillRows();
    endResetModel();
}

// Changes the rows without telling anyone, so callers must wrap it in a model reset or a layout
// change.
void LensTableModel::fillRows()
{
    // With no worker run pending, the keys are made right here on the calling thread.
    if (m_keysStale) {
        // result() waits only when the worker has not finished yet.
        m_keys = m_pendingKeys.isValid() ? m_pendingKeys.result() : LensSortKeys(m_store->lenses());
        m_pendingKeys = {};
        m_keysStale = false;
    }
    // The keys of the published rows are looked up once; header clicks reuse them.
    if (m_sortedRevision != m_store->visibleRevision()) {
        m_visible = m_store->visible();
        m_visibleKeys = m_keys.keysOf(m_visible);
    }
    // Holds positions in m_visible by row: {2, 0, 1} means that row 0 shows the third visible
    // lens.
    m_order = LensSortKeys::order(m_visibleKeys, m_sort);
    // Recorded last, since the test above needs the previous revision to see whether the rows have
    // changed.
    m_sortedKey = sortKey();
    m_sortedRevision = m_store->visibleRevision();
    ++m_resorts;
}

void LensTableModel::settingChanged(const QString &key)
{
    // Picks the member that the key belongs to; any other setting leaves it null and is ignored.
    // The defaults below must match those in the constructor, or a unit that was never set would
    // change on the first signal.
    QString *unit = key == unitDistKey     ? &m_unitDist
                    : key == unitWeightKey ? &m_unitWeight
                    : key == unitDimKey    ? &m_unitDim
                                           : nullptr;
    if (!unit)
        return;
    *unit = m_settings->string(key, key == unitDistKey     ? u"both"_s
                                    : key == unitWeightKey ? u"kg"_s
                                                           : u"mm"_s);
    // Units change the cells' text, never the order.
    if (!m_order.empty())
        Q_EMIT dataChanged(index(0, int(LensColumn::CloseFocus)),
                           index(int(m_order.size()) - 1, int(LensColumn::Weight)));
}

LensCore::LensPtr LensTableModel::lensAt(int row) const
{
    return row >= 0 && size_t(row) < m_order.size() ? m_visible.at(m_order[size_t(row)]) : nullptr;
}

// The plain pointer spares data() a shared pointer copy for every cell. It is null for a row out
// of range and lasts as long as m_visible holds the lens.
const LensCore::Lens *LensTableModel::rowLens(int row) const
{
    return row >= 0 && size_t(row) < m_order.size() ? m_visible.at(m_order[size_t(row)]).get()
                                                    : nullptr;
}

// An unknown id yields a null pointer, which the other overload turns into -1.
int LensTableModel::rowOf(const QString &lensId) const
{
    return rowOf(m_store->byID().value(lensId).get());
}

int LensTableModel::rowOf(const LensCore::Lens *lens) const
{
    // Two scans over pointers and positions cost less than keeping an index by id up to date
    // on every sort.
    if (!lens)
        return -1;
    // Lenses are compared by address, so the caller must pass the very object held in m_visible.
    // One that is filtered out isn't found and gives -1.
    qsizetype position = -1;
    for (qsizetype i = 0; i < m_visible.size() && position < 0; ++i) {
        if (m_visible.at(i).get() == lens)
            position = i;
    }
    if (position < 0)
        return -1;
    // Searches for the position to get the row: with the order {2, 0, 1}, position 0 is on row 1.
    const auto it = std::find(m_order.cbegin(), m_order.cend(), int(position));
    return it == m_order.cend() ? -1 : int(it - m_order.cbegin());
}

int LensTableModel::rowCount(const QModelIndex &parent) const
{
    // A flat table: a valid parent is a cell, and cells have no children.
    return parent.isValid() ? 0 : int(m_order.size());
}

int LensTableModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : lensColumnCount;
}

QVariant LensTableModel::data(const QModelIndex &index, int role) const
{
    // An invalid index has row -1, so it gets null here and an empty answer.
    const LensCore::Lens *lens = rowLens(index.row());
    if (!lens)
        return {};
    const auto column = LensColumn(index.column());
    switch (role) {
    case Qt::DisplayRole:
        return cellText(*lens, column, m_unitDist, m_unitWeight, m_unitDim);
    case Qt::AccessibleTextRole:
        return column == LensColumn::Series
                   ? lens->spokenSeriesTitle()
                   : cellText(*lens, column, m_unitDist, m_unitWeight, m_unitDim);
    case LensIdRole:
        return lens->id();
    case AnamorphicRole:
        return lens->isAnamorphic();
    default:
        return {};
    }
}

QVariant LensTableModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    // Rows have no titles, so the vertical orientation gets nothing for any role.
    if (orientation != Qt::Horizontal || section < 0 || section >= lensColumnCount)
        return {};
    if (role == Qt::DisplayRole)
        return columnTitle(LensColumn(section));
    if (role == Qt::AccessibleTextRole) {
        // The arrow a sighted user sees, in words, in the name: a reader speaks a new name of
        // the title in focus as it changes, and reads it as the header of the cells below.
        const QString title = columnTitle(LensColumn(section));
        if (LensColumn(section) != m_sort.column)
            return title;
        return (m_sort.ascending ? tr("%1, sorted ascending") : tr("%1, sorted descending"))
            .arg(title);
    }
    if (role == Qt::AccessibleDescriptionRole)
        return LensColumn(section) == LensColumn::Mount ? tr("Not sortable") : QString();
    return {};
}

} // namespace Optarium
