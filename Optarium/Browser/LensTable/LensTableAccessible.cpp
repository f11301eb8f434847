/*
 * Presents the lens table to screen readers as a grid of small nodes made on demand. The table's
 * interface turns a child index into a place, makes the node for it on first request and keeps its
 * id in a map that child lookup, hit testing and focus all go through, so a place keeps one node
 * until it is dropped. A node stores the view and its place and reads text, geometry and selection
 * from the view at each call. A model change drops the nodes below the title row. The header
 * widget has its own interface, which passes its focus on to the table's title nodes.
 */
#include "Optarium/Browser/LensTable/LensTableAccessible.h"

#include "Optarium/Browser/LensTable/LensTable.h"

#include "Optarium/Kit/AccessibleEvents.h"

#include <QAccessibleWidget>
#include <QHash>
#include <QPointer>
#include <QScrollBar>

namespace Optarium {

namespace {

// Qt keeps one interface per object, so repeated calls give the same table node. A null view, as a
// node's pointer becomes once the view is destroyed, gives null.
QAccessibleInterface *tableNode(QTableView *view)
{
    return view ? QAccessible::queryAccessibleInterface(view) : nullptr;
}

// One node of the table that is no widget: the corner, a column's or a row's title, or a
// cell, by its place. Valid while the model has that place.
class TablePartAccessible final : public QAccessibleInterface,
                                  public QAccessibleTableCellInterface,
                                  public QAccessibleActionInterface
{
public:
    // The kind follows from the place: row -1 means the title row and column -1 the row titles, so
    // the corner has both at -1.
    enum class Kind { corner, columnTitle, rowTitle, cell };

    TablePartAccessible(QTableView *view, Kind kind, int row, int column)
        : m_view(view), m_kind(kind), m_row(row), m_column(column)
    {}

    // Most getters below test this before they touch the view or its model. The model's size is
    // read at each call, so a node made for row 40 turns invalid when the table shrinks to 30
    // rows.
    bool isValid() const override
    {
        // A reader can hold a node longer than the view lives; the pointer is then null and the
        // node reports itself invalid.
        const QAbstractItemModel *model = m_view ? m_view->model() : nullptr;
        if (!model || !m_view->selectionModel())
            return false;
        const bool rowIn = m_row >= 0 && m_row < model->rowCount(m_view->rootIndex());
        const bool columnIn = m_column >= 0 && m_column < model->columnCount(m_view->rootIndex());
        switch (m_kind) {
        case Kind::corner:
            return true;
        case Kind::columnTitle:
            return columnIn;
        case Kind::rowTitle:
            return rowIn;
        case Kind::cell:
            return rowIn && columnIn;
        }
        return false;
    }
    QObject *object() const override { return nullptr; }
    QWindow *window() const override { return m_view ? m_view->window()->windowHandle() : nullptr; }
    QAccessibleInterface *parent() const override { return tableNode(m_view); }
    QAccessibleInterface *child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface *) const override { return -1; }
    QAccessibleInterface *childAt(int, int) const override { return nullptr; }
    QAccessibleInterface *focusChild() const override { return nullptr; }

    QAccessible::Role role() const override
    {
        switch (m_kind) {
        case Kind::corner:
            return QAccessible::Pane;
        case Kind::columnTitle:
            return QAccessible::ColumnHeader;
        case Kind::rowTitle:
            return QAccessible::RowHeader;
        case Kind::cell:
            break;
        }
        return QAccessible::Cell;
    }

    QString text(QAccessible::Text t) const override
    {
        // Past this test the view, its model and the place are known to exist, so the code below
        // uses them unchecked.
        if (!isValid() || m_kind == Kind::corner)
            return {};
        const QAbstractItemModel *model = m_view->model();
        if (m_kind != Kind::cell) {
            const auto orientation = m_kind == Kind::columnTitle ? Qt::Horizontal : Qt::Vertical;
            const int section = m_kind == Kind::columnTitle ? m_column : m_row;
            if (t == QAccessible::Name) {
                // The spoken text comes first because it can say more than the title drawn, such
                // as the sort order. A model with no such text falls back to the display title.
                const QString spoken =
                    model->headerData(section, orientation, Qt::AccessibleTextRole).toString();
                return spoken.isEmpty() ? model->headerData(section, orientation).toString()
                                        : spoken;
            }
            if (t == QAccessible::Description)
                return model->headerData(section, orientation, Qt::AccessibleDescriptionRole)
                    .toString();
            return {};
        }
        const QModelIndex index = this->index();
        if (t == QAccessible::Name) {
            const QString spoken = index.data(Qt::AccessibleTextRole).toString();
            return spoken.isEmpty() ? index.data(Qt::DisplayRole).toString() : spoken;
        }
        if (t == QAccessible::Description)
            return index.data(Qt::AccessibleDescriptionRole).toString();
        return {};
    }
    void setText(QAccessible::Text, const QString &) override {}

