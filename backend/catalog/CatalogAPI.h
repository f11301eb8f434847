#pragma once

#include "backend/catalog/LensAppCatalogManifest.h"

#include <QByteArray>
#include <QString>

#include <QCoro/QCoroTask>

#include <optional>

namespace LensBackend {

// The outcome of one artifact request.
struct CatalogDownload
{
    enum class Kind { artifact, notModified };

    Kind kind = Kind::notModified;
    QByteArray bytes;                    // the artifact's JSON, already inflated
    std::optional<QString> sha256Header; // "X-Optarium-Sha256" exactly as received
    std::optional<QString> etag;         // "ETag" exactly as received
    std::optional<qint64> version;       // "X-Optarium-Version" when a decimal integer

    static CatalogDownload notModified() { return {}; }
    static CatalogDownload artifact(QByteArray bytes, std::optional<QString> sha256Header,
                                    std::optional<QString> etag, std::optional<qint64> version)
    {
        return {Kind::artifact, std::move(bytes), std::move(sha256Header), std::move(etag),
                version};
    }

    bool operator==(const CatalogDownload &) const = default;
};

// The two catalog requests. Both throw BackendError.
class CatalogAPI
{
public:
    virtual ~CatalogAPI() = default;

    virtual QCoro::Task<LensAppCatalogManifest> manifest() = 0;
    // `ifNoneMatch`: the digest of the catalog in hand, sent as a weak entity tag.
    virtual QCoro::Task<CatalogDownload> downloadArtifact(QString path,
                                                          std::optional<QString> ifNoneMatch) = 0;
};

} // namespace LensBackend
