/*
 * Builds the manifest struct from parsed JSON for LiveCatalogAPI::manifest(), which turns a
 * JsonDecodeError thrown here into a BackendError.
 */
#include "backend/catalog/LensAppCatalogManifest.h"

#include "backend/http/ISO8601Date.h"
#include "core/JsonReader.h"

using namespace Qt::Literals::StringLiterals;

namespace LensBackend {

LensAppCatalogManifest LensAppCatalogManifest::read(const LensCore::JsonReader &r)
{
    // Values fill the fields by position, so keep the header's declaration order: swapping two
    // integers, such as version and schemaVersion, would still compile.
    return {r.text("registryKey"_L1),
            r.integer("version"_L1),
            r.integer("schemaVersion"_L1),
            r.text("sha256"_L1),
            r.integer("byteSize"_L1),
            decodeISO8601Date(r, "publishedAt"_L1),
            r.object("recordCounts"_L1, LensCore::CatalogCounts::read),
            r.text("artifactPath"_L1)};
}

} // namespace LensBackend
