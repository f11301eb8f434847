#pragma once

#include "core/UserDefaults.h"

#include <QHash>
#include <QObject>
#include <QString>
#include <QThreadPool>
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

    LensCore::UserDefaults &defaults() const { return *m_defaults; }
    std::shared_ptr<LensCore::UserDefaults> sharedDefaults() const { return m_defaults; }
    // Waits until every value set so far has reached the user defaults.
    void waitForWrites();

Q_SIGNALS:
    void changed(const QString &key);

private:
    std::shared_ptr<LensCore::UserDefaults> m_defaults;
    mutable QHash<QString, QVariant> m_values;
    std::unique_ptr<QThreadPool> m_writes;
};

} // namespace Optarium::Kit
