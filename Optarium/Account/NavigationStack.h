#pragma once

#include <QList>
#include <QPointer>
#include <QWidget>

class QLabel;
class QStackedWidget;

namespace Optarium::Account {

// A stack of screens with a bar over the top screen: "Back" on the left ("navigation.back")
// above the root, the top screen's title in the middle ("navigation.title"). A root without
// a title shows no bar. A screen's title follows its window title when that changes, so a
// screen can retitle itself. Going back deletes the top.
class NavigationStack final : public QWidget
{
    Q_OBJECT

public:
    // The root's title is its window title.
    explicit NavigationStack(QWidget *root, QWidget *parent = nullptr);

    // Takes ownership; `screen` shows on top with `title` in the bar.
    void push(QWidget *screen, const QString &title);
    void pop();
    int depth() const { return int(m_pages.size()); }
    QWidget *top() const;
    QWidget *screenAt(int index) const;
    QString title() const;

Q_SIGNALS:
    void depthChanged(int depth);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void refreshBar();

    QWidget *m_bar;
    QWidget *m_back;
    QLabel *m_title;
    QStackedWidget *m_stack;
    QList<QPointer<QWidget>> m_pages;
    QList<QString> m_titles;
};

} // namespace Optarium::Account
