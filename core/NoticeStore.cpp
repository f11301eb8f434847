/*
 * Builds the storage keys of update notices and moves one notice between its JSON bytes and the
 * defaults store.
 */
#include "core/NoticeStore.h"

using namespace Qt::Literals::StringLiterals;

namespace LensCore {

QString NoticeStore::key(const QString &backendNamespace)
{
    return u"qv."_s + backendNamespace + u".dataUpdateNotice"_s;
}

QString NoticeStore::watchKey()
{
    return u"qv.watch.dataUpdateNotice"_s;
}

std::optional<DataUpdateNotice> NoticeStore::load() const
{
    const std::optional<QByteArray> stored = m_defaults->data(m_key);
    // A value stored as anything but a byte array also ends here, since data() yields nothing for
    // other types.
    if (!stored)
        return std::nullopt;
    return DataUpdateNotice::fromJson(*stored);
}

void NoticeStore::save(const DataUpdateNotice &notice) const
{
    m_defaults->setValue(m_key, notice.toJson());
}

void NoticeStore::clear() const
{
    m_defaults->remove(m_key);
}

} // namespace LensCore
