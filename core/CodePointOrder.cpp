#include "core/CodePointOrder.h"

#include <algorithm>

namespace LensCore {

bool codePointLess(QStringView a, QStringView b)
{
    const auto [x, y] = std::mismatch(a.begin(), a.end(), b.begin(), b.end());
    if (x == a.end() || y == b.end())
        return y != b.end();
    // At the first difference, surrogates (U+D800..U+DFFF) rank above U+E000..U+FFFF;
    // a pair then compares as its code point does.
    const auto rank = [](QChar c) -> char16_t {
        const char16_t unit = c.unicode();
        if (unit >= 0xD800 && unit <= 0xDFFF)
            return char16_t(unit + 0x2000);
        if (unit >= 0xE000)
            return char16_t(unit - 0x800);
        return unit;
    };
    return rank(*x) < rank(*y);
}

} // namespace LensCore
