/*
 * Drives the segmented control with real mouse and key events and checks its highlight, its
 * delayed writes, its layout and its keyboard focus. A click moves the highlight at once and
 * starts a delay, after which the choice is committed as the selection and reported; a value set
 * from outside is taken over without being reported. One fixture holds the bare control for the
 * timing tests, and another puts it between two line edits to test Tab and the arrow keys. Most
 * tests run with animations off, so that the highlight's place can be read straight after a
 * change.
 */
#include "Optarium/Kit/Keyboard.h"
#include "Optarium/Kit/Motion.h"
#include "Optarium/Kit/QVSegmented.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAccessible>
#include <QApplication>
#include <QBoxLayout>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>

using namespace Optarium::Kit;
using namespace Qt::Literals::StringLiterals;

namespace {

// Value, title, icon, help and colour. The items differ in what they leave out: the first has just
// a title, the second adds help and a colour, and the third has an icon alone. The tests of
// tooltips and accessible names depend on these gaps.
const QList<QVSegmented::Item> abc{{u"a"_s, u"A"_s, {}, {}, {}},
                                   {u"b"_s, u"B"_s, {}, u"Bee"_s, Color::Sph},
                                   {u"c"_s, {}, u"globe"_s, {}, {}}};

class Segmented : public ::testing::Test
{
protected:
    // Called by the tests rather than from SetUp, since they need different selections and delays.
    // The last constructor argument asks for compact segments. The spy comes after show(), so it
    // records just what the test itself causes.
    void make(QVariant selection, int delayMs)
    {
        control = std::make_unique<QVSegmented>(abc, std::move(selection), delayMs, true);
        control->show();
        writes = std::make_unique<QSignalSpy>(control.get(), &QVSegmented::selectionChanged);
    }

    void click(int index) { QTest::mouseClick(control->segmentButton(index), Qt::LeftButton); }

    // The written values in order with repeats kept, so a doubled write shows up as a second
    // entry.
    QStringList written() const
    {
        QStringList out;
        for (const auto &args : *writes)
            out << args.at(0).toString();
        return out;
    }

    std::unique_ptr<QVSegmented> control;
    // Members are destroyed in reverse order, so the spy goes before the control it watches.
    std::unique_ptr<QSignalSpy> writes;
};

} // namespace

TEST_F(Segmented, ABurstOfClicksWritesOnlyTheLastOneDelayAfterIt)
{
    make(u"c"_s, 300);
    // The first click would be written at 300 ms. The second one, about 100 ms later, has to
    // restart the delay, which moves the single write to about 400 ms.
    click(0);
    QTest::qWait(100);
    if (!writes->isEmpty())
        GTEST_SKIP() << "the first click was written before the second came (a busy machine "
                        "stretched 100 ms past the delay): the clicks were no burst";
    click(1);
    QElapsedTimer sinceLast;
    sinceLast.start();
    EXPECT_EQ(control->selectedIndex(), 1) << "the highlight moves at once";
    EXPECT_TRUE(control->isCommitPending());
    // The committed selection lags behind the highlight: selectedIndex() already gives the new
    // segment while selection() still gives the old value.
    EXPECT_EQ(control->selection(), u"c"_s);
    EXPECT_TRUE(writes->isEmpty());

    ASSERT_TRUE(writes->wait(2000));
    // Slightly under 300 ms, to leave room for timer rounding and for the stopwatch starting just
    // after the click.
    EXPECT_GE(sinceLast.elapsed(), 290);
    // Waits longer than one whole delay, so that a leftover write from the first click would have
    // arrived by now.
    QTest::qWait(400);
    EXPECT_EQ(written(), QStringList{u"b"_s});
    EXPECT_EQ(control->selection(), u"b"_s);
    EXPECT_FALSE(control->isCommitPending());
    EXPECT_EQ(control->shown(), QVariant(u"b"_s)) << "shown keeps the chosen value";
}

TEST_F(Segmented, ClickingTheSelectedSegmentWritesItAgain)
{
    make(u"a"_s, 300);
    click(0);
    // The highlight has nowhere to move, yet the click still counts as a choice and is not dropped
    // as a repeat.
    EXPECT_TRUE(control->isCommitPending());
    ASSERT_TRUE(writes->wait(2000));
    EXPECT_EQ(written(), QStringList{u"a"_s});
}

