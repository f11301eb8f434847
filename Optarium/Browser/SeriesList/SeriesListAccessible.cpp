// What screen readers see of the series list: one interface for the list and one per
// row it reaches (brand headers, series rows, the lens lines of open cards), with their
// names, descriptions, places and actions. The rows are the ones the keyboard walks too;
// the interfaces only read the view's state and act through it.
#include "Optarium/Browser/SeriesList/SeriesListAccessible.h"

#include "Optarium/Browser/SeriesList/SeriesListPrivate.h"

#include <QAccessibleWidget>

namespace Optarium {

using namespace Qt::Literals::StringLiterals;
using LensCore::BrandGroup;
using LensCore::SeriesGroup;
using Kind = SeriesListLayout::Kind;
using Item = SeriesListLayout::Item;

// The list as screen readers see it: its rows are painted, so each row is a small interface
// of its own, registered on first request and looked up again by its id.
class SeriesRowAccessible final : public QAccessibleInterface, public QAccessibleActionInterface
{
public:
    SeriesRowAccessible(SeriesListView *view, QString id) : m_view(view), m_id(std::move(id)) {}

    // The object keeps only an id and looks the row up on each call, so it needs no update when
    // the list changes: once the id finds no row, or the view is destroyed, it simply reports
    // itself invalid.
    bool isValid() const override { return m_view && m_view->d->rowById(m_id).has_value(); }
    // A row has no QObject behind it, so Qt cannot find its interface through one; accessibleRow()
    // registers it and keeps the id instead.
    QObject *object() const override { return nullptr; }
    QWindow *window() const override { return m_view ? m_view->window()->windowHandle() : nullptr; }
    QAccessibleInterface *parent() const override
    {
        return m_view ? QAccessible::queryAccessibleInterface(m_view.data()) : nullptr;
    }
    QAccessibleInterface *child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface *) const override { return -1; }
    QAccessibleInterface *childAt(int, int) const override { return nullptr; }
    QAccessibleInterface *focusChild() const override { return nullptr; }

    QString text(QAccessible::Text t) const override
    {
        const auto row = m_view ? m_view->d->rowById(m_id) : std::nullopt;
        if (!row)
            return {};
        if (t == QAccessible::Name)
            return m_view->d->rowName(*row);
        if (t == QAccessible::Description)
            return m_view->d->rowDescription(*row);
        return {};
    }
    void setText(QAccessible::Text, const QString &) override {}

    // rowArea() answers in viewport coordinates while screen readers expect global ones, hence the
    // mapping. A row that is gone or has no area gives an empty rectangle.
    QRect rect() const override
    {
        const auto row = m_view ? m_view->d->rowById(m_id) : std::nullopt;
        const auto area = row ? m_view->d->rowArea(*row) : std::nullopt;
        if (!area)
            return {};
        return QRect(m_view->viewport()->mapToGlobal(area->topLeft()), area->size());
    }

    // A row that can no longer be found also ends up as Button here, which is why state() checks
    // isValid() before it asks for the role.
    QAccessible::Role role() const override
    {
        const auto row = m_view ? m_view->d->rowById(m_id) : std::nullopt;
        using Row = SeriesListView::Private::Row;
        return row && (row->role == Row::Header || row->role == Row::Note) ? QAccessible::StaticText
                                                                           : QAccessible::Button;
    }

    QAccessible::State state() const override
    {
        QAccessible::State st;
        if (!isValid()) {
            st.invalid = true;
            return st;
        }
        st.focusable = role() == QAccessible::Button;
        st.focused = m_view->hasFocus() && m_view->d->current == m_id;
        const auto area = rect();
        // An empty rectangle intersects nothing, so a row without an area counts as off screen
        // too.
        st.offscreen = !area.intersects(
            QRect(m_view->viewport()->mapToGlobal(QPoint(0, 0)), m_view->viewport()->size()));
        if (const auto row = m_view->d->rowById(m_id);
            row && row->role == SeriesListView::Private::Row::Series) {
            // Only series rows open and close. Their row id is the series key, so it can be looked
            // up in the expanded set directly.
            st.expandable = true;
            st.expanded = m_view->d->expanded.contains(m_id);
        }
        return st;
    }

