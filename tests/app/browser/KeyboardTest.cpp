#include "Optarium/Kit/Keyboard.h"
#include "Optarium/Browser/BrandSidebar.h"
#include "Optarium/Browser/BrowserRootView.h"
#include "Optarium/Browser/ChipButton.h"
#include "Optarium/Browser/LensDetailView.h"
#include "Optarium/Browser/OverflowRow.h"
#include "Optarium/Browser/SearchField.h"
#include "Optarium/Browser/SeriesListView.h"
#include "Optarium/Browser/SidebarBehaviour.h"
#include "Optarium/Browser/SidebarPinButton.h"
#include "Optarium/Browser/WindowToolbar.h"
#include "Optarium/Kit/Motion.h"
#include "Optarium/Kit/QVSegmented.h"
#include "tests/app/browser/RootTestSupport.h"
#include "tests/app/support/Screenshots.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAccessible>
#include <string_view>
#include <typeinfo>
#include <QApplication>
#include <QLineEdit>
#include <QTest>
#include <QTimerEvent>

#include <iostream>

using namespace Qt::Literals::StringLiterals;
using namespace Optarium;

namespace {

struct Stop
{
    QString name;
    QAccessible::Role role;
    bool operator==(const Stop &) const = default;
};

std::ostream &operator<<(std::ostream &os, const Stop &s)
{
    return os << '"' << s.name.toStdString() << "\" (role 0x" << std::hex << int(s.role) << std::dec
              << ')';
}

Stop stopOf(QWidget *w)
{
    QAccessibleInterface *a = w ? QAccessible::queryAccessibleInterface(w) : nullptr;
    if (!a)
        return {u"<none>"_s, QAccessible::NoRole};
    // A list stands where its current row is; the row is what a screen reader hears.
    if (QAccessibleInterface *row = a->focusChild(); row && row != a)
        return {a->text(QAccessible::Name) + u" › "_s + row->text(QAccessible::Name), a->role()};
    return {a->text(QAccessible::Name), a->role()};
}

// The signed-in window's content on the realistic catalog, in a window of the
// size the main window opens at, focused and active.
class KeyboardWindow : public ::testing::Test
{
protected:
    void SetUp() override
    {
        env.load(RootTest::realisticCatalog());
        root = std::make_unique<BrowserRootView>(&env.store, env.settings.get(), nullptr);
        root->resize(1320, 840);
        root->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(root.get()));
        QApplication::setActiveWindow(root.get());
        ASSERT_TRUE(QTest::qWaitForWindowActive(root.get()));
        QTest::qWait(50);
    }

    WindowToolbar *toolbar() const { return static_cast<WindowToolbar *>(root->toolbar()); }
    SeriesListView *list() const { return root->findChild<SeriesListView *>(); }
    static QWidget *focus() { return QApplication::focusWidget(); }

    // Presses Tab (or Shift+Tab) until the focus is back where it started; the stops passed,
    // the start last.
    QList<QWidget *> walk(bool forward, int limit = 80)
    {
        QList<QWidget *> seen;
        m_walked.clear();
        QWidget *start = focus();
        for (int i = 0; i < limit; ++i) {
            QTest::keyClick(focus(), Qt::Key_Tab, forward ? Qt::NoModifier : Qt::ShiftModifier);
            seen.append(focus());
            m_walked.append(stopOf(focus()));
            if (focus() == start || !focus())
                break;
        }
        return seen;
    }

    static QList<Stop> stops(const QList<QWidget *> &widgets)
    {
        QList<Stop> out;
        for (QWidget *w : widgets)
            out.append(stopOf(w));
        return out;
    }

