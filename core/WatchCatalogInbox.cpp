/*
 * Takes in catalog files and contexts on the watch and answers what to show. accept() verifies a
 * file, stores it and records its digest; apply() records the context and compares its digest with
 * the recorded one to choose between the stored file and waiting for a new one. The two may run in
 * either order, because they meet only through the saved digest and file.
 */
#include "core/WatchCatalogInbox.h"

#include "core/ReplaceFile.h"
#include "core/Sha256.h"

#include <QDir>
#include <QFile>

using namespace Qt::Literals::StringLiterals;

namespace LensCore {

WatchCatalogInbox::WatchCatalogInbox(QString directory, NoticeStore notices,
                                     std::shared_ptr<UserDefaults> defaults)
    : m_directory(std::move(directory)), m_notices(std::move(notices)),
      m_defaults(std::move(defaults))
{}

QString WatchCatalogInbox::catalogShaKey()
{
    return u"qv.watch.catalogSha256"_s;
}

QString WatchCatalogInbox::artifactPath() const
{
    return QDir(m_directory).filePath(u"artifact.json"_s);
}

QByteArray WatchCatalogInbox::accept(const QString &file,
                                     const WatchCatalogFileMetadata &metadata) const
{
    QFile in(file);
    if (!in.open(QIODevice::ReadOnly))
        throw WatchSyncError::malformed();
    // The size is known before reading: a wrong or huge file is refused
    // without loading it.
    if (in.size() != metadata.byteSize)
        throw WatchSyncError::sizeMismatch();
    const QByteArray bytes = in.readAll();
    if (in.error() != QFileDevice::NoError)
        throw WatchSyncError::malformed();
    // Compared again on what was actually read, as the file may have changed since its size was
    // taken.
    if (bytes.size() != metadata.byteSize)
        throw WatchSyncError::sizeMismatch();
    if (sha256Hex(bytes) != metadata.sha256.toLower())
        throw WatchSyncError::checksumMismatch();

    if (!QDir().mkpath(m_directory))
        throw WatchSyncError::storage(u"Cannot create the folder "_s + m_directory);
    if (const std::optional<QString> failure = replaceFile(artifactPath(), bytes))
        throw WatchSyncError::storage(*failure);
    // Recorded last: if replacing the file fails, the digest still describes the earlier file.
    m_defaults->setValue(catalogShaKey(), metadata.sha256.toLower());
    return bytes;
}

WatchInboxAction WatchCatalogInbox::apply(const WatchCatalogContext &context) const
{
    if (!context.signedIn) {
        QFile::remove(artifactPath());
        m_notices.clear();
        m_defaults->remove(WatchCatalogContext::key());
        m_defaults->remove(catalogShaKey());
        return WatchInboxAction::clearAll;
    }

    // An unchanged notice leaves the store alone, so one dismissed on the
    // watch stays dismissed while the sender repeats it.
    const std::optional<WatchCatalogContext> previous = storedContext();
    const std::optional<DataUpdateNotice> previousNotice =
        previous ? previous->notice : std::nullopt;
    // Must be decided before the new context is stored below, which overwrites the one compared
    // with here.
    if (context.notice != previousNotice) {
        if (context.notice)
            m_notices.save(*context.notice);
        else
            m_notices.clear();
    }
    m_defaults->setValue(WatchCatalogContext::key(), context.toJson());

    if (!context.catalogSha256)
        return WatchInboxAction::awaitFile;
    const std::optional<QString> cached = cachedSha256();
    // The digest alone is not enough, as the file may have been deleted since; its content is not
    // hashed again.
    if (cached && *cached == context.catalogSha256->toLower() && QFile::exists(artifactPath()))
        return WatchInboxAction::showCached;
    return WatchInboxAction::awaitFile;
}

std::optional<WatchCatalogContext> WatchCatalogInbox::storedContext() const
{
    const std::optional<QByteArray> stored = m_defaults->data(WatchCatalogContext::key());
    if (!stored)
        return std::nullopt;
    try {
        return WatchCatalogContext::fromJson(*stored);
    } catch (const WatchSyncError &) {
        // An unreadable context counts as none, so apply() then treats a notice in the next
        // context as new.
        return std::nullopt;
    }
}

std::optional<QByteArray> WatchCatalogInbox::cachedArtifact() const
{
    // The bytes are returned without comparing them to the digest; an empty file gives an empty
    // array, not an absent one.
    QFile in(artifactPath());
    if (!in.open(QIODevice::ReadOnly))
        return std::nullopt;
    QByteArray bytes = in.readAll();
    if (in.error() != QFileDevice::NoError)
        return std::nullopt;
    return bytes;
}

std::optional<QString> WatchCatalogInbox::cachedSha256() const
{
    return m_defaults->string(catalogShaKey());
}

} // namespace LensCore
