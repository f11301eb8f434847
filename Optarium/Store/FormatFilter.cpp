/*
 * Turns format filters into their text keys and back; the reverse lookup walks the case list and
 * compares with the forward mapping, so the two cannot disagree.
 */
#include "Optarium/Store/FormatFilter.h"

using namespace Qt::Literals::StringLiterals;

namespace Optarium {

const QList<FormatFilter> &allFormatFilters()
{
    static const QList<FormatFilter> cases{FormatFilter::all, FormatFilter::spherical,
                                           FormatFilter::anamorphic};
    return cases;
}

QString rawValue(FormatFilter filter)
{
    switch (filter) {
    case FormatFilter::all:
        return u"all"_s;
    case FormatFilter::spherical:
        return u"spherical"_s;
    case FormatFilter::anamorphic:
        return u"anamorphic"_s;
    }
    // Reached only by a value outside the enumerators, such as a cast integer.
    return u"all"_s;
}

std::optional<FormatFilter> formatFilterFromRawValue(QStringView text)
{
    // The match is exact: "Spherical" finds nothing.
    for (const FormatFilter filter : allFormatFilters()) {
        if (text == rawValue(filter))
            return filter;
    }
    return std::nullopt;
}

} // namespace Optarium