    // Every control a mouse can use now: shown, enabled, inside the window, clickable.
    QList<QWidget *> mouseControls() const
    {
        QList<QWidget *> out;
        for (QWidget *w : root->findChildren<QWidget *>()) {
            const bool control =
                qobject_cast<QAbstractButton *>(w) || qobject_cast<QLineEdit *>(w) ||
                qobject_cast<SeriesListView *>(w) || w->objectName() == u"lensTable"_s ||
                w->objectName() == u"detailResizeHandle"_s;
            const QRect frame(w->mapTo(root.get(), QPoint()), w->size());
            if (control && w->isVisible() && w->isEnabled() &&
                !w->testAttribute(Qt::WA_TransparentForMouseEvents) &&
                frame.intersects(root->rect()))
                out.append(w);
        }
        return out;
    }

    RootTest::Env env;
    std::unique_ptr<BrowserRootView> root;
    // What a screen reader heard at each step of the last walk.
    QList<Stop> m_walked;
};

const QAccessible::Role button = QAccessible::Button;

// Tab visits the window in reading order and comes round again; Shift+Tab walks it back.
// The brand list is one stop, arrows move within it; each segmented control is one stop, its
// checked segment, arrows move the choice; the series list is one stop with its current row.
TEST_F(KeyboardWindow, TabWalksTheWindowInReadingOrderAndShiftTabWalksItBack)
{
    ASSERT_EQ(focus(), root.get()) << "the window opens with the focus on itself";
    QTest::keyClick(focus(), Qt::Key_Tab);
    EXPECT_EQ(stopOf(focus()), (Stop{u"Settings"_s, button})) << "the first Tab: its first button";

    const QList<QWidget *> forward = walk(true);
    const QList<Stop> heard = m_walked;
    for (const Stop &s : heard)
        std::cout << "  tab: " << s << '\n';
    const QAccessible::Role segment = QAccessible::RadioButton;
    // A brand row is read with its count (here the catalog's lenses).
    const QList<Stop> expected{
        {u"Search series or lenses"_s, QAccessible::EditableText},
        {u"Brand checkboxes"_s, button},
        {u"All brands, 7"_s, button},
        {u"Collapse sidebar"_s, button},
        {u"All"_s, segment},
        {u"Type"_s, button},
        {u"Squeeze"_s, button},
        {u"Coverage"_s, button},
        {u"Mount"_s, button},
        {u"Maximum aperture"_s, button},
        {u"Focal"_s, button},
        {u"Series"_s, segment},
        {u"Series › "_s, QAccessible::List},
        {u"Settings"_s, button},
    };
    ASSERT_EQ(forward.size(), expected.size());
    for (qsizetype i = 0; i < expected.size(); ++i) {
        const Stop got = heard.at(i);
        if (expected.at(i).name.endsWith(u"› "_s))
            EXPECT_TRUE(got.name.startsWith(expected.at(i).name)) << i << ": " << got;
        else
            EXPECT_EQ(got, expected.at(i)) << i;
    }
    // A segment stop is heard inside its group, which is named for the control.
    QList<QWidget *> segments;
    for (QWidget *w : forward) {
        if (stopOf(w).role != segment)
            continue;
        segments.append(w);
        QAccessibleInterface *group = QAccessible::queryAccessibleInterface(w)->parent();
        ASSERT_NE(group, nullptr);
        EXPECT_EQ(group->role(), QAccessible::Grouping) << stopOf(w);
        EXPECT_EQ(group->text(QAccessible::Name),
                  w->parentWidget() == toolbar()->findChild<QWidget *>(u"formatSegments"_s)
                      ? u"Optical format"_s
                      : u"View mode"_s)
            << stopOf(w);
    }
    ASSERT_EQ(segments.size(), 2);
    EXPECT_EQ(segments.at(0)->parentWidget()->objectName(), u"formatSegments"_s);
    EXPECT_EQ(segments.at(1)->parentWidget()->objectName(), u"viewModeToggle"_s);

    // Shift+Tab: the same stops backwards.
    QList<QWidget *> backward = walk(false);
    std::reverse(backward.begin(), backward.end());
    QList<QWidget *> expectedBack = forward;
    expectedBack.prepend(expectedBack.takeLast());
    EXPECT_EQ(backward, expectedBack);

    // Coverage: every control a mouse can use is a stop, except the brand rows that the one
    // list stop stands for and the unchecked segments that their checked one stands for.
    auto *sidebar = root->sidebar();
    for (QWidget *w : mouseControls()) {
        const bool brandRow =
            sidebar->isAncestorOf(w) &&
            (w->objectName() == u"allBrandsRow"_s || w->objectName().startsWith(u"brandRow:"_s));
        const auto *radio = qobject_cast<QAbstractButton *>(w);
        const bool otherSegment = radio && radio->autoExclusive() && !radio->isChecked() &&
                                  std::any_of(segments.cbegin(), segments.cend(), [w](QWidget *s) {
                                      return s->parentWidget() == w->parentWidget();
                                  });
        if (!brandRow && !otherSegment) {
            EXPECT_TRUE(forward.contains(w)) << w->objectName().toStdString() << " " << stopOf(w);
        }
    }

    // An arrow moves the choice and the focus to the next segment, which is then the group's
    // stop: Tab goes on from it and Shift+Tab comes back to it.
    QWidget *format = segments.at(0);
    format->setFocus(Qt::TabFocusReason);
    QTest::keyClick(focus(), Qt::Key_Right);
    EXPECT_EQ(stopOf(focus()), (Stop{u"Spherical"_s, segment}));
    EXPECT_TRUE(static_cast<QAbstractButton *>(focus())->isChecked());
    EXPECT_EQ(toolbar()->findChild<Kit::QVSegmented *>(u"formatSegments"_s)->currentValue(),
              QVariant::fromValue(FormatFilter::spherical));
    QWidget *spherical = focus();
    QTest::keyClick(focus(), Qt::Key_Tab);
    EXPECT_EQ(stopOf(focus()), (Stop{u"Type"_s, button}));
    QTest::keyClick(focus(), Qt::Key_Tab, Qt::ShiftModifier);
    EXPECT_EQ(focus(), spherical);
    QTest::keyClick(focus(), Qt::Key_Tab, Qt::ShiftModifier);
    EXPECT_EQ(stopOf(focus()), (Stop{u"Collapse sidebar"_s, button})) << "one stop for the group";
    EXPECT_FALSE(root->tabChain().contains(format));
}

