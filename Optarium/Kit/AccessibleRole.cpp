#include "Optarium/Kit/AccessibleRole.h"

#include <QAbstractButton>
#include <QAbstractScrollArea>
#include <QAccessibleWidget>
#include <QEvent>
#include <QLabel>

#include <algorithm>
#include <cmath>
#include <optional>
#include <utility>

namespace Optarium::Kit {

namespace {

constexpr char roleProperty[] = "optariumAccessibleRole";
constexpr char screensProperty[] = "optariumAccessibleScreens";
constexpr char expandedProperty[] = "optariumAccessibleExpanded";
constexpr char leafProperty[] = "optariumAccessibleLeaf";

// Holds a widget's range and tells the reader of a new value when the widget moves or
// resizes with it (a resize handle moves as it resizes what it stands beside).
class RangeHolder final : public QObject
{
    Q_OBJECT

public:
    RangeHolder(QWidget *widget, AccessibleRange range)
        : QObject(widget), range(std::move(range)), m_widget(widget)
    {
        widget->installEventFilter(this);
    }

    // The holder `widget` was given, if any: the widget's other children (its layout, its
    // animations, the controls inside it) are never taken for one.
    static RangeHolder *of(const QWidget *widget)
    {
        if (!widget)
            return nullptr;
        for (QObject *child : widget->children()) {
            if (auto *holder = qobject_cast<RangeHolder *>(child))
                return holder;
        }
        return nullptr;
    }

    // Within the range, whatever the widget shows meanwhile (a pane the window squeezes
    // below the narrowest width a drag sets): a reader is never told a value out of bounds.
    double value() const
    {
        const double now = range.value ? range.value() : range.minimum;
        return std::isfinite(now) ? std::clamp(now, range.minimum, range.maximum) : range.minimum;
    }

    AccessibleRange range;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched == m_widget &&
            (event->type() == QEvent::Move || event->type() == QEvent::Resize)) {
            if (const double now = value(); !m_told || *m_told != now) {
                m_told = now;
                QAccessibleValueChangeEvent change(m_widget, now);
                QAccessible::updateAccessibility(&change);
            }
        }
        return false;
    }

private:
    QWidget *m_widget;
    std::optional<double> m_told;
};

class RoleAccessible final : public QAccessibleWidget, public QAccessibleValueInterface
{
public:
    RoleAccessible(QWidget *widget, QAccessible::Role role) : QAccessibleWidget(widget, role) {}

    void *interface_cast(QAccessible::InterfaceType type) override
    {
        if (type == QAccessible::ValueInterface && RangeHolder::of(widget()))
            return static_cast<QAccessibleValueInterface *>(this);
        return QAccessibleWidget::interface_cast(type);
    }

    QVariant currentValue() const override
    {
        const RangeHolder *holder = RangeHolder::of(widget());
        return holder ? QVariant(holder->value()) : QVariant();
    }
    void setCurrentValue(const QVariant &value) override
    {
        RangeHolder *holder = RangeHolder::of(widget());
        bool number = false;
        const double wanted = value.toDouble(&number);
        if (!holder || !number || !holder->range.setValue)
            return;
        holder->range.setValue(std::clamp(wanted, holder->range.minimum, holder->range.maximum));
    }
    QVariant maximumValue() const override
    {
        const RangeHolder *holder = RangeHolder::of(widget());
        return holder ? QVariant(holder->range.maximum) : QVariant();
    }
    QVariant minimumValue() const override
    {
        const RangeHolder *holder = RangeHolder::of(widget());
        return holder ? QVariant(holder->range.minimum) : QVariant();
    }
    QVariant minimumStepSize() const override
    {
        const RangeHolder *holder = RangeHolder::of(widget());
        return holder ? QVariant(holder->range.step) : QVariant();
    }

    bool isLeaf() const { return widget()->property(leafProperty).toBool(); }
    int childCount() const override { return isLeaf() ? 0 : QAccessibleWidget::childCount(); }
    QAccessibleInterface *child(int index) const override
    {
        return isLeaf() ? nullptr : QAccessibleWidget::child(index);
    }
    int indexOfChild(const QAccessibleInterface *child) const override
    {
        return isLeaf() ? -1 : QAccessibleWidget::indexOfChild(child);
    }
    QAccessibleInterface *childAt(int x, int y) const override
    {
        return isLeaf() ? nullptr : QAccessibleWidget::childAt(x, y);
    }

    QString text(QAccessible::Text t) const override
    {
        QString text = QAccessibleWidget::text(t);
        if (t == QAccessible::Name && text.isEmpty()) {
            if (const auto *label = qobject_cast<const QLabel *>(widget()))
                text = label->text();
            else
                text = accessibleScreenName(widget());
        }
        return text;
    }
};

