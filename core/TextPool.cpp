/*
 * Looks each value up in a set and returns the equal copy held there, inserting it the first time.
 */
#include "core/TextPool.h"

namespace LensCore {

namespace {

template <typename T>
T pooled(QSet<T> &pool, const T &value)
{
    if (const auto it = pool.constFind(value); it != pool.constEnd())
        return *it;
    return *pool.insert(value);
}

} // namespace

QString TextPool::text(const QString &value)
{
    return pooled(m_texts, value);
}

// Lists are pooled whole; their strings do not enter m_texts.
QStringList TextPool::list(const QStringList &value)
{
    return pooled(m_lists, value);
}

} // namespace LensCore
