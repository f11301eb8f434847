#pragma once

#include <QHashFunctions>
#include <QList>
#include <QString>
#include <QStringView>

#include <optional>

namespace Optarium {

// The optical-format filter of the catalog browser.
enum class FormatFilter { all, spherical, anamorphic };

// Every case, in the order the format control lists them.
const QList<FormatFilter> &allFormatFilters();

// "all", "spherical" or "anamorphic"; also the filter's identity.
QString rawValue(FormatFilter filter);
// Absent for any other text.
std::optional<FormatFilter> formatFilterFromRawValue(QStringView text);

inline size_t qHash(FormatFilter filter, size_t seed = 0) noexcept
{
    return ::qHash(rawValue(filter), seed);
}

} // namespace Optarium
