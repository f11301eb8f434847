#pragma once

#include "core/CatalogSnapshot.h"
#include "core/PublishedOptariumArtifact.h"

#include <QString>

#include <functional>
#include <optional>

namespace LensCore {

// Turns a decoded artifact into the catalog snapshot.
namespace CatalogMapper {

// Pure and total: every decoded artifact maps. References that match no record are kept
// as they are (the lens then shows the keys as names); when a manufacturer or series key
// repeats, lenses take the first record with it. `sha256` is stored as given, not
// checked. Thread-safe.
CatalogSnapshot snapshot(const PublishedOptariumArtifact &from, const QString &sha256);

// The same mapping for an artifact whose `definitionCount` definitions are handed over one
// at a time by `next` (absent once none is left) instead of read from `from.definitions`;
// each is dropped as soon as its lens is built, so a large catalog is never held both
// decoded and mapped.
CatalogSnapshot snapshot(const PublishedOptariumArtifact &from, qsizetype definitionCount,
                         const std::function<std::optional<PublishedCatalogDefinition>()> &next,
                         const QString &sha256);

} // namespace CatalogMapper
} // namespace LensCore
