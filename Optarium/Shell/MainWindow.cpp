#include "Optarium/Shell/MainWindow.h"

#include <QFormLayout>
#include <QTimer>
#include <QVBoxLayout>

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

void MainWindow::paintEvent(QPaintEvent *event)
{
    QMainWindow::paintEvent(event);
    if (m_painted)
        return;
    m_painted = true;
    // Posted, so it arrives once this frame has been flushed to the screen.
    QTimer::singleShot(0, this, &MainWindow::firstFramePainted);
}

SettingsWindow::SettingsWindow(QWidget *content, QWidget *parent)
    : QWidget(parent, Qt::Window)
{
    setObjectName(u"settings.window"_s);
    setWindowTitle(u"Settings"_s);
    setAttribute(Qt::WA_QuitOnClose, false);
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

} // namespace Optarium::Shell
