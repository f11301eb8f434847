#pragma once

#include "Optarium/Shell/SingleInstance.h"

#include <QByteArray>

class QWidget;

namespace Optarium::Shell {

// This launch's activation for the running application: the launcher's startup id and token
// (read before the QApplication exists, which takes them), and the user time: the one the
// startup id carries, else the X server's time now. Main thread, after the QApplication.
Activation launchActivation(const QByteArray &startupId, const QByteArray &token);

// Brings `window` forward, out of a minimized state, and gives it the keyboard with a
// launch's activation: on X11 its time (and startup id, which ends the launcher's busy
// feedback), on Wayland its token.
void activateWithLaunch(QWidget *window, const Activation &activation);

} // namespace Optarium::Shell
