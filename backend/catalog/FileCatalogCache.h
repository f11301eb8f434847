#pragma once

#include "backend/catalog/CatalogCacheStore.h"

namespace LensBackend {

// The catalog cache as "artifact.json" in one folder: the inflated artifact
// exactly as downloaded. The folder is owner-only (0700) and the file (0600) is
// replaced atomically. Holds no mutable state; safe from any thread.
class FileCatalogCache final : public CatalogCacheStore
{
public:
    explicit FileCatalogCache(QString directory);

    // <applicationSupport>/Optarium/<namespace with ":" replaced by "_">.
    static QString directory(const QString &backendNamespace, const QString &applicationSupport);

    const QString &directory() const { return m_directory; }

    std::optional<QString> fileURL() const override;
    std::optional<QByteArray> read() const override;
    bool withContents(const std::function<void(const QByteArray &)> &use) const override;
    void write(const QByteArray &data) override;
    void remove() override;

private:
    QString filePath() const;

    QString m_directory;
};

} // namespace LensBackend
