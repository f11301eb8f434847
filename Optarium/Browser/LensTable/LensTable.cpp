#include "Optarium/Browser/LensTable/LensTable.h"

#include "Optarium/Browser/LensTable/LensTableAccessible.h"
#include "Optarium/Browser/LensTable/LensTableModel.h"

#include "Optarium/Kit/AccessibleEvents.h"
#include "Optarium/Kit/AccessibleRole.h"
#include "Optarium/Kit/Keyboard.h"
#include "Optarium/Kit/Painting.h"
#include "Optarium/Kit/Palette.h"
#include "Optarium/Kit/Pill.h"
#include "Optarium/Kit/Typography.h"

#include <QAccessible>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QProxyStyle>
#include <QScrollBar>
#include <QStyleFactory>
#include <QStyleOptionHeader>
#include <QStyledItemDelegate>

#include <algorithm>
#include <array>

using namespace Qt::Literals::StringLiterals;
using Optarium::Kit::Color;

namespace Optarium {

namespace {

// Starting widths; the user may drag them. Measuring cells instead would visit every row.
constexpr std::array<int, lensColumnCount> columnWidths{130, 230, 100, 84, 88, 150, 110, 120, 160};
constexpr int cellPadding = 8;

QFont cellFont(LensColumn column)
{
    switch (column) {
    case LensColumn::Brand:
    case LensColumn::Series:
        return Kit::font(13);
    case LensColumn::Focal:
        return Kit::monoFont(12, QFont::DemiBold);
    case LensColumn::Mount:
        return Kit::monoFont(11);
    default:
        return Kit::monoFont(12);
    }
}

// Paints the cells straight from the model's text: one line, plain text, the series elided in
// the middle, the format as a tag.
// Moves the header titles in by the cells' padding.
class HeaderLabelInset final : public QProxyStyle
{
public:
    void drawControl(ControlElement element, const QStyleOption *option, QPainter *painter,
                     const QWidget *widget) const override
    {
        if (element == CE_HeaderLabel) {
            if (const auto *header = qstyleoption_cast<const QStyleOptionHeader *>(option)) {
                QStyleOptionHeader inset = *header;
                inset.rect.adjust(cellPadding, 0, 0, 0);
                QProxyStyle::drawControl(element, &inset, painter, widget);
                return;
            }
        }
        QProxyStyle::drawControl(element, option, painter, widget);
    }
};

// The application's scroll bars fade out when idle; the rows' sideways one stays, or a
// reader would not know that columns lie beyond the edge.
class SteadyScrollBar final : public QProxyStyle
{
public:
    SteadyScrollBar() : QProxyStyle(QStyleFactory::create(u"Fusion"_s)) {}

    int styleHint(StyleHint hint, const QStyleOption *option, const QWidget *widget,
                  QStyleHintReturn *returnData) const override
    {
        if (hint == SH_ScrollBar_Transient)
            return 0;
        return QProxyStyle::styleHint(hint, option, widget, returnData);
    }
};

class CellDelegate final : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter *painter, const QStyleOptionViewItem &option,
               const QModelIndex &index) const override
    {
        const auto column = LensColumn(index.column());
        if (option.state & QStyle::State_Selected)
            painter->fillRect(option.rect, Kit::color(Color::Sel));
        const QString text = index.data(Qt::DisplayRole).toString();
        const QRect box = option.rect.adjusted(cellPadding, 0, -cellPadding, 0);
        if (column == LensColumn::Format) {
            const QSize natural = Kit::Pill::sizeFor(text, false);
            const QRectF tag(box.left(), box.center().y() - natural.height() / 2.0,
                             qMin(natural.width(), box.width()), natural.height());
            Kit::Pill::paint(*painter, tag, text,
                             index.data(LensTableModel::AnamorphicRole).toBool()
                                 ? Kit::Pill::Kind::Ana
                                 : Kit::Pill::Kind::Sph,
                             false);
            return;
        }
        const QFont font = cellFont(column);
        painter->setFont(font);
        painter->setPen(Kit::color(column == LensColumn::Mount ? Color::Fg2 : Color::Fg));
        const QFontMetrics fm(font);
        const QString shown = fm.elidedText(
            text, column == LensColumn::Series ? Qt::ElideMiddle : Qt::ElideRight, box.width());
        painter->drawText(box, Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine, shown);
    }