    // Answers in screen coordinates, so positions taken from the headers and the viewport are
    // mapped to global ones. The corner and invalid nodes give an empty rectangle.
    QRect rect() const override
    {
        if (!isValid())
            return {};
        QHeaderView *columns = m_view->horizontalHeader();
        QHeaderView *rows = m_view->verticalHeader();
        switch (m_kind) {
        case Kind::corner:
            return {};
        case Kind::columnTitle:
            return QRect(
                columns->mapToGlobal(QPoint(columns->sectionViewportPosition(m_column), 0)),
                QSize(columns->sectionSize(m_column), columns->height()));
        case Kind::rowTitle:
            return QRect(rows->mapToGlobal(QPoint(0, rows->sectionViewportPosition(m_row))),
                         QSize(rows->width(), rows->sectionSize(m_row)));
        case Kind::cell:
            break;
        }
        // A cell that is scrolled out still gets a rectangle, lying outside the viewport; state()
        // relies on that to tell that it can't be seen.
        const QRect area = m_view->visualRect(index());
        return QRect(m_view->viewport()->mapToGlobal(area.topLeft()), area.size());
    }

    QAccessible::State state() const override
    {
        QAccessible::State st;
        if (!isValid()) {
            // Nothing else is filled in for an invalid node, since the other flags would read a
            // place the model no longer has.
            st.invalid = true;
            return st;
        }
        switch (m_kind) {
        case Kind::corner:
            st.invisible = true;
            return st;
        case Kind::columnTitle: {
            // The focused title is known to LensTableHeader alone. With any other header the cast
            // gives null, and the title is told as invisible and not focusable.
            auto *header = qobject_cast<LensTableHeader *>(m_view->horizontalHeader());
            st.invisible = !header || !header->isVisible() || header->isSectionHidden(m_column);
            st.focusable = header && (header->focusPolicy() & Qt::TabFocus);
            // Both halves are needed: the header remembers its focused section while the keyboard
            // is elsewhere.
            st.focused = header && header->hasFocus() && header->focusedSection() == m_column;
            return st;
        }
        case Kind::rowTitle:
            st.invisible = !m_view->verticalHeader()->isVisible();
            return st;
        case Kind::cell:
            break;
        }
        const QModelIndex index = this->index();
        // The viewport is mapped to the screen because rect() is in screen coordinates too;
        // comparing it with the plain viewport rectangle would mix two origins.
        const QRect visible(m_view->viewport()->mapToGlobal(QPoint(0, 0)),
                            m_view->viewport()->size());
        st.invisible = !m_view->isVisible() || !visible.intersects(rect());
        st.selectable = true;
        st.selected = m_view->selectionModel()->isSelected(index);
        st.focusable = true;
        // Only the table in focus has a cell in focus: its current cell stays while the
        // keyboard is elsewhere (its titles, another pane).
        st.focused = m_view->hasFocus() && m_view->selectionModel()->currentIndex() == index;
        return st;
    }

    // Cells alone offer the cell and action interfaces; for titles and the corner a reader gets
    // null. The casts matter: each base sits at its own address within the object, and a void
    // pointer to the object itself would be read as the wrong base.
    void *interface_cast(QAccessible::InterfaceType type) override
    {
        if (type == QAccessible::TableCellInterface && m_kind == Kind::cell)
            return static_cast<QAccessibleTableCellInterface *>(this);
        if (type == QAccessible::ActionInterface && m_kind == Kind::cell)
            return static_cast<QAccessibleActionInterface *>(this);
        return nullptr;
    }

