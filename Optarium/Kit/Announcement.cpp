#include "Optarium/Kit/Announcement.h"

#include "Optarium/Kit/AccessibleRole.h"

#include <QAccessible>
#include <QWidget>

namespace Optarium::Kit {

namespace {

// The window's notification node.
class AnnouncementNode final : public QWidget
{
    Q_OBJECT

public:
    explicit AnnouncementNode(QWidget *window) : QWidget(window)
    {
        setObjectName(QStringLiteral("kit.announcement"));
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setFocusPolicy(Qt::NoFocus);
        setGeometry(0, 0, 1, 1);
        setAccessibleRole(this, QAccessible::Notification);
    }
};

} // namespace

void announce(QWidget *anyOfWindow, const QString &message)
{
    QWidget *window = anyOfWindow ? anyOfWindow->window() : nullptr;
    if (!window || !window->isVisible() || message.isEmpty() || !QAccessible::isActive())
        return;
    auto *node = window->findChild<AnnouncementNode *>(QString(), Qt::FindDirectChildrenOnly);
    if (!node)
        node = new AnnouncementNode(window);
    // A reader speaks the node as it comes into view: each message is a new appearance.
    node->hide();
    node->setAccessibleName(message);
    node->raise();
    node->show();
}

} // namespace Optarium::Kit

#include "Announcement.moc"