    QSize sizeHint(const QStyleOptionViewItem &, const QModelIndex &index) const override
    {
        return QSize(columnWidths.at(size_t(index.column())), LensTable::rowHeight);
    }
};

} // namespace

LensTableHeader::LensTableHeader(QWidget *parent) : QHeaderView(Qt::Horizontal, parent)
{
    // Tab reaches it, a click does not move the focus.
    setFocusPolicy(Qt::TabFocus);
    // To a reader, the focus is on the title in focus, a node of the table.
    installLensTableAccessibility();
    setProperty(Kit::focusOnChildProperty, true);
    Kit::forgetAccessibleInterface(this);
    // Any change of a title's sort order is spoken when that title is in focus.
    connect(this, &QHeaderView::sortIndicatorChanged, this, &LensTableHeader::updateSpokenText);
}

void LensTableHeader::setFocusedSection(int logicalIndex)
{
    if (logicalIndex < 0 || logicalIndex >= count() || logicalIndex == m_focused)
        return;
    m_focused = logicalIndex;
    ensureVisible(logicalIndex);
    updateSpokenText();
    viewport()->update();
    if (hasFocus()) {
        QAccessibleEvent moved(this, QAccessible::Focus);
        QAccessible::updateAccessibility(&moved);
    }
}

void LensTableHeader::updateSpokenText()
{
    if (!model())
        return;
    Kit::setSpokenName(
        this, model()->headerData(m_focused, Qt::Horizontal, Qt::AccessibleTextRole).toString());
    Kit::setSpokenDescription(
        this,
        model()->headerData(m_focused, Qt::Horizontal, Qt::AccessibleDescriptionRole).toString());
}

void LensTableHeader::step(int visualStep, bool toEnd)
{
    int visual = toEnd ? (visualStep > 0 ? -1 : count()) : visualIndex(m_focused);
    for (visual += visualStep; visual >= 0 && visual < count(); visual += visualStep) {
        const int logical = logicalIndex(visual);
        if (!isSectionHidden(logical)) {
            setFocusedSection(logical);
            return;
        }
    }
}

void LensTableHeader::ensureVisible(int logicalIndex)
{
    auto *table = qobject_cast<QAbstractScrollArea *>(parentWidget());
    if (!table)
        return;
    QScrollBar *bar = table->horizontalScrollBar();
    const int left = sectionPosition(logicalIndex);
    const int right = left + sectionSize(logicalIndex);
    if (left < bar->value())
        bar->setValue(left);
    else if (right > bar->value() + viewport()->width())
        bar->setValue(right - viewport()->width());
}

void LensTableHeader::keyPressEvent(QKeyEvent *event)
{
    if (event->modifiers() & ~Qt::KeypadModifier) {
        QHeaderView::keyPressEvent(event);
        return;
    }
    const bool reverse = layoutDirection() == Qt::RightToLeft;
    switch (event->key()) {
    case Qt::Key_Left:
        step(reverse ? 1 : -1, false);
        break;
    case Qt::Key_Right:
        step(reverse ? -1 : 1, false);
        break;
    case Qt::Key_Home:
        step(1, true);
        break;
    case Qt::Key_End:
        step(-1, true);
        break;
    case Qt::Key_Space:
    case Qt::Key_Return:
    case Qt::Key_Enter:
        if (Kit::actsOnPress(event))
            Q_EMIT sectionClicked(m_focused);
        break;
    default:
        QHeaderView::keyPressEvent(event);
        return;
    }
    event->accept();
}

void LensTableHeader::focusInEvent(QFocusEvent *event)
{
    QHeaderView::focusInEvent(event);
    if (isSectionHidden(m_focused))
        step(1, true);
    ensureVisible(m_focused);
    updateSpokenText();
    viewport()->update();
}

