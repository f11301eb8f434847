#pragma once

#include "core/UserDefaults.h"

#include <QHash>
#include <QObject>
#include <QString>
#include <QThreadPool>
#include <QTimer>
#include <QVariant>

#include <memory>

namespace Optarium::Kit {

// The stored view settings ("theme", "viewMode", "detailWidth", the unit settings, …) with
// a change signal per key. Every window reads and writes them through one instance, so a
// change made in one window reaches the others at once. Main thread only.
//
// Values read back from the settings file of an earlier run arrive as text; the typed reads
// convert them and fall back to the caller's default when the stored value does not convert.
//
// Values are kept here once read or written, and writes reach the user defaults on a thread
// of their own, in order: the stored file may be busy being written, and a window being
// dragged reads and writes these settings on every step. Destruction waits for the writes.
class ViewSettings final : public QObject
{
    Q_OBJECT
public:
    explicit ViewSettings(std::shared_ptr<LensCore::UserDefaults> defaults,
                          QObject *parent = nullptr);
    ~ViewSettings() override;

    QVariant value(const QString &key) const;
    QString string(const QString &key, const QString &fallback) const;
    // Non-finite or non-numeric values give the fallback.
    double number(const QString &key, double fallback) const;
    bool boolean(const QString &key, bool fallback) const;

    // Stores the value; emits changed(key) only when it differs from what was stored.
    void setValue(const QString &key, const QVariant &value);
    // Stores the value `delayMs` from now, replacing a delayed write of the key still
    // pending. The write belongs to the settings, not to the window that asked for it: it
    // happens when the window is gone, and destruction writes what is still pending.
    void setValueAfter(const QString &key, const QVariant &value, int delayMs);
    bool isWritePending(const QString &key) const { return m_pending.contains(key); }

    LensCore::UserDefaults &defaults() const { return *m_defaults; }
    std::shared_ptr<LensCore::UserDefaults> sharedDefaults() const { return m_defaults; }
    // Waits until every value set so far has reached the user defaults.
    void waitForWrites();

Q_SIGNALS:
    void changed(const QString &key);

private:
    std::shared_ptr<LensCore::UserDefaults> m_defaults;
    struct Pending
    {
        QVariant value;
        QTimer *timer = nullptr;
    };

    mutable QHash<QString, QVariant> m_values;
    QHash<QString, Pending> m_pending;
    std::unique_ptr<QThreadPool> m_writes;
};

} // namespace Optarium::Kit