    // Qt reaches the action methods only through this cast; without it the row would have a role
    // but no press action.
    void *interface_cast(QAccessible::InterfaceType type) override
    {
        return type == QAccessible::ActionInterface
                   ? static_cast<QAccessibleActionInterface *>(this)
                   : nullptr;
    }

    QStringList actionNames() const override
    {
        return role() == QAccessible::Button ? QStringList{pressAction()} : QStringList{};
    }
    void doAction(const QString &name) override
    {
        if (name != pressAction() || !m_view)
            return;
        // The row is looked up again at the moment of the press, since it may have gone after the
        // reader fetched the interface; the action then does nothing.
        if (const auto row = m_view->d->rowById(m_id))
            m_view->d->activateRow(*row);
    }
    QStringList keyBindingsForAction(const QString &) const override { return {}; }

private:
    QPointer<SeriesListView> m_view;
    QString m_id;
};

// The children are the entries of rows(), in that order, and a child's index is its position
// there. The rows are listed afresh on each call, so an index holds only until the list changes or
// a card opens or closes. notifyFocus() sends the same index, so both must keep using rows().
class SeriesListAccessible final : public QAccessibleWidget
{
public:
    explicit SeriesListAccessible(SeriesListView *view) : QAccessibleWidget(view, QAccessible::List)
    {}

    SeriesListView *view() const { return static_cast<SeriesListView *>(widget()); }

    int childCount() const override { return int(view()->d->rows().size()); }

    QAccessibleInterface *child(int index) const override
    {
        const auto all = view()->d->rows();
        if (index < 0 || size_t(index) >= all.size())
            return nullptr;
        return view()->d->accessibleRow(all[index].id);
    }

    int indexOfChild(const QAccessibleInterface *child) const override
    {
        const auto all = view()->d->rows();
        for (size_t i = 0; i < all.size(); ++i) {
            // Looks only among rows already registered and compares interface pointers. Going
            // through accessibleRow() here would create an interface for each row passed on the
            // way to the match.
            if (view()->d->accessibleRows.contains(all[i].id) &&
                QAccessible::accessibleInterface(view()->d->accessibleRows.value(all[i].id)) ==
                    child)
                return int(i);
        }
        return -1;
    }

    QAccessibleInterface *childAt(int x, int y) const override
    {
        // The point arrives in screen coordinates and is brought into those of rowArea(). Only the
        // row that is hit gets an interface.
        const QPoint p = view()->viewport()->mapFromGlobal(QPoint(x, y));
        for (const auto &row : view()->d->rows()) {
            const auto area = view()->d->rowArea(row);
            if (area && area->contains(p))
                return view()->d->accessibleRow(row.id);
        }
        return nullptr;
    }

    QAccessibleInterface *focusChild() const override
    {
        // A row that went with the last publication is no longer where the focus is.
        if (!view()->hasFocus() || !view()->d->rowById(view()->d->current))
            return nullptr;
        return view()->d->accessibleRow(view()->d->current);
    }
};

// A row that is gone (or the whole list) leaves the screen reader's cache with it: the
// reader hears that it is destroyed and its id no longer answers, instead of rows that
// pile up for the life of the window.
void SeriesListView::Private::retireAccessibleRows(bool all)
{
    if (accessibleRows.isEmpty())
        return;
    // Stays empty when everything is to go, so the loop below finds no id in it and retires each
    // entry.
    QSet<QString> listed;
    if (!all) {
        for (const Row &row : rows())
            listed.insert(row.id);
    }
    for (auto it = accessibleRows.begin(); it != accessibleRows.end();) {
        if (listed.contains(it.key())) {
            ++it;
            continue;
        }
        // The id is read before the erase, which invalidates this iterator and returns the next
        // one.
        const QAccessible::Id id = it.value();
        it = accessibleRows.erase(it);
        if (QAccessibleInterface *row = QAccessible::accessibleInterface(id)) {
            if (QAccessible::isActive()) {
                // The event refers to the interface, so it has to go out before the deletion
                // below. The deletion happens whether or not a reader is active.
                QAccessibleEvent event(row, QAccessible::ObjectDestroyed);
                QAccessible::updateAccessibility(&event);
            }
            QAccessible::deleteAccessibleInterface(id);
        }
    }
}

