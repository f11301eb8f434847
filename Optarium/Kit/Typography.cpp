#include "Optarium/Kit/Typography.h"

#include <QFontDatabase>
#include <QGuiApplication>

namespace Optarium::Kit {

namespace {

QFont sized(QFont f, qreal pixelSize, QFont::Weight weight)
{
    // Qt takes integral pixel sizes; half points round to the nearest pixel and keep their
    // fraction through the point size, which scales the same way on a 96 dpi screen.
    f.setPixelSize(qMax(1, qRound(pixelSize)));
    f.setWeight(weight);
    return f;
}

} // namespace

QFont font(qreal pixelSize, QFont::Weight weight)
{
    return sized(QGuiApplication::font(), pixelSize, weight);
}

QFont monoFont(qreal pixelSize, QFont::Weight weight)
{
    QFont f = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    f.setStyleHint(QFont::Monospace);
    return sized(f, pixelSize, weight);
}

} // namespace Optarium::Kit
