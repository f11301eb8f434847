#include "backend/catalog/CatalogRepository.h"

#include "backend/catalog/LiveCatalogAPI.h"
#include "backend/http/BackendError.h"
#include "backend/http/Log.h"
#include "core/CatalogMapper.h"
#include "core/JsonReader.h"
#include "core/PublishedOptariumArtifact.h"
#include "core/Sha256.h"

#include <QPointer>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

#include <deque>

#include <QCoro/QCoroFuture>

using namespace Qt::Literals::StringLiterals;
using LensCore::PublishedOptariumArtifact;

namespace LensBackend {

namespace {

using SyncError = CatalogSyncError;

bool acceptable(const PublishedOptariumArtifact &artifact)
{
    return artifact.registryKey == PublishedOptariumArtifact::expectedRegistryKey &&
           PublishedOptariumArtifact::supportedSchemaVersions().contains(artifact.schemaVersion);
}

// A decoded artifact whose definitions wait to be mapped. They are kept one by one, not
// in one list, so that mapping frees each as soon as its lens is built.
struct Decoded
{
    PublishedOptariumArtifact head; // everything but the definitions
    std::deque<LensCore::PublishedCatalogDefinition> definitions;

    LensCore::CatalogCounts counts() const
    {
        LensCore::CatalogCounts counts = head.counts();
        counts.definitions = qint64(definitions.size());
        return counts;
    }

