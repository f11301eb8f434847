#pragma once

#include <QList>
#include <QPointer>
#include <QWidget>

class QLabel;
class QStackedWidget;

namespace Optarium::Account {

// A stack of screens with a back bar over every screen above the root: "Back" on the left
// ("navigation.back"), the top screen's title in the middle. Going back deletes the top.
class NavigationStack final : public QWidget
{
    Q_OBJECT

public:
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

private:
    void refreshBar();

    QWidget *m_bar;
    QLabel *m_title;
    QStackedWidget *m_stack;
    QList<QPointer<QWidget>> m_pages;
    QList<QString> m_titles;
};

} // namespace Optarium::Account
