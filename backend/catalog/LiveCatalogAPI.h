#pragma once

#include "backend/catalog/CatalogAPI.h"
#include "backend/session/BackendClient.h"

#include <QUrl>

namespace LensBackend {

// The catalog requests over the request pipeline, both with the session's token.
// The artifact is inflated on a worker thread. Holds no state beyond its client.
class LiveCatalogAPI final : public CatalogAPI
{
public:
    // The payload of BackendError::decoding when the artifact cannot be inflated.
    static inline const QString gzipFailure = QStringLiteral("gzip");
    // The payload of BackendError::decoding when the artifact is larger than maxArtifactBytes.
    static inline const QString tooLarge = QStringLiteral("artifactSize");

    // Largest inflated artifact accepted. A catalog of 20,000 lenses is about 13 MB; five
    // times that leaves room to grow, while decoding one this large still fits in a few
    // hundred megabytes. A larger one is refused as soon as that much has inflated, before
    // it is decoded.
    static constexpr qint64 maxArtifactBytes = 64 * 1024 * 1024;

    explicit LiveCatalogAPI(BackendClient client);

    const BackendClient &client() const { return m_client; }

    QCoro::Task<LensAppCatalogManifest> manifest() override;
    QCoro::Task<CatalogDownload> downloadArtifact(QString path,
                                                  std::optional<QString> ifNoneMatch) override;

    // The artifact's address: a path beginning with one "/" on the configured host
    // (any port). Empty when the path is refused.
    static QUrl resolveArtifactURL(const BackendConfig &config, const QString &path);
    // "X-Optarium-Version": a whole decimal integer, optionally signed, within 64 bits.
    static std::optional<qint64> parseVersionHeader(const QByteArray &text);

private:
    BackendClient m_client;
};

} // namespace LensBackend