    // Cell
    bool isSelected() const override
    {
        return isValid() && m_view->selectionModel()->isSelected(index());
    }
    QList<QAccessibleInterface *> columnHeaderCells() const override
    {
        QAccessibleInterface *table = tableNode(m_view);
        QAccessibleTableInterface *cells = table ? table->tableInterface() : nullptr;
        // Title nodes are children 1 and up, because child 0 is the corner, so column 4 has its
        // title at child 5. Asking the table for it returns the shared node instead of a second
        // one for the same title.
        QAccessibleInterface *title = cells && isValid() ? table->child(m_column + 1) : nullptr;
        return title ? QList<QAccessibleInterface *>{title} : QList<QAccessibleInterface *>{};
    }
    QList<QAccessibleInterface *> rowHeaderCells() const override { return {}; }
    int columnIndex() const override { return m_column; }
    int rowIndex() const override { return m_row; }
    int columnExtent() const override { return 1; }
    int rowExtent() const override { return 1; }
    QAccessibleInterface *table() const override { return tableNode(m_view); }

    // Actions: a cell is chosen as a click chooses it.
    QStringList actionNames() const override
    {
        return isValid() ? QStringList{toggleAction()} : QStringList{};
    }
    void doAction(const QString &name) override
    {
        if (name != toggleAction() || !isValid())
            return;
        const QModelIndex index = this->index();
        // A selected cell is toggled off and any other replaces the selection. The Rows flag added
        // below widens either change to the whole row, whichever cell was acted on.
        const auto flags = m_view->selectionModel()->isSelected(index)
                               ? QItemSelectionModel::Deselect
                               : QItemSelectionModel::ClearAndSelect;
        m_view->selectionModel()->select(index, flags | QItemSelectionModel::Rows);
    }
    QStringList keyBindingsForAction(const QString &) const override { return {}; }

private:
    // Needs isValid() to have held first, as neither the view nor the model is checked here.
    QModelIndex index() const
    {
        return m_view->model()->index(m_row, m_column, m_view->rootIndex());
    }

    // A guarded pointer, so that it becomes null when the view is destroyed before the node is.
    QPointer<QTableView> m_view;
    Kind m_kind;
    int m_row;
    int m_column;
};

// The table's own node and the maker of its parts. Children are numbered row by row with the
// titles as the first row, so the column count fixes what each index means; child() and cellAt()
// must use the same numbering.
class LensTableAccessible final : public QAccessibleWidget, public QAccessibleTableInterface
{
public:
    explicit LensTableAccessible(LensTable *table) : QAccessibleWidget(table, QAccessible::Table) {}
    // Qt drops an interface along with its QObject, but the parts have none, so they must be
    // deleted here or they would stay registered.
    ~LensTableAccessible() override { forgetParts(); }

    // The constructor accepts nothing but a LensTable, which is what makes the unchecked cast
    // valid.
    LensTable *view() const { return static_cast<LensTable *>(widget()); }
    // A table that has its model: while the view is being made it has none yet.
    bool ready() const { return view()->model() && view()->selectionModel(); }

    void *interface_cast(QAccessible::InterfaceType type) override
    {
        if (type == QAccessible::TableInterface)
            return static_cast<QAccessibleTableInterface *>(this);
        return QAccessibleWidget::interface_cast(type);
    }

    // A corner and a row title per row, as Qt counts them, then a title and a cell per column.
    int childCount() const override { return ready() ? (rowCount() + 1) * (columnCount() + 1) : 0; }

    // Splits the index by the row width, titles included. With nine columns that width is 10:
    // index 0 is the corner, 3 is row -1, column 2 (a title), 10 is row 0, column -1 (a row title)
    // and 25 is row 1, column 4 (a cell).
    QAccessibleInterface *child(int index) const override
    {
        // A table that is not ready counts no children, so every index is turned away here before
        // the model is needed.
        if (index < 0 || index >= childCount())
            return nullptr;
        // If the stored id no longer leads to an interface, the code goes on to make a new node,
        // whose id replaces the old one under the same index.
        if (const auto known = m_parts.constFind(index); known != m_parts.constEnd()) {
            if (QAccessibleInterface *part = QAccessible::accessibleInterface(*known))
                return part;
        }
        const int across = columnCount() + 1;
        const int row = index / across - 1;
        const int column = index % across - 1;
        using Kind = TablePartAccessible::Kind;
        const Kind kind = row < 0      ? (column < 0 ? Kind::corner : Kind::columnTitle)
                          : column < 0 ? Kind::rowTitle
                                       : Kind::cell;
        auto *part = new TablePartAccessible(view(), kind, row, column);
        // Registering hands the node to Qt, which owns it until deleteAccessibleInterface() is
        // called with its id.
        m_parts.insert(index, QAccessible::registerAccessibleInterface(part));
        return part;
    }

