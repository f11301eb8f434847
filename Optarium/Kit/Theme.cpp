/*
 * Maps the kit's named colours onto Qt's palette roles and switches the whole application between
 * light and dark. makePalette takes the appearance as an argument and does not consult the kit's
 * current state, while applyAppearance changes that state first and then hands Qt the matching
 * palette.
 */
#include "Optarium/Kit/Theme.h"

#include "Optarium/Kit/Palette.h"

#include <QApplication>
#include <QPalette>

namespace Optarium::Kit {

QPalette makePalette(Appearance appearance)
{
    const bool dark = appearance == Appearance::Dark;
    auto c = [dark](Color name, qreal opacity = 1.0) { return color(name, dark, opacity); };
    QPalette p;
    p.setColor(QPalette::Window, c(Color::Bg));
    p.setColor(QPalette::WindowText, c(Color::Fg));
    p.setColor(QPalette::Base, c(Color::Card));
    p.setColor(QPalette::AlternateBase, c(Color::Muted));
    p.setColor(QPalette::ToolTipBase, c(Color::Pop));
    p.setColor(QPalette::ToolTipText, c(Color::Fg));
    p.setColor(QPalette::PlaceholderText, c(Color::Fg3));
    p.setColor(QPalette::Text, c(Color::Fg));
    p.setColor(QPalette::Button, c(Color::Card));
    p.setColor(QPalette::ButtonText, c(Color::Fg));
    p.setColor(QPalette::BrightText, c(Color::PrimaryFg));
    p.setColor(QPalette::Light, c(Color::Card));
    p.setColor(QPalette::Midlight, c(Color::Muted));
    p.setColor(QPalette::Mid, c(Color::Border));
    p.setColor(QPalette::Dark, c(Color::Fg3));
    p.setColor(QPalette::Shadow, dark ? QColor(0, 0, 0, 160) : QColor(0, 0, 0, 60));
    p.setColor(QPalette::Highlight, c(Color::Indigo));
    // The indigo is light in the dark appearance: white on it is too faint to read.
    p.setColor(QPalette::HighlightedText, dark ? c(Color::Bg) : QColor(Qt::white));
    p.setColor(QPalette::Link, c(Color::Indigo));
    p.setColor(QPalette::LinkVisited, c(Color::Indigo));
    // setColor without a group writes every colour group, so these disabled overrides have to
    // follow the general assignments or they would be overwritten.
    for (auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        p.setColor(QPalette::Disabled, role, c(Color::Fg3));
    return p;
}

void applyAppearance(Appearance appearance)
{
    // The kit's flag changes before the palette does: widgets that look up kit colours while
    // handling the palette change then get the new ones.
    setDark(appearance == Appearance::Dark);
    QApplication::setPalette(makePalette(appearance));
}

Appearance currentAppearance()
{
    return isDark() ? Appearance::Dark : Appearance::Light;
}

} // namespace Optarium::Kit
