#pragma once

#include <QMainWindow>
#include <QPointer>

namespace Optarium::Shell {

// A main window: the gate (or the misconfiguration screen) as its content, the application
// menu in its menu bar. Deleted when closed.
class MainWindow final : public QMainWindow
{
    Q_OBJECT
public:
    static constexpr QSize defaultSize{1320, 840};
    static constexpr QSize minimumContentSize{900, 600};

    explicit MainWindow(QWidget *content, QWidget *parent = nullptr);
    ~MainWindow() override;

    // The size a new window opens at: `wanted` where it fits the screen's available area with
    // the window frame, else as much of that area as there is, never below `minimum`.
    static QSize openingSize(QSize wanted, QSize minimum, QSize available, QMargins frame);

    bool hasPainted() const { return m_painted; }
    // The window is titled as `source` is while it lives, "Optarium" before and after.
    void followTitleOf(QWidget *source);
    // The same for the main window `source` is in, now or once it is placed in one: content
    // made before its window (a window opened while signed in) is titled too.
    static void titleFollows(QWidget *source);

Q_SIGNALS:
    // Once, after the window's first frame went to the screen.
    void firstFramePainted();

protected:
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void fitToScreen();

    bool m_painted = false;
    bool m_fitted = false;
    QSize m_openingSize;
    bool m_closing = false;
    QList<QMetaObject::Connection> m_titleConnections;
};

// The settings window until its form is built: an empty form 480 wide, or the
// misconfiguration screen.
class SettingsWindow final : public QWidget
{
    Q_OBJECT
public:
    static constexpr int fixedWidth = 480;
    // `content` null: the empty form.
    explicit SettingsWindow(QWidget *content, QWidget *parent = nullptr);

protected:
    void hideEvent(QHideEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    // The control the user left the focus on. An activation that reaches the window after it
    // hid makes Qt hand its focus on to the next control; the next visit starts here instead.
    QPointer<QWidget> m_leftFocus;
};

} // namespace Optarium::Shell
