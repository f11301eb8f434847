#pragma once

#include "core/DataUpdateNotice.h"
#include "core/UserDefaults.h"

#include <QString>

#include <memory>
#include <optional>

namespace LensCore {

// Keeps the one current data-update notice of a backend in the user defaults,
// as the notice's JSON bytes under `key`. A copyable value; it adds no locking
// of its own (the defaults store is thread-safe). No operation reports errors.
class NoticeStore final
{
public:
    NoticeStore(std::shared_ptr<UserDefaults> defaults, QString key)
        : m_defaults(std::move(defaults)), m_key(std::move(key))
    {}

    const std::shared_ptr<UserDefaults> &defaults() const { return m_defaults; }
    const QString &key() const { return m_key; }

    // "qv." + namespace + ".dataUpdateNotice": one notice per backend.
    static QString key(const QString &backendNamespace);
    // The watch side's key; the desktop application never uses it.
    static QString watchKey();

    // Absent when nothing is stored or the stored value is not a readable
    // notice; an unreadable value stays in place.
    std::optional<DataUpdateNotice> load() const;
    void save(const DataUpdateNotice &notice) const;
    void clear() const;

private:
    std::shared_ptr<UserDefaults> m_defaults;
    QString m_key;
};

} // namespace LensCore
