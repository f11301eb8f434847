#pragma once

#include <QColor>
#include <QFont>
#include <QMarginsF>
#include <QObject>
#include <QRectF>
#include <QString>

class QPainter;
class QWidget;

namespace Optarium::Kit {

// A rounded rectangle with an optional fill and an optional 1-point border drawn inside the
// shape (an invalid or fully clear colour draws nothing). Antialiased; restores the painter.
void paintRoundedBox(QPainter &painter, const QRectF &rect, qreal radius, const QColor &fill,
                     const QColor &border);

// A one-line tag: its text centred within `padding` on a rounded box, elided at the right when
// the box is narrower than the text. Pills and count boxes are drawn with it.
struct TextBoxLook
{
    QFont font;
    QColor text;
    QColor fill;
    QColor border;
    qreal radius = 0;
    QMarginsF padding;
};

// The box's natural size for a text, at least `minimum`, rounded up to whole points.
QSize textBoxSize(const QFont &font, const QMarginsF &padding, const QString &text,
                  const QSizeF &minimum = {});
void paintTextBox(QPainter &painter, const QRectF &rect, const TextBoxLook &look,
                  const QString &text);

// Gives a widget that shows `shown` a new text: its accessible name follows it and its size is
// asked again. Nothing happens when the text is the same.
void replaceShownText(QWidget &widget, QString &shown, const QString &text);

// The same shape as a path, for hit testing (a chip's hover area) and clipping.
bool roundedRectContains(const QRectF &rect, qreal radius, const QPointF &point);

// The keyboard focus ring: a 2-point indigo line just inside `rect`, whose corners have
// `radius`. Drawn last, over the control's own face.
void paintFocusRing(QPainter &painter, const QRectF &rect, qreal radius);

// Whether a control should show its focus ring: while it has the focus and the user is on
// the keyboard (onKeyboard, Keyboard.h), however the focus got there; clicks on our controls
// do not take focus anyway. Marks the widget it is created on as painting its own ring, so
// the kit's ring leaves it alone.
class FocusRing final : public QObject
{
    Q_OBJECT
public:
    explicit FocusRing(QWidget *widget);
    bool isVisible() const;

Q_SIGNALS:
    // The ring may have come or gone with the focus staying where it was: the user took up
    // the keyboard or the pointer. The widget itself is repainted; a ring drawn elsewhere
    // follows this.
    void changed();

private:
    QWidget *m_widget;
};

} // namespace Optarium::Kit