void LensTableHeader::focusOutEvent(QFocusEvent *event)
{
    QHeaderView::focusOutEvent(event);
    viewport()->update();
}

void LensTableHeader::paintEvent(QPaintEvent *event)
{
    QHeaderView::paintEvent(event);
    if (!hasFocus() || isSectionHidden(m_focused))
        return;
    // The focus ring around the title in focus.
    QPainter painter(viewport());
    const QRectF ring(sectionViewportPosition(m_focused), 0, sectionSize(m_focused),
                      viewport()->height());
    Kit::paintRoundedBox(painter, ring.adjusted(1, 1, -1, -1), 5, QColor(),
                         Kit::color(Color::Indigo, 0.7));
}

LensTable::LensTable(CatalogStore *store, Kit::ViewSettings *settings, QWidget *parent)
    : QTableView(parent), m_model(new LensTableModel(store, settings, this))
{
    installLensTableAccessibility();
    setObjectName(u"lensTable"_s);
    setAccessibleName(tr("Lenses"));
    auto *columnHeader = new LensTableHeader(this);
    setHorizontalHeader(columnHeader);
    setModel(m_model);
    setItemDelegate(new CellDelegate(this));
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setShowGrid(false);
    setWordWrap(false);
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    setSortingEnabled(false);
    auto *steady = new SteadyScrollBar;
    steady->setParent(horizontalScrollBar());
    horizontalScrollBar()->setStyle(steady);

    QHeaderView *rows = verticalHeader();
    rows->hide();
    rows->setSectionResizeMode(QHeaderView::Fixed);
    rows->setDefaultSectionSize(rowHeight);
    rows->setMinimumSectionSize(rowHeight);

    QHeaderView *header = horizontalHeader();
    header->setObjectName(u"lensTableHeader"_s);
    header->setSectionsClickable(true);
    header->setHighlightSections(false);
    header->setSortIndicatorShown(true);
    header->setStretchLastSection(true);
    header->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    header->setSectionResizeMode(QHeaderView::Interactive);
    header->setFont(Kit::font(12, QFont::Medium));
    // Titles start where the cells' text does. A style sheet would freeze the header's
    // palette, so it would stay light in the dark appearance.
    auto *headerStyle = new HeaderLabelInset;
    headerStyle->setParent(header);
    header->setStyle(headerStyle);
    for (int c = 0; c < lensColumnCount; ++c)
        header->resizeSection(c, columnWidths.at(size_t(c)));
    // Room for the widest usual format tag, whatever the font measures.
    header->resizeSection(
        int(LensColumn::Format),
        std::max(columnWidths.at(size_t(LensColumn::Format)),
                 Kit::Pill::sizeFor(u"Ana 1.33×"_s, false).width() + 2 * cellPadding + 4));
    header->setSortIndicator(int(LensColumn::Brand), Qt::AscendingOrder);
    // The header's own indicator flips on any click, Mount's included; the table's order
    // decides what it shows.
    connect(header, &QHeaderView::sectionClicked, this,
            [this](int section) { clickHeader(LensColumn(section)); });
    // The titles come before the rows they head.
    QWidget::setTabOrder(columnHeader, this);
    // Built with what a reader reads of it, not as the table view it was while it was made.
    Kit::forgetAccessibleInterface(this);

    connect(m_model, &QAbstractItemModel::modelReset, this, &LensTable::showSelection);
    connect(selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &LensTable::selectionMoved);
}

void LensTable::clickHeader(LensColumn column)
{
    const LensSort sort = m_model->sortOrder().clicked(column);
    m_model->setSortOrder(sort);
    horizontalHeader()->setSortIndicator(int(sort.column),
                                         sort.ascending ? Qt::AscendingOrder : Qt::DescendingOrder);
}

void LensTable::resetSort()
{
    m_model->setSortOrder(LensSort::initial());
    horizontalHeader()->setSortIndicator(int(LensColumn::Brand), Qt::AscendingOrder);
    scrollToTop();
}

