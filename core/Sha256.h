#pragma once

#include <QByteArray>
#include <QString>

namespace LensCore {

// SHA-256 of the bytes as 64 lower-case hexadecimal characters. Thread-safe.
QString sha256Hex(const QByteArray &bytes);

} // namespace LensCore
