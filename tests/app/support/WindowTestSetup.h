#pragma once

#include "Optarium/Kit/Keyboard.h"
#include "Optarium/Kit/Motion.h"
#include "Optarium/Kit/Theme.h"

#include <QApplication>
#include <QStyleFactory>

// What every window test's application has once it exists: its names, Fusion and the kit's
// light palette, animations landing at once, and the kit's keyboard habits.
inline void setUpWindowTestApplication()
{
    QApplication::setOrganizationName(QStringLiteral("Optarium"));
    QApplication::setApplicationName(QStringLiteral("OptariumTests"));
    QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
    Optarium::Kit::setAnimationsEnabled(false);
    Optarium::Kit::applyAppearance(Optarium::Kit::Appearance::Light);
    Optarium::Kit::installKeyboardHabits();
}
