#pragma once

#include "Optarium/Browser/LensTable/LensTableSort.h"

#include <QHeaderView>
#include <QTableView>

#include <optional>

namespace Optarium {

class CatalogStore;
class LensTableModel;

// The lens table's column headers, also from the keyboard, as column headers are on this
// desktop: a Tab stop of its own just before the rows, Left/Right (Home/End) move between the
// titles and Space or Return sorts by the one in focus, as a click would. To a screen reader
// the header in focus is a column header named for that title, its sort order the
// description.
class LensTableHeader final : public QHeaderView
{
    Q_OBJECT
public:
    explicit LensTableHeader(QWidget *parent = nullptr);

    int focusedSection() const { return m_focused; }
    void setFocusedSection(int logicalIndex);

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    void step(int visualStep, bool toEnd);
    void ensureVisible(int logicalIndex);
    void updateSpokenText();

    int m_focused = 0;
};

namespace Kit {
class ViewSettings;
}

// The results in the lens view mode: one row per published lens, nine columns of catalog
// values, sortable by clicking a header (Mount excepted). Rows have one fixed height and the
// columns start at fixed widths, so neither a publication nor a sort measures any cell.
// A click on a lens asks for it in the detail pane (`lensChosen`), also when it is already
// selected; clearing the selection asks to close it (`selectionCleared`).
class LensTable final : public QTableView
{
    Q_OBJECT
public:
    static constexpr int rowHeight = 26;

    LensTable(CatalogStore *store, Kit::ViewSettings *settings, QWidget *parent = nullptr);

    LensTableModel *lensModel() const { return m_model; }
    // The lens shown as selected; follows the owner's selection without announcing it.
    const std::optional<QString> &selectedLens() const { return m_selected; }
    void setSelectedLens(const std::optional<QString> &lensId);

    // What a click on a column's header does.
    void clickHeader(LensColumn column);
    // Back to brand ascending, scrolled to the top: the table as it is shown anew.
    void resetSort();
    // The row of a lens id in the current order, or -1.
    int rowOf(const QString &lensId) const;

Q_SIGNALS:
    void lensChosen(const QString &lensId);
    void selectionCleared();

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    void updateGeometries() override;
    void currentChanged(const QModelIndex &current, const QModelIndex &previous) override;
    void selectionChanged(const QItemSelection &selected,
                          const QItemSelection &deselected) override;

private:
    // What the scroll bars, the header and the viewport are laid out from.
    struct LaidOut
    {
        QSize size;
        QRect viewport;
        int rows = 0;
        int columns = 0;
        int length = 0;
        int headerHeight = 0;
        bool operator==(const LaidOut &) const = default;
    };

    void showSelection();
    void selectionMoved();

    LensTableModel *m_model;
    std::optional<QString> m_selected;
    bool m_syncing = false;
    std::optional<LaidOut> m_laidOut;
};

} // namespace Optarium
