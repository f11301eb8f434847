#include "Optarium/Kit/IconPressButton.h"
#include "Optarium/Kit/Keyboard.h"
#include "Optarium/Kit/QVButton.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QBoxLayout>
#include <QCheckBox>
#include <QFocusFrame>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QTest>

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
        QTest::qWait(150);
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

// A scroll area is no Tab stop and never holds the focus; the controls in it are stops, and
// the kit's ring follows a focused button that draws none of its own.
TEST(KeyboardHabits, ScrollAreasAreNoStopsAndButtonsShowARing)
{
    QWidget window;
    auto *layout = new QVBoxLayout(&window);
    auto *scroll = new QScrollArea;
    auto *content = new QWidget;
    auto *inner = new QVBoxLayout(content);
    auto *first = new Kit::QVButton(u"First"_s);
    auto *own = new Kit::QVButton(u"Own ring"_s);
    own->setProperty(Kit::ownFocusRingProperty, true);
    inner->addWidget(first);
    inner->addWidget(own);
    scroll->setWidget(content);
    layout->addWidget(scroll);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    EXPECT_EQ(scroll->focusPolicy(), Qt::NoFocus);
    EXPECT_EQ(Kit::tabStops(&window), (QList<QWidget *>{first, own}));

    Kit::focusFirstControl(&window);
    EXPECT_EQ(QApplication::focusWidget(), first);
    const auto ringOn = [](QWidget *w) {
        for (QFocusFrame *f : w->parentWidget()->findChildren<QFocusFrame *>())
            if (f->widget() == w && f->isVisible())
                return true;
        return false;
    };
    EXPECT_TRUE(ringOn(first));
    own->setFocus(Qt::TabFocusReason);
    EXPECT_FALSE(ringOn(own));
    EXPECT_FALSE(ringOn(first));
}

} // namespace