    // Finds a node by its id, so it knows those that child() has handed out and not dropped since;
    // others give -1. The scan grows with the number of parts read so far.
    int indexOfChild(const QAccessibleInterface *child) const override
    {
        if (!child)
            return -1;
        const QAccessible::Id id = QAccessible::uniqueId(const_cast<QAccessibleInterface *>(child));
        for (auto it = m_parts.cbegin(); it != m_parts.cend(); ++it) {
            if (it.value() == id)
                return it.key();
        }
        return -1;
    }

    QAccessibleInterface *childAt(int x, int y) const override
    {
        LensTable *table = view();
        if (!ready())
            return nullptr;
        // The test that the point lies inside the viewport can't be left out: with the table
        // scrolled down, a point over the header can map to a row hidden above the first visible
        // one, and indexAt() would return it.
        const QPoint inViewport = table->viewport()->mapFromGlobal(QPoint(x, y));
        const QModelIndex index = table->indexAt(inViewport);
        if (table->viewport()->rect().contains(inViewport) && index.isValid())
            return cellAt(index.row(), index.column());
        QHeaderView *header = table->horizontalHeader();
        const QPoint inHeader = header->viewport()->mapFromGlobal(QPoint(x, y));
        if (header->isVisible() && header->viewport()->rect().contains(inHeader)) {
            // Negative when the point is past the last column, where no title is.
            const int section = header->logicalIndexAt(inHeader);
            if (section >= 0)
                return child(section + 1);
        }
        return nullptr;
    }

    // The title the keyboard is on, or the current cell of the table in focus.
    QAccessibleInterface *focusChild() const override
    {
        LensTable *table = view();
        if (!ready())
            return nullptr;
        // The header is a widget of its own, so while it has the focus the table has not, and the
        // table's current cell must not be reported.
        auto *header = qobject_cast<LensTableHeader *>(table->horizontalHeader());
        if (header && header->hasFocus())
            return child(header->focusedSection() + 1);
        const QModelIndex current = table->currentIndex();
        if (table->hasFocus() && current.isValid())
            return cellAt(current.row(), current.column());
        return nullptr;
    }

    // Table
    QAccessibleInterface *caption() const override { return nullptr; }
    QAccessibleInterface *summary() const override { return nullptr; }
    QAccessibleInterface *cellAt(int row, int column) const override
    {
        if (row < 0 || row >= rowCount() || column < 0 || column >= columnCount())
            return nullptr;
        // The reverse of the split in child(): with nine columns, row 1 and column 4 give 2 * 10 +
        // 4 + 1 = 25.
        return child((row + 1) * (columnCount() + 1) + column + 1);
    }
    // Counts cells, not lenses: one selected row of nine columns gives 9.
    int selectedCellCount() const override { return int(selection().size()); }
    QList<QAccessibleInterface *> selectedCells() const override
    {
        QList<QAccessibleInterface *> cells;
        for (const QModelIndex &index : selection()) {
            if (QAccessibleInterface *cell = cellAt(index.row(), index.column()))
                cells.append(cell);
        }
        return cells;
    }
    QString columnDescription(int column) const override
    {
        const QAbstractItemModel *model = view()->model();
        return model ? model->headerData(column, Qt::Horizontal).toString() : QString();
    }
    QString rowDescription(int row) const override
    {
        const QAbstractItemModel *model = view()->model();
        return model ? model->headerData(row, Qt::Vertical).toString() : QString();
    }
    int selectedColumnCount() const override { return int(selectedColumns().size()); }
    int selectedRowCount() const override { return int(selectedRows().size()); }
    int columnCount() const override
    {
        const QAbstractItemModel *model = view()->model();
        return model ? model->columnCount(view()->rootIndex()) : 0;
    }
    int rowCount() const override
    {
        const QAbstractItemModel *model = view()->model();
        return model ? model->rowCount(view()->rootIndex()) : 0;
    }
    QList<int> selectedColumns() const override
    {
        QList<int> columns;
        if (!ready())
            return columns;
        // The selection model lists a column here when all its rows are selected, so selecting the
        // one row of a single-row table lists every column.
        for (const QModelIndex &index : view()->selectionModel()->selectedColumns())
            columns.append(index.column());
        return columns;
    }
    QList<int> selectedRows() const override
    {
        QList<int> rows;
        if (!ready())
            return rows;
        for (const QModelIndex &index : view()->selectionModel()->selectedRows())
            rows.append(index.row());
        return rows;
    }
    bool isColumnSelected(int column) const override
    {
        return ready() && view()->selectionModel()->isColumnSelected(column, view()->rootIndex());
    }
    bool isRowSelected(int row) const override
    {
        return ready() && view()->selectionModel()->isRowSelected(row, view()->rootIndex());
    }
    // The table chooses whole rows, one at a time.
    bool selectRow(int row) override
    {
        if (!ready() || row < 0 || row >= rowCount())
            return false;
        // Column 0 stands for the row; the Rows flag extends the selection to the other columns,
        // and ClearAndSelect drops the row chosen before.
        view()->selectionModel()->select(view()->model()->index(row, 0, view()->rootIndex()),
                                         QItemSelectionModel::ClearAndSelect |
                                             QItemSelectionModel::Rows);
        return true;
    }
    bool selectColumn(int) override { return false; }
    bool unselectRow(int row) override
    {
        // A row that isn't selected returns false, so the caller can tell that nothing changed.
        if (row < 0 || row >= rowCount() || !isRowSelected(row))
            return false;
        view()->selectionModel()->select(view()->model()->index(row, 0, view()->rootIndex()),
                                         QItemSelectionModel::Deselect | QItemSelectionModel::Rows);
        return true;
    }
    bool unselectColumn(int) override { return false; }
    // Rows come, go and move with every sort and publication: the cells read so far are
    // dropped, and a reader asks anew. The corner and the column titles stay (a sort from
    // the title in focus keeps that node).
    void modelChange(QAccessibleTableModelChangeEvent *) override
    {
        // With nine columns this keeps indexes 0 to 9 and drops from 10, the first row's title,
        // onwards. The kept titles read their text at each call, so they tell a new sort order
        // without being remade.
        forgetParts(columnCount() + 1);
    }

private:
    QModelIndexList selection() const
    {
        return ready() ? view()->selectionModel()->selectedIndexes() : QModelIndexList();
    }

