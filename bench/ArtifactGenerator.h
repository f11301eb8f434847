#pragma once

#include <QByteArray>
#include <QString>
#include <QtGlobal>

namespace LensCore {

// Deterministic, realistic catalog artifacts for benchmarks: the same options always
// give the same bytes. Brands with aliases and non-ASCII names, prime and zoom series
// (about a fifth anamorphic), real mount names, coverage texts, squeeze factors, notes,
// null and missing optionals, and sources with addresses or reference texts.
class ArtifactGenerator final
{
public:
    struct Options
    {
        int definitions = 20000;
        int brands = 100;
        int series = 2000;
        int sources = 400;
        // 0 is the base catalog. A later revision changes one definition in a hundred
        // (a different slice each revision) and bumps the version; everything else stays.
        int revision = 0;
    };

    // The inflated artifact: compact UTF-8 JSON.
    static QByteArray json(const Options &options);
    // A gzip copy of any bytes (as the backend serves the artifact).
    static QByteArray gzip(const QByteArray &bytes);
    // Writes "artifact.json" and "artifact.json.gz" into `directory`; false on failure.
    static bool write(const QString &directory, const QByteArray &json);
};

} // namespace LensCore
