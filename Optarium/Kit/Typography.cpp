#include "Optarium/Kit/Typography.h"

#include <QFontDatabase>
#include <QGuiApplication>
#include <QScreen>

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

qreal textScale()
{
    constexpr qreal standardPixels = 12;
    const QFont f = QGuiApplication::font();
    const QScreen *screen = QGuiApplication::primaryScreen();
    const qreal dpi =
        screen && screen->logicalDotsPerInchY() > 0 ? screen->logicalDotsPerInchY() : 96;
    const qreal pixels = f.pixelSize() > 0 ? qreal(f.pixelSize()) : f.pointSizeF() * dpi / 72;
    return pixels > 0 ? pixels / standardPixels : 1;
}

qreal scaledTextSize(qreal standardSize)
{
    return standardSize * textScale();
}

} // namespace Optarium::Kit
