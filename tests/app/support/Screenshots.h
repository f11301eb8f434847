#pragma once

#include <QString>

class QWidget;

namespace OptariumTest {

// With OPTARIUM_SCREENSHOTS=DIR set, writes DIR/<name>-light.png and DIR/<name>-dark.png
// of the widget's window, switching the kit's appearance for the second one and back.
// Does nothing otherwise.
void shoot(QWidget *widget, const QString &name);

bool screenshotsWanted();

} // namespace OptariumTest
