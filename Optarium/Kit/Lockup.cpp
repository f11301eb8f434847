/*
 * Draws a logo with two lines of text to its right and reports a fixed size that fits them.
 * sizeHint and paintEvent measure with the same two fonts and the same spacing constants, so a
 * change to the layout in one has to be made in the other. Colours are looked up at each paint,
 * which is why a palette change needs only a repaint.
 */
#include "Optarium/Kit/Lockup.h"

#include "Optarium/Kit/AccessibleRole.h"
#include "Optarium/Kit/Icons.h"
#include "Optarium/Kit/Palette.h"
#include "Optarium/Kit/Typography.h"

#include <QEvent>
#include <QFontMetricsF>
#include <QPainter>

#include <cmath>

using namespace Qt::Literals::StringLiterals;

namespace Optarium::Kit {

namespace {

constexpr qreal logoSide = 30;
constexpr qreal spacing = 10;
constexpr qreal lineSpacing = 1;

QFont titleFont()
{
    return monoFont(16, QFont::Bold);
}

QFont makerFont()
{
    return monoFont(12.5, QFont::DemiBold);
}

} // namespace

Lockup::Lockup(QWidget *parent) : QWidget(parent)
{
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setAccessibleName(tr("Optarium by vantrel"));
    setAccessibleRole(this, QAccessible::StaticText);
}

QString Lockup::title()
{
    return tr("Optarium");
}

QString Lockup::maker()
{
    return tr("by vantrel");
}

QSize Lockup::sizeHint() const
{
    const QFontMetricsF title(titleFont()), maker(makerFont());
    // The local metrics hide the static functions of the same names, so the texts are reached
    // through Lockup::. The wider line sets the width.
    const qreal textWidth =
        qMax(title.horizontalAdvance(Lockup::title()), maker.horizontalAdvance(Lockup::maker()));
    const qreal textHeight = title.height() + lineSpacing + maker.height();
    // Rounding up leaves paintEvent at least the measured width; rounding down could make it elide
    // the wider line.
    return QSize(int(std::ceil(logoSide + spacing + textWidth)),
                 int(std::ceil(qMax(logoSide, textHeight))));
}

QSize Lockup::minimumSizeHint() const
{
    return sizeHint();
}

void Lockup::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const qreal h = height();
    paintImage(p, QRectF(0, (h - logoSide) / 2, logoSide, logoSide), u"Logo"_s);

    const QFontMetricsF title(titleFont()), maker(makerFont());
    const qreal textHeight = title.height() + lineSpacing + maker.height();
    // The text starts at 40, after the 30 of the logo and the gap of 10.
    const qreal x = logoSide + spacing;
    // Logo and text block are centred separately, so the shorter of the two gets the free space
    // above and below.
    const qreal top = (h - textHeight) / 2;
    const qreal w = width() - x;
    p.setFont(titleFont());
    p.setPen(color(Color::Fg));
    p.drawText(QRectF(x, top, w, title.height()), Qt::AlignLeft | Qt::AlignVCenter,
               title.elidedText(Lockup::title(), Qt::ElideRight, w));
    p.setFont(makerFont());
    p.setPen(color(Color::Fg2));
    p.drawText(QRectF(x, top + title.height() + lineSpacing, w, maker.height()),
               Qt::AlignLeft | Qt::AlignVCenter,
               maker.elidedText(Lockup::maker(), Qt::ElideRight, w));
}

void Lockup::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::PaletteChange)
        update();
    QWidget::changeEvent(event);
}

} // namespace Optarium::Kit