TEST_F(KeyboardWindow, ArrowsMoveThroughTheBrandsAndTheSeriesAndReturnPicks)
{
    QWidget *all = root->sidebar()->rowFor(QString());
    all->setFocus(Qt::TabFocusReason);
    QTest::keyClick(focus(), Qt::Key_Down);
    QWidget *firstBrand = focus();
    ASSERT_TRUE(firstBrand && firstBrand->objectName().startsWith(u"brandRow:"_s));
    const QString key = firstBrand->objectName().mid(9);
    QTest::keyClick(focus(), Qt::Key_End);
    EXPECT_NE(focus(), firstBrand);
    EXPECT_TRUE(root->sidebar()->isAncestorOf(focus()));
    QTest::keyClick(focus(), Qt::Key_Home);
    EXPECT_EQ(focus(), all);
    QTest::keyClick(focus(), Qt::Key_Down);
    QTest::keyClick(focus(), Qt::Key_Return);
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return root->sidebar()->selection() == std::make_optional(QSet<QString>{key}); }))
        << "Return presses the row";
    EXPECT_TRUE(QTest::qWaitFor([&] { return env.store.brands().has_value(); }));

    // Tab leaves the list and Shift+Tab comes back to the same row.
    QTest::keyClick(focus(), Qt::Key_Tab);
    EXPECT_FALSE(root->sidebar()->isAncestorOf(focus()));
    QTest::keyClick(focus(), Qt::Key_Tab, Qt::ShiftModifier);
    EXPECT_EQ(focus(), firstBrand);
    QTest::keyClick(focus(), Qt::Key_Home);
    QTest::keyClick(focus(), Qt::Key_Space);
    EXPECT_EQ(root->sidebar()->selection(), std::nullopt);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !env.store.brands().has_value(); }));

    // The series list: focus lands on a row, Down moves, Return opens the card, a lens line
    // picked with Return opens the detail pane.
    list()->setFocus(Qt::TabFocusReason);
    QAccessibleInterface *a = QAccessible::queryAccessibleInterface(list());
    ASSERT_NE(a->focusChild(), nullptr) << "a current row as soon as the list has focus";
    const QString firstRow = a->focusChild()->text(QAccessible::Name);
    EXPECT_TRUE(a->focusChild()->state().focused);
    QTest::keyClick(list(), Qt::Key_Return);
    EXPECT_EQ(env.store.expanded().size(), 1);
    QTest::qWait(50); // the card is laid out on the next turn
    QTest::keyClick(list(), Qt::Key_Down);
    EXPECT_TRUE(a->focusChild()->text(QAccessible::Name) != firstRow);
    QTest::keyClick(list(), Qt::Key_Return);
    ASSERT_TRUE(root->selectedLens().has_value()) << "Return on a lens line picks it";
    QCoreApplication::processEvents();
    OptariumTest::shoot(root.get(), u"keyboard-series-focus"_s);

    // With the pane open, its controls follow the results in the Tab order.
    const QList<QWidget *> chain = root->tabChain();
    for (QWidget *w : chain)
        std::cout << "  with details: " << stopOf(w) << '\n';
    const qsizetype listAt = chain.indexOf(list());
    ASSERT_GE(listAt, 0);
    ASSERT_GT(chain.size(), listAt + 2);
    EXPECT_EQ(chain.at(listAt + 1)->objectName(), u"detailResizeHandle"_s);
    for (qsizetype i = listAt + 2; i < chain.size(); ++i)
        EXPECT_TRUE(root->detailView()->parentWidget()->isAncestorOf(chain.at(i)))
            << stopOf(chain.at(i));
    // Escape closes the pane and the list keeps the focus.
    QTest::keyClick(list(), Qt::Key_Escape);
    EXPECT_FALSE(root->selectedLens().has_value());
}