    // Empties `definitions`.
    LensCore::CatalogSnapshot map(const QString &sha256)
    {
        return LensCore::CatalogMapper::snapshot(
            head, qsizetype(definitions.size()),
            [this]() -> std::optional<LensCore::PublishedCatalogDefinition> {
                if (definitions.empty())
                    return std::nullopt;
                LensCore::PublishedCatalogDefinition d = std::move(definitions.front());
                definitions.pop_front();
                return d;
            },
            sha256);
    }
};

// The document reader and its index are gone once this returns.
std::optional<Decoded> decodeArtifact(const QByteArray &bytes)
{
    try {
        Decoded decoded;
        decoded.head = PublishedOptariumArtifact::decode(bytes, [&](auto &&d) {
                           decoded.definitions.push_back(std::move(d));
                       }).first;
        return decoded;
    } catch (const LensCore::JsonDecodeError &) {
        return std::nullopt;
    }
}

// What the checks hand back to the main thread: a failure, or an artifact that passed
// them, decoded and waiting to be mapped, with the notice against the previous file.
struct Checked
{
    std::optional<SyncError> error;
    QString sha256;
    std::shared_ptr<Decoded> decoded; // shared: a future hands its result over by copy
    std::optional<LensCore::DataUpdateNotice> notice;
};

// Verifies and decodes a downloaded artifact and diffs it against the previous cache
// file. Runs on a worker thread; touches nothing but its arguments.
Checked check(const QByteArray &bytes, const std::optional<QString> &sha256Header,
              const std::optional<QString> &etag, const LensAppCatalogManifest &manifest,
              const CatalogCacheStore &cache)
{
    const QString actual = LensCore::sha256Hex(bytes);
    const QString manifestDigest = manifest.sha256.toLower();
    const std::optional<QString> header =
        sha256Header ? std::optional(sha256Header->toLower()) : std::nullopt;
    const std::optional<QString> tag =
        etag ? std::optional(CatalogRepository::normalizeETag(*etag)) : std::nullopt;
    const auto failed = [](auto error) { return Checked{SyncError{error}, {}, {}, {}}; };

    if (header && tag && *header != *tag)
        return failed(SyncError::ChecksumMismatch{*header, *tag});
    const QString expected = header ? *header : tag ? *tag : manifestDigest;
    if (actual != expected)
        return failed(SyncError::ChecksumMismatch{expected, actual});
    // Size and counts are compared only when the manifest vouches for these bytes.
    const bool vouched = expected == manifestDigest;
    if (vouched && bytes.size() != manifest.byteSize)
        return failed(SyncError::SizeMismatch{manifest.byteSize, bytes.size()});

    // The notice first, while the new artifact is held only as bytes: the previous file
    // is read, compared and freed before anything is decoded.
    std::optional<LensCore::DataUpdateNotice> notice;
    {
        try {
            cache.withContents([&](const QByteArray &previous) {
                notice = LensCore::DataUpdateNotice::diff(previous, bytes, {}, {});
            });
        } catch (const CatalogCacheError &) {
            // an unreadable previous file counts as none
        }
    }

    std::optional<Decoded> decoded = decodeArtifact(bytes);
    if (!decoded)
        return failed(SyncError::Decoding{u"artifact"_s});
    const PublishedOptariumArtifact &head = decoded->head;
    if (head.registryKey != PublishedOptariumArtifact::expectedRegistryKey)
        return failed(SyncError::WrongRegistryKey{head.registryKey});
    if (!PublishedOptariumArtifact::supportedSchemaVersions().contains(head.schemaVersion))
        return failed(SyncError::UnsupportedSchemaVersion{head.schemaVersion});
    if (vouched && decoded->counts() != manifest.recordCounts)
        return failed(SyncError::CountsMismatch{manifest.recordCounts, decoded->counts()});
    return {std::nullopt, actual, std::make_shared<Decoded>(std::move(*decoded)),
            std::move(notice)};
}

// The cached catalog read at start: absent when there is none; `refused` when the file
// reads but is not an acceptable artifact. Runs on a worker thread.
struct Loaded
{
    std::optional<CachedCatalog> catalog;
    bool refused = false;
};

Loaded loadFrom(const CatalogCacheStore &cache)
{
    QString digest;
    std::optional<Decoded> decoded;
    try {
        const bool found = cache.withContents([&](const QByteArray &bytes) {
            digest = LensCore::sha256Hex(bytes);
            decoded = decodeArtifact(bytes);
        });
        if (!found)
            return {};
    } catch (const CatalogCacheError &) {
        return {}; // it may be readable later: leave it
    }
    if (!decoded || !acceptable(decoded->head))
        return {std::nullopt, true};
    return {CachedCatalog{digest, decoded->map(digest)}, false};
}

void removeIgnoringErrors(CatalogCacheStore &cache)
{
    try {
        cache.remove();
    } catch (const CatalogCacheError &) {
    }
}

} // namespace

CatalogSyncResult CatalogSyncResult::updated(CachedCatalog catalog,
                                             std::optional<LensCore::DataUpdateNotice> notice)
{
    return {Kind::updated, std::move(catalog), std::move(notice), std::nullopt};
}

CatalogSyncResult CatalogSyncResult::failed(CatalogSyncError error)
{
    return {Kind::failed, std::nullopt, std::nullopt, std::move(error)};
}

CatalogRepository::CatalogRepository(std::unique_ptr<CatalogAPI> api,
                                     std::unique_ptr<CatalogCacheStore> cache,
                                     LensCore::NoticeStore notices, QObject *parent)
    : QObject(parent), m_api(std::move(api)), m_cache(std::move(cache)),
      m_notices(std::move(notices)), m_cacheFileURL(m_cache->fileURL()),
      m_worker(std::make_unique<QThreadPool>()), m_writer(std::make_unique<QThreadPool>())
{
    m_worker->setMaxThreadCount(1);
    m_writer->setMaxThreadCount(1);
}

CatalogRepository::~CatalogRepository() = default;

QCoro::Task<std::optional<CachedCatalog>> CatalogRepository::loadCached()
{
    QPointer<CatalogRepository> self(this);
    std::shared_ptr<CatalogCacheStore> cache = m_cache;
    // Temporaries inside a co_await expression are not destroyed reliably by GCC 12:
    // every awaited task is a named local.
    QFuture<Loaded> work = QtConcurrent::run(m_worker.get(), [cache] { return loadFrom(*cache); });
    Loaded loaded = co_await work;
    if (loaded.refused && self)
        removeIgnoringErrors(*m_cache);
    co_return std::move(loaded.catalog);
}

QCoro::Task<CatalogSyncResult> CatalogRepository::sync(std::optional<CachedCatalog> current)
{
    QPointer<CatalogRepository> self(this);
    const quint64 startGeneration = m_generation;
    const auto superseded = [&self, startGeneration] {
        return !self || self->m_generation != startGeneration;
    };

    LensAppCatalogManifest manifest;
    try {
        QCoro::Task<LensAppCatalogManifest> request = m_api->manifest();
        manifest = co_await std::move(request);
    } catch (const BackendError &e) {
        co_return CatalogSyncResult::failed(mapError(e));
    }
    if (!self)
        co_return CatalogSyncResult::failed({SyncError::Superseded{}});
    const std::optional<QString> held =
        current ? std::optional(current->sha256) : std::optional<QString>();
    if (held && *held == manifest.sha256.toLower())
        co_return CatalogSyncResult::upToDate();

    CatalogDownload download;
    try {
        QCoro::Task<CatalogDownload> request = m_api->downloadArtifact(manifest.artifactPath, held);
        download = co_await std::move(request);
    } catch (const BackendError &e) {
        co_return CatalogSyncResult::failed(mapError(e));
    }
    if (download.kind == CatalogDownload::Kind::notModified)
        co_return CatalogSyncResult::upToDate();
    // A wipe meanwhile is reported only once the artifact has passed its checks.
    if (!self)
        co_return CatalogSyncResult::failed({SyncError::Superseded{}});

    // Decoding and mapping run on the one worker thread, so the memory that the decoded
    // definitions free as they are mapped is there for the lenses to take.
    std::shared_ptr<CatalogCacheStore> cache = m_cache;
    QByteArray bytes = std::move(download.bytes);
    QFuture<Checked> checking =
        QtConcurrent::run(m_worker.get(), [cache, bytes, download, manifest] {
            return check(bytes, download.sha256Header, download.etag, manifest, *cache);
        });
    Checked checked = co_await checking;
    if (checked.error)
        co_return CatalogSyncResult::failed(std::move(*checked.error));
    if (superseded())
        co_return CatalogSyncResult::failed({SyncError::Superseded{}});

    // The bytes are written before the catalog is mapped, so that they are freed before
    // the lenses are built: the two together are the largest thing a sync would hold.
    // Writing a catalog (with its flush to disk) takes tens of milliseconds, so it runs on
    // the one writer thread, where writes land in the order they were issued. A clear()
    // that comes meanwhile still wins: the generation is checked again once the catalog
    // is mapped, and the file is removed unless a later sync has written since.
    const quint64 ticket = ++m_writeTicket;
    QFuture<std::optional<QString>> writing =
        QtConcurrent::run(m_writer.get(), [cache, bytes = std::move(bytes)]() mutable {
            std::optional<QString> error;
            try {
                cache->write(bytes);
            } catch (const CatalogCacheError &e) {
                error = e.description;
            }
            bytes = QByteArray(); // freed before the sync goes on to the mapping
            return error;
        });
    const std::optional<QString> writeError = co_await writing;
    if (!self)
        co_return CatalogSyncResult::failed({SyncError::Superseded{}});
    if (writeError)
        co_return CatalogSyncResult::failed({SyncError::Storage{*writeError}});
    const auto withdraw = [&self, ticket] {
        if (ticket == self->m_writeTicket)
            removeIgnoringErrors(*self->m_cache);
        return CatalogSyncResult::failed({SyncError::Superseded{}});
    };
    if (superseded())
        co_return withdraw();

    QFuture<CachedCatalog> mapping = QtConcurrent::run(
        m_worker.get(), [decoded = std::move(checked.decoded), sha256 = checked.sha256] {
            return CachedCatalog{sha256, decoded->map(sha256)};
        });
    CachedCatalog catalog = co_await mapping;
    if (!self)
        co_return CatalogSyncResult::failed({SyncError::Superseded{}});
    if (superseded())
        co_return withdraw();
    std::optional<LensCore::DataUpdateNotice> notice = std::move(checked.notice);
    if (notice) {
        notice->version = catalog.snapshot.catalogVersion;
        notice->date = catalog.snapshot.asOf;
        m_notices.save(*notice);
    }
    qCInfo(Log::catalog(), "Catalog %s installed", qUtf8Printable(catalog.snapshot.catalogVersion));
    co_return CatalogSyncResult::updated(std::move(catalog), std::move(notice));
}

void CatalogRepository::clear()
{
    ++m_generation;
    removeIgnoringErrors(*m_cache);
    m_notices.clear();
}

CatalogSyncError CatalogRepository::mapError(const BackendError &error)
{
    if (const auto *e = std::get_if<BackendError::LensApp>(&error.value)) {
        switch (e->error.code) {
        case LensAppErrorCode::unauthorized:
            return {SyncError::Unauthenticated{}};
        case LensAppErrorCode::initialProviderLegalConsentRequired:
            return {SyncError::ProviderConsentRequired{}};
        case LensAppErrorCode::accountBlocked:
            return {SyncError::AccountBlocked{e->error.message}};
        case LensAppErrorCode::rateLimited:
            return {SyncError::RateLimited{e->error.retryAfterSeconds}};
        case LensAppErrorCode::catalogUnavailable:
        case LensAppErrorCode::notConfigured:
            return {SyncError::Unavailable{}};
        case LensAppErrorCode::invalidRequest:
            return {SyncError::Decoding{u"INVALID_REQUEST"_s}};
        }
    }
    if (const auto *e = std::get_if<BackendError::Trpc>(&error.value))
        return {SyncError::Decoding{e->code}};
    if (const auto *e = std::get_if<BackendError::Http>(&error.value)) {
        if (e->status >= 500 && e->status <= 599)
            return {SyncError::Unavailable{}};
        return {SyncError::Decoding{u"http "_s + QString::number(e->status)}};
    }
    if (const auto *e = std::get_if<BackendError::Decoding>(&error.value)) {
        if (e->what == LiveCatalogAPI::gzipFailure)
            return {SyncError::Decompression{}};
        return {SyncError::Decoding{e->what}};
    }
    if (error.isConnectivity())
        return {SyncError::Offline{}};
    return {SyncError::Unauthenticated{}};
}

QString CatalogRepository::normalizeETag(const QString &etag)
{
    // Spaces and tabs only: a line break is not trimmed.
    const auto blank = [](QChar c) { return c == u'\t' || c.category() == QChar::Separator_Space; };
    qsizetype begin = 0;
    qsizetype end = etag.size();
    while (begin < end && blank(etag[begin]))
        ++begin;
    while (end > begin && blank(etag[end - 1]))
        --end;
    QString text = etag.sliced(begin, end - begin);
    if (text.startsWith(u"W/"))
        text.remove(0, 2);
    begin = 0;
    end = text.size();
    while (begin < end && text[begin] == u'"')
        ++begin;
    while (end > begin && text[end - 1] == u'"')
        --end;
    return text.sliced(begin, end - begin).toLower();
}

} // namespace LensBackend
