/*
 * Remembers which digests were asked for; claim() succeeds when the set grows, and release() or
 * reset() makes a digest claimable again.
 */
#include "core/WatchCatalogRequestGate.h"

namespace LensCore {

bool WatchCatalogRequestGate::claim(const QString &sha256)
{
    const qsizetype before = m_requested.size();
    m_requested.insert(sha256.toLower());
    return m_requested.size() != before;
}

void WatchCatalogRequestGate::release(const QString &sha256)
{
    m_requested.remove(sha256.toLower());
}

void WatchCatalogRequestGate::reset()
{
    m_requested.clear();
}

} // namespace LensCore
