#include "Optarium/Browser/Toolbar/PopoverFrame.h"
#include "Optarium/Kit/Keyboard.h"
#include "tests/app/support/AskingWindow.h"
#include "tests/app/support/AtSpiBus.h"
#include "tests/app/support/ReaderTest.h"

#include <gtest/gtest.h>

#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>
#include <QWidget>
#include <QWindow>
#include <QtGui/private/qguiapplication_p.h>

#include <functional>
#include <memory>
#include <sstream>
#include <utility>

using namespace Optarium;
using namespace Qt::Literals::StringLiterals;

// Keys typed on the X server, as a user types them, while a screen reader listens through Qt's
// own bridge: the server times them, repeats a held key, sends the release of the key that
// opened a question to the window the question blocks; the bridge holds each key until the
// reader answers. Every press acts once, a held key once.
namespace {

// A key typed: pressed `afterMs` after the key before it was released, held `heldMs`.
struct Typed
{
    Qt::Key key;
    int heldMs;
    int afterMs;
};

// What the keys go to: a button, a toggle (Settings' About, "Collapse sidebar"), or Escape
// reaching the window (the main window closing its detail pane).
enum class Target { button, toggle, escape };

struct TypedCase
{
    const char *name;
    Target target;
    std::vector<Typed> keys;
    // The reader answers each key after this long (inside the bridge's 100 ms).
    int answerMs;
    int acts;
    // A key held past the server's repeat delay: the row tests something only if the server
    // repeated it.
    bool held = false;
};

void PrintTo(const TypedCase &c, std::ostream *os)
{
    *os << c.name;
}

std::string times(const ServerKeys &server, Qt::Key key)
{
    std::ostringstream out;
    out << "server's keys:";
    for (const ServerKey &k : server.of(key))
        out << ' ' << (k.action == KeyAction::Press ? "press@" : "release@") << k.time;
    return out.str();
}

// The reader lets every key pass: a key the bridge hands on without its answer still comes
// once and in order, and the row counts (ReaderTest).
template <class Base>
class TypedKeysFixture : public Base
{
protected:
    void activate(QWidget *window)
    {
        ASSERT_EQ(::TypedKeys::available(), QString());
        // Repeats slow enough that a reader answering in 10 ms never falls behind them, also
        // on a busy machine: behind, the bridge times out and the row tests nothing.
        ::TypedKeys::repeatEvery(660, 150);
        window->show();
        window->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(window));
    }

    // Every key typed is up, as the server sent it and as the bridge handed it on: the reader
    // heard it and its copy reached the application. At least `presses` presses were sent.
    bool allHandedOn(const QList<Qt::Key> &keys, int presses)
    {
        return QTest::qWaitFor([&] {
            int sentPresses = 0;
            for (Qt::Key k : keys)
                sentPresses += server.presses(k);
            if (sentPresses < presses || reader.heard().size() != reader.handedOn().size())
                return false;
            for (Qt::Key k : keys) {
                const QList<ServerKey> sent = server.of(k);
                const QList<HeardKey> heard = reader.heardOf(k);
                if (sent.isEmpty() || sent.last().action != KeyAction::Release || heard.isEmpty() ||
                    heard.last().action != KeyAction::Release)
                    return false;
            }
            return true;
        });
    }

    using Base::reader;
    ServerKeys server;
};

using TypedKeyRows = TypedKeysFixture<ReaderTestWithParam<TypedCase>>;

READER_TEST_P(TypedKeyRows, EachPressActsOnce)
{
    const TypedCase &c = GetParam();
    QWidget window;
    auto *layout = new QVBoxLayout(&window);
    auto *button = new QPushButton(c.target == Target::toggle ? u"About"_s : u"Continue"_s);
    button->setCheckable(c.target == Target::toggle);
    layout->addWidget(button);
    int acts = 0;
    if (c.target == Target::toggle)
        QObject::connect(button, &QAbstractButton::toggled, [&] { ++acts; });
    else if (c.target == Target::button)
        QObject::connect(button, &QAbstractButton::clicked, [&] { ++acts; });
    else
        Optarium::Kit::onEscape(&window, [&] {
            ++acts;
            return true;
        });
    window.resize(320, 120);
    ASSERT_NO_FATAL_FAILURE(activate(&window));
    button->setFocus(Qt::TabFocusReason);
    ASSERT_TRUE(reader.answerAfter(c.answerMs));
    reader.clear();

    QList<Qt::Key> keys;
    for (const Typed &t : c.keys) {
        ::TypedKeys::tap(t.key, t.heldMs, t.afterMs);
        if (!keys.contains(t.key))
            keys.append(t.key);
    }
    const bool settled = allHandedOn(keys, int(c.keys.size()));
    ASSERT_TRUE(settled) << times(server, c.keys.front().key);
    if (c.held && server.presses(c.keys.front().key) < 2)
        GTEST_SKIP() << "the X server did not repeat the held key";
    // Each click shows before it is made; owed clicks follow one another.
    EXPECT_TRUE(QTest::qWaitFor([&] { return acts >= c.acts && !button->isDown(); }))
        << acts << " of " << c.acts << "; " << times(server, c.keys.front().key);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !button->isDown(); }));
    EXPECT_EQ(acts, c.acts) << times(server, c.keys.front().key);
}

