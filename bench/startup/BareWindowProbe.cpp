#include "FirstFrameProbe.h"

#include <QApplication>
#include <QLabel>
#include <QMainWindow>
#include <QStyleFactory>

// The baseline: a bare Qt program with an empty main window of the same size. With "--label",
// the window shows one line of text: the second reference, which pays for the fonts.
class BareWindow final : public QMainWindow
{
protected:
    void paintEvent(QPaintEvent *event) override
    {
        QMainWindow::paintEvent(event);
        if (m_painted)
            return;
        m_painted = true;
        // Posted, like the application's own signal: after the frame was flushed.
        QTimer::singleShot(0, this, &FirstFrameProbe::firstFrame);
    }

private:
    bool m_painted = false;
};

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
    BareWindow window;
    if (QCoreApplication::arguments().contains(QStringLiteral("--label")))
        window.setCentralWidget(new QLabel(QStringLiteral("Optarium"), &window));
    window.resize(1320, 840);
    window.show();
    return QApplication::exec();
}
