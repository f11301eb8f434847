#pragma once

#include <QObject>
#include <QPointer>

class QAbstractScrollArea;
class QWidget;

namespace Optarium {

class BrandSidebar;

// The brand list as one Tab stop, as a desktop sidebar list is: Tab enters it on the row
// last focused (else the chosen brand, else "All brands") and leaves it with the next Tab;
// Up and Down, Home and End, Page Up and Page Down move between the rows; Space and Return
// press the row. Sixty rows as sixty stops would stand between the search field and the
// toolbar.
class BrandListKeys final : public QObject
{
    Q_OBJECT
public:
    explicit BrandListKeys(BrandSidebar *sidebar);

    // The row Tab stops at.
    QWidget *tabStop() const;
    bool isRow(const QWidget *widget) const;
    // The listed rows, top to bottom.
    QList<QWidget *> rows() const;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void moveTo(int index, Qt::FocusReason reason);
    void watch(QWidget *widget);

    BrandSidebar *m_sidebar;
    QAbstractScrollArea *m_scroll;
    QPointer<QWidget> m_last;
};

} // namespace Optarium
