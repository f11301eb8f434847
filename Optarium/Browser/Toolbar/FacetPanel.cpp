/*
 * Shows one facet of the store as check rows under a title bar, and turns clicks into store writes
 * and keys into focus moves. A click passes through toggle() or the "Clear" handler to
 * setFacetSelection(), then refresh() reads ticks and counts back from the store. Store signals
 * reach the same refresh() through scheduleRefresh(), which queues it. A new option list goes to
 * buildRows(), which replaces the rows and also ends in refresh(). The free functions at the top
 * map a facet to the store's getter, setter and signal, so the rest needs no case per facet.
 */
#include "Optarium/Browser/Toolbar/FacetPanel.h"

#include "Optarium/Browser/HoverRow.h"
#include "Optarium/Browser/KitLabel.h"
#include "Optarium/Kit/AccessibleRole.h"
#include "Optarium/Kit/Icons.h"
#include "Optarium/Kit/Keyboard.h"
#include "Optarium/Kit/Palette.h"
#include "Optarium/Kit/Typography.h"

#include <QBoxLayout>
#include <QEvent>
#include <QFontMetricsF>
#include <QKeyEvent>
#include <QPainter>
#include <QScrollArea>

#include <algorithm>
#include <cmath>
#include <functional>

using namespace Qt::Literals::StringLiterals;
using Optarium::Kit::Color;

namespace Optarium {

const CatalogStore::KeySet &facetSelection(const CatalogStore &store, Facet facet)
{
    // The function returns a reference, so the empty answer for brand and format must outlive the
    // call.
    static const CatalogStore::KeySet none;
    switch (facet) {
    case Facet::type:
        return store.types();
    case Facet::squeeze:
        return store.squeezes();
    case Facet::coverage:
        return store.coverages();
    case Facet::mount:
        return store.mounts();
    case Facet::brand:
    case Facet::format:
        break;
    }
    return none;
}

void setFacetSelection(CatalogStore &store, Facet facet, const CatalogStore::KeySet &keys)
{
    switch (facet) {
    case Facet::type:
        store.setTypes(keys);
        break;
    case Facet::squeeze:
        store.setSqueezes(keys);
        break;
    case Facet::coverage:
        store.setCoverages(keys);
        break;
    case Facet::mount:
        store.setMounts(keys);
        break;
    case Facet::brand:
    case Facet::format:
        break;
    }
}

// Returns a pointer to member, which lets a caller pick the signal to connect at run time.
StoreSignal facetSelectionSignal(Facet facet)
{
    switch (facet) {
    case Facet::type:
        return &CatalogStore::typesChanged;
    case Facet::squeeze:
        return &CatalogStore::squeezesChanged;
    case Facet::coverage:
        return &CatalogStore::coveragesChanged;
    case Facet::mount:
        return &CatalogStore::mountsChanged;
    case Facet::brand:
    case Facet::format:
        break;
    }
    return &CatalogStore::revisionChanged;
}

namespace {

constexpr qreal rowSpacing = 8;

QFont headerFont()
{
    QFont f = Kit::font(10.5, QFont::DemiBold);
    f.setLetterSpacing(QFont::AbsoluteSpacing, 0.8);
    return f;
}

// A 1-high rule in "qvBorder" at 0.55.
class Hairline final : public QWidget
{
public:
    explicit Hairline(QWidget *parent) : QWidget(parent) { setFixedHeight(1); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.fillRect(rect(), Kit::color(Color::Border, 0.55));
    }
};

} // namespace

// The header's "Clear": plain text in "qvIndigo".
class FacetPanel::TextButton final : public QAbstractButton
{
public:
    TextButton(const QString &text, QWidget *parent) : QAbstractButton(parent)
    {
        setText(text);
        setAccessibleName(text);
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::TabFocus);
        // The button draws its own focus frame in paintEvent(), and this property marks it so.
        setProperty(Kit::ownFocusRingProperty, true);
        setFont(Kit::font(11, QFont::DemiBold));
    }

    QSize sizeHint() const override
    {
        const QFontMetricsF fm(font());
        // Rounding up keeps a fractional text width from being cut; the 4 extra leave 2 on each
        // side of the centred text.
        return QSize(int(std::ceil(fm.horizontalAdvance(text()))) + 4,
                     int(std::ceil(fm.height())) + 4);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setFont(font());
        p.setPen(Kit::color(Color::Indigo, isDown() ? 0.7 : 1.0));
        p.drawText(rect(), Qt::AlignCenter | Qt::TextSingleLine, text());
        if (hasFocus()) {
            p.setPen(Kit::color(Color::Indigo, 0.5));
            // The half-pixel inset puts the 1-wide pen inside the widget's edge instead of across
            // it.
            p.drawRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5));
        }
    }
};

