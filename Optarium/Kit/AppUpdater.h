#pragma once

#include <QObject>
#include <QString>
#include <QUrl>

#include <memory>
#include <optional>

namespace Optarium::Kit {

class AppUpdater;

// One update a driver found: what to call it and where the user can get it.
struct UpdateItem
{
    QString displayVersion;
    QUrl downloadPage;
    bool operator==(const UpdateItem &) const = default;
};

// What a driver tells the application while it runs (main thread).
class UpdateDriverDelegate
{
public:
    virtual ~UpdateDriverDelegate() = default;
    virtual void didFindValidUpdate(const UpdateItem &item) = 0;
    virtual void didNotFindUpdate() = 0;
    virtual bool supportsGentleScheduledUpdateReminders() const = 0;
    // Whether the driver shows an update it found on its schedule in its own window.
    virtual bool shouldShowScheduledUpdate(const UpdateItem &item, bool immediateFocus) const = 0;
    // The driver is about to show an update (a check the user asked for found one).
    virtual void willHandleShowingUpdate(bool handleShowing, const UpdateItem &item) = 0;
};

// The machinery that looks for updates on its own schedule and shows its own window when the
// user asks to check. It never installs anything.
class UpdateDriver
{
public:
    virtual ~UpdateDriver() = default;
    // Begins the scheduled checks; the delegate outlives the driver.
    virtual void start(UpdateDriverDelegate *delegate) = 0;
    // A check the user asked for: the driver shows its window with the outcome.
    virtual void checkForUpdates() = 0;
};

// The application's one observable view of the update driver: whether an update is known and
// which version it is. Main thread only. Properties notify only on a real change.
class AppUpdater final : public QObject, public UpdateDriverDelegate
{
    Q_OBJECT
    Q_PROPERTY(bool updateAvailable READ updateAvailable NOTIFY updateAvailableChanged)
    Q_PROPERTY(std::optional<QString> availableVersion READ availableVersion NOTIFY
                   availableVersionChanged)

public:
    explicit AppUpdater(QObject *parent = nullptr);
    ~AppUpdater() override;

    // The process's one instance, made on first use and kept until exit.
    static AppUpdater *shared();

    bool updateAvailable() const { return m_updateAvailable; }
    const std::optional<QString> &availableVersion() const { return m_availableVersion; }
    UpdateDriver *driver() const { return m_driver.get(); }

    // Takes the driver and starts it at once. Without a driver a check does nothing.
    void setDriver(std::unique_ptr<UpdateDriver> driver);

    // The check the menu, the settings window and the toolbar button offer.
    Q_SLOT void checkForUpdates();

    void markUpdateAvailable(const UpdateItem &item);
    void clearUpdateAvailable();

    // The update window's message for a found update, shortened to
    // "<app> <version> is now available.".
    static QString availableMessage(const QString &appName, const QString &version);

    void didFindValidUpdate(const UpdateItem &item) override;
    void didNotFindUpdate() override;
    bool supportsGentleScheduledUpdateReminders() const override { return true; }
    // The toolbar button announces scheduled updates, not the driver's window.
    bool shouldShowScheduledUpdate(const UpdateItem &, bool) const override { return false; }
    void willHandleShowingUpdate(bool handleShowing, const UpdateItem &item) override;

Q_SIGNALS:
    void updateAvailableChanged();
    void availableVersionChanged();

private:
    bool m_updateAvailable = false;
    std::optional<QString> m_availableVersion;
    std::unique_ptr<UpdateDriver> m_driver;
};

} // namespace Optarium::Kit
