/*
 * Saves a widget's whole window as PNG images in the light and the dark appearance, gated by an
 * environment variable. The appearance is application-wide, so it is put back before returning.
 */
#include "tests/app/support/Screenshots.h"

#include "Optarium/Kit/Theme.h"

#include <QApplication>
#include <QDir>
#include <QWidget>

namespace OptariumTest {

bool screenshotsWanted()
{
    return !qEnvironmentVariableIsEmpty("OPTARIUM_SCREENSHOTS");
}

void shoot(QWidget *widget, const QString &name)
{
    if (!screenshotsWanted() || !widget)
        return;
    const QString dir = qEnvironmentVariable("OPTARIUM_SCREENSHOTS");
    QDir().mkpath(dir);
    QWidget *window = widget->window();
    const auto before = Optarium::Kit::currentAppearance();
    for (auto appearance : {Optarium::Kit::Appearance::Light, Optarium::Kit::Appearance::Dark}) {
        Optarium::Kit::applyAppearance(appearance);
        // The switch may leave style and repaint events queued; they run here so that the grab
        // shows the new appearance.
        QApplication::processEvents();
        const QString suffix =
            appearance == Optarium::Kit::Appearance::Light ? QStringLiteral("-light.png")
                                                           : QStringLiteral("-dark.png");
        window->grab().save(dir + QLatin1Char('/') + name + suffix);
    }
    Optarium::Kit::applyAppearance(before);
    QApplication::processEvents();
}

} // namespace OptariumTest
