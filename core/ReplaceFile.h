#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

namespace LensCore {

// Writes `data` to a new owner-only (0600) file in the folder of `path` and renames it
// over `path`. Whatever stood at that name, a symbolic link included, is replaced rather
// than written through; on failure it is left as it was and no new file remains. The
// folder must exist. Returns absent on success, else the system's description of the
// failure.
std::optional<QString> replaceFile(const QString &path, const QByteArray &data);

} // namespace LensCore