// Qt's accessibility cache owns the interface; the map holds only its id. Asking twice for the
// same row therefore yields the same object, which lets indexOfChild() compare pointers, until
// retireAccessibleRows() removes both the entry and the object.
QAccessibleInterface *SeriesListView::Private::accessibleRow(const QString &id)
{
    auto it = accessibleRows.constFind(id);
    if (it == accessibleRows.cend())
        it = accessibleRows.insert(
            id, QAccessible::registerAccessibleInterface(new SeriesRowAccessible(q, id)));
    return QAccessible::accessibleInterface(*it);
}

void SeriesListView::Private::notifyFocus()
{
    // Checked first because rows() builds a string per row, which is wasted when no reader is
    // listening.
    if (!QAccessible::isActive() || current.isEmpty())
        return;
    const auto all = rows();
    for (size_t i = 0; i < all.size(); ++i) {
        if (all[i].id == current) {
            // The event is sent for the list with a child index, which Qt resolves through
            // child(). If the current id is not among the rows, no event is sent.
            QAccessibleEvent event(q, QAccessible::Focus);
            event.setChild(int(i));
            QAccessible::updateAccessibility(&event);
            return;
        }
    }
}

// Call this after the expanded set has been updated: the event says only that the expanded flag
// changed, and a reader learns the new value from state(), which reads that set.
void SeriesListView::Private::notifyExpanded(const QString &key)
{
    if (!QAccessible::isActive() || !rowById(key))
        return;
    QAccessibleInterface *row = accessibleRow(key);
    if (!row || !row->isValid())
        return;
    QAccessible::State changed;
    changed.expanded = true;
    QAccessibleStateChangeEvent event(row, changed);
    QAccessible::updateAccessibility(&event);
}

// Flattens the layout into what can be reached: the bars give no row, and a card gives none for
// itself but one per lens, each carrying the card's item index. An open series with three lenses
// makes four rows. A card still in the layout whose series is not in the expanded set contributes
// nothing, so its lens lines are gone before the card is.
std::vector<SeriesListView::Private::Row> SeriesListView::Private::rows()
{
    std::vector<Row> out;
    out.reserve(size_t(list.size()));
    for (int i = 0; i < list.size(); ++i) {
        const Item &item = list.at(i);
        if (item.kind == Kind::Brand || item.kind == Kind::Prominent) {
            out.push_back({Row::Header, item.key, {}, i});
        } else if (item.kind == Kind::Empty) {
            out.push_back({Row::Note, item.key, {}, i});
        } else if (item.kind == Kind::Series) {
            out.push_back({Row::Series, item.key, {}, i});
        } else if (item.kind == Kind::Card && expanded.contains(list.at(i - 1).key)) {
            for (const auto &lens : groups.at(item.group).series.at(item.series).lenses)
                out.push_back({Row::Line, u"lens:"_s + lens->id(), lens->id(), i});
        }
    }
    return out;
}

// The same rows in the same order as rows(), without listing them: every paint with focus
// asks for the current row, and a list of every row costs a string per row.
std::optional<SeriesListView::Private::Row> SeriesListView::Private::rowById(const QString &id)
{
    const QLatin1StringView lensPrefix("lens:");
    // Only an id with this prefix can name a lens line, so for other ids the lenses of open cards
    // are not searched. For "lens:ab12" the comparison is with "ab12".
    const bool lensId = id.startsWith(lensPrefix);
    const QStringView lens = QStringView(id).mid(lensPrefix.size());
    for (int i = 0; i < list.size(); ++i) {
        const Item &item = list.at(i);
        // Cards are dealt with before the key comparison, so a card's own key never finds a row,
        // just as rows() never lists one.
        if (item.kind == Kind::Card) {
            if (!lensId || !expanded.contains(list.at(i - 1).key))
                continue;
            for (const auto &l : groups.at(item.group).series.at(item.series).lenses) {
                if (l->id() == lens)
                    return Row{Row::Line, id, lens.toString(), i};
            }
        } else if (item.key == id && item.kind != Kind::Bars) {
            const Row::Role role = item.kind == Kind::Series  ? Row::Series
                                   : item.kind == Kind::Empty ? Row::Note
                                                              : Row::Header;
            return Row{role, id, {}, i};
        }
    }
    return std::nullopt;
}