// What is out of sight is out of reach: chips parked by a narrow toolbar and the collapsed
// sidebar are neither Tab stops nor shown to a screen reader, and come back when shown.
TEST_F(KeyboardWindow, HiddenControlsAreOutOfReachUntilShown)
{
    const auto invisible = [](QWidget *w) {
        return QAccessible::queryAccessibleInterface(w)->state().invisible;
    };
    root->resize(820, 840); // narrower than 1100: the sidebar collapses, chips park
    QTest::qWait(50);
    SidebarBehaviour *behaviour = root->sidebarBehaviour();
    ASSERT_FALSE(behaviour->sidebarVisible());
    OverflowRow *row = toolbar()->chipRowLayout();
    QList<QWidget *> parked;
    for (QWidget *chip : toolbar()->chipRow()->findChildren<QWidget *>(Qt::FindDirectChildrenOnly))
        if (row->indexOf(chip) >= 0 && !row->isPlaced(chip) &&
            chip->geometry().topLeft() == OverflowRow::parkedAt && chip != toolbar()->moreChip())
            parked.append(chip);
    ASSERT_FALSE(parked.isEmpty()) << "a narrow toolbar parks chips";
    ASSERT_TRUE(row->isPlaced(toolbar()->moreChip()));

    const QList<QWidget *> chain = root->tabChain();
    for (QWidget *chip : parked) {
        EXPECT_FALSE(chain.contains(chip)) << chip->objectName().toStdString();
        EXPECT_TRUE(invisible(chip)) << chip->objectName().toStdString();
    }
    for (QWidget *w : chain)
        EXPECT_FALSE(root->sidebar()->isAncestorOf(w)) << stopOf(w);
    EXPECT_TRUE(invisible(root->sidebar()));
    EXPECT_TRUE(invisible(root->sidebar()->rowFor(QString())));
    // Walking the whole chain never lands in the sidebar.
    toolbar()->moreChip()->setFocus(Qt::TabFocusReason);
    for (QWidget *w : walk(true))
        EXPECT_FALSE(root->sidebar()->isAncestorOf(w)) << stopOf(w);

    // Slid open (Ctrl+F), the sidebar is back for both.
    QTest::keyClick(root.get(), Qt::Key_F, Qt::ControlModifier);
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return root->sidebar()->searchField()->editor()->hasFocus(); }));
    EXPECT_FALSE(invisible(root->sidebar()->rowFor(QString())));
    EXPECT_TRUE(root->tabChain().contains(root->sidebar()->rowFor(QString())));
    // Tab through the slid-open sidebar keeps it open while focus is in it, also after the
    // pointer has left.
    QTest::mouseMove(root->windowHandle(), QPoint(100, 300));
    QEvent leave(QEvent::Leave);
    QCoreApplication::sendEvent(root->windowHandle(), &leave);
    QTest::keyClick(focus(), Qt::Key_Tab);
    QTest::keyClick(focus(), Qt::Key_Tab);
    EXPECT_TRUE(root->sidebar()->isAncestorOf(focus()));
    QTest::qWait(SidebarBehaviour::hoverCloseMs + 80);
    EXPECT_TRUE(behaviour->hoverOpen());

    // Wide again: the parked chips come back.
    root->resize(1320, 840);
    QTest::qWait(50);
    for (QWidget *chip : parked) {
        EXPECT_TRUE(row->isPlaced(chip)) << chip->objectName().toStdString();
        EXPECT_FALSE(invisible(chip)) << chip->objectName().toStdString();
        EXPECT_TRUE(root->tabChain().contains(chip) || !Kit::isTabStop(chip));
    }
}

