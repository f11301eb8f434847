/*
 * Turns a driver's reports into a flag and a version, each signalled only when it changes. The
 * driver given to setDriver calls back through the delegate methods, and a found or missing update
 * ends in markUpdateAvailable or clearUpdateAvailable.
 */
#include "Optarium/Kit/AppUpdater.h"

#include <QCoreApplication>

using namespace Qt::Literals::StringLiterals;

namespace Optarium::Kit {

AppUpdater::AppUpdater(QObject *parent) : QObject(parent) {}

AppUpdater::~AppUpdater() = default;

AppUpdater *AppUpdater::shared()
{
    // Thread-safe on first use; never torn down, like the process it describes.
    static AppUpdater *const instance = new AppUpdater;
    return instance;
}

void AppUpdater::setDriver(std::unique_ptr<UpdateDriver> driver)
{
    // Destroys the previous driver before the new one starts; a null one leaves the known update
    // as it was.
    m_driver = std::move(driver);
    if (m_driver)
        m_driver->start(this);
}

void AppUpdater::checkForUpdates()
{
    if (m_driver)
        m_driver->checkForUpdates();
}

void AppUpdater::markUpdateAvailable(const UpdateItem &item)
{
    if (!m_updateAvailable) {
        m_updateAvailable = true;
        Q_EMIT updateAvailableChanged();
    }
    // Version 1.3 after 1.2 signals only here. On a first find, slots run directly by
    // updateAvailableChanged still see no version.
    if (m_availableVersion != item.displayVersion) {
        m_availableVersion = item.displayVersion;
        Q_EMIT availableVersionChanged();
    }
}

void AppUpdater::clearUpdateAvailable()
{
    if (m_updateAvailable) {
        m_updateAvailable = false;
        Q_EMIT updateAvailableChanged();
    }
    if (m_availableVersion) {
        m_availableVersion.reset();
        Q_EMIT availableVersionChanged();
    }
}

QString AppUpdater::availableMessage(const QString &appName, const QString &version)
{
    // Both go in one arg call, so a "%2" within the name stays as typed.
    return u"%1 %2 is now available."_s.arg(appName, version);
}

void AppUpdater::didFindValidUpdate(const UpdateItem &item)
{
    markUpdateAvailable(item);
}

void AppUpdater::didNotFindUpdate()
{
    clearUpdateAvailable();
}

void AppUpdater::willHandleShowingUpdate(bool, const UpdateItem &item)
{
    markUpdateAvailable(item);
}

} // namespace Optarium::Kit