TEST_F(Segmented, ZeroDelayWritesAtTheClick)
{
    make(u"a"_s, 0);
    click(2);
    // Checked without running the event loop: with no delay the write happens inside the click.
    EXPECT_EQ(written(), QStringList{u"c"_s});
    EXPECT_FALSE(control->isCommitPending());
    EXPECT_EQ(control->selection(), u"c"_s);
}

TEST_F(Segmented, AnOutsideChangeIsAdoptedWhileIdle)
{
    make(u"a"_s, 300);
    control->setSelection(u"b"_s);
    EXPECT_EQ(control->selectedIndex(), 1);
    EXPECT_EQ(control->shown(), QVariant(u"b"_s));
    // With animations off the highlight already lies on the new segment, without a wait.
    EXPECT_EQ(control->highlightRect(), QRectF(control->segmentButton(1)->geometry()));
    EXPECT_TRUE(writes->isEmpty()) << "an outside value is not written back";
}

TEST_F(Segmented, APendingClickWinsOverAnOutsideChange)
{
    make(u"a"_s, 300);
    click(2);
    // Arrives while "c" is still waiting to be written. It must neither move the highlight nor
    // cancel the wait; the commit then replaces it.
    control->setSelection(u"b"_s);
    EXPECT_EQ(control->selectedIndex(), 2) << "the highlight stays on the user's choice";
    ASSERT_TRUE(writes->wait(2000));
    EXPECT_EQ(written(), QStringList{u"c"_s});
    EXPECT_EQ(control->selection(), u"c"_s);
    EXPECT_EQ(control->selectedIndex(), 2);
}

TEST_F(Segmented, AValueMatchingNoItemHighlightsNothing)
{
    // A value outside the item list is accepted. It gives index -1 and an empty highlight instead
    // of falling back to the first segment.
    make(u"zzz"_s, 0);
    EXPECT_EQ(control->selectedIndex(), -1);
    EXPECT_TRUE(control->highlightRect().isEmpty());
    for (int i = 0; i < 3; ++i)
        EXPECT_FALSE(control->segmentButton(i)->isChecked()) << i;
    // Ticks a segment first, since clearing an existing tick is a different path from starting
    // without one.
    control->setSelection(u"a"_s);
    EXPECT_TRUE(control->segmentButton(0)->isChecked());
    EXPECT_FALSE(control->highlightRect().isEmpty());
    // The segments are an exclusive group, whose last tick Qt would keep.
    control->setSelection(u"zzz"_s);
    for (int i = 0; i < 3; ++i)
        EXPECT_FALSE(control->segmentButton(i)->isChecked()) << i;
    EXPECT_TRUE(written().isEmpty()) << "outside values are not written back";
}

TEST_F(Segmented, SegmentsCarryTooltipsNamesAndTheSelectedState)
{
    make(u"b"_s, 0);
    EXPECT_EQ(control->segmentButton(0)->toolTip(), u"A"_s);
    // The help text wins over the title for the tooltip; segment 0 has no help and falls back to
    // its title.
    EXPECT_EQ(control->segmentButton(1)->toolTip(), u"Bee"_s);
    EXPECT_EQ(control->segmentButton(2)->toolTip(), QString()) << "no help and no title";
    // The accessible name falls back to the icon's name, so that a segment without a title is not
    // nameless to a screen reader. Where there is a title, as in segment 1, the name is the title
    // and not the help.
    EXPECT_EQ(control->segmentButton(2)->accessibleName(), u"globe"_s);
    EXPECT_EQ(control->segmentButton(1)->accessibleName(), u"B"_s);
    EXPECT_TRUE(control->segmentButton(1)->isChecked());
    EXPECT_FALSE(control->segmentButton(0)->isChecked());

    // Compact segments keep their natural width; all are 26 high in a 32-high track.
    EXPECT_EQ(control->sizeHint().height(), 32);
    // The 6 left over from the track's 32 are a margin of 3 above and 3 below.
    EXPECT_EQ(control->segmentButton(0)->height(), 26);
    EXPECT_LT(control->segmentButton(0)->width(), control->segmentButton(1)->width() + 40);
}

