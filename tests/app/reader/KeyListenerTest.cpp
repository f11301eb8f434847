#include "tests/app/support/AtSpiBus.h"
#include "tests/app/support/ReaderTest.h"

#include <gtest/gtest.h>

#include <QLineEdit>
#include <QTest>
#include <QWindow>

// The reader beside the app hears each key before the app does; a key it keeps never
// arrives, one it lets pass arrives once, as the copy Qt's own bridge hands on.
namespace {
using ReaderHarness = ReaderTest;
} // namespace

READER_TEST_F(ReaderHarness, HearsEveryKeyFirstAndKeepsWhatItIsTold)
{
    FieldWindow window;
    ASSERT_TRUE(window.showFocused());
    QLineEdit *field = window.field;

    PlatformKeys::click(window.windowHandle(), Qt::Key_A);
    ASSERT_TRUE(reader.keepNext(Qt::Key_B, KeyAction::Press));
    PlatformKeys::click(window.windowHandle(), Qt::Key_B);
    PlatformKeys::click(window.windowHandle(), Qt::Key_C);
    QTRY_COMPARE(field->text(), QStringLiteral("ac"));
    const quint32 a = PlatformKeys::keysym(Qt::Key_A);
    const quint32 b = PlatformKeys::keysym(Qt::Key_B);
    const quint32 c = PlatformKeys::keysym(Qt::Key_C);
    // "c" shows at its press: its release is heard and handed on after.
    const HeardKey lastCopy{KeyAction::Release, c, false};
    QTRY_VERIFY(!reader.heard().isEmpty() && reader.heard().last() == lastCopy);
    QTRY_VERIFY(!reader.handedOn().isEmpty() && reader.handedOn().last() == lastCopy);
    EXPECT_EQ(reader.heard(), (QList<HeardKey>{{KeyAction::Press, a, false},
                                               {KeyAction::Release, a, false},
                                               {KeyAction::Press, b, true},
                                               {KeyAction::Release, b, false},
                                               {KeyAction::Press, c, false},
                                               {KeyAction::Release, c, false}}));
    EXPECT_EQ(reader.handedOn(), (QList<HeardKey>{{KeyAction::Press, a, false},
                                                  {KeyAction::Release, a, false},
                                                  {KeyAction::Release, b, false},
                                                  {KeyAction::Press, c, false},
                                                  {KeyAction::Release, c, false}}));
}