// The window opens with the focus on no control: a key pressed before the user went anywhere
// does nothing and no ring shows. The first Tab reaches the first control, Shift+Tab the last.
TEST_F(KeyboardWindow, TheWindowOpensWithNoControlAimedAt)
{
    QWidget *gear = root->tabChain().first();
    ASSERT_EQ(stopOf(gear), (Stop{u"Settings"_s, button}));
    ASSERT_EQ(focus(), root.get());
    int settings = 0;
    QObject::connect(root.get(), &BrowserRootView::settingsRequested, [&] { ++settings; });
    for (const Qt::Key key : {Qt::Key_Space, Qt::Key_Return, Qt::Key_Enter})
        QTest::keyClick(focus(), key);
    QTest::qWait(150);
    EXPECT_EQ(settings, 0);
    EXPECT_EQ(focus(), root.get());
    for (QWidget *w : root->findChildren<QWidget *>())
        EXPECT_EQ(Kit::focusRingsOn(w), Kit::FocusRings{}) << stopOf(w);
    OptariumTest::shoot(root.get(), u"keyboard-opened"_s);

    QTest::keyClick(focus(), Qt::Key_Tab);
    EXPECT_EQ(focus(), gear);
    EXPECT_EQ(Kit::focusRingsOn(gear), (Kit::FocusRings{true, false}));
    QTest::keyClick(focus(), Qt::Key_Space);
    EXPECT_TRUE(QTest::qWaitFor([&] { return settings == 1; }, 1000)) << "aimed at now";

    root->setFocus(Qt::OtherFocusReason);
    QTest::keyClick(focus(), Qt::Key_Tab, Qt::ShiftModifier);
    EXPECT_EQ(focus(), root->tabChain().last());
}

