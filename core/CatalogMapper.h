#pragma once

#include "core/CatalogSnapshot.h"
#include "core/PublishedOptariumArtifact.h"

#include <QString>

namespace LensCore {

// Turns a decoded artifact into the catalog snapshot.
namespace CatalogMapper {

// Pure and total: every decoded artifact maps. References that match no record are kept
// as they are (the lens then shows the keys as names); when a manufacturer or series key
// repeats, lenses take the first record with it. `sha256` is stored as given, not
// checked. Thread-safe.
CatalogSnapshot snapshot(const PublishedOptariumArtifact &from, const QString &sha256);

} // namespace CatalogMapper
} // namespace LensCore
