/*
 * Colours a label by writing a kit colour into its own palette, and writes it again when the
 * palette changes from outside, so the text follows the appearance.
 */
#include "Optarium/Browser/KitLabel.h"

#include <QEvent>

namespace Optarium {

KitLabel::KitLabel(const QString &text, Kit::Color color, const QFont &font, QWidget *parent)
    : QLabel(parent), m_color(color)
{
    setTextFormat(Qt::PlainText);
    setFont(font);
    setText(text);
    restyle();
}

void KitLabel::setKitColor(Kit::Color color, qreal opacity)
{
    if (color == m_color && opacity == m_opacity)
        return;
    m_color = color;
    m_opacity = opacity;
    restyle();
}

void KitLabel::restyle()
{
    // setPalette() sends a PaletteChange back into changeEvent(); the flag keeps that one from
    // calling restyle() again without end.
    m_restyling = true;
    QPalette pal = palette();
    pal.setColor(QPalette::WindowText, Kit::color(m_color, m_opacity));
    setPalette(pal);
    m_restyling = false;
}

void KitLabel::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::PaletteChange && !m_restyling)
        restyle();
    QLabel::changeEvent(event);
}

} // namespace Optarium