int LensTable::rowOf(const QString &lensId) const
{
    return m_model->rowOf(lensId);
}

void LensTable::setSelectedLens(const std::optional<QString> &lensId)
{
    if (lensId == m_selected)
        return;
    m_selected = lensId;
    showSelection();
}

void LensTable::showSelection()
{
    m_syncing = true;
    const int row = m_selected ? m_model->rowOf(*m_selected) : -1;
    // Hidden, it holds no current row either: a screen reader would read that cell as focused.
    if (!isVisible())
        selectionModel()->clear();
    else if (row < 0)
        selectionModel()->clearSelection();
    else
        selectionModel()->setCurrentIndex(m_model->index(row, 0),
                                          QItemSelectionModel::ClearAndSelect |
                                              QItemSelectionModel::Rows);
    m_syncing = false;
}

void LensTable::selectionMoved()
{
    if (m_syncing)
        return;
    const QModelIndexList rows = selectionModel()->selectedRows();
    if (rows.isEmpty()) {
        if (m_selected) {
            m_selected.reset();
            Q_EMIT selectionCleared();
        }
        return;
    }
    const QString id = rows.first().data(LensTableModel::LensIdRole).toString();
    m_selected = id;
    Q_EMIT lensChosen(id);
}

void LensTable::updateGeometries()
{
    // QTableView lays the scroll bars out anew on every call, raising both, which repaints
    // them; a sort reorders rows without changing anything they are laid out from.
    const LaidOut now{size(),
                      viewport()->geometry(),
                      m_model->rowCount(),
                      m_model->columnCount(),
                      horizontalHeader()->length(),
                      horizontalHeader()->sizeHint().height()};
    if (m_laidOut == now) {
        QAbstractItemView::updateGeometries();
        return;
    }
    m_laidOut = now;
    QTableView::updateGeometries();
}

void LensTable::showEvent(QShowEvent *event)
{
    // Sorted before the first paint, so the rows shown are the published ones.
    m_model->setShown(true);
    showSelection();
    QTableView::showEvent(event);
}

void LensTable::hideEvent(QHideEvent *event)
{
    QTableView::hideEvent(event);
    showSelection();
    m_model->setShown(false);
}

void LensTable::currentChanged(const QModelIndex &current, const QModelIndex &previous)
{
    // Qt's table reports its current cell as the focus even while the focus is elsewhere (or
    // the table hidden): only the table in focus speaks of it.
    if (hasFocus())
        QTableView::currentChanged(current, previous);
    else
        QAbstractItemView::currentChanged(current, previous);
}

void LensTable::selectionChanged(const QItemSelection &selected, const QItemSelection &deselected)
{
    QAbstractItemView::selectionChanged(selected, deselected);
    if (!isVisible() || !QAccessible::isActive())
        return;
    // QTableView tells a reader of the first cell of a change only, and a reader keeps what it
    // read of every cell: the cell in focus, in any column of a row chosen whole, would stay
    // "selected" to it. Each cell's change is told, as the table's interface numbers its cells.
    const int across = m_model->columnCount() + 1;
    const auto tell = [&](const QItemSelection &cells, QAccessible::Event type) {
        for (const QModelIndex &index : cells.indexes()) {
            QAccessibleEvent event(this, type);
            event.setChild((index.row() + 1) * across + index.column() + 1);
            QAccessible::updateAccessibility(&event);
        }
    };
    tell(deselected, QAccessible::SelectionRemove);
    tell(selected, QAccessible::SelectionAdd);
}

void LensTable::mousePressEvent(QMouseEvent *event)
{
    const std::optional<QString> before = m_selected;
    QTableView::mousePressEvent(event);
    // A click on the lens already selected shows it again (the pane may show a sibling now).
    const QModelIndex index = indexAt(event->position().toPoint());
    if (event->button() == Qt::LeftButton && index.isValid() && before && m_selected == before &&
        index.data(LensTableModel::LensIdRole).toString() == *before)
        Q_EMIT lensChosen(*before);
}

} // namespace Optarium