// One option: a check symbol, the label and the count, on a hover row.
class FacetPanel::Row final : public HoverRow
{
public:
    using Move = std::function<bool(Row *, int)>;

    Row(const FacetOption &option, int height, Move move, QWidget *parent)
        : HoverRow(parent), m_option(option), m_move(std::move(move))
    {
        setFixedHeight(height);
        setCheckable(true);
        setToolTip(option.label);
        setAccessibleName(option.label);
        // Goes through setState() so a new row starts unticked, at zero and disabled until the
        // panel's refresh() gives it real values.
        setState(false, 0);
    }

    const FacetOption &option() const { return m_option; }
    qint64 count() const { return m_count; }

    // Whether anything changed.
    bool setState(bool on, qint64 count)
    {
        // A ticked option stays enabled even at a count of 0, otherwise it could not be unticked
        // from its row.
        const bool enabled = on || count > 0;
        // m_known is false until the first call, so that call sets the spoken description even if
        // the values equal the defaults.
        if (on == isChecked() && count == m_count && enabled == isEnabled() && m_known)
            return false;
        m_known = true;
        m_count = count;
        setChecked(on);
        setEnabled(enabled);
        // The tick is the check box's own state; the count is what the row says besides.
        Kit::setSpokenDescription(this, countDescription(count));
        update();
        return true;
    }

protected:
    // The store decides the tick; a click only asks for the change.
    void nextCheckState() override {}

    void keyPressEvent(QKeyEvent *event) override
    {
        // The panel gets an unmodified key first, since only it knows the other rows; a key it
        // turns down goes on to HoverRow.
        if (event->modifiers() == Qt::NoModifier && m_move && m_move(this, event->key())) {
            event->accept();
            return;
        }
        HoverRow::keyPressEvent(event);
    }

    void paintContent(QPainter &p, const QRectF &r) override
    {
        const bool on = isChecked();
        p.save();
        // The opacity covers the symbol, label and count alike; save() and restore() keep it from
        // leaking into later painting.
        p.setOpacity(isEnabled() ? 1.0 : dimmedOpacity);
        const qreal side = Kit::symbolSide(13);
        Kit::paintIcon(p, QRectF(r.left(), r.center().y() - side / 2, side, side),
                       on ? u"checkmark.square.fill"_s : u"square"_s,
                       Kit::color(on ? Color::Indigo : Color::Fg3), QFont::Medium);

        const QString count = QString::number(m_count);
        const QFont countFont = Kit::monoFont(11);
        // The count is measured first because it keeps its full width at the right edge, and the
        // label gets what is left.
        const qreal countWidth = QFontMetricsF(countFont).horizontalAdvance(count);
        p.setFont(countFont);
        p.setPen(Kit::color(Color::Fg3));
        p.drawText(QRectF(r.right() - countWidth - 1, r.top(), countWidth + 1, r.height()),
                   Qt::AlignRight | Qt::AlignVCenter | Qt::TextSingleLine, count);

        const qreal x = r.left() + side + rowSpacing;
        // With a content width of 240, a symbol of 16 and a count of 20, the label starts at 24
        // and has 240 - 20 - 8 - 24 = 188. A very narrow row gives 0 rather than a negative width.
        const qreal room = std::max<qreal>(0, r.right() - countWidth - rowSpacing - x);
        const QFont labelFont = Kit::font(13);
        p.setFont(labelFont);
        p.setPen(Kit::color(Color::Fg));
        // The rectangle is half a pixel wider than the width the text is elided to, which leaves
        // slack for rounding.
        p.drawText(QRectF(x, r.top(), room + 0.5, r.height()),
                   Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                   QFontMetricsF(labelFont).elidedText(m_option.label, Qt::ElideMiddle, room));
        p.restore();
    }

private:
    FacetOption m_option;
    Move m_move;
    qint64 m_count = 0;
    // Whether setState() has run at least once.
    bool m_known = false;
};

int FacetPanel::listHeight(qsizetype optionCount, int rowHeight, int maxHeight)
{
    // Each row brings a gap of 1 except the last. Ten rows of 26 give 10 * 27 - 1 + 12 = 281;
    // twenty give 551, which a limit of 480 cuts so that the list scrolls. No options give 11.
    const qsizetype content = optionCount * (rowHeight + 1) - 1 + 2 * listPadding;
    return int(std::min<qsizetype>(maxHeight, std::max<qsizetype>(content, 0)));
}

