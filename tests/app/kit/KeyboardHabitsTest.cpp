#include "Optarium/Kit/IconPressButton.h"
#include "Optarium/Kit/Keyboard.h"
#include "Optarium/Kit/QVButton.h"
#include "Optarium/Kit/QVSegmented.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QBoxLayout>
#include <QCheckBox>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QSignalSpy>
#include <QTest>
#include <qpa/qwindowsysteminterface.h>

#include <functional>

using namespace Qt::Literals::StringLiterals;
using namespace Optarium;

namespace {

struct KeyCase
{
    const char *name;
    Qt::Key key;
    Qt::KeyboardModifiers modifiers;
    bool enabled;
    bool focused;
    int clicks;
};

void PrintTo(const KeyCase &c, std::ostream *os)
{
    *os << c.name;
}

// A window of buttons as the kit and the screens make them, each counting its clicks.
class ReturnPresses : public ::testing::TestWithParam<KeyCase>
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(Kit::keyboardHabitsInstalled()) << "the test main installs them";
        auto *layout = new QVBoxLayout(&window);
        buttons = {new Kit::QVButton(u"Sign in"_s), new Kit::IconPressButton(u"gearshape"_s, 13),
                   new QPushButton(u"Continue"_s), new QCheckBox(u"I agree"_s)};
        layout->addWidget(new QLineEdit);
        for (QAbstractButton *b : buttons) {
            layout->addWidget(b);
            QObject::connect(b, &QAbstractButton::clicked, [this, b] { ++clicks[b]; });
        }
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        QApplication::setActiveWindow(&window);
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    }

    QWidget window;
    QList<QAbstractButton *> buttons;
    QHash<QAbstractButton *, int> clicks;
};

TEST_P(ReturnPresses, EveryKindOfButton)
{
    const KeyCase &c = GetParam();
    for (QAbstractButton *b : buttons) {
        SCOPED_TRACE(b->metaObject()->className());
        b->setEnabled(c.enabled);
        if (c.focused)
            b->setFocus(Qt::TabFocusReason);
        else
            window.findChild<QLineEdit *>()->setFocus(Qt::TabFocusReason);
        QTest::keyClick(QApplication::focusWidget(), c.key, c.modifiers);
        // A press shows before it acts, as Space does.
        QTRY_COMPARE_WITH_TIMEOUT(clicks.value(b), c.clicks, 1000);
        // A press that took the button down clicks once it comes up.
        QTRY_VERIFY(!b->isDown());
        EXPECT_EQ(clicks.value(b), c.clicks) << "once, and nothing later";
    }
}

INSTANTIATE_TEST_SUITE_P(
    Kit, ReturnPresses,
    ::testing::Values(KeyCase{"Return", Qt::Key_Return, {}, true, true, 1},
                      KeyCase{"Enter", Qt::Key_Enter, Qt::KeypadModifier, true, true, 1},
                      KeyCase{"Space", Qt::Key_Space, {}, true, true, 1},
                      KeyCase{"ShiftReturnIsSomethingElse", Qt::Key_Return, Qt::ShiftModifier, true,
                              true, 0},
                      KeyCase{"Disabled", Qt::Key_Return, {}, false, true, 0},
                      KeyCase{"FocusElsewhere", Qt::Key_Return, {}, true, false, 0}),
    [](const auto &info) { return std::string(info.param.name); });

struct HeldReturnCase
{
    const char *name;
    // When Return is pressed, in ms from the first press; released only where `then` says.
    QList<int> presses;
    // What happens after the first press: the key is released, while the window is left
    // for another of the application's, or hidden, or while no window of the application has
    // the keyboard (its release never reaches the application).
    enum Then { nothing, releasedInAnotherWindow, releasedWhileHidden, leftTheApplication } then;
    int clicks;
};

void PrintTo(const HeldReturnCase &c, std::ostream *os)
{
    *os << c.name;
}

class HeldReturn : public ::testing::TestWithParam<HeldReturnCase>
{};

