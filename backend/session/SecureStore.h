#pragma once

#include <QByteArray>
#include <QString>

#include <QCoro/QCoroTask>

#include <optional>

namespace LensBackend {

struct SecureStoreError
{
    enum class Case { status, corrupt };
    Case kind;
    int code = 0; // the store's own status code, for `status`

    static SecureStoreError status(int code) { return {Case::status, code}; }
    static SecureStoreError corrupt() { return {Case::corrupt, 0}; }

    bool operator==(const SecureStoreError &) const = default;
};

// One secret item of bytes per account name. Operations run on the main thread and take
// effect in the order they are started. All throw SecureStoreError.
class SecureStore
{
public:
    virtual ~SecureStore() = default;
    // Absent when there is no item.
    virtual QCoro::Task<std::optional<QByteArray>> read(QString account) = 0;
    // Replaces what was there.
    virtual QCoro::Task<> write(QByteArray data, QString account) = 0;
    // Succeeds when there was no item.
    virtual QCoro::Task<> remove(QString account) = 0;
};

} // namespace LensBackend
