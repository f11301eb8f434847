/*
 * Turns named SVG resources into tinted pixmaps and paints them. Source bytes are kept in a hash
 * and finished pixmaps in QPixmapCache, so a repeated icon normally costs two lookups. On a miss
 * the SVG text is recoloured, rendered into a square image and stored. iconPixmap() does this work
 * for icon() and paintIcon(), while paintImage() draws a file in its own colours straight to the
 * painter. The source hash has no lock and pixmaps belong to the GUI thread, so calls belong there
 * too.
 */
#include "Optarium/Kit/Icons.h"

#include <QFile>
#include <QHash>
#include <QPainter>
#include <QPixmapCache>
#include <QRegularExpression>
#include <QSvgRenderer>

using namespace Qt::Literals::StringLiterals;

namespace Optarium::Kit {

namespace {

QString pathFor(const QString &name)
{
    return u":/kit/icons/"_s + name + u".svg"_s;
}

QByteArray svgSource(const QString &name)
{
    static QHash<QString, QByteArray> sources;
    const auto it = sources.constFind(name);
    if (it != sources.cend())
        return *it;
    QFile file(pathFor(name));
    QByteArray data;
    if (file.open(QIODevice::ReadOnly))
        data = file.readAll();
    // A file that cannot be opened is stored as empty bytes, so a missing name is looked for only
    // once.
    sources.insert(name, data);
    return data;
}

qreal strokeFactor(QFont::Weight weight)
{
    // Each limit includes its own weight: DemiBold gives 1.15 and Bold falls through to 1.32.
    // Medium leaves the strokes as drawn.
    if (weight <= QFont::Light)
        return 0.75;
    if (weight <= QFont::Normal)
        return 0.88;
    if (weight <= QFont::Medium)
        return 1.0;
    if (weight <= QFont::DemiBold)
        return 1.15;
    return 1.32;
}

QByteArray tinted(const QByteArray &svg, const QColor &color, QFont::Weight weight)
{
    QString text = QString::fromUtf8(svg);
    // This form of the colour has no alpha; iconPixmap() applies that as painter opacity.
    text.replace(u"currentColor"_s, color.name(QColor::HexRgb));
    const qreal factor = strokeFactor(weight);
    if (factor != 1.0) {
        static const QRegularExpression stroke(uR"re(stroke-width="([0-9.]+)")re"_s);
        QString out;
        qsizetype last = 0;
        // Copies the text between matches and rewrites each width: at DemiBold, a stroke-width of
        // 2 becomes 2.3. Only plain numbers in double quotes match; widths written otherwise stay
        // as they are.
        for (auto it = stroke.globalMatch(text); it.hasNext();) {
            const auto m = it.next();
            out += QStringView(text).mid(last, m.capturedStart() - last);
            out += u"stroke-width=\""_s + QString::number(m.captured(1).toDouble() * factor) + u'"';
            last = m.capturedEnd();
        }
        out += QStringView(text).mid(last);
        text = out;
    }
    return text.toUtf8();
}

} // namespace

bool hasIcon(const QString &name)
{
    return !svgSource(name).isEmpty();
}

QPixmap iconPixmap(const QString &name, const QColor &color, qreal px, qreal dpr,
                   QFont::Weight weight)
{
    if (px <= 0 || dpr <= 0)
        return {};
    const QByteArray source = svgSource(name);
    if (source.isEmpty())
        return {};
    // The side in device pixels: 13 at a ratio of 2 gives 26, and a tiny size still gives 1.
    const int side = qMax(1, qRound(px * dpr));
    const QString key = u"kit-icon:%1:%2:%3:%4"_s.arg(name, QString::number(color.rgba(), 16))
                            .arg(side)
                            .arg(int(weight));
    QPixmap pixmap;
    // The cache may drop entries at any time, so a miss just renders again.
    if (QPixmapCache::find(key, &pixmap))
        return pixmap;
    QSvgRenderer renderer(tinted(source, color, weight));
    QImage image(side, side, QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds undefined pixels until it is filled.
    image.fill(Qt::transparent);
    {
        // The painter lives in its own block because it must finish before the image is moved into
        // the pixmap.
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing);
        p.setOpacity(color.alphaF());
        QSizeF size = renderer.defaultSize();
        if (size.isEmpty())
            size = QSizeF(side, side);
        // A 24 by 12 drawing at side 32 becomes 32 by 16 and is centred with 8 free above and
        // below.
        size.scale(side, side, Qt::KeepAspectRatio);
        const QRectF target((side - size.width()) / 2, (side - size.height()) / 2,
                            size.width(), size.height());
        renderer.render(&p, target);
        // Filled symbols cut their inner mark out of the fill, so it shows what lies
        // behind in either appearance.
        const QString knockout = u"knockout"_s;
        if (renderer.elementExists(knockout)) {
            // Maps the element from viewBox units to image pixels: with a viewBox 24 wide and a
            // target 48 wide, an element at x 6 and 12 wide lands 12 in and 24 wide.
            const QRectF box = renderer.viewBoxF();
            const QRectF b = renderer.boundsOnElement(knockout);
            const qreal sx = target.width() / box.width();
            const qreal sy = target.height() / box.height();
            // Full opacity lets the mark cut right through even when the icon's colour is
            // translucent; this mode erases by the mark's alpha and ignores its colour.
            p.setOpacity(1.0);
            p.setCompositionMode(QPainter::CompositionMode_DestinationOut);
            renderer.render(&p, knockout,
                            QRectF(target.x() + (b.x() - box.x()) * sx,
                                   target.y() + (b.y() - box.y()) * sy, b.width() * sx,
                                   b.height() * sy));
        }
    }
    pixmap = QPixmap::fromImage(std::move(image));
    pixmap.setDevicePixelRatio(dpr);
    QPixmapCache::insert(key, pixmap);
    return pixmap;
}

QIcon icon(const QString &name, const QColor &color, int px, QFont::Weight weight)
{
    QIcon result;
    // Two renderings let QIcon choose a sharp one for normal and for double-density screens. An
    // unknown name adds only null pixmaps, which leaves the icon null.
    for (qreal dpr : {1.0, 2.0})
        result.addPixmap(iconPixmap(name, color, px, dpr, weight));
    return result;
}

void paintIcon(QPainter &painter, const QRectF &rect, const QString &name, const QColor &color,
               QFont::Weight weight)
{
    const qreal side = qMin(rect.width(), rect.height());
    const qreal dpr = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
    const QPixmap pixmap = iconPixmap(name, color, side, dpr, weight);
    if (pixmap.isNull())
        return;
    // The largest centred square: a 60 by 20 rectangle at the origin gives a side of 20 starting
    // at x 20. The target is in painter units, the source rectangle in the pixmap's own pixels.
    const QRectF target(rect.center().x() - side / 2, rect.center().y() - side / 2, side, side);
    painter.save();
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawPixmap(target, pixmap, QRectF(pixmap.rect()));
    painter.restore();
}

void paintImage(QPainter &painter, const QRectF &rect, const QString &name)
{
    // The file is parsed on each call, with neither tint nor cache.
    QSvgRenderer renderer(pathFor(name));
    if (!renderer.isValid())
        return;
    QSizeF size = renderer.defaultSize();
    if (size.isEmpty())
        size = rect.size();
    // Fits the drawing inside the rectangle without distortion, so one direction may keep free
    // space.
    size.scale(rect.size(), Qt::KeepAspectRatio);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    renderer.render(&painter,
                    QRectF(rect.center().x() - size.width() / 2,
                           rect.center().y() - size.height() / 2, size.width(), size.height()));
    painter.restore();
}

qreal symbolSide(qreal pointSize)
{
    return pointSize * 1.15;
}

} // namespace Optarium::Kit
