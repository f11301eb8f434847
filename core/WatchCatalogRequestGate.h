#pragma once

#include <QSet>
#include <QString>

namespace LensCore {

// Asks for each catalog once: digests are compared without regard to letter case.
class WatchCatalogRequestGate final
{
public:
    // True when the digest was not claimed before.
    bool claim(const QString &sha256);
    void release(const QString &sha256);
    void reset();

private:
    QSet<QString> m_requested;
};

} // namespace LensCore