INSTANTIATE_TEST_SUITE_P(
    Reader, TypedKeyRows,
    ::testing::Values(
        // Presses 120 ms apart, a reader answering each key in 50 ms.
        TypedCase{"TwoReturns120msApart",
                  Target::button,
                  {{Qt::Key_Return, 40, 0}, {Qt::Key_Return, 40, 80}},
                  50,
                  2},
        TypedCase{"ThreeReturns80msApart",
                  Target::toggle,
                  {{Qt::Key_Return, 30, 0}, {Qt::Key_Return, 30, 50}, {Qt::Key_Return, 30, 50}},
                  0,
                  3},
        TypedCase{"ThreeReturns80msApartReaderAnswering",
                  Target::toggle,
                  {{Qt::Key_Return, 30, 0}, {Qt::Key_Return, 30, 50}, {Qt::Key_Return, 30, 50}},
                  30,
                  3},
        TypedCase{"ReturnThenSpace80msApart",
                  Target::button,
                  {{Qt::Key_Return, 30, 0}, {Qt::Key_Space, 30, 50}},
                  0,
                  2},
        TypedCase{"ReturnThenSpace80msApartReaderAnswering",
                  Target::button,
                  {{Qt::Key_Return, 30, 0}, {Qt::Key_Space, 30, 50}},
                  30,
                  2},
        TypedCase{"HeldEscape", Target::escape, {{Qt::Key_Escape, 1200, 0}}, 0, 1, true},
        TypedCase{
            "HeldEscapeReaderAnswering", Target::escape, {{Qt::Key_Escape, 1200, 0}}, 10, 1, true},
        TypedCase{"HeldReturn", Target::button, {{Qt::Key_Return, 1200, 0}}, 0, 1, true},
        TypedCase{"HeldSpace", Target::button, {{Qt::Key_Space, 1200, 0}}, 0, 1, true},
        TypedCase{"HeldReturnOnAToggle", Target::toggle, {{Qt::Key_Return, 1200, 0}}, 10, 1, true}),
    [](const auto &info) { return std::string(info.param.name); });

using TypedQuestion = TypedKeysFixture<ReaderTest>;

// Return tapped on "Sign out…" opens the question; its release goes to the window the question
// now blocks, where Qt drops it. Return typed in the question presses Cancel.
READER_TEST_F(TypedQuestion, ReturnInTheQuestionActs)
{
    AskingWindow asking;
    ASSERT_NO_FATAL_FAILURE(activate(&asking.window));
    asking.signOut->setFocus(Qt::TabFocusReason);
    reader.clear();
    QWindow *main = asking.window.windowHandle();
    PlatformKeys::press(main, Qt::Key_Return);
    // The release is sent to the main window once the question blocks it, whether or not the
    // question has taken the keyboard yet: it certainly reaches nothing.
    ASSERT_TRUE(QTest::qWaitFor([&] {
        return asking.question && asking.question->isVisible() &&
               QGuiApplicationPrivate::instance()->isWindowBlocked(main);
    }));
    PlatformKeys::release(main, Qt::Key_Return);
    QPointer<QMessageBox> question = asking.question;
    ASSERT_TRUE(QTest::qWaitFor([&] { return question && question->isActiveWindow(); }));
    ::TypedKeys::tap(Qt::Key_Return, 60);
    const bool settled = allHandedOn({Qt::Key_Return}, 1);
    ASSERT_TRUE(settled) << times(server, Qt::Key_Return);
    const quint32 ret = PlatformKeys::keysym(Qt::Key_Return);
    // The first release never got past the blocked window, to the bridge or anywhere else.
    ASSERT_EQ(reader.heardOf(Qt::Key_Return), (QList<HeardKey>{{KeyAction::Press, ret, false},
                                                               {KeyAction::Press, ret, false},
                                                               {KeyAction::Release, ret, false}}));
    EXPECT_TRUE(QTest::qWaitFor([&] { return question.isNull(); }))
        << "the question stays; " << times(server, Qt::Key_Return);
    EXPECT_EQ(asking.cancelled, 1);
    EXPECT_EQ(asking.asked, 1);
    if (question)
        question->close();
}