    // Drops the parts read so far from index `from` on.
    void forgetParts(int from = 0) const
    {
        // The ids are gathered first and deleted after the loop, so the map no longer lists a node
        // by the time it is destroyed and isn't being walked meanwhile.
        QList<QAccessible::Id> ids;
        for (auto it = m_parts.begin(); it != m_parts.end();) {
            if (it.key() >= from) {
                ids.append(it.value());
                it = m_parts.erase(it);
            } else {
                ++it;
            }
        }
        for (const QAccessible::Id id : std::as_const(ids))
            QAccessible::deleteAccessibleInterface(id);
    }

    // From child index to the id Qt gave the node. Ids are kept because Qt owns the nodes and an
    // id can be looked up again, while a plain pointer could dangle. Mutable because const lookups
    // fill it.
    mutable QHash<int, QAccessible::Id> m_parts;
};

// The column titles' widget: a column title to a reader, whose focus is the focus of the
// title it is on (a node of the table).
class LensTableHeaderAccessible final : public QAccessibleWidget
{
public:
    explicit LensTableHeaderAccessible(LensTableHeader *header)
        : QAccessibleWidget(header, QAccessible::ColumnHeader)
    {}

    QAccessibleInterface *focusChild() const override
    {
        auto *header = static_cast<LensTableHeader *>(widget());
        // The header is a child widget of the table it belongs to. Without such a parent the node
        // below is null and no focus child is told.
        auto *table = qobject_cast<QTableView *>(header->parentWidget());
        QAccessibleInterface *node = tableNode(table);
        return header->hasFocus() && node ? node->child(header->focusedSection() + 1) : nullptr;
    }
};

// Decides by the object's type and ignores the class name. Null for other objects lets Qt go on to
// its other factories.
QAccessibleInterface *accessibleFactory(const QString &, QObject *object)
{
    if (auto *table = qobject_cast<LensTable *>(object))
        return new LensTableAccessible(table);
    if (auto *header = qobject_cast<LensTableHeader *>(object))
        return new LensTableHeaderAccessible(header);
    return nullptr;
}

} // namespace

// Call it before the first interface of a table or header is asked for: Qt keeps the interface it
// made for an object, so one made earlier would stay Qt's own.
void installLensTableAccessibility()
{
    // The static's initializer runs on the first call alone, so later calls do nothing.
    static const bool installed = [] {
        QAccessible::installFactory(accessibleFactory);
        return true;
    }();
    Q_UNUSED(installed);
}

} // namespace Optarium
