#include "core/UserDefaults.h"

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

SettingsUserDefaults::SettingsUserDefaults() : m_settings(std::make_unique<QSettings>()) {}

SettingsUserDefaults::SettingsUserDefaults(const QString &iniFile)
    : m_settings(std::make_unique<QSettings>(iniFile, QSettings::IniFormat))
{}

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
