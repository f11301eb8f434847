#pragma once

#include <QAbstractButton>
#include <QCoreApplication>
#include <QInputMethodEvent>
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

// Key by key, with the focus in the field. What has no key of its own (an accent, a
// zero-width space, any letter beyond ASCII) arrives as an input method's commit, as it does
// for a user.
inline void type(QLineEdit *field, const QString &name, const QString &text)
{
    ASSERT_TRUE(field) << "no field " << name.toStdString();
    field->setFocus();
    const auto ascii = [](QChar c) { return c.unicode() < 0x80; };
    for (qsizetype i = 0; i < text.size();) {
        qsizetype end = i;
        const bool keys = ascii(text.at(i));
        while (end < text.size() && ascii(text.at(end)) == keys)
            ++end;
        if (keys) {
            QTest::keyClicks(field, text.mid(i, end - i));
        } else {
            QInputMethodEvent commit;
            commit.setCommitString(text.mid(i, end - i));
            QCoreApplication::sendEvent(field, &commit);
        }
        i = end;
    }
}

} // namespace UserInput