// The initialisers run in the order the members are declared, and m_rowsLayout needs m_rowsHolder
// to exist already. The holder starts without a parent; setWidget() below hands it to the scroll
// area.
FacetPanel::FacetPanel(CatalogStore *store, const QString &title, Facet facet, FacetOptions options,
                       int maxHeight, int rowHeight, QWidget *parent)
    : QWidget(parent), m_store(store), m_title(title), m_facet(facet),
      m_options(std::move(options)), m_maxHeight(maxHeight), m_rowHeight(rowHeight),
      m_titleLabel(new KitLabel(title.toUpper(), Color::Fg3, headerFont(), this)),
      m_clear(new TextButton(tr("Clear"), this)), m_scroll(new QScrollArea(this)),
      m_rowsHolder(new QWidget), m_rowsLayout(new QVBoxLayout(m_rowsHolder))
{
    setObjectName(u"facetPanel"_s);
    setAccessibleName(title);
    setFixedWidth(panelWidth);

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto *header = new QWidget(this);
    header->setFixedHeight(headerHeight);
    auto *headerRow = new QHBoxLayout(header);
    headerRow->setContentsMargins(14, 0, 14, 0);
    headerRow->setSpacing(8);
    m_titleLabel->setParent(header);
    headerRow->addWidget(m_titleLabel);
    headerRow->addStretch(1);
    m_clear->setParent(header);
    m_clear->setObjectName(u"facetClearButton"_s);
    m_clear->setToolTip(tr("Clear %1").arg(title));
    headerRow->addWidget(m_clear);
    connect(m_clear, &QAbstractButton::clicked, this, [this] {
        setFacetSelection(*m_store, m_facet, {});
        refresh();
    });
    column->addWidget(header);
    column->addWidget(new Hairline(this));

    m_scroll->setObjectName(u"facetOptionList"_s);
    // The options are the stops; the list around them is not one.
    m_scroll->setFocusPolicy(Qt::NoFocus);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The holder follows the viewport's width, so long labels are elided by their rows rather than
    // scrolled sideways.
    m_scroll->setWidgetResizable(true);
    m_scroll->viewport()->setAutoFillBackground(false);
    m_rowsHolder->setAutoFillBackground(false);
    m_rowsLayout->setContentsMargins(listPadding, listPadding, listPadding, listPadding);
    m_rowsLayout->setSpacing(1);
    m_scroll->setWidget(m_rowsHolder);
    column->addWidget(m_scroll);

    // Every filter assignment advances the revision, so the counts follow each change.
    connect(m_store, &CatalogStore::revisionChanged, this, &FacetPanel::scheduleRefresh);
    connect(m_store, &CatalogStore::lensesChanged, this, &FacetPanel::scheduleRefresh);
    // Comes last because it sizes m_scroll, fills m_rowsLayout and, through refresh(), shows or
    // hides m_clear.
    buildRows();
}

FacetPanel::~FacetPanel() = default;

void FacetPanel::setOptions(FacetOptions options)
{
    // An equal list keeps the present rows, and with them the keyboard focus and the scroll
    // position.
    if (options == m_options)
        return;
    m_options = std::move(options);
    buildRows();
}

void FacetPanel::setMaxHeight(int maxHeight)
{
    if (maxHeight == m_maxHeight)
        return;
    m_maxHeight = maxHeight;
    updateListHeight();
}

void FacetPanel::buildRows()
{
    // Deleting a layout item does not delete its widget, so the rows are deleted separately below.
    // This loop also removes the old stretch, which would otherwise pile up with each rebuild.
    while (QLayoutItem *item = m_rowsLayout->takeAt(0))
        delete item;
    qDeleteAll(m_rows);
    m_rows.clear();
    for (const FacetOption &option : std::as_const(m_options)) {
        auto *row = new Row(
            option, m_rowHeight, [this](Row *from, int key) { return moveFocus(from, key); },
            m_rowsHolder);
        // The key is captured by value, so the handler does not depend on m_options, which
        // setOptions() can replace.
        connect(row, &QAbstractButton::clicked, this, [this, key = option.key] { toggle(key); });
        m_rowsLayout->addWidget(row);
        m_rows.append(row);
    }
    // Takes up any spare height, so that the rows stay together at the top.
    m_rowsLayout->addStretch(1);
    updateListHeight();
    // New rows know nothing of the store yet; this gives them their ticks and counts.
    refresh();
}

void FacetPanel::updateListHeight()
{
    m_scroll->setFixedHeight(listHeight(m_options.size(), m_rowHeight, m_maxHeight));
}

QAbstractButton *FacetPanel::row(const QString &key) const
{
    for (Row *r : m_rows) {
        if (r->option().key == key)
            return r;
    }
    return nullptr;
}

