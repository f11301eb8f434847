#pragma once

#include "core/NoticeStore.h"
#include "core/UserDefaults.h"
#include "core/WatchCatalogContext.h"

#include <QByteArray>
#include <QString>

#include <memory>
#include <optional>

namespace LensCore {

enum class WatchInboxAction { clearAll, showCached, awaitFile };

// The watch side of the catalog sync: keeps the received catalog file as
// "artifact.json" in `directory`, the last applied context and the accepted
// file's digest in `defaults`, and the context's notice in `notices`.
class WatchCatalogInbox final
{
public:
    WatchCatalogInbox(QString directory, NoticeStore notices,
                      std::shared_ptr<UserDefaults> defaults);

    // Checks the transferred file against its metadata (size first, then the
    // digest), stores it and returns its bytes. Throws WatchSyncError:
    // `malformed` when unreadable, `sizeMismatch`, `checksumMismatch`, or
    // `storage` when it cannot be written; nothing is stored on failure.
    QByteArray accept(const QString &file, const WatchCatalogFileMetadata &metadata) const;
    // Never fails; failed deletions and writes are skipped.
    WatchInboxAction apply(const WatchCatalogContext &context) const;

    std::optional<WatchCatalogContext> storedContext() const;
    std::optional<QByteArray> cachedArtifact() const;
    std::optional<QString> cachedSha256() const;

    static QString catalogShaKey();

private:
    QString artifactPath() const;

    QString m_directory;
    NoticeStore m_notices;
    std::shared_ptr<UserDefaults> m_defaults;
};

} // namespace LensCore
