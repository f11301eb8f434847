#include "FirstFrameProbe.h"

#include "Optarium/Shell/Entry.h"
#include "Optarium/Shell/MainWindow.h"

// The real program, started exactly as main() starts it, watching its first frame.
int main(int argc, char **argv)
{
    return Optarium::Shell::runOptarium(
        argc, argv, [](Optarium::Shell::Application &, Optarium::Shell::MainWindow *window) {
            QObject::connect(window, &Optarium::Shell::MainWindow::firstFramePainted, window,
                             &FirstFrameProbe::firstFrame);
        });
}