// A key is held from its press to its release, however long: presses without a release
// between them are the platform's repeats. A release counts wherever it goes: to another
// window of the application, or to a hidden one. One made while the application had no
// keyboard is never seen, and the key counts as up.
TEST_P(HeldReturn, IsHeldUntilReleased)
{
    const HeldReturnCase &c = GetParam();
    QWidget window;
    auto *layout = new QVBoxLayout(&window);
    auto *button = new QPushButton(u"Continue"_s);
    layout->addWidget(button);
    int clicks = 0;
    QObject::connect(button, &QAbstractButton::clicked, [&] { ++clicks; });
    const auto showActive = [](QWidget *w) {
        w->show();
        QApplication::setActiveWindow(w);
        return QTest::qWaitForWindowActive(w);
    };
    ASSERT_TRUE(showActive(&window));
    button->setFocus(Qt::TabFocusReason);
    static ulong clock = 5000000;
    clock += 10000;
    const auto send = [](QWindow *to, ulong at, QEvent::Type type) {
        QWindowSystemInterface::handleExtendedKeyEvent(to, at, type, Qt::Key_Return, Qt::NoModifier,
                                                       36, Qt::Key_Return, 0, u"\r"_s, false);
        QWindowSystemInterface::flushWindowSystemEvents();
    };
    for (qsizetype i = 0; i < c.presses.size(); ++i) {
        send(window.windowHandle(), clock + c.presses[i], QEvent::KeyPress);
        // A press shows before it acts: wait for its click, or for Qt's click delay to pass.
        QSignalSpy shown(button, &QAbstractButton::released);
        if (button->isDown()) {
            ASSERT_TRUE(shown.wait(5000));
        }
        if (i > 0 || c.then == HeldReturnCase::nothing)
            continue;
        QWidget other;
        switch (c.then) {
        case HeldReturnCase::releasedInAnotherWindow:
            ASSERT_TRUE(showActive(&other));
            send(other.windowHandle(), clock + c.presses[i] + 100, QEvent::KeyRelease);
            break;
        case HeldReturnCase::releasedWhileHidden:
            window.hide();
            send(window.windowHandle(), clock + c.presses[i] + 100, QEvent::KeyRelease);
            break;
        case HeldReturnCase::leftTheApplication:
            // As the platform tells that another application took the keyboard.
            QWindowSystemInterface::handleWindowActivated(nullptr);
            QWindowSystemInterface::flushWindowSystemEvents();
            ASSERT_TRUE(QTest::qWaitFor(
                [] { return QGuiApplication::applicationState() != Qt::ApplicationActive; }));
            QWindowSystemInterface::handleWindowActivated(window.windowHandle());
            QWindowSystemInterface::flushWindowSystemEvents();
            break;
        case HeldReturnCase::nothing:
            break;
        }
        ASSERT_TRUE(showActive(&window));
        ASSERT_TRUE(button->hasFocus());
    }
    EXPECT_EQ(clicks, c.clicks);
}

INSTANTIATE_TEST_SUITE_P(
    Kit, HeldReturn,
    ::testing::Values(
        HeldReturnCase{"WithinTheRepeatDelay", {0, 500}, HeldReturnCase::nothing, 1},
        HeldReturnCase{"AfterASecond", {0, 1500}, HeldReturnCase::nothing, 1},
        HeldReturnCase{"AtTheRepeatInterval", {0, 500, 540, 580, 620}, HeldReturnCase::nothing, 1},
        HeldReturnCase{"RepeatsThenAPause", {0, 500, 540, 580, 800}, HeldReturnCase::nothing, 1},
        HeldReturnCase{
            "ReleasedInAnotherWindow", {0, 200}, HeldReturnCase::releasedInAnotherWindow, 2},
        HeldReturnCase{"ReleasedWhileHidden", {0, 200}, HeldReturnCase::releasedWhileHidden, 2},
        HeldReturnCase{"LeftTheApplication", {0, 200}, HeldReturnCase::leftTheApplication, 2}),
    [](const auto &info) { return std::string(info.param.name); });

// A scroll area is no Tab stop and never holds the focus; the controls in it are stops.
TEST(KeyboardHabits, ScrollAreasAreNoStops)
{
    QWidget window;
    auto *layout = new QVBoxLayout(&window);
    auto *scroll = new QScrollArea;
    auto *content = new QWidget;
    auto *inner = new QVBoxLayout(content);
    auto *first = new Kit::QVButton(u"First"_s);
    auto *second = new QPushButton(u"Second"_s);
    inner->addWidget(first);
    inner->addWidget(second);
    scroll->setWidget(content);
    layout->addWidget(scroll);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    EXPECT_EQ(scroll->focusPolicy(), Qt::NoFocus);
    EXPECT_EQ(Kit::tabStops(&window), (QList<QWidget *>{first, second}));
    Kit::focusFirstControl(&window);
    EXPECT_EQ(QApplication::focusWidget(), first);
}

