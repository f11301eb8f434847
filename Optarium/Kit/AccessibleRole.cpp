#include "Optarium/Kit/AccessibleRole.h"

#include <QAccessibleWidget>
#include <QEvent>
#include <QLabel>

#include <algorithm>
#include <optional>

namespace Optarium::Kit {

namespace {

constexpr char roleProperty[] = "optariumAccessibleRole";

// Holds a widget's range and tells the reader of a new value when the widget moves or
// resizes with it (a resize handle moves as it resizes what it stands beside).
class RangeHolder final : public QObject
{
public:
    RangeHolder(QWidget *widget, AccessibleRange range)
        : QObject(widget), range(std::move(range)), m_widget(widget)
    {
        widget->installEventFilter(this);
    }

    static RangeHolder *of(const QWidget *widget)
    {
        return widget ? widget->findChild<RangeHolder *>(QString(), Qt::FindDirectChildrenOnly)
                      : nullptr;
    }

    double value() const { return range.value ? range.value() : range.minimum; }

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

    QString text(QAccessible::Text t) const override
    {
        QString text = QAccessibleWidget::text(t);
        if (t == QAccessible::Name && text.isEmpty()) {
            if (const auto *label = qobject_cast<const QLabel *>(widget()))
                text = label->text();
        }
        return text;
    }
};

QAccessibleInterface *roleFactory(const QString &, QObject *object)
{
    if (!object || !object->isWidgetType())
        return nullptr;
    const QVariant role = object->property(roleProperty);
    if (!role.isValid())
        return nullptr;
    return new RoleAccessible(static_cast<QWidget *>(object), QAccessible::Role(role.toInt()));
}

} // namespace

void setAccessibleRole(QWidget *widget, QAccessible::Role role)
{
    static const bool installed = [] {
        QAccessible::installFactory(roleFactory);
        return true;
    }();
    Q_UNUSED(installed);
    widget->setProperty(roleProperty, int(role));
    forgetAccessibleInterface(widget);
}

void setAccessibleRange(QWidget *widget, QAccessible::Role role, AccessibleRange range)
{
    delete RangeHolder::of(widget);
    new RangeHolder(widget, std::move(range));
    setAccessibleRole(widget, role);
}

void forgetAccessibleInterface(QWidget *widget)
{
    // A label announces its text as it is made, and announcing builds and keeps its
    // interface, screen reader or not; the next request builds it anew.
    if (QAccessibleInterface *built = QAccessible::queryAccessibleInterface(widget))
        QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(built));
}

} // namespace Optarium::Kit
