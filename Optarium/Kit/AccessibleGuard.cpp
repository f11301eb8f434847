#include "Optarium/Kit/AccessibleGuard.h"

#include "Optarium/Kit/AccessibleRole.h"

#include <QAbstractScrollArea>
#include <QAccessibleWidget>
#include <QApplication>
#include <QScrollBar>

using namespace Qt::Literals::StringLiterals;

namespace Optarium::Kit {

namespace {

// A scroll area as Qt presents it (the viewport, the containers of the bars that show and
// the corner widget, in that order), with every index checked against that list as it is now.
class ScrollAreaAccessible final : public QAccessibleWidget
{
public:
    explicit ScrollAreaAccessible(QAbstractScrollArea *area)
        : QAccessibleWidget(area, QAccessible::Client)
    {}

    bool isValid() const override
    {
        const QAbstractScrollArea *area = this->area();
        return QAccessibleWidget::isValid() && area && area->viewport();
    }

    // A window's screen is a pane with the name its host gives it.
    QAccessible::Role role() const override
    {
        return accessibleScreenName(area()).isEmpty() ? QAccessible::Client : QAccessible::Pane;
    }
    QString text(QAccessible::Text t) const override
    {
        QString text = QAccessibleWidget::text(t);
        if (t == QAccessible::Name && text.isEmpty())
            text = accessibleScreenName(area());
        return text;
    }

    int childCount() const override { return int(parts().size()); }

    QAccessibleInterface *child(int index) const override
    {
        const QWidgetList all = parts();
        return index >= 0 && index < all.size()
                   ? QAccessible::queryAccessibleInterface(all.at(index))
                   : nullptr;
    }

    int indexOfChild(const QAccessibleInterface *child) const override
    {
        if (!child || !child->object() || !child->object()->isWidgetType())
            return -1;
        return int(parts().indexOf(static_cast<QWidget *>(child->object())));
    }

    QAccessibleInterface *childAt(int x, int y) const override
    {
        if (!area() || !area()->isVisible())
            return nullptr;
        for (QWidget *part : parts()) {
            if (QRect(part->mapToGlobal(QPoint(0, 0)), part->size()).contains(x, y))
                return QAccessible::queryAccessibleInterface(part);
        }
        return nullptr;
    }

private:
    QAbstractScrollArea *area() const { return qobject_cast<QAbstractScrollArea *>(widget()); }

    QWidgetList parts() const
    {
        QWidgetList list;
        const QAbstractScrollArea *area = this->area();
        if (!area)
            return list;
        if (QWidget *viewport = area->viewport())
            list.append(viewport);
        // A bar counts by the container the area lays it out in, while it shows.
        const std::pair<QScrollBar *, QLatin1StringView> bars[] = {
            {area->horizontalScrollBar(), "qt_scrollarea_hcontainer"_L1},
            {area->verticalScrollBar(), "qt_scrollarea_vcontainer"_L1}};
        for (const auto &[bar, container] : bars) {
            if (bar && bar->isVisible() && bar->parentWidget() &&
                bar->parentWidget()->objectName() == container)
                list.append(bar->parentWidget());
        }
        if (QWidget *corner = area->cornerWidget(); corner && corner->isVisible())
            list.append(corner);
        return list;
    }
};

// Answers for the classes Qt's own factory answers with its scroll area interface. A class
// of ours with an interface of its own (or a role set on it) is answered first, when the
// lookup asks for the class itself, before it walks up to these.
QAccessibleInterface *guardFactory(const QString &className, QObject *object)
{
    if (className != "QAbstractScrollArea"_L1 && className != "QScrollArea"_L1)
        return nullptr;
    auto *area = qobject_cast<QAbstractScrollArea *>(object);
    return area ? new ScrollAreaAccessible(area) : nullptr;
}

} // namespace

void installAccessibleGuard()
{
    // Factories installed later are asked first; Qt installs its own with the QApplication.
    Q_ASSERT(qobject_cast<QApplication *>(QCoreApplication::instance()));
    static const bool installed = [] {
        QAccessible::installFactory(guardFactory);
        return true;
    }();
    Q_UNUSED(installed);
}

} // namespace Optarium::Kit
