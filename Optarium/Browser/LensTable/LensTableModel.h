#pragma once

#include "Optarium/Browser/LensTable/LensTableSort.h"

#include <QAbstractTableModel>
#include <QFuture>
#include <QFutureWatcher>
#include <QHash>

namespace Optarium {

class CatalogStore;

namespace Kit {
class ViewSettings;
}

// The lens table's rows: the store's published lenses in the table's own order, kept as a
// permutation of the published list. Sorting compares keys computed once per catalog; a
// re-sort moves rows under persistent indexes, so the selection stays on its lens. Re-sorts
// only when the published results or the order change.
class LensTableModel final : public QAbstractTableModel
{
    Q_OBJECT
public:
    enum Role { LensIdRole = Qt::UserRole + 1, AnamorphicRole };

    LensTableModel(CatalogStore *store, Kit::ViewSettings *settings, QObject *parent = nullptr);

    static QString columnTitle(LensColumn column);
    // A cell's text for the unit settings given ("unitDist", "unitWeight", "unitDim").
    static QString cellText(const LensCore::Lens &lens, LensColumn column, const QString &unitDist,
                            const QString &unitWeight, const QString &unitDim);

    const LensSort &sortOrder() const { return m_sort; }
    void setSortOrder(const LensSort &sort);

    LensCore::LensPtr lensAt(int row) const;
    // The row of a lens id, or -1.
    int rowOf(const QString &lensId) const;
    int rowOf(const LensCore::Lens *lens) const;
    // How often the rows were sorted anew.
    int resorts() const { return m_resorts; }
    // Whether the rows are on screen. A hidden table's new catalog waits for its keys from the
    // worker instead of making them on the main thread; a shown table sorts at once.
    void setShown(bool shown);

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;

private:
    QString sortKey() const;
    void resort();
    void fillRows();
    void settingChanged(const QString &key);
    const LensCore::Lens *rowLens(int row) const;

    CatalogStore *m_store;
    Kit::ViewSettings *m_settings;
    LensSortKeys m_keys;
    bool m_keysStale = true;
    // The keys of a new catalog, made on a worker from its lensesChanged on.
    QFuture<LensSortKeys> m_pendingKeys;
    QFutureWatcher<LensSortKeys> m_keysWatcher;
    bool m_shown = false;
    LensSort m_sort = LensSort::initial();
    // The published lenses and, per row, the position of its lens among them.
    QList<LensCore::LensPtr> m_visible;
    std::vector<int> m_order;
    std::vector<LensSortKeys::Keys> m_visibleKeys;
    QString m_sortedKey;
    qint64 m_sortedRevision = -1;
    QString m_unitDist;
    QString m_unitWeight;
    QString m_unitDim;
    int m_resorts = 0;
};

} // namespace Optarium
