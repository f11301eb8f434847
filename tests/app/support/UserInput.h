#pragma once

#include <QAbstractButton>
#include <QLineEdit>
#include <QString>
#include <QTest>

#include <gtest/gtest.h>

// A user's clicks and keys on widgets a fixture has found; a widget that is missing, or a
// button that is disabled, fails the test. `name` names the widget in the failure.
namespace UserInput {

inline void click(QAbstractButton *button, const QString &name)
{
    ASSERT_TRUE(button) << "no button " << name.toStdString();
    ASSERT_TRUE(button->isEnabled()) << name.toStdString();
    QTest::mouseClick(button, Qt::LeftButton);
}

// Key by key, with the focus in the field.
inline void type(QLineEdit *field, const QString &name, const QString &text)
{
    ASSERT_TRUE(field) << "no field " << name.toStdString();
    field->setFocus();
    QTest::keyClicks(field, text);
}

} // namespace UserInput
