/*
 * Supplies the current time in UTC, independent of the local zone.
 */
#include "core/Clock.h"

namespace LensCore {

QDateTime systemClock()
{
    return QDateTime::currentDateTimeUtc();
}

} // namespace LensCore
