#include "tests/app/support/AtSpiBus.h"
#include "tests/app/support/ReaderTest.h"

#include <gtest/gtest.h>

#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>
#include <QWidget>
#include <QWindow>

using namespace Qt::Literals::StringLiterals;

namespace {

class KeptKey : public ReaderTestWithParam<Qt::Key>
{};

// The reader keeps a press of the key and its release (a command of its own): every later
// press acts on a button, two of them 0.3 s apart and a third 2 s later, and a space typed
// into a field arrives.
READER_TEST_P(KeptKey, CostsNoLaterPress)
{
    const Qt::Key key = GetParam();
    QWidget window;
    auto *button = new QPushButton(u"Collapse sidebar"_s);
    auto *field = new QLineEdit;
    auto *layout = new QVBoxLayout(&window);
    layout->addWidget(button);
    layout->addWidget(field);
    int clicks = 0;
    QObject::connect(button, &QAbstractButton::clicked, [&] { ++clicks; });
    window.show();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    button->setFocus(Qt::TabFocusReason);
    QWindow *w = window.windowHandle();

    ASSERT_TRUE(reader.keepNext(key, KeyAction::Press));
    ASSERT_TRUE(reader.keepNext(key, KeyAction::Release));
    // Times of the platform's own clock, well past those of the keys the reader's start sent.
    const ulong start = 100000000;
    PlatformKeys::press(w, key, Qt::NoModifier, start);
    PlatformKeys::release(w, key, Qt::NoModifier, start + 60);
    ASSERT_TRUE(QTest::qWaitFor([&] { return reader.heardOf(key).size() == 2; }));
    const QList<ulong> presses{300, 600, 2600};
    for (qsizetype i = 0; i < presses.size(); ++i) {
        PlatformKeys::press(w, key, Qt::NoModifier, start + presses[i]);
        PlatformKeys::release(w, key, Qt::NoModifier, start + presses[i] + 60);
        ASSERT_TRUE(QTest::qWaitFor([&] { return clicks == i + 1; }))
            << "press " << i + 1 << " at " << presses[i] << " ms; " << clicks << " clicks";
    }

    field->setFocus(Qt::TabFocusReason);
    ulong at = start + 3000;
    qsizetype handedOn = reader.handedOn().size();
    for (Qt::Key k : {Qt::Key_D, Qt::Key_Space, Qt::Key_E, Qt::Key_Space, Qt::Key_F, Qt::Key_Space,
                      Qt::Key_G}) {
        PlatformKeys::press(w, k, Qt::NoModifier, at += 150);
        PlatformKeys::release(w, k, Qt::NoModifier, at + 60);
        // As a typist does, a key after the last one has arrived: a burst sent at once would
        // outrun the bridge's 100 ms on a busy machine.
        handedOn += 2;
        ASSERT_TRUE(QTest::qWaitFor([&] { return reader.handedOn().size() >= handedOn; }));
    }
    EXPECT_TRUE(QTest::qWaitFor([&] { return field->text() == u"d e f g"_s; }))
        << qPrintable(field->text());
    EXPECT_EQ(clicks, 3);
}

INSTANTIATE_TEST_SUITE_P(Reader, KeptKey, ::testing::Values(Qt::Key_Space, Qt::Key_Return),
                         [](const auto &info) {
                             return std::string(info.param == Qt::Key_Space ? "Space" : "Return");
                         });

} // namespace
