/*
 * Holds secrets in a hash that lives only as long as the object, behind the same interface as the
 * keychain store, with one mutex guarding each operation.
 */
#pragma once

#include "backend/session/SecureStore.h"

#include <QHash>
#include <QMutex>

namespace LensBackend {

// Keeps the items in memory; never fails.
class InMemorySecureStore final : public SecureStore
{
public:
    QCoro::Task<std::optional<QByteArray>> read(QString account) override;
    QCoro::Task<> write(QByteArray data, QString account) override;
    QCoro::Task<> remove(QString account) override;

private:
    QMutex m_mutex;
    QHash<QString, QByteArray> m_items;
};

} // namespace LensBackend