QAbstractButton *FacetPanel::clearButton() const
{
    return m_clear;
}

// An unknown key also gives 0, so the result alone does not tell a missing row from an empty one.
qint64 FacetPanel::shownCount(const QString &key) const
{
    for (Row *r : m_rows) {
        if (r->option().key == key)
            return r->count();
    }
    return 0;
}

QString FacetPanel::countDescription(qint64 count)
{
    return count == 1 ? tr("1 lens") : tr("%1 lenses").arg(count);
}

QWidget *FacetPanel::focusFirstOption()
{
    QWidget *first = nullptr;
    for (Row *r : std::as_const(m_rows)) {
        if (r->isEnabled()) {
            first = r;
            break;
        }
    }
    // Every row can be disabled while "Clear" is shown, when the chosen keys are not among the
    // options and nothing else matches. isVisibleTo() asks about the button's own state, so it
    // also works before the panel is on screen.
    if (!first && m_clear->isVisibleTo(this))
        first = m_clear;
    if (first) {
        first->setFocus(Qt::PopupFocusReason);
        // "Clear" sits in the header, outside the scroll area.
        if (first != m_clear)
            m_scroll->ensureWidgetVisible(first, 0, 0);
    }
    return first;
}

bool FacetPanel::moveFocus(Row *from, int key)
{
    const qsizetype at = m_rows.indexOf(from);
    if (at < 0)
        return false;
    // Candidates are listed nearest first. From row 2 of 0 to 4, Down gives 3, 4 and Up gives 1,
    // 0; Home and End search the whole list from its own end.
    QList<Row *> candidates;
    switch (key) {
    case Qt::Key_Down:
        candidates = m_rows.mid(at + 1);
        break;
    case Qt::Key_Up:
        candidates = m_rows.mid(0, at);
        std::reverse(candidates.begin(), candidates.end());
        break;
    case Qt::Key_Home:
        candidates = m_rows;
        break;
    case Qt::Key_End:
        candidates = m_rows;
        std::reverse(candidates.begin(), candidates.end());
        break;
    default:
        return false;
    }
    // Dimmed options take no clicks, so the keyboard passes over them too. At either end
    // the focus stays where it is.
    for (Row *r : std::as_const(candidates)) {
        if (r->isEnabled()) {
            r->setFocus(key == Qt::Key_Up || key == Qt::Key_Home ? Qt::BacktabFocusReason
                                                                 : Qt::TabFocusReason);
            m_scroll->ensureWidgetVisible(r, 0, 0);
            break;
        }
    }
    // The key counts as handled even when no row could take the focus, so it does not travel on
    // from the row.
    return true;
}

void FacetPanel::toggle(const QString &key)
{
    // Works on a copy, since facetSelection() returns a reference to the store's own set. remove()
    // reports whether the key was there: from {a, b}, toggling b gives {a} and toggling c gives
    // {a, b, c}.
    CatalogStore::KeySet keys = facetSelection(*m_store, m_facet);
    if (!keys.remove(key))
        keys.insert(key);
    setFacetSelection(*m_store, m_facet, keys);
    // The click's own change shows at once, without waiting for the posted refresh.
    refresh();
}

void FacetPanel::scheduleRefresh()
{
    // A burst of store signals costs one pass.
    if (m_refreshPending)
        return;
    m_refreshPending = true;
    // The panel is the call's context object, so a call still queued when the panel is destroyed
    // is dropped.
    QMetaObject::invokeMethod(
        this,
        [this] {
            // A direct refresh() in the meantime, such as the one in toggle(), has cleared the
            // flag and already done this work.
            if (m_refreshPending)
                refresh();
        },
        Qt::QueuedConnection);
}

void FacetPanel::refresh()
{
    // Cleared before the store is read, so a signal arriving during the pass can queue another.
    m_refreshPending = false;
    const CatalogStore::FacetCounts &counts = m_store->facetCounts(m_facet);
    const CatalogStore::KeySet &chosen = facetSelection(*m_store, m_facet);
    // A key without an entry in the counts is taken as 0, which dims its row unless it is ticked.
    for (Row *r : std::as_const(m_rows))
        r->setState(chosen.contains(r->option().key), counts.value(r->option().key, 0));
    m_clear->setVisible(!chosen.isEmpty());
    Q_EMIT refreshed();
}

void FacetPanel::changeEvent(QEvent *event)
{
    // Colours are looked up while painting, so a repaint is enough to take on a new palette.
    if (event->type() == QEvent::PaletteChange)
        update();
    QWidget::changeEvent(event);
}

} // namespace Optarium