// One ring on a control reached by Tab: the kit's controls draw their own and the kit's ring
// leaves them alone; a chip, which draws none, gets the kit's. A brand row draws its own too.
TEST_F(KeyboardWindow, ATabbedControlShowsOneRing)
{
    auto *format = toolbar()->findChild<Kit::QVSegmented *>(u"formatSegments"_s);
    struct Case
    {
        QWidget *control;
        Kit::FocusRings rings;
        QString shot;
    };
    const QList<Case> cases{
        {root->tabChain().first(), {true, false}, u"keyboard-ring-settings"_s},
        {root->pinButton(), {true, false}, {}},
        {format->segmentButton(format->selectedIndex()), {true, false}, u"keyboard-ring-segment"_s},
        {toolbar()->focalChip(), {false, true}, u"keyboard-ring-chip"_s},
        {root->sidebar()->rowFor(QString()), {false, false}, u"keyboard-ring-row"_s},
    };
    for (const Case &c : cases) {
        c.control->setFocus(Qt::TabFocusReason);
        ASSERT_EQ(focus(), c.control) << stopOf(c.control);
        EXPECT_EQ(Kit::focusRingsOn(c.control), c.rings) << stopOf(c.control);
        if (!c.shot.isEmpty())
            OptariumTest::shoot(root.get(), c.shot);
        const QImage ringed = c.control->grab().toImage();
        // The ring goes with the focus; a click elsewhere shows none.
        c.control->clearFocus();
        EXPECT_EQ(Kit::focusRingsOn(c.control), Kit::FocusRings{}) << stopOf(c.control);
        c.control->setFocus(Qt::MouseFocusReason);
        EXPECT_EQ(Kit::focusRingsOn(c.control), Kit::FocusRings{}) << stopOf(c.control);
        // A ring that is on is seen along the edge: nothing of the control paints over it.
        if (c.rings.own || c.rings.kit) {
            const QPoint edge(c.control->width() / 2, 0);
            EXPECT_NE(c.control->grab().toImage().pixel(edge), ringed.pixel(edge))
                << stopOf(c.control);
        }
    }
}

// An idle window does no work: with the catalog shown and nothing happening (the search
// field not focused, the window inactive or active), no widget repaints and no timer ticks.
TEST_F(KeyboardWindow, AnIdleWindowDoesNoWork)
{
    struct Count : QObject
    {
        QStringList paints;
        QStringList timers;
        bool eventFilter(QObject *o, QEvent *e) override
        {
            // The object and its owners, so a report says whose timer ticked.
            const auto name = [o] {
                QString text;
                for (const QObject *at = o; at; at = at->parent()) {
                    if (!text.isEmpty())
                        text += u" in "_s;
                    text += QString::fromLatin1(at->metaObject()->className()) + u':' +
                            at->objectName();
                }
                return text;
            };
            if (e->type() == QEvent::Paint)
                paints.append(name());
            // Qt's font cache trims itself on a timer of its own once a process has drawn
            // many fonts (here, the earlier tests of this binary); it is not the window's. It
            // has no meta-object of its own, so only its type names it.
            else if (e->type() == QEvent::Timer &&
                     !std::string_view(typeid(*o).name()).ends_with("QFontCache"))
                timers.append(name());
            return false;
        }
    } count;
    const bool animations = Kit::animationsEnabled();
    Kit::setAnimationsEnabled(true);
    struct Restore
    {
        bool on;
        ~Restore() { Kit::setAnimationsEnabled(on); }
    } restore{animations};

    // Let the first appearance settle (the toolbar's two delayed passes, springs).
    QTest::qWait(1500);
    qApp->installEventFilter(&count);
    QTest::qWait(2500);
    qApp->removeEventFilter(&count);
    EXPECT_TRUE(count.paints.isEmpty()) << count.paints.join(u", "_s).toStdString();
    EXPECT_TRUE(count.timers.isEmpty()) << count.timers.join(u", "_s).toStdString();
    EXPECT_FALSE(root->sidebar()->searchField()->editor()->hasFocus());

    // Inactive, too.
    QWidget other;
    other.resize(200, 100);
    other.show();
    QApplication::setActiveWindow(&other);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&other));
    // As long a settle as the first appearance: on a loaded machine the deactivation's own
    // delayed passes can land late.
    QTest::qWait(1500);
    count.paints.clear();
    count.timers.clear();
    qApp->installEventFilter(&count);
    QTest::qWait(2500);
    qApp->removeEventFilter(&count);
    EXPECT_TRUE(count.paints.isEmpty()) << count.paints.join(u", "_s).toStdString();
    EXPECT_TRUE(count.timers.isEmpty()) << count.timers.join(u", "_s).toStdString();
}

} // namespace
