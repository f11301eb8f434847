#pragma once

#include "Optarium/Kit/Keyboard.h"
#include "Optarium/Kit/Motion.h"
#include "Optarium/Kit/Theme.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QStyleFactory>
#include <QtGui/private/qguiapplication_p.h>

// Each test starts as the application does: no key or click seen yet, no pointer position
// known. The keyboard habits keep the last input app-wide, and a window a test opens takes
// it; Qt sends no move to where the pointer already is, so a test that rests it where an
// earlier one left it would tell its window nothing.
class FreshStart final : public ::testing::EmptyTestEventListener
{
    void OnTestStart(const ::testing::TestInfo &) override
    {
        Optarium::Kit::forgetLastInput();
        QGuiApplicationPrivate::lastCursorPosition.reset();
    }
};

// What every window test's application has once it exists: its names, Fusion and the kit's
// light palette, animations landing at once, the kit's keyboard habits, and a fresh start
// for every test.
inline void setUpWindowTestApplication()
{
    QApplication::setOrganizationName(QStringLiteral("Optarium"));
    QApplication::setApplicationName(QStringLiteral("OptariumTests"));
    QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
    Optarium::Kit::setAnimationsEnabled(false);
    Optarium::Kit::applyAppearance(Optarium::Kit::Appearance::Light);
    Optarium::Kit::installKeyboardHabits();
    ::testing::UnitTest::GetInstance()->listeners().Append(new FreshStart);
}
