#pragma once

#include <QByteArray>
#include <QMutex>
#include <QSettings>
#include <QString>
#include <QThread>
#include <QVariant>

#include <memory>
#include <optional>

namespace LensCore {

// A small key-value store of user preferences that outlives the process.
// Implementations must accept calls from any thread.
class UserDefaults
{
public:
    virtual ~UserDefaults() = default;

    // The stored value, or an invalid QVariant when the key holds nothing.
    virtual QVariant value(const QString &key) const = 0;
    virtual void setValue(const QString &key, const QVariant &value) = 0;
    // Removing a key that holds nothing does nothing.
    virtual void remove(const QString &key) = 0;

    // Typed reads: absent when the key holds nothing or a value of another kind.
    std::optional<QByteArray> data(const QString &key) const;
    std::optional<QString> string(const QString &key) const;
    // True only when the key holds true.
    bool boolValue(const QString &key) const;
};

// User defaults kept by QSettings. The default constructor uses the
// application's own settings (organisation and application name); tests pass
// a file of their own. Each call locks, so one instance may be shared between
// threads. A change is visible to every reader at once; the file is written
// on a thread of its own shortly after (changes made together are written
// together), so a caller never waits for the disk unless it calls sync().
// Destruction writes what is still pending.
class SettingsUserDefaults final : public UserDefaults
{
public:
    SettingsUserDefaults();
    explicit SettingsUserDefaults(const QString &iniFile);
    ~SettingsUserDefaults() override;

    QVariant value(const QString &key) const override;
    void setValue(const QString &key, const QVariant &value) override;
    void remove(const QString &key) override;

    // Writes pending changes to the file now; QSettings otherwise writes them
    // later and when it is destroyed.
    void sync();

private:
    class Writer;
    void start();

    mutable QMutex m_mutex;
    std::unique_ptr<QSettings> m_settings;
    std::unique_ptr<QThread> m_writer;
};

} // namespace LensCore
