#include "Optarium/Kit/Announcement.h"

#include "Optarium/Kit/AccessibleRole.h"

#include <QAccessible>
#include <QEvent>
#include <QPointer>
#include <QTimer>
#include <QWidget>

namespace Optarium::Kit {

namespace {

// How long a message stays. A reader asks the node's name when it gets to the event of its
// appearance, which one still reading a window that just opened, or on a busy machine, does
// seconds later; a reader asking again after the message went would hear nothing at all.
constexpr int sayingMs = 10000;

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
        // Hidden on purpose, so the window showing again does not show it with an old message.
        hide();
        m_expiry.setSingleShot(true);
        connect(&m_expiry, &QTimer::timeout, this, &AnnouncementNode::withdraw);
        window->installEventFilter(this);
    }

    const QWidget *subject() const { return m_subject; }

    void say(const QString &message, QWidget *subject)
    {
        withdraw();
        m_message = message;
        watch(subject ? subject : parentWidget());
        if (window()->isActiveWindow())
            appear();
        else
            m_waiting = true;
    }

    void withdraw()
    {
        m_expiry.stop();
        m_waiting = false;
        m_message.clear();
        unwatch();
        // Hidden before it loses its name: a reader hears nothing of a node that is not shown.
        if (!isHidden())
            hide();
        if (!accessibleName().isEmpty())
            setAccessibleName(QString());
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Hide && (watched == parentWidget() || watched == m_subject)) {
            withdraw();
        } else if (event->type() == QEvent::WindowActivate && watched == parentWidget() &&
                   m_waiting) {
            m_waiting = false;
            // Once the activation has given the focus back: a reader speaks that first.
            QMetaObject::invokeMethod(this, &AnnouncementNode::appear, Qt::QueuedConnection);
        }
        return false;
    }

private:
    void appear()
    {
        if (m_message.isEmpty() || !isHidden() || !window()->isVisible())
            return;
        // Named before it shows: the reader asks the name of what appeared.
        setAccessibleName(m_message);
        raise();
        show();
        m_expiry.start(sayingMs);
    }

    void watch(QWidget *subject)
    {
        m_subject = subject;
        if (subject == parentWidget())
            return;
        subject->installEventFilter(this);
        // Queued: the subject may go as part of the window going.
        m_subjectGone = connect(subject, &QObject::destroyed, this, [this] {
            QMetaObject::invokeMethod(this, &AnnouncementNode::withdraw, Qt::QueuedConnection);
        });
    }

    void unwatch()
    {
        if (m_subject && m_subject != parentWidget())
            m_subject->removeEventFilter(this);
        disconnect(m_subjectGone);
        m_subject = nullptr;
    }

    QString m_message;
    QPointer<QWidget> m_subject;
    QMetaObject::Connection m_subjectGone;
    QTimer m_expiry;
    bool m_waiting = false;
};

AnnouncementNode *nodeOf(const QWidget *window)
{
    return window->findChild<AnnouncementNode *>(QString(), Qt::FindDirectChildrenOnly);
}

} // namespace

void announce(QWidget *anyOfWindow, const QString &message, QWidget *subject)
{
    QWidget *window = anyOfWindow ? anyOfWindow->window() : nullptr;
    if (!window || !window->isVisible() || message.isEmpty() || !QAccessible::isActive())
        return;
    AnnouncementNode *node = nodeOf(window);
    if (!node)
        node = new AnnouncementNode(window);
    node->say(message, subject && subject->window() == window ? subject : nullptr);
}

void withdrawAnnouncement(QWidget *subject)
{
    if (!subject)
        return;
    if (AnnouncementNode *node = nodeOf(subject->window()); node && node->subject() == subject)
        node->withdraw();
}

} // namespace Optarium::Kit

#include "Announcement.moc"
