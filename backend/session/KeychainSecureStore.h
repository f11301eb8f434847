#pragma once

#include "backend/session/SecureStore.h"

namespace LensBackend {

// Items of the system keychain (Secret Service on Linux) under one service name; never
// falls back to a plain-text file. QtKeychain runs its jobs one at a time in the order
// they were started, which keeps writes and deletes in the order issued. Main thread.
class KeychainSecureStore final : public SecureStore
{
public:
    explicit KeychainSecureStore(QString service);

    const QString &service() const { return m_service; }

    QCoro::Task<std::optional<QByteArray>> read(QString account) override;
    QCoro::Task<> write(QByteArray data, QString account) override;
    QCoro::Task<> remove(QString account) override;

private:
    QString m_service;
};

} // namespace LensBackend
