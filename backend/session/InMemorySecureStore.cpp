/*
 * Each operation is a coroutine that runs to its end without suspending, so the mutex is taken and
 * released within one uninterrupted run on the caller's thread and is never held across an await.
 */
#include "backend/session/InMemorySecureStore.h"

namespace LensBackend {

QCoro::Task<std::optional<QByteArray>> InMemorySecureStore::read(QString account)
{
    const QMutexLocker lock(&m_mutex);
    const auto it = m_items.constFind(account);
    co_return it == m_items.constEnd() ? std::nullopt : std::optional<QByteArray>(*it);
}

QCoro::Task<> InMemorySecureStore::write(QByteArray data, QString account)
{
    const QMutexLocker lock(&m_mutex);
    m_items.insert(account, data);
    co_return;
}

QCoro::Task<> InMemorySecureStore::remove(QString account)
{
    const QMutexLocker lock(&m_mutex);
    m_items.remove(account);
    co_return;
}

} // namespace LensBackend