TEST(SegmentedWidth, NonCompactSegmentsShareTheWidth)
{
    const QList<QVSegmented::Item> themes{{u"system"_s, u"System"_s, {}, {}, {}},
                                          {u"light"_s, u"Light"_s, {}, {}, {}},
                                          {u"dark"_s, u"Dark"_s, {}, {}, {}}};
    QVSegmented picker(themes, u"light"_s, 0, false);
    picker.setFixedWidth(250);
    picker.show();
    int total = 0;
    for (int i = 0; i < 3; ++i) {
        // Of the 250, 6 go to the margins of 3 at the two ends and 4 to the two gaps of 2. That
        // leaves 240, or 80 a segment.
        EXPECT_NEAR(picker.segmentButton(i)->width(), (250 - 6 - 4) / 3.0, 1.0) << i;
        total += picker.segmentButton(i)->width();
    }
    // The sum is exact although single widths may differ by a pixel: rounding must not lose or add
    // any.
    EXPECT_EQ(total, 250 - 6 - 4);
    // QRect::right() is the last pixel inside, left + width - 1. The last segment starts at 167
    // and is 80 wide, so it ends at 246.
    EXPECT_EQ(picker.segmentButton(2)->geometry().right(), 250 - 3 - 1);
}

TEST(SegmentedWriter, APendingWriteOutlivesTheControl)
{
    // Stands for whatever outlives the control; the pending write is tied to this object and not
    // to the control.
    QObject owner;
    QStringList written;
    auto *control = new QVSegmented(abc, u"a"_s, 100, true);
    control->setWriter(&owner, [&](const QVariant &v) { written << v.toString(); });
    control->show();
    QTest::mouseClick(control->segmentButton(1), Qt::LeftButton);
    // Well within the 100 ms delay, so the write is still pending when the control goes.
    delete control;
    EXPECT_TRUE(QTest::qWaitFor([&] { return !written.isEmpty(); }, 2000));
    EXPECT_EQ(written, QStringList{u"b"_s});
}

TEST(SegmentedWriter, WithoutAnOwnerTheWriteDiesWithTheControl)
{
    QStringList written;
    auto *control = new QVSegmented(abc, u"a"_s, 50, true);
    control->setWriter(nullptr, [&](const QVariant &v) { written << v.toString(); });
    // Chooses without a mouse event, and is subject to the same delay as a click.
    control->select(u"c"_s);
    delete control;
    // Four times the delay, long enough for a write that had survived to show up.
    QTest::qWait(200);
    EXPECT_TRUE(written.isEmpty());
}

TEST(SegmentedMotion, TheHighlightTravelsToAnOutsideValue)
{
    setAnimationsEnabled(true);
    QVSegmented control(abc, u"a"_s, 0, true);
    control.show();
    // The segments' geometry is read next, so the window has to be laid out and on screen first.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&control));
    const QRectF from(control.segmentButton(0)->geometry());
    const QRectF to(control.segmentButton(2)->geometry());
    EXPECT_EQ(control.highlightRect(), from);
    control.setSelection(u"c"_s);
    EXPECT_EQ(control.selectedIndex(), 2) << "labels change at once";
    // Read before the event loop runs again, so no frame of the animation can have moved the
    // highlight yet.
    EXPECT_EQ(control.highlightRect(), from) << "the frame moves, it does not jump";
    bool between = false;
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            const qreal x = control.highlightRect().x();
            // Requires a position more than a pixel away from both ends. A highlight that merely
            // jumped from start to end would satisfy the final check but not this one.
            between = between || (x > from.x() + 1 && x < to.x() - 1);
            return control.highlightRect() == to;
        },
        3000));
    EXPECT_TRUE(between);
    setAnimationsEnabled(false);
}

