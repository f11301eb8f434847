#pragma once

#include <QColor>
#include <QFont>
#include <QIcon>
#include <QPixmap>
#include <QRectF>
#include <QString>

class QPainter;

namespace Optarium::Kit {

// Symbol images: line icons kept as SVG under ":/kit/icons/<name>.svg" and drawn in one
// colour. A symbol's name is its file name without ".svg" ("chevron.down", "xmark", …).
// The SVGs draw with "currentColor" and stroke widths for a medium weight; the weight here
// thins or thickens the strokes like a font's weight would. An element with the id
// "knockout" is cut out of what is drawn before it (the mark inside a filled symbol).

bool hasIcon(const QString &name);

// The symbol tinted with `color` (its alpha included), `px` logical pixels square, rendered
// for `devicePixelRatio`. Cached. An unknown name gives a null pixmap.
QPixmap iconPixmap(const QString &name, const QColor &color, qreal px, qreal devicePixelRatio = 1.0,
                   QFont::Weight weight = QFont::Medium);

// A QIcon for buttons and menus (normal and disabled looks from the same colour).
QIcon icon(const QString &name, const QColor &color, int px, QFont::Weight weight = QFont::Medium);

// Draws the symbol centred in `rect`, at the rect's smaller side, at the painter's device
// pixel ratio. Does nothing for an unknown name.
void paintIcon(QPainter &painter, const QRectF &rect, const QString &name, const QColor &color,
               QFont::Weight weight = QFont::Medium);

// Draws a full-colour image asset (the "Logo") scaled to fit `rect`, aspect kept, centred.
void paintImage(QPainter &painter, const QRectF &rect, const QString &name);

// The side of a symbol set in a font of `pointSize`: symbols sit a little taller than the
// text's cap height.
qreal symbolSide(qreal pointSize);

} // namespace Optarium::Kit
