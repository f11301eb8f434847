/*
 * Sets up a line edit that paints its own rounded card first and then lets QLineEdit draw the text
 * and cursor over it.
 */
#include "Optarium/Account/AuthField.h"

#include "Optarium/Account/AccountStyle.h"
#include "Optarium/Kit/Painting.h"
#include "Optarium/Kit/Palette.h"
#include "Optarium/Kit/Typography.h"

#include <QPainter>

namespace Optarium::Account {

AuthField::AuthField(QWidget *parent) : QLineEdit(parent)
{
    setFrame(false);
    setFont(Kit::font(15));
    setFixedHeight(fieldHeight);
    setTextMargins(12, 0, 12, 0);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // The rounded card is ours; the style's panel stays transparent over it.
    QPalette clear = palette();
    clear.setColor(QPalette::Base, Qt::transparent);
    // Set before tint, which starts from the widget's palette and changes only its own roles, so
    // the transparent base survives.
    setPalette(clear);
    tint(this, {{QPalette::Text, Kit::Color::Fg},
                {QPalette::PlaceholderText, Kit::Color::Fg3}});
    setAttribute(Qt::WA_MacShowFocusRect, false);
}

void AuthField::paintEvent(QPaintEvent *event)
{
    {
        // The inner block ends this painter before QLineEdit opens its own; two cannot be active
        // on one widget at once.
        QPainter painter(this);
        Kit::paintRoundedBox(painter, QRectF(rect()), 9, Kit::color(Kit::Color::Card),
                             Kit::color(Kit::Color::Border));
    }
    QLineEdit::paintEvent(event);
}

} // namespace Optarium::Account