// A button that draws its text and nothing else, as the settings window's About row does.
class PlainButton final : public QAbstractButton
{
public:
    using QAbstractButton::QAbstractButton;
    QSize sizeHint() const override { return {120, 24}; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.drawText(rect(), Qt::AlignCenter, text());
    }
};

struct RingCase
{
    const char *name;
    // The user's last input before the focus moved.
    enum Input { none, key, click, modifierAfterClick } input;
    // The reason Qt gives for the focus change.
    Qt::FocusReason reason;
    bool shown;
};

void PrintTo(const RingCase &c, std::ostream *os)
{
    *os << c.name;
}

// A window with a field and one control of each kind: the kit's, which draw their own ring,
// and plain buttons, which get the kit's.
struct RingWindow
{
    explicit RingWindow(int kind)
    {
        auto *layout = new QVBoxLayout(&window);
        field = new QLineEdit;
        layout->addWidget(field);
        switch (kind) {
        case 0:
            control = new Kit::QVButton(u"Sign in"_s);
            break;
        case 1:
            control = new Kit::IconPressButton(u"gearshape"_s, 13);
            break;
        case 2: {
            auto *segmented = new Kit::QVSegmented(
                {{u"a"_s, u"A"_s, {}, {}, {}}, {u"b"_s, u"B"_s, {}, {}, {}}}, u"b"_s, 0, true);
            layout->addWidget(segmented);
            control = segmented->segmentButton(1);
            break;
        }
        case 3:
            control = new QPushButton(u"Continue"_s);
            break;
        case 4:
            control = new QCheckBox(u"I agree"_s);
            break;
        default:
            control = new PlainButton;
            break;
        }
        own = kind <= 2;
        if (!control->parentWidget())
            layout->addWidget(control);
        window.show();
    }

    static constexpr int kinds = 6;
    QWidget window;
    QLineEdit *field = nullptr;
    QAbstractButton *control = nullptr;
    bool own = false;
};

class Rings : public ::testing::TestWithParam<RingCase>
{};

