/*
 * Maps each store operation onto one QtKeychain job: makeJob prepares it, run starts it and waits
 * for its end, and the operation turns the resulting error code into a value or a
 * SecureStoreError.
 */
#include "backend/session/KeychainSecureStore.h"

#include <qt6keychain/keychain.h>

#include <QCoro/QCoroSignal>

#include <memory>

namespace LensBackend {

namespace {

struct JobDeleter
{
    // The coroutine can resume from inside the job's own finished signal, so the job is deleted
    // later by the event loop and not while it is still emitting.
    void operator()(QKeychain::Job *job) const { job->deleteLater(); }
};

template <typename JobType>
std::unique_ptr<JobType, JobDeleter> makeJob(const QString &service, const QString &account)
{
    std::unique_ptr<JobType, JobDeleter> job(new JobType(service));
    // The unique_ptr owns the job; if it deleted itself after finishing, error() and binaryData()
    // would be read from a dead object.
    job->setAutoDelete(false);
    job->setInsecureFallback(false);
    job->setKey(account);
    return job;
}

QCoro::Task<QKeychain::Error> run(QKeychain::Job *job)
{
    job->start();
    co_await qCoro(job, &QKeychain::Job::finished);
    co_return job->error();
}

} // namespace

KeychainSecureStore::KeychainSecureStore(QString service) : m_service(std::move(service)) {}

QCoro::Task<std::optional<QByteArray>> KeychainSecureStore::read(QString account)
{
    const auto job = makeJob<QKeychain::ReadPasswordJob>(m_service, account);
    const QKeychain::Error error = co_await run(job.get());
    if (error == QKeychain::EntryNotFound)
        co_return std::nullopt;
    if (error != QKeychain::NoError)
        throw SecureStoreError::status(error);
    co_return job->binaryData();
}

QCoro::Task<> KeychainSecureStore::write(QByteArray data, QString account)
{
    const auto job = makeJob<QKeychain::WritePasswordJob>(m_service, account);
    job->setBinaryData(data);
    const QKeychain::Error error = co_await run(job.get());
    if (error != QKeychain::NoError)
        throw SecureStoreError::status(error);
}

QCoro::Task<> KeychainSecureStore::remove(QString account)
{
    const auto job = makeJob<QKeychain::DeletePasswordJob>(m_service, account);
    const QKeychain::Error error = co_await run(job.get());
    // A missing entry counts as success; otherwise SessionManager::clear would log a failure and
    // write an empty item for nothing.
    if (error != QKeychain::NoError && error != QKeychain::EntryNotFound)
        throw SecureStoreError::status(error);
}

} // namespace LensBackend
