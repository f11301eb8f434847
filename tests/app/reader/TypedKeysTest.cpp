#include "Optarium/Kit/Keyboard.h"
#include "tests/app/support/AskingWindow.h"
#include "tests/app/support/AtSpiBus.h"
#include "tests/app/support/ReaderTest.h"

#include <gtest/gtest.h>

#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>
#include <QWidget>
#include <QWindow>

#include <functional>
#include <memory>
#include <sstream>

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

// A row whose keys the bridge handed on without the reader's answer tested nothing: it runs
// again (ReaderTest).
template <class Base>
class TypedKeysFixture : public Base
{
protected:
    void activate(QWidget *window)
    {
        ASSERT_EQ(::TypedKeys::available(), QString());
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
        // A held key's repeats come every 40 ms, a release and a press each: a reader slower
        // than 20 ms a key falls behind, and the bridge hands them on unanswered.
        TypedCase{
            "HeldEscapeReaderAnswering", Target::escape, {{Qt::Key_Escape, 1200, 0}}, 10, 1, true},
        TypedCase{"HeldReturn", Target::button, {{Qt::Key_Return, 1200, 0}}, 0, 1, true},
        TypedCase{"HeldSpace", Target::button, {{Qt::Key_Space, 1200, 0}}, 0, 1, true},
        TypedCase{"HeldReturnOnAToggle", Target::toggle, {{Qt::Key_Return, 1200, 0}}, 10, 1, true}),
    [](const auto &info) { return std::string(info.param.name); });

using TypedQuestion = TypedKeysFixture<ReaderTest>;

// Return tapped on "Sign out…" opens the question; its release goes to the window the question
// now blocks, where Qt drops it. Return in the question a second later presses Cancel.
READER_TEST_F(TypedQuestion, ReturnInTheQuestionActs)
{
    AskingWindow asking;
    ASSERT_NO_FATAL_FAILURE(activate(&asking.window));
    asking.signOut->setFocus(Qt::TabFocusReason);
    reader.clear();
    ::TypedKeys::tap(Qt::Key_Return, 100);
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return asking.question && asking.question->isActiveWindow(); }));
    QPointer<QMessageBox> question = asking.question;
    ASSERT_TRUE(QTest::qWaitFor([&] { return server.releases(Qt::Key_Return) == 1; }));
    ::TypedKeys::tap(Qt::Key_Return, 60, 1000);
    const bool settled = allHandedOn({Qt::Key_Return}, 2);
    ASSERT_TRUE(settled) << times(server, Qt::Key_Return);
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

} // namespace
