#include "Optarium/Kit/ViewSettings.h"

#include <cmath>

using namespace Qt::Literals::StringLiterals;

namespace Optarium::Kit {

ViewSettings::ViewSettings(std::shared_ptr<LensCore::UserDefaults> defaults, QObject *parent)
    : QObject(parent), m_defaults(std::move(defaults))
{
}

QVariant ViewSettings::value(const QString &key) const
{
    return m_defaults->value(key);
}

QString ViewSettings::string(const QString &key, const QString &fallback) const
{
    const QVariant v = value(key);
    if (!v.isValid() || !v.canConvert<QString>())
        return fallback;
    return v.toString();
}

double ViewSettings::number(const QString &key, double fallback) const
{
    const QVariant v = value(key);
    if (!v.isValid())
        return fallback;
    bool ok = false;
    const double d = v.typeId() == QMetaType::QString ? v.toString().trimmed().toDouble(&ok)
                                                       : v.toDouble(&ok);
    return ok && std::isfinite(d) ? d : fallback;
}

bool ViewSettings::boolean(const QString &key, bool fallback) const
{
    const QVariant v = value(key);
    if (!v.isValid())
        return fallback;
    if (v.typeId() == QMetaType::Bool)
        return v.toBool();
    const QString text = v.toString().trimmed().toLower();
    if (text == u"true"_s || text == u"1"_s)
        return true;
    if (text == u"false"_s || text == u"0"_s)
        return false;
    return fallback;
}

void ViewSettings::setValue(const QString &key, const QVariant &value)
{
    const QVariant old = m_defaults->value(key);
    // Compare as text too: a value read back from the file is text even when it was written
    // as a number or a flag.
    if (old.isValid() && (old == value || old.toString() == value.toString()))
        return;
    m_defaults->setValue(key, value);
    Q_EMIT changed(key);
}

} // namespace Optarium::Kit