// A button that shows and hides what follows it, pressed as any button.
class DisclosureAccessible final : public QAccessibleWidget
{
public:
    explicit DisclosureAccessible(QAbstractButton *button)
        : QAccessibleWidget(button, QAccessible::Button)
    {}

    QAbstractButton *button() const { return static_cast<QAbstractButton *>(widget()); }

    QString text(QAccessible::Text t) const override
    {
        QString text = QAccessibleWidget::text(t);
        if (t == QAccessible::Name && text.isEmpty())
            text = button()->text();
        return text;
    }

    QAccessible::State state() const override
    {
        QAccessible::State st = QAccessibleWidget::state();
        st.expandable = true;
        st.expanded = button()->property(expandedProperty).toBool();
        st.collapsed = !st.expanded;
        return st;
    }

    QStringList actionNames() const override
    {
        return QStringList{pressAction()} + QAccessibleWidget::actionNames();
    }
    void doAction(const QString &name) override
    {
        if (name == pressAction()) {
            if (button()->isEnabled())
                button()->click();
            return;
        }
        QAccessibleWidget::doAction(name);
    }
};

QAccessibleInterface *roleFactory(const QString &, QObject *object)
{
    if (!object || !object->isWidgetType())
        return nullptr;
    auto *widget = static_cast<QWidget *>(object);
    if (auto *button = qobject_cast<QAbstractButton *>(widget);
        button && button->property(expandedProperty).isValid())
        return new DisclosureAccessible(button);
    if (const QVariant role = object->property(roleProperty); role.isValid())
        return new RoleAccessible(widget, QAccessible::Role(role.toInt()));
    // A scroll area keeps the guarded interface made for its kind, which names it as well.
    if (!qobject_cast<QAbstractScrollArea *>(widget) && !accessibleScreenName(widget).isEmpty())
        return new RoleAccessible(widget, QAccessible::Pane);
    return nullptr;
}

void installRoleFactory()
{
    static const bool installed = [] {
        QAccessible::installFactory(roleFactory);
        return true;
    }();
    Q_UNUSED(installed);
}

} // namespace

void setAccessibleRole(QWidget *widget, QAccessible::Role role)
{
    installRoleFactory();
    widget->setProperty(roleProperty, int(role));
    forgetAccessibleInterface(widget);
}

void setAccessibleLeaf(QWidget *widget, QAccessible::Role role)
{
    widget->setProperty(leafProperty, true);
    setAccessibleRole(widget, role);
}

void setAccessibleScreens(QWidget *host, const QString &name)
{
    // Read as each screen's interface is built: nothing built before needs to be dropped
    // (dropping one built while a screen was being made would leave that one behind).
    installRoleFactory();
    host->setProperty(screensProperty, name);
}

QString accessibleScreenName(const QWidget *widget)
{
    const QWidget *host = widget && !widget->isWindow() ? widget->parentWidget() : nullptr;
    return host ? host->property(screensProperty).toString() : QString();
}

void setAccessibleRange(QWidget *widget, QAccessible::Role role, AccessibleRange range)
{
    // Replaces the range given before, and nothing else of the widget's.
    delete RangeHolder::of(widget);
    new RangeHolder(widget, std::move(range));
    setAccessibleRole(widget, role);
}

void setSpokenName(QWidget *widget, const QString &name)
{
    if (widget->accessibleName() != name)
        widget->setAccessibleName(name);
}

void setSpokenDescription(QWidget *widget, const QString &description)
{
    if (widget->accessibleDescription() != description)
        widget->setAccessibleDescription(description);
}

void setAccessibleExpanded(QAbstractButton *button, bool expanded)
{
    const QVariant before = button->property(expandedProperty);
    if (before.isValid() && before.toBool() == expanded)
        return;
    installRoleFactory();
    button->setProperty(expandedProperty, expanded);
    if (!before.isValid()) {
        forgetAccessibleInterface(button);
        return;
    }
    QAccessible::State changed;
    changed.expanded = true;
    changed.collapsed = true;
    QAccessibleStateChangeEvent event(button, changed);
    QAccessible::updateAccessibility(&event);
}

namespace {
const QWidget *askedFor = nullptr;
} // namespace

void giveFocusAsAsked(QWidget *widget)
{
    if (!widget || !widget->isEnabled())
        return;
    if (widget->isWindow())
        widget->activateWindow();
    const QWidget *before = std::exchange(askedFor, widget);
    widget->setFocus(Qt::OtherFocusReason);
    askedFor = before;
}

bool isFocusAskedFor(const QWidget *widget)
{
    return widget && widget == askedFor;
}

void forgetAccessibleInterface(QWidget *widget)
{
    // A label announces its text as it is made, and announcing builds and keeps its
    // interface, screen reader or not; the next request builds it anew.
    if (QAccessibleInterface *built = QAccessible::queryAccessibleInterface(widget))
        QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(built));
}

} // namespace Optarium::Kit

#include "AccessibleRole.moc"
