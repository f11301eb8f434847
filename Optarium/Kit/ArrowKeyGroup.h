#pragma once

#include <QObject>
#include <QPointer>

class QScrollArea;
class QWidget;

namespace Optarium::Kit {

// Controls that are one Tab stop, as a desktop list is: Tab enters the group on the member
// last focused (else the preferred one, else the first) and leaves it with the next Tab;
// arrows, Home and End move between the members in reading order (Page Up and Page Down too
// where a page means something); Space and Return press the member. The members are
// descendants of `container`, those made later included; the owner's Tab chain asks
// collapse() (or tabStop()) for the one stop.
class ArrowKeyGroup : public QObject
{
    Q_OBJECT
public:
    // `arrows`: which arrow keys move (Qt::Vertical: Up and Down; Qt::Horizontal: Left and
    // Right, each to the previous or next member). `scroll`, when given, is kept showing the
    // member moved to.
    ArrowKeyGroup(QWidget *container, Qt::Orientations arrows, QScrollArea *scroll,
                  QObject *parent);

    virtual bool isMember(const QWidget *widget) const = 0;
    // The shown members, line by line from the top, leading to trailing within a line.
    QList<QWidget *> members() const;
    // The member Tab stops at.
    QWidget *tabStop() const;
    // `stops` with the group's members replaced by its one stop, where the first of them was.
    QList<QWidget *> collapse(const QList<QWidget *> &stops) const;
    // The next Tab enters on the preferred member again (the members show other things now).
    void forgetLast() { m_last = nullptr; }

protected:
    // The stop when no member was focused yet, or the one focused is gone.
    virtual QWidget *preferredStop(const QList<QWidget *> &listed) const;
    // How many members Page Up and Page Down move from `focus`; 0 leaves those keys alone.
    virtual int pageStep(const QWidget *focus) const;
    bool eventFilter(QObject *watched, QEvent *event) override;

    QScrollArea *scrollArea() const { return m_scroll; }

private:
    void moveTo(int index);
    void watch(QWidget *widget);

    QWidget *m_container;
    Qt::Orientations m_arrows;
    QScrollArea *m_scroll;
    QPointer<QWidget> m_last;
};

} // namespace Optarium::Kit