std::optional<QRect> SeriesListView::Private::rowArea(const Row &row)
{
    if (row.role == Row::Line)
        return lensRect(row.lensId, false);
    // A Row refers to its item by index and so belongs to the list it was made from. An index
    // outside the current list gives no area.
    if (row.item < 0 || row.item >= list.size())
        return std::nullopt;
    // Document position less scroll offset: an item at 900 in a list scrolled to 700 lies at 200
    // in the viewport. The result may lie partly or wholly outside it.
    return QRect(0, list.top(row.item) - scrollY(), width(), list.at(row.item).height);
}

// The order of the cases matters: the empty note has no group and headers have no series (their
// indexes are -1), so both must return before the series is looked up.
QString SeriesListView::Private::rowName(const Row &row)
{
    if (row.item < 0 || row.item >= list.size())
        return {};
    const Item &item = list.at(row.item);
    if (row.role == Row::Note)
        return emptyListText(noBrandPicked);
    if (row.role == Row::Header) {
        const BrandGroup &brand = groups.at(item.group);
        return brand.name + u", "_s + QString::number(brand.series.size()) + u" series, "_s +
               QString::number(brand.lensCount()) + u" lenses"_s;
    }
    const SeriesGroup &group = groups.at(item.group).series.at(item.series);
    if (row.role == Row::Series)
        return group.spokenTitle();
    for (const auto &lens : group.lenses) {
        if (lens->id() == row.lensId) {
            const QString aperture = lens->apertureText();
            return aperture.isEmpty() ? lensLineTitle(*lens)
                                      : lensLineTitle(*lens) + u' ' + aperture;
        }
    }
    return {};
}

QString SeriesListView::Private::rowDescription(const Row &row)
{
    // Headers and notes leave here because the lookup below needs a valid series index.
    if (row.item < 0 || row.item >= list.size() || row.role == Row::Header || row.role == Row::Note)
        return {};
    const Item &item = list.at(row.item);
    const SeriesGroup &group = groups.at(item.group).series.at(item.series);
    if (row.role == Row::Series) {
        QStringList parts{seriesCountText(group), seriesPill(group).text,
                          seriesFocalSpanText(group.lenses),
                          seriesFastestApertureText(group.lenses), mountsOf(group)};
        // Parts with nothing to say come back empty; left in, they would be joined as bare commas.
        parts.removeAll(QString());
        return parts.join(u", "_s);
    }
    for (const auto &lens : group.lenses) {
        // The strip separates its parts with several spaces for the eye; simplified() reduces each
        // gap to one.
        if (lens->id() == row.lensId)
            return plainText(lensDimensionStrip(*lens, units)).simplified();
    }
    return {};
}

namespace {

// Qt calls this with the class name of the object and then those of its base classes, so a
// subclass of the view is matched as well. Returning null lets Qt go on to other factories.
QAccessibleInterface *accessibleFactory(const QString &className, QObject *object)
{
    if (className == QLatin1StringView(SeriesListView::staticMetaObject.className()) && object &&
        object->isWidgetType())
        return new SeriesListAccessible(static_cast<SeriesListView *>(object));
    return nullptr;
}

} // namespace

void installSeriesListAccessibility()
{
    // The initialiser of a local static runs once, so further calls do nothing.
    static const bool installed = [] {
        QAccessible::installFactory(accessibleFactory);
        return true;
    }();
    Q_UNUSED(installed);
}

} // namespace Optarium