namespace {

struct ArrowCase
{
    const char *name;
    // "zzz" matches no item and stands for a group without a choice.
    const char *selection; // before the key
    Qt::Key key;
    int focused;         // the segment with the focus after it
    const char *written; // the value written, or none
};

void PrintTo(const ArrowCase &c, std::ostream *os)
{
    *os << c.name;
}

// The control between two fields, as in a form, with Qt's own Tab order.
class SegmentedKeys : public ::testing::TestWithParam<ArrowCase>
{
protected:
    // An ASSERT in here returns from this method alone, so callers wrap the call in
    // ASSERT_NO_FATAL_FAILURE to stop the test as well.
    void make(const QVariant &selection)
    {
        auto *layout = new QVBoxLayout(&window);
        before = new QLineEdit;
        control = new QVSegmented(abc, selection, 0, false);
        after = new QLineEdit;
        // The layout makes the three widgets children of the window, which owns and deletes them;
        // the pointers kept here are just for access.
        layout->addWidget(before);
        layout->addWidget(control);
        layout->addWidget(after);
        writes = std::make_unique<QSignalSpy>(control, &QVSegmented::selectionChanged);
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        QApplication::setActiveWindow(&window);
        // Keyboard focus exists in the active window alone; without this wait the focus checks
        // would depend on timing.
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    }

    // The one segment Tab stops at, checked against Qt's chain and the kit's.
    QWidget *stop()
    {
        before->setFocus(Qt::OtherFocusReason);
        QTest::keyClick(before, Qt::Key_Tab);
        QWidget *forward = QApplication::focusWidget();
        QTest::keyClick(forward, Qt::Key_Tab);
        EXPECT_EQ(QApplication::focusWidget(), after) << "one stop for the group";
        // Going back from the field behind the group shows that the group is entered at the same
        // segment from both sides.
        QTest::keyClick(after, Qt::Key_Tab, Qt::ShiftModifier);
        EXPECT_EQ(QApplication::focusWidget(), forward) << "the same stop backwards";
        const QList<QWidget *> kit = tabStops(&window);
        EXPECT_EQ(kit, (QList<QWidget *>{before, forward, after}));
        // The focus is now on this segment, so a caller can send keys to it directly.
        return forward;
    }

    QWidget window;
    QLineEdit *before = nullptr;
    QVSegmented *control = nullptr;
    QLineEdit *after = nullptr;
    // Declared after the window, so the spy is gone before the window deletes the control.
    std::unique_ptr<QSignalSpy> writes;
};

} // namespace

// Tab reaches the chosen segment, wherever it is; arrows move the focus and the choice
// together, and the newly chosen segment is then the stop, with the keyboard's ring.
TEST_P(SegmentedKeys, TheChosenSegmentIsTheStopAndArrowsChoose)
{
    const ArrowCase &c = GetParam();
    ASSERT_NO_FATAL_FAILURE(make(QString::fromLatin1(c.selection)));
    const int chosen = control->selectedIndex();
    QWidget *first = stop();
    // Without a choice the index is -1 and the first segment serves as the stop; otherwise the
    // group could not be reached by Tab.
    EXPECT_EQ(first, control->segmentButton(chosen < 0 ? 0 : chosen));

    QTest::keyClick(first, c.key);
    QWidget *focus = QApplication::focusWidget();
    EXPECT_EQ(focus, control->segmentButton(c.focused));
    EXPECT_EQ(focusRingsOn(focus), (FocusRings{true, false}));
    // No value means the key had nowhere to go: the focus stays, and the segment already chosen is
    // not written again.
    if (c.written) {
        ASSERT_EQ(writes->size(), 1);
        EXPECT_EQ(writes->at(0).at(0).toString(), QString::fromLatin1(c.written));
        EXPECT_TRUE(control->segmentButton(c.focused)->isChecked());
    } else {
        EXPECT_TRUE(writes->isEmpty());
    }
    // Also shows that tabbing through the group again finds the segment the key has just led to.
    EXPECT_EQ(stop(), control->segmentButton(c.focused));
    // The tab focus flag has to move along with the choice, so exactly one of the three segments
    // carries it.
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(control->segmentButton(i)->focusPolicy() & Qt::TabFocus,
                  i == c.focused ? Qt::TabFocus : 0)
            << i;
}

