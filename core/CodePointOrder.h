#pragma once

#include <QStringView>

namespace LensCore {

// Whether `a` sorts before `b` by Unicode code point. Plain UTF-16 order would put
// U+E000..U+FFFF after the characters beyond the basic plane.
bool codePointLess(QStringView a, QStringView b);

} // namespace LensCore
