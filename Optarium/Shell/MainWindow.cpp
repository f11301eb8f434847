#include "Optarium/Shell/MainWindow.h"

#include "Optarium/Kit/AccessibleRole.h"
#include "Optarium/Kit/Keyboard.h"

#include <algorithm>

#include <QEvent>
#include <QFormLayout>
#include <QHideEvent>
#include <QScreen>
#include <QShowEvent>
#include <QTimer>
#include <QVBoxLayout>
#include <QWindow>

using namespace Qt::Literals::StringLiterals;

namespace Optarium::Shell {

MainWindow::MainWindow(QWidget *content, QWidget *parent) : QMainWindow(parent)
{
    setObjectName(u"main.window"_s);
    setWindowTitle(u"Optarium"_s);
    setAttribute(Qt::WA_DeleteOnClose);
    content->setParent(this);
    setCentralWidget(content);
    content->setMinimumSize(minimumContentSize);
    resize(defaultSize);
    fitToScreen();
    m_openingSize = size();
}

QSize MainWindow::openingSize(QSize wanted, QSize minimum, QSize available, QMargins frame)
{
    const QSize room(available.width() - frame.left() - frame.right(),
                     available.height() - frame.top() - frame.bottom());
    return wanted.boundedTo(room).expandedTo(minimum);
}

void MainWindow::fitToScreen()
{
    QScreen *where = screen();
    if (!where)
        return;
    const QRect available = where->availableGeometry();
    const QMargins frame = windowHandle() ? windowHandle()->frameMargins() : QMargins();
    const QSize size = openingSize(defaultSize, minimumSizeHint().expandedTo(minimumSize()),
                                   available.size(), frame);
    if (size == this->size())
        return;
    resize(size);
    // A window made smaller for the screen is placed on it whole where it can be.
    QRect outer(pos(), size.grownBy(frame));
    if (!available.contains(outer)) {
        outer.moveLeft(
            std::clamp(outer.left(), available.left(),
                       std::max(available.left(), available.right() + 1 - outer.width())));
        outer.moveTop(
            std::clamp(outer.top(), available.top(),
                       std::max(available.top(), available.bottom() + 1 - outer.height())));
        move(outer.topLeft());
    }
}

void MainWindow::showEvent(QShowEvent *event)
{
    QMainWindow::showEvent(event);
    if (m_fitted)
        return;
    m_fitted = true;
    // The frame is known only once the window is on screen; fit again with it, unless the
    // window was given another size meanwhile.
    if (size() == m_openingSize)
        fitToScreen();
}

MainWindow::~MainWindow()
{
    // The content goes with the window; nothing is retitled on the way out. The content is
    // deleted after this part of the window is gone, so its signals must not reach it.
    m_closing = true;
    for (const QMetaObject::Connection &connection : std::as_const(m_titleConnections))
        disconnect(connection);
}

void MainWindow::followTitleOf(QWidget *source)
{
    setWindowTitle(source->windowTitle().isEmpty() ? u"Optarium"_s : source->windowTitle());
    m_titleConnections.append(
        connect(source, &QWidget::windowTitleChanged, this, [this](const QString &title) {
            setWindowTitle(title.isEmpty() ? u"Optarium"_s : title);
        }));
    m_titleConnections.append(connect(source, &QObject::destroyed, this, [this] {
        if (!m_closing)
            setWindowTitle(u"Optarium"_s);
    }));
}

namespace {

// Waits for the top of `source`'s widget tree to be given a parent, then tries again.
class TitleWait final : public QObject
{
public:
    TitleWait(QWidget *source, QWidget *top) : QObject(source), m_source(source), m_top(top)
    {
        top->installEventFilter(this);
    }

    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched == m_top && event->type() == QEvent::ParentChange && m_top->parentWidget()) {
            m_top->removeEventFilter(this);
            MainWindow::titleFollows(m_source);
            deleteLater();
        }
        return false;
    }

private:
    QWidget *m_source;
    QWidget *m_top;
};

} // namespace

void MainWindow::titleFollows(QWidget *source)
{
    QWidget *top = source->window();
    if (auto *window = qobject_cast<MainWindow *>(top))
        window->followTitleOf(source);
    else
        new TitleWait(source, top);
}

void MainWindow::paintEvent(QPaintEvent *event)
{
    QMainWindow::paintEvent(event);
    if (m_painted)
        return;
    m_painted = true;
    // Posted, so it arrives once this frame has been flushed to the screen.
    QTimer::singleShot(0, this, &MainWindow::firstFramePainted);
}

SettingsWindow::SettingsWindow(QWidget *content, QWidget *parent) : QWidget(parent, Qt::Window)
{
    setObjectName(u"settings.window"_s);
    // A window of its own to a screen reader, not a filler.
    Kit::setAccessibleRole(this, QAccessible::Dialog);
    setWindowTitle(u"Settings"_s);
    setAccessibleName(windowTitle());
    setAttribute(Qt::WA_QuitOnClose, false);
    Kit::closeWithKeys(this);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    if (content) {
        column->addWidget(content);
        resize(fixedWidth, 320);
    } else {
        auto *form = new QFormLayout;
        form->setContentsMargins(20, 20, 20, 20);
        column->addLayout(form);
        column->addStretch();
        setFixedWidth(fixedWidth);
        resize(fixedWidth, 160);
    }
    setMinimumWidth(fixedWidth);
}

void SettingsWindow::hideEvent(QHideEvent *event)
{
    if (!event->spontaneous())
        m_leftFocus = focusWidget();
    QWidget::hideEvent(event);
}

void SettingsWindow::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (event->spontaneous() || !m_leftFocus || m_leftFocus == focusWidget())
        return;
    // A control hidden meanwhile (the account part after a sign-out) is not gone back to.
    if (isAncestorOf(m_leftFocus) && m_leftFocus->isVisibleTo(this) && m_leftFocus->isEnabled())
        m_leftFocus->setFocus(Qt::ActiveWindowFocusReason);
}

} // namespace Optarium::Shell
