#pragma once

#include <QFile>
#include <QString>

namespace TestPaths {

inline QString fixture(const QString &name)
{
    return QStringLiteral(OPTARIUM_FIXTURES_DIR "/") + name;
}

// Whole fixture file; an unreadable fixture is a broken test, so it aborts loudly.
inline QByteArray readFixture(const QString &name)
{
    QFile f(fixture(name));
    if (!f.open(QIODevice::ReadOnly))
        qFatal("missing fixture %s", qPrintable(name));
    return f.readAll();
}

} // namespace TestPaths
