#pragma once

#include "Optarium/Store/CatalogStore.h"
#include "Optarium/Store/Facet.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QWidget>

class QAbstractButton;
class QScrollArea;
class QVBoxLayout;

namespace Optarium {

class KitLabel;

// One choice of a facet: the key kept in the store's set and the label shown for it.
struct FacetOption
{
    QString key;
    QString label;
    bool operator==(const FacetOption &) const = default;
};
using FacetOptions = QList<FacetOption>;

// The store's chosen keys of a multi-choice facet (types, squeezes, coverages, mounts);
// brand and format have no such set here: empty, and writes are ignored.
const CatalogStore::KeySet &facetSelection(const CatalogStore &store, Facet facet);
void setFacetSelection(CatalogStore &store, Facet facet, const CatalogStore::KeySet &keys);
// The store's change signal of that set (revisionChanged for the others).
using StoreSignal = void (CatalogStore::*)();
StoreSignal facetSelectionSignal(Facet facet);

// A facet's options as check rows, each with the number of lenses it would match under the
// other filters, and "Clear" while something is ticked. It keeps no state of its own: ticks
// and counts follow the store's filter revision at once, not its delayed publication. A row
// that matches nothing and is not ticked is dimmed and takes no clicks.
class FacetPanel final : public QWidget
{
    Q_OBJECT
public:
    static constexpr int panelWidth = 280;
    static constexpr int headerHeight = 34;
    static constexpr int listPadding = 6;
    static constexpr qreal dimmedOpacity = 0.45;

    // The option list's height: its rows (1 apart, 6 of padding above and below), at most
    // `maxHeight`.
    static int listHeight(qsizetype optionCount, int rowHeight, int maxHeight);

    FacetPanel(CatalogStore *store, const QString &title, Facet facet, FacetOptions options,
               int maxHeight, int rowHeight, QWidget *parent = nullptr);
    ~FacetPanel() override;

    Facet facet() const { return m_facet; }
    const QString &title() const { return m_title; }
    const FacetOptions &options() const { return m_options; }
    void setOptions(FacetOptions options);
    void setMaxHeight(int maxHeight);
    int maxHeight() const { return m_maxHeight; }

    // The row of an option, or null.
    QAbstractButton *row(const QString &key) const;
    QAbstractButton *clearButton() const;
    QScrollArea *list() const { return m_scroll; }
    // The count a row shows now.
    qint64 shownCount(const QString &key) const;
    // What a screen reader hears after an option's name: its count.
    static QString countDescription(qint64 count);
    // Gives the keyboard focus to the first option that takes clicks (else "Clear"); the
    // widget focused, or null.
    QWidget *focusFirstOption();

    // Reads the store now (also done by itself on every filter change).
    void refresh();

Q_SIGNALS:
    // After the rows took the store's current ticks and counts.
    void refreshed();

protected:
    void changeEvent(QEvent *event) override;

private:
    class Row;
    class TextButton;
    void buildRows();
    void scheduleRefresh();
    void toggle(const QString &key);
    // Up/Down/Home/End on a row: the focus goes to the next option that takes clicks.
    bool moveFocus(Row *from, int key);
    void updateListHeight();

    CatalogStore *m_store;
    QString m_title;
    Facet m_facet;
    FacetOptions m_options;
    int m_maxHeight;
    int m_rowHeight;
    bool m_refreshPending = false;
    KitLabel *m_titleLabel;
    TextButton *m_clear;
    QScrollArea *m_scroll;
    QWidget *m_rowsHolder;
    QVBoxLayout *m_rowsLayout;
    QList<Row *> m_rows;
};

} // namespace Optarium