// One ring, and only while the user is on the keyboard, whatever reason Qt gives for the
// focus change: a window that opens shows none, a key shows it, a click takes it away. The
// kit's controls draw their own and the kit's ring leaves them alone; a button without one
// gets the kit's.
TEST_P(Rings, OnlyWhileTheUserIsOnTheKeyboardAndNeverTwo)
{
    const RingCase &c = GetParam();
    for (int kind = 0; kind < RingWindow::kinds; ++kind) {
        RingWindow w(kind);
        SCOPED_TRACE(w.control->metaObject()->className());
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&w.window));
        QApplication::setActiveWindow(&w.window);
        ASSERT_TRUE(QTest::qWaitForWindowActive(&w.window));
        w.field->setFocus(Qt::OtherFocusReason);
        switch (c.input) {
        case RingCase::none:
            break;
        case RingCase::key:
            QTest::keyClick(w.field, Qt::Key_Right);
            break;
        case RingCase::click:
            QTest::mouseClick(w.field, Qt::LeftButton);
            break;
        case RingCase::modifierAfterClick:
            QTest::mouseClick(w.field, Qt::LeftButton);
            QTest::keyClick(w.field, Qt::Key_Control);
            break;
        }
        w.control->setFocus(c.reason);
        ASSERT_TRUE(w.control->hasFocus());
        const Kit::FocusRings expected{c.shown && w.own, c.shown && !w.own};
        EXPECT_EQ(Kit::focusRingsOn(w.control), expected);
        EXPECT_EQ(Kit::onKeyboard(w.control), c.shown);
        // A window turning active again shows what it showed.
        QWidget other;
        other.show();
        QApplication::setActiveWindow(&other);
        ASSERT_TRUE(QTest::qWaitForWindowActive(&other));
        EXPECT_FALSE(Kit::focusRingsOn(w.control).kit) << "not while the window is inactive";
        QApplication::setActiveWindow(&w.window);
        ASSERT_TRUE(QTest::qWaitForWindowActive(&w.window));
        ASSERT_TRUE(w.control->hasFocus());
        EXPECT_EQ(Kit::focusRingsOn(w.control), expected) << "after the window came back";
        // A key brings the ring to the control as it is, a click takes it away.
        QTest::keyClick(w.control, Qt::Key_Escape);
        ASSERT_TRUE(w.control->hasFocus());
        EXPECT_EQ(Kit::focusRingsOn(w.control), (Kit::FocusRings{w.own, !w.own})) << "a key";
        QTest::mouseClick(&w.window, Qt::LeftButton, {}, QPoint(w.window.width() - 2, 2));
        ASSERT_TRUE(w.control->hasFocus());
        EXPECT_EQ(Kit::focusRingsOn(w.control), Kit::FocusRings{}) << "a click";
        // Leaving takes the ring along.
        QTest::keyClick(w.control, Qt::Key_Escape);
        w.field->setFocus(Qt::TabFocusReason);
        EXPECT_EQ(Kit::focusRingsOn(w.control), Kit::FocusRings{});
        // A window that opens takes the state of the last input, also when that input's
        // window is gone: the next kind's window opens after a click, as a first one does.
        QTest::mouseClick(&w.window, Qt::LeftButton, {}, QPoint(w.window.width() - 2, 2));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Kit, Rings,
    ::testing::Values(RingCase{"TabKey", RingCase::key, Qt::TabFocusReason, true},
                      RingCase{"ShiftTabKey", RingCase::key, Qt::BacktabFocusReason, true},
                      RingCase{"ShortcutKey", RingCase::key, Qt::ShortcutFocusReason, true},
                      // Focus moved along after a key: a popup or menu closed with Escape, a
                      // sidebar that collapsed, a choice made elsewhere.
                      RingCase{"PopupClosedByAKey", RingCase::key, Qt::PopupFocusReason, true},
                      RingCase{"MovedAlongAfterAKey", RingCase::key, Qt::OtherFocusReason, true},
                      RingCase{"Click", RingCase::click, Qt::MouseFocusReason, false},
                      RingCase{"PopupClosedByAClick", RingCase::click, Qt::PopupFocusReason, false},
                      // Qt moves the focus off a control that hides with the Tab reason.
                      RingCase{"HiddenAfterAClick", RingCase::click, Qt::TabFocusReason, false},
                      RingCase{"ModifierAfterAClick", RingCase::modifierAfterClick,
                               Qt::OtherFocusReason, false},
                      RingCase{"ScreenOpens", RingCase::none, Qt::OtherFocusReason, false}),
    [](const auto &info) { return std::string(info.param.name); });

// The kit's ring lies inside its button: a parent as tight as the button, with a sibling
// below, shows it whole and nothing of it outside the button (no stray line below).
TEST(KeyboardHabits, TheKitsRingStaysInsideItsButton)
{
    QWidget window;
    auto *outer = new QVBoxLayout(&window);
    outer->setContentsMargins(20, 20, 20, 20);
    auto *tight = new QWidget;
    auto *column = new QVBoxLayout(tight);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);
    auto *button = new PlainButton;
    button->setText(u"About"_s);
    button->setFocusPolicy(Qt::TabFocus);
    column->addWidget(button);
    column->addWidget(new QLabel(u"Below"_s));
    outer->addWidget(tight);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    QApplication::setActiveWindow(&window);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));

    button->setFocus(Qt::OtherFocusReason);
    const QImage without = window.grab().toImage();
    QTest::keyClick(button, Qt::Key_Escape);
    ASSERT_TRUE(Kit::focusRingsOn(button).kit);
    const QImage with = window.grab().toImage();
    const QRect inside(button->mapTo(&window, QPoint()), button->size());
    int changedInside = 0;
    int changedOutside = 0;
    for (int y = 0; y < with.height(); ++y)
        for (int x = 0; x < with.width(); ++x)
            if (with.pixel(x, y) != without.pixel(x, y))
                ++(inside.contains(x, y) ? changedInside : changedOutside);
    EXPECT_EQ(changedOutside, 0);
    // All four sides of it: the top edge's middle, the bottom edge's middle.
    const QPoint top = inside.topLeft() + QPoint(inside.width() / 2, 1);
    const QPoint bottom = inside.bottomLeft() + QPoint(inside.width() / 2, -1);
    EXPECT_NE(with.pixel(top), without.pixel(top));
    EXPECT_NE(with.pixel(bottom), without.pixel(bottom));
    EXPECT_GT(changedInside, 2 * inside.width());
}

} // namespace