// Right and Down step forwards, Left and Up backwards, and neither end wraps round. Without a
// choice an arrow counts from the first segment, so Right lands on index 1 and writes "b", while
// Space chooses index 0 itself.
INSTANTIATE_TEST_SUITE_P(
    Kit, SegmentedKeys,
    ::testing::Values(ArrowCase{"RightFromTheMiddle", "b", Qt::Key_Right, 2, "c"},
                      ArrowCase{"DownFromTheMiddle", "b", Qt::Key_Down, 2, "c"},
                      ArrowCase{"LeftFromTheMiddle", "b", Qt::Key_Left, 0, "a"},
                      ArrowCase{"UpFromTheLast", "c", Qt::Key_Up, 1, "b"},
                      ArrowCase{"LeftAtTheStartStays", "a", Qt::Key_Left, 0, nullptr},
                      ArrowCase{"RightAtTheEndStays", "c", Qt::Key_Right, 2, nullptr},
                      ArrowCase{"NoChoiceStartsAtTheFirst", "zzz", Qt::Key_Right, 1, "b"},
                      ArrowCase{"SpaceOnTheFirstWithoutAChoice", "zzz", Qt::Key_Space, 0, "a"}),
    [](const auto &info) { return std::string(info.param.name); });

// A choice made otherwise while the group has the focus (a click, another window) takes
// the focus along, so it never rests on a segment that is no stop; a click shows no ring.
TEST_F(SegmentedKeys, AChoiceMadeOtherwiseTakesTheFocusAlong)
{
    ASSERT_NO_FATAL_FAILURE(make(u"b"_s));
    // Focus arriving by Tab is the keyboard's kind, so the click that follows has to clear the
    // ring as well as move the focus.
    control->segmentButton(1)->setFocus(Qt::TabFocusReason);
    QTest::mouseClick(control->segmentButton(2), Qt::LeftButton);
    EXPECT_EQ(QApplication::focusWidget(), control->segmentButton(2));
    EXPECT_EQ(focusRingsOn(control->segmentButton(2)), FocusRings{});
    // No user input is involved here: the focus follows because it was inside the group when the
    // value changed.
    control->setSelection(u"a"_s);
    EXPECT_EQ(QApplication::focusWidget(), control->segmentButton(0));
    EXPECT_EQ(stop(), control->segmentButton(0));
    // Without the focus in the group, a choice leaves the focus where it is.
    before->setFocus(Qt::OtherFocusReason);
    control->setSelection(u"c"_s);
    EXPECT_EQ(QApplication::focusWidget(), before);
}

// A screen reader's focus action (AT-SPI's GrabFocus) moves the focus to any segment, the
// chosen one or another, and chooses nothing; Space there then chooses it.
TEST_F(SegmentedKeys, AReadersFocusActionFocusesAnySegment)
{
    ASSERT_NO_FATAL_FAILURE(make(u"b"_s));
    for (int i : {0, 2, 1}) {
        SCOPED_TRACE(::testing::Message() << "segment " << i);
        // Puts the focus outside the group before each round, so the action has to bring it in
        // from elsewhere.
        before->setFocus(Qt::OtherFocusReason);
        QAccessibleInterface *node =
            QAccessible::queryAccessibleInterface(control->segmentButton(i));
        ASSERT_NE(node, nullptr);
        EXPECT_EQ(node->role(), QAccessible::RadioButton);
        EXPECT_TRUE(node->state().focusable);
        // The tick stays on segment 1 in every round, which shows that the earlier rounds moved
        // the focus without choosing.
        EXPECT_EQ(node->state().checked, i == 1);
        QAccessibleActionInterface *actions = node->actionInterface();
        ASSERT_NE(actions, nullptr);
        ASSERT_TRUE(actions->actionNames().contains(QAccessibleActionInterface::setFocusAction()));
        actions->doAction(QAccessibleActionInterface::setFocusAction());
        EXPECT_EQ(QApplication::focusWidget(), control->segmentButton(i));
        EXPECT_EQ(control->selectedIndex(), 1);
    }
    control->segmentButton(0)->setFocus(Qt::OtherFocusReason);
    // Space acts on the focused segment, although it was not the group's Tab stop until now.
    QTest::keyClick(control->segmentButton(0), Qt::Key_Space);
    EXPECT_EQ(control->selectedIndex(), 0);
}
