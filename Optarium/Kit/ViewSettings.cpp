/*
 * Keeps settings in a memory cache in front of the user defaults. A read fills the cache on first
 * use; setValue updates it, queues the write on a single worker thread and then emits the signal.
 * setValueAfter holds a value in m_pending until its timer fires, then passes it through setValue.
 */
#include "Optarium/Kit/ViewSettings.h"

#include <cmath>

using namespace Qt::Literals::StringLiterals;

namespace Optarium::Kit {

ViewSettings::ViewSettings(std::shared_ptr<LensCore::UserDefaults> defaults, QObject *parent)
    : QObject(parent), m_defaults(std::move(defaults)), m_writes(std::make_unique<QThreadPool>())
{
    // One thread: writes of one key reach the defaults in the order they were made.
    m_writes->setMaxThreadCount(1);
}

ViewSettings::~ViewSettings()
{
    // Delayed writes still due reach the file; nobody is told any more.
    for (auto it = m_pending.cbegin(); it != m_pending.cend(); ++it) {
        // A delayed value equal to the current one needs no write, by the same comparison as in
        // setValue.
        const QVariant old = value(it.key());
        if (old.isValid() && (old == it->value || old.toString() == it->value.toString()))
            continue;
        m_writes->start([defaults = m_defaults, key = it.key(), value = it->value] {
            defaults->setValue(key, value);
        });
    }
    waitForWrites();
}

void ViewSettings::waitForWrites()
{
    m_writes->waitForDone();
}

QVariant ViewSettings::value(const QString &key) const
{
    if (const auto it = m_values.constFind(key); it != m_values.cend())
        return *it;
    const QVariant v = m_defaults->value(key);
    // A missing key is cached too, as an invalid QVariant, so later reads do not ask the defaults
    // again.
    m_values.insert(key, v);
    return v;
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
    // Numbers pass through here as text: a stored 1 reads as true, while 2 gives the fallback.
    const QString text = v.toString().trimmed().toLower();
    if (text == u"true"_s || text == u"1"_s)
        return true;
    if (text == u"false"_s || text == u"0"_s)
        return false;
    return fallback;
}

void ViewSettings::setValue(const QString &key, const QVariant &value)
{
    const QVariant old = this->value(key);
    // Compare as text too: a value read back from the file is text even when it was written
    // as a number or a flag.
    if (old.isValid() && (old == value || old.toString() == value.toString()))
        return;
    // The cache is updated before the signal, so a slot that reads the key gets the new value even
    // though the write may still be queued.
    m_values.insert(key, value);
    m_writes->start([defaults = m_defaults, key, value] { defaults->setValue(key, value); });
    Q_EMIT changed(key);
}

void ViewSettings::setValueAfter(const QString &key, const QVariant &value, int delayMs)
{
    Pending &pending = m_pending[key];
    pending.value = value;
    if (!pending.timer) {
        pending.timer = new QTimer(this);
        pending.timer->setSingleShot(true);
        pending.timer->setTimerType(Qt::PreciseTimer);
        connect(pending.timer, &QTimer::timeout, this, [this, key] {
            // Taking the entry out first means slots of changed() no longer see the write as
            // pending and can schedule another. The timer is emitting at this point, so it is
            // deleted later.
            const Pending due = m_pending.take(key);
            due.timer->deleteLater();
            setValue(key, due.value);
        });
    }
    // Restarting pushes the deadline back: calls at 0 and 100 ms with a 300 ms delay give one
    // write at about 400 ms.
    pending.timer->start(qMax(0, delayMs));
}

} // namespace Optarium::Kit
