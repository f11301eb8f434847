#pragma once

#include "Optarium/Kit/Theme.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariant>

#include <optional>

namespace Optarium::Kit {
class ViewSettings;
}

namespace Optarium::Platform {

// The desktop's wish for light or dark, as the desktop portal states it.
enum class DesktopColorScheme { NoPreference, PreferDark, PreferLight };

// The portal's "color-scheme" value (0, 1 or 2, possibly wrapped in D-Bus variants); absent
// for anything else.
std::optional<DesktopColorScheme> colorSchemeFromPortal(const QVariant &value);

// "light" and "dark" force that appearance; every other theme follows the desktop, and a
// desktop without a preference (or without a portal) gets the light one.
Kit::Appearance appearanceFor(const QString &theme, std::optional<DesktopColorScheme> desktop);

// Keeps the application's appearance in line with the stored "theme" and the desktop's
// colour scheme (read from the XDG desktop portal over D-Bus, and followed when it changes).
// Main thread only.
class AppearanceFollower final : public QObject
{
    Q_OBJECT
public:
    static inline const QString themeKey = QStringLiteral("theme");

    explicit AppearanceFollower(Kit::ViewSettings *settings, QObject *parent = nullptr);

    // Applies the appearance now, then asks the portal without waiting for its answer.
    void start();
    // Without asking the portal (tests).
    void startWithoutPortal();

    std::optional<DesktopColorScheme> desktopColorScheme() const { return m_desktop; }
    void setDesktopColorScheme(std::optional<DesktopColorScheme> scheme);

    Kit::Appearance appearance() const;

Q_SIGNALS:
    void appearanceApplied(Optarium::Kit::Appearance appearance);

private:
    void apply();
    void readPortal();

    QPointer<Kit::ViewSettings> m_settings;
    std::optional<DesktopColorScheme> m_desktop;
    std::optional<Kit::Appearance> m_applied;
};

} // namespace Optarium::Platform
