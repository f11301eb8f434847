#pragma once

#include "core/CatalogCounts.h"

#include <QDateTime>
#include <QString>

namespace LensCore {
class JsonReader;
}

namespace LensBackend {

// The description of the currently published catalog artifact.
struct LensAppCatalogManifest
{
    QString registryKey;
    qint64 version = 0;
    qint64 schemaVersion = 0;
    QString sha256; // of the inflated artifact; compare lower-cased
    qint64 byteSize = 0;
    QDateTime publishedAt;
    LensCore::CatalogCounts recordCounts;
    QString artifactPath; // begins with "/"

    bool operator==(const LensAppCatalogManifest &) const = default;

    // Every key required; dates in the backend's ISO-8601 rule. Throws
    // LensCore::JsonDecodeError.
    static LensAppCatalogManifest read(const LensCore::JsonReader &reader);
};

} // namespace LensBackend
