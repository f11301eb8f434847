#pragma once

#include "backend/catalog/CatalogAPI.h"
#include "backend/catalog/CatalogCacheStore.h"
#include "core/CatalogCounts.h"
#include "core/CatalogSnapshot.h"
#include "core/DataUpdateNotice.h"
#include "core/NoticeStore.h"

#include <QObject>
#include <QString>
#include <QThreadPool>

#include <QCoro/QCoroTask>

#include <memory>
#include <optional>
#include <variant>

namespace LensBackend {

struct BackendError;

// A verified catalog: the digest of its artifact bytes and its mapping.
struct CachedCatalog
{
    QString sha256; // lower-case hexadecimal, equal to snapshot.sha256
    LensCore::CatalogSnapshot snapshot;
};

// Why a catalog sync failed.
struct CatalogSyncError
{
    struct AccountBlocked
    {
        QString message;
        bool operator==(const AccountBlocked &) const = default;
    };
    struct RateLimited
    {
        std::optional<qint64> retryAfterSeconds;
        bool operator==(const RateLimited &) const = default;
    };
    struct ChecksumMismatch
    {
        QString expected;
        QString actual;
        bool operator==(const ChecksumMismatch &) const = default;
    };
    struct SizeMismatch
    {
        qint64 expected;
        qint64 actual;
        bool operator==(const SizeMismatch &) const = default;
    };
    struct CountsMismatch
    {
        LensCore::CatalogCounts expected;
        LensCore::CatalogCounts actual;
        bool operator==(const CountsMismatch &) const = default;
    };
    struct WrongRegistryKey
    {
        QString registryKey;
        bool operator==(const WrongRegistryKey &) const = default;
    };
    struct UnsupportedSchemaVersion
    {
        qint64 schemaVersion;
        bool operator==(const UnsupportedSchemaVersion &) const = default;
    };
    struct Decoding
    {
        QString what;
        bool operator==(const Decoding &) const = default;
    };
    // Writing the cache file failed; the system's description.
    struct Storage
    {
        QString description;
        bool operator==(const Storage &) const = default;
    };
    struct Unauthenticated
    {
        bool operator==(const Unauthenticated &) const = default;
    };
    // No connection, or a time-out.
    struct Offline
    {
        bool operator==(const Offline &) const = default;
    };
    struct ProviderConsentRequired
    {
        bool operator==(const ProviderConsentRequired &) const = default;
    };
    struct Unavailable
    {
        bool operator==(const Unavailable &) const = default;
    };
    struct Decompression
    {
        bool operator==(const Decompression &) const = default;
    };
    // A local wipe happened while the sync ran.
    struct Superseded
    {
        bool operator==(const Superseded &) const = default;
    };

    std::variant<AccountBlocked, RateLimited, ChecksumMismatch, SizeMismatch, CountsMismatch,
                 WrongRegistryKey, UnsupportedSchemaVersion, Decoding, Storage, Unauthenticated,
                 Offline, ProviderConsentRequired, Unavailable, Decompression, Superseded>
        value;

    template <typename T>
    bool is() const
    {
        return std::holds_alternative<T>(value);
    }
    bool operator==(const CatalogSyncError &) const = default;
};

// The outcome of one sync; a failure is a value, never thrown.
struct CatalogSyncResult
{
    enum class Kind { updated, failed, upToDate };

    Kind kind = Kind::upToDate;
    std::optional<CachedCatalog> catalog;             // updated
    std::optional<LensCore::DataUpdateNotice> notice; // updated, when something counted changed
    std::optional<CatalogSyncError> error;            // failed

    static CatalogSyncResult updated(CachedCatalog catalog,
                                     std::optional<LensCore::DataUpdateNotice> notice);
    static CatalogSyncResult failed(CatalogSyncError error);
    static CatalogSyncResult upToDate() { return {}; }
};

// Owns the one local copy of the catalog and brings it up to date. Lives on the main
// thread; its coroutines interleave at their awaits like an actor's operations. The
// heavy steps (inflate, hash, decode, map, diff, cache write) run on worker threads. A clear()
// always wins over a sync in flight: that sync returns superseded and writes nothing.
class CatalogRepository final : public QObject
{
    Q_OBJECT

public:
    CatalogRepository(std::unique_ptr<CatalogAPI> api, std::unique_ptr<CatalogCacheStore> cache,
                      LensCore::NoticeStore notices, QObject *parent = nullptr);
    ~CatalogRepository() override;

    quint64 generation() const { return m_generation; }
    // The fixed location of the cache file; safe from any thread.
    std::optional<QString> cacheFileURL() const { return m_cacheFileURL; }

    // The verified cached catalog, or absent. A file that reads but is not an
    // acceptable artifact is deleted; one that cannot be read is left alone.
    QCoro::Task<std::optional<CachedCatalog>> loadCached();
    // `current`: the catalog the caller holds; only its digest is used.
    QCoro::Task<CatalogSyncResult> sync(std::optional<CachedCatalog> current);
    // Wipes the cache file and the stored notice and supersedes every running sync.
    void clear();

    static CatalogSyncError mapError(const BackendError &error);
    // An entity tag as a digest: blanks, a weak "W/" prefix and quotes removed, lower case.
    static QString normalizeETag(const QString &etag);

private:
    std::unique_ptr<CatalogAPI> m_api;
    std::shared_ptr<CatalogCacheStore> m_cache; // shared with worker threads
    LensCore::NoticeStore m_notices;
    std::optional<QString> m_cacheFileURL;
    std::unique_ptr<QThreadPool> m_worker; // one thread: decoding and mapping
    std::unique_ptr<QThreadPool> m_writer; // one thread: cache writes in issue order
    quint64 m_generation = 0;
    quint64 m_writeTicket = 0; // raised by each cache write a sync issues
};

} // namespace LensBackend
