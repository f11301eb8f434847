#pragma once

#include <QDateTime>

#include <functional>

namespace LensCore {

// The source of "now" handed to everything that stamps or compares times, so
// tests can drive time. Callable from any thread.
using Clock = std::function<QDateTime()>;

QDateTime systemClock();

} // namespace LensCore
