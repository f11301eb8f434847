#pragma once

#include <functional>

namespace Optarium::Shell {

class Application;
class MainWindow;

// The program: the Qt application, its style and names, the application object and the first
// main window, then the event loop. `launched` runs once the first window exists (the
// start-up benchmark watches it). Returns the exit code.
int runOptarium(int argc, char **argv,
                std::function<void(Application &, MainWindow *)> launched = {});

} // namespace Optarium::Shell
