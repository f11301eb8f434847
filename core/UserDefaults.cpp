#include "core/UserDefaults.h"

#include <QEvent>

namespace LensCore {

std::optional<QByteArray> UserDefaults::data(const QString &key) const
{
    const QVariant v = value(key);
    if (v.typeId() != QMetaType::QByteArray)
        return std::nullopt;
    return v.toByteArray();
}

std::optional<QString> UserDefaults::string(const QString &key) const
{
    const QVariant v = value(key);
    if (v.typeId() != QMetaType::QString)
        return std::nullopt;
    return v.toString();
}

bool UserDefaults::boolValue(const QString &key) const
{
    // INI files keep a Boolean as the text "true", so both forms count.
    const QVariant v = value(key);
    if (v.typeId() == QMetaType::Bool)
        return v.toBool();
    return v.typeId() == QMetaType::QString && v.toString() == QLatin1StringView("true");
}

// QSettings writes its file from an event it posts to itself after a change.
// Living on the writer thread, it writes there; the write takes the same lock
// as every call, so QSettings is never used by two threads at once.
class SettingsUserDefaults::Writer final : public QSettings
{
public:
    explicit Writer(QMutex *mutex) : m_mutex(mutex) {}
    Writer(QMutex *mutex, const QString &iniFile)
        : QSettings(iniFile, QSettings::IniFormat), m_mutex(mutex)
    {}

protected:
    bool event(QEvent *event) override
    {
        if (event->type() != QEvent::UpdateRequest)
            return QSettings::event(event);
        const QMutexLocker lock(m_mutex);
        sync();
        return true;
    }

private:
    QMutex *m_mutex;
};

SettingsUserDefaults::SettingsUserDefaults() : m_settings(std::make_unique<Writer>(&m_mutex))
{
    start();
}

SettingsUserDefaults::SettingsUserDefaults(const QString &iniFile)
    : m_settings(std::make_unique<Writer>(&m_mutex, iniFile))
{
    start();
}

SettingsUserDefaults::~SettingsUserDefaults()
{
    m_writer->quit();
    m_writer->wait();
    // With the thread gone, QSettings writes any change not yet written as it
    // is destroyed.
    m_settings.reset();
}

void SettingsUserDefaults::start()
{
    m_writer = std::make_unique<QThread>();
    m_writer->setObjectName(QStringLiteral("UserDefaults writer"));
    m_settings->moveToThread(m_writer.get());
    m_writer->start(QThread::LowPriority);
}

QVariant SettingsUserDefaults::value(const QString &key) const
{
    const QMutexLocker lock(&m_mutex);
    return m_settings->value(key);
}

void SettingsUserDefaults::setValue(const QString &key, const QVariant &value)
{
    const QMutexLocker lock(&m_mutex);
    m_settings->setValue(key, value);
}

void SettingsUserDefaults::remove(const QString &key)
{
    const QMutexLocker lock(&m_mutex);
    m_settings->remove(key);
}

void SettingsUserDefaults::sync()
{
    const QMutexLocker lock(&m_mutex);
    m_settings->sync();
}

} // namespace LensCore