// Return held on "Sign out…": the question opens once, and the repeats the server sends to it
// press nothing there.
READER_TEST_F(TypedQuestion, HeldReturnAsksOnce)
{
    AskingWindow asking;
    ASSERT_NO_FATAL_FAILURE(activate(&asking.window));
    asking.signOut->setFocus(Qt::TabFocusReason);
    ASSERT_TRUE(reader.answerAfter(10));
    reader.clear();
    ::TypedKeys::tap(Qt::Key_Return, 1200);
    const bool settled = allHandedOn({Qt::Key_Return}, 1);
    ASSERT_TRUE(settled) << times(server, Qt::Key_Return);
    if (server.presses(Qt::Key_Return) < 2)
        GTEST_SKIP() << "the X server did not repeat the held key";
    ASSERT_TRUE(asking.question);
    EXPECT_TRUE(asking.question->isVisible()) << times(server, Qt::Key_Return);
    EXPECT_EQ(asking.asked, 1);
    EXPECT_EQ(asking.cancelled, 0);
    asking.question->close();
}

using TypedHold = TypedKeysFixture<ReaderTest>;

// A key pressed on the server and held until released, also when the row ends early: a key
// left down would repeat into every later row.
class HeldKey
{
public:
    explicit HeldKey(Qt::Key key) : m_key(key) { ::TypedKeys::press(key); }
    ~HeldKey() { release(); }
    HeldKey(const HeldKey &) = delete;
    HeldKey &operator=(const HeldKey &) = delete;

    void release(int afterMs = 0)
    {
        if (std::exchange(m_down, false))
            ::TypedKeys::release(m_key, afterMs);
    }

private:
    Qt::Key m_key;
    bool m_down = true;
};

// Return held on a button while the main thread is busy for longer than the server's repeat
// delay, just after the bridge took the press: the press acts once, late, and the repeats that
// piled up meanwhile do not.
READER_TEST_F(TypedHold, StallLongerThanTheRepeatDelay)
{
    QWidget window;
    auto *button = new QPushButton(u"Continue"_s);
    (new QVBoxLayout(&window))->addWidget(button);
    int clicks = 0;
    QObject::connect(button, &QAbstractButton::clicked, [&] { ++clicks; });
    window.resize(320, 120);
    ASSERT_NO_FATAL_FAILURE(activate(&window));
    button->setFocus(Qt::TabFocusReason);
    reader.clear();
    // Busy as the reader's answer to the press comes: it and the server's repeats wait.
    BridgeStall stall(900);
    HeldKey held(Qt::Key_Return);
    ASSERT_TRUE(QTest::qWaitFor([&] { return stall.done(); }));
    held.release();
    const bool settled = allHandedOn({Qt::Key_Return}, 1);
    ASSERT_TRUE(settled) << times(server, Qt::Key_Return);
    ASSERT_GE(server.presses(Qt::Key_Return), 2)
        << "the X server did not repeat the held key; " << times(server, Qt::Key_Return);
    EXPECT_TRUE(QTest::qWaitFor([&] { return clicks >= 1 && !button->isDown(); }))
        << times(server, Qt::Key_Return);
    EXPECT_EQ(clicks, 1) << times(server, Qt::Key_Return);
}

// Return held on a button that opens a popover and puts the focus in its field, as the focal
// chip does, with a reader answering each key; showing the popover keeps the main thread busy
// while the repeats come. It opens once, and no repeat reaches the field.
READER_TEST_F(TypedHold, APopoverTakesTheFocusWhileTheKeyIsHeld)
{
    QWidget window;
    auto *chip = new QPushButton(u"Focal"_s);
    (new QVBoxLayout(&window))->addWidget(chip);
    QPointer<QLineEdit> field;
    int opened = 0;
    int entered = 0;
    QObject::connect(chip, &QAbstractButton::clicked, [&] {
        ++opened;
        field = new QLineEdit;
        QObject::connect(field, &QLineEdit::returnPressed, [&] { ++entered; });
        auto *popover = new PopoverFrame(field, chip);
        popover->setAttribute(Qt::WA_DeleteOnClose);
        popover->popUp(chip);
        field->setFocus(Qt::PopupFocusReason);
    });
    window.resize(320, 120);
    ASSERT_NO_FATAL_FAILURE(activate(&window));
    chip->setFocus(Qt::TabFocusReason);
    ASSERT_TRUE(reader.answerAfter(10));
    reader.clear();
    // Busy as the answer to the first repeat after the popover shows comes.
    BridgeStall stall(400, [&] { return field && field->hasFocus(); });
    HeldKey held(Qt::Key_Return);
    ASSERT_TRUE(QTest::qWaitFor([&] { return stall.done(); })) << times(server, Qt::Key_Return);
    held.release(300);
    const bool settled = allHandedOn({Qt::Key_Return}, 3);
    ASSERT_TRUE(settled) << times(server, Qt::Key_Return);
    EXPECT_EQ(opened, 1) << times(server, Qt::Key_Return);
    EXPECT_EQ(entered, 0) << times(server, Qt::Key_Return);
    ASSERT_TRUE(field);
    field->window()->close();
}

} // namespace
