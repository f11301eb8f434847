#include "Optarium/Kit/Keyboard.h"
#include "Optarium/Browser/BrowserRootView.h"
#include "Optarium/Browser/LensDetail/LensDetailView.h"
#include "Optarium/Browser/LensTable/LensTable.h"
#include "Optarium/Browser/LensTable/LensTableModel.h"
#include "Optarium/Browser/SeriesList/SeriesListView.h"
#include "Optarium/Browser/Sidebar/BrandSidebar.h"
#include "Optarium/Browser/Sidebar/SearchField.h"
#include "Optarium/Browser/Sidebar/SidebarBehaviour.h"
#include "Optarium/Browser/Sidebar/SidebarPinButton.h"
#include "Optarium/Browser/Toolbar/ChipButton.h"
#include "Optarium/Browser/Toolbar/FacetMenu.h"
#include "Optarium/Browser/Toolbar/OverflowRow.h"
#include "Optarium/Browser/Toolbar/PopoverFrame.h"
#include "Optarium/Browser/Toolbar/WindowToolbar.h"
#include "Optarium/Kit/AccessibleGuard.h"
#include "Optarium/Kit/AccessibleRole.h"
#include "Optarium/Kit/Motion.h"
#include "Optarium/Kit/QVButton.h"
#include "Optarium/Kit/QVSegmented.h"
#include "tests/app/browser/RootTestSupport.h"
#include "tests/app/support/AskingWindow.h"
#include "tests/app/support/Notifications.h"
#include "tests/app/support/Screenshots.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAccessible>
#include <QApplication>
#include <QDialog>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QTimerEvent>
#include <QVBoxLayout>
#include <QtGui/private/qguiapplication_p.h>
#include <qpa/qplatformaccessibility.h>
#include <qpa/qplatformintegration.h>
#include <qpa/qwindowsysteminterface.h>
#include <string_view>
#include <typeinfo>

#include <algorithm>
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
    virtual LensCore::CatalogSnapshot catalog() const { return RootTest::realisticCatalog(); }

    void SetUp() override
    {
        env.load(catalog());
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
    // The one open card is in the list's layout, which it joins a turn after it opens.
    bool cardLaidOut() const
    {
        const QSet<QString> open = env.store.expanded();
        return open.size() == 1 && list()->rowRect(u"card:"_s + *open.cbegin()).has_value();
    }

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
    EXPECT_TRUE(QTest::qWaitFor([&] {
        return root->sidebar()->selection() == std::make_optional(QSet<QString>{key});
    })) << "Return presses the row";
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
    QTRY_VERIFY(cardLaidOut());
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
    SidebarBehaviour *behaviour = root->sidebarBehaviour();
    OverflowRow *row = toolbar()->chipRowLayout();
    QTRY_VERIFY(!behaviour->sidebarVisible() && row->isPlaced(toolbar()->moreChip()));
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
    QTRY_VERIFY(std::all_of(parked.cbegin(), parked.cend(),
                            [&](QWidget *chip) { return row->isPlaced(chip); }));
    for (QWidget *chip : parked) {
        EXPECT_TRUE(row->isPlaced(chip)) << chip->objectName().toStdString();
        EXPECT_FALSE(invisible(chip)) << chip->objectName().toStdString();
        EXPECT_TRUE(root->tabChain().contains(chip) || !Kit::isTabStop(chip));
    }
}

// The window opens with the focus on no control: a key pressed before the user went anywhere
// does nothing and no ring shows. The first Tab reaches the first control, Shift+Tab the last.
// A screen reader's focus action (AT-SPI's GrabFocus) takes the focus where the reader asks,
// from the Focal chip: the sidebar's search field, and the view-mode segment not chosen, where
// the next Space chooses it.
TEST_F(KeyboardWindow, AReadersFocusActionMovesTheFocus)
{
    // The application's own interfaces, as it installs them before its first window.
    Kit::installAccessibleGuard();
    const auto grab = [](QWidget *widget) {
        QAccessibleInterface *node = QAccessible::queryAccessibleInterface(widget);
        QAccessibleActionInterface *actions = node ? node->actionInterface() : nullptr;
        if (!actions ||
            !actions->actionNames().contains(QAccessibleActionInterface::setFocusAction()))
            return false;
        actions->doAction(QAccessibleActionInterface::setFocusAction());
        QCoreApplication::processEvents();
        return true;
    };
    QWidget *chip = toolbar()->focalChip();
    auto *search = root->findChild<QLineEdit *>(u"searchEditor"_s);
    auto *viewMode = toolbar()->findChild<Kit::QVSegmented *>(u"viewModeToggle"_s);
    ASSERT_NE(search, nullptr);
    ASSERT_NE(viewMode, nullptr);
    ASSERT_TRUE(search->isVisible());
    Kit::forgetAccessibleInterface(search);

    chip->setFocus(Qt::TabFocusReason);
    ASSERT_EQ(focus(), chip);
    ASSERT_TRUE(grab(search));
    EXPECT_EQ(focus(), search);

    chip->setFocus(Qt::TabFocusReason);
    const int chosen = viewMode->selectedIndex();
    QAbstractButton *other = viewMode->segmentButton(chosen == 0 ? 1 : 0);
    ASSERT_TRUE(grab(other));
    EXPECT_EQ(focus(), other);
    QTest::keyClick(other, Qt::Key_Space);
    EXPECT_EQ(viewMode->selectedIndex(), chosen == 0 ? 1 : 0);
}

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
// A click takes the ring away, the focus staying.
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
        // The user on the keyboard, the control reached as Tab reaches it.
        QTest::keyClick(focus(), Qt::Key_Tab);
        c.control->setFocus(Qt::TabFocusReason);
        ASSERT_EQ(focus(), c.control) << stopOf(c.control);
        EXPECT_EQ(Kit::focusRingsOn(c.control), c.rings) << stopOf(c.control);
        if (!c.shot.isEmpty())
            OptariumTest::shoot(root.get(), c.shot);
        const QImage ringed = c.control->grab().toImage();
        // The ring goes with the focus, and with a click elsewhere (on the toolbar's
        // background) that leaves the focus where it is.
        c.control->clearFocus();
        EXPECT_EQ(Kit::focusRingsOn(c.control), Kit::FocusRings{}) << stopOf(c.control);
        c.control->setFocus(Qt::OtherFocusReason);
        EXPECT_EQ(Kit::focusRingsOn(c.control), c.rings) << stopOf(c.control);
        QTest::mouseClick(root->toolbar(), Qt::LeftButton, {},
                          QPoint(root->toolbar()->width() / 2, 2));
        ASSERT_EQ(focus(), c.control) << stopOf(focus());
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
            // Qt's font and pixmap caches trim themselves on timers of their own once a
            // process has drawn many fonts or cached pixmaps (here, the earlier tests of this
            // binary, in whatever order they ran); they are not the window's. The font cache
            // has no meta-object of its own, so only its type names it.
            else if (e->type() == QEvent::Timer &&
                     !std::string_view(typeid(*o).name()).ends_with("QFontCache") &&
                     std::string_view(o->metaObject()->className()) != "QPMCache")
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

// Forty brands of one lens each: the brand list scrolls.
LensCore::CatalogSnapshot manyBrands()
{
    StoreTest::SnapshotBuilder b;
    for (int i = 1; i <= 40; ++i) {
        const QString number = u"%1"_s.arg(i, 2, 10, QChar(u'0'));
        const QString key = u"brand"_s + number;
        b.brand(key, u"Brand "_s + number);
        b.series({.stableKey = key + u"-s"_s, .manufacturerKey = key, .displayName = u"Series"_s});
        b.lens({.stableKey = key + u"-l"_s,
                .manufacturerKey = key,
                .seriesKey = key + u"-s"_s,
                .displayName = u"Lens"_s});
    }
    return b.build();
}

class ManyBrandsWindow : public KeyboardWindow
{
protected:
    LensCore::CatalogSnapshot catalog() const override { return manyBrands(); }
};

// End scrolls the brand list to its last row; Tab keeps the reading order all the same, both
// ways, and a stop of the list's content comes into view as Tab reaches it.
TEST_F(ManyBrandsWindow, TabKeepsTheReadingOrderAfterEndScrollsTheBrandList)
{
    auto *scroll = root->sidebar()->findChild<QScrollArea *>(u"brandScroll"_s);
    ASSERT_NE(scroll, nullptr);
    const auto inView = [scroll](QWidget *w) {
        if (!scroll->widget()->isAncestorOf(w))
            return true;
        return scroll->viewport()->rect().contains(
            QRect(w->mapTo(scroll->viewport(), QPoint(0, 0)), w->size()));
    };
    // The window opens holding the focus itself; the first Tab reaches Settings.
    QTest::keyClick(focus(), Qt::Key_Tab);
    QWidget *settings = focus();
    ASSERT_EQ(stopOf(settings), (Stop{u"Settings"_s, button}));
    const QList<QWidget *> before = walk(true);
    QWidget *all = root->sidebar()->rowFor(QString());
    ASSERT_TRUE(before.contains(all));

    all->setFocus(Qt::TabFocusReason);
    QTest::keyClick(focus(), Qt::Key_End);
    QWidget *last = focus();
    ASSERT_EQ(last, root->sidebar()->rowFor(u"brand40"_s));
    ASSERT_GT(scroll->verticalScrollBar()->value(), 0) << "the list scrolled to its end";

    // The same stops, the list's now standing on its last row.
    QList<QWidget *> expected = before;
    expected.replace(expected.indexOf(all), last);
    for (const bool forward : {true, false}) {
        SCOPED_TRACE(forward ? "Tab" : "Shift+Tab");
        settings->setFocus(Qt::TabFocusReason);
        QList<QWidget *> seen;
        for (qsizetype i = 0; i < expected.size(); ++i) {
            QTest::keyClick(focus(), Qt::Key_Tab, forward ? Qt::NoModifier : Qt::ShiftModifier);
            seen.append(focus());
            EXPECT_TRUE(inView(focus())) << "out of sight: " << stopOf(focus());
            if (forward && focus()->objectName() == u"brandCheckboxesButton"_s)
                OptariumTest::shoot(root.get(), u"keyboard-brand-list-header-after-end"_s);
        }
        if (!forward) {
            std::reverse(seen.begin(), seen.end());
            seen.append(seen.takeFirst());
        }
        EXPECT_EQ(stops(seen), stops(expected));
    }
}

// A sidebar that goes away with the focus inside hands it to the pin button, which brings the
// sidebar back: whichever way it went and wherever in it the focus was.
TEST_F(KeyboardWindow, FocusInACollapsingSidebarGoesToThePinButton)
{
    SidebarBehaviour *behaviour = root->sidebarBehaviour();
    // A notice, so the banner's close button is there for the focus to fall to.
    LensCore::DataUpdateNotice notice;
    notice.lensesAdded = 3;
    notice.totalLenses = 10;
    env.store.setDataNotice(notice);
    QCoreApplication::processEvents();
    struct Case
    {
        const char *name;
        bool inSearch;
        bool byNarrowing;
    };
    const Case cases[]{
        {"a brand row, unpinned with the mouse", false, false},
        {"the search field, unpinned with the mouse", true, false},
        {"a brand row, the window narrowed", false, true},
        {"the search field, the window narrowed", true, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        root->resize(1320, 840);
        behaviour->setSidebarPinned(true);
        ASSERT_TRUE(
            QTest::qWaitFor([&] { return behaviour->sidebarPinned() && !behaviour->hoverOpen(); }));
        QWidget *start = c.inSearch
                             ? static_cast<QWidget *>(root->sidebar()->searchField()->editor())
                             : root->sidebar()->rowFor(QString());
        start->setFocus(Qt::TabFocusReason);
        ASSERT_EQ(focus(), start);
        if (c.byNarrowing)
            root->resize(1000, 840);
        else
            QTest::mouseClick(root->pinButton(), Qt::LeftButton);
        EXPECT_TRUE(QTest::qWaitFor([&] { return !behaviour->sidebarVisible(); }));
        EXPECT_TRUE(QTest::qWaitFor([&] { return !root->sidebar()->isVisible(); }));
        QTest::qWait(SidebarBehaviour::hoverCloseMs + 50);
        EXPECT_EQ(focus(), root->pinButton()) << stopOf(focus());
        EXPECT_EQ(stopOf(focus()), (Stop{u"Pin sidebar"_s, button}));
    }
    OptariumTest::shoot(root.get(), u"keyboard-collapsed-sidebar-focus"_s);
}

// Accessibility on as a screen reader's bridge turns it on, so Qt sends its events; what it
// sends is kept in `heard`.
struct AccessibilityListener
{
    static inline QList<QPair<QAccessible::Event, QObject *>> heard;

    AccessibilityListener()
    {
        heard.clear();
        previous = QAccessible::installUpdateHandler([](QAccessibleEvent *event) {
            heard.append({event->type(), event->object()});
        });
        platform = QGuiApplicationPrivate::platformIntegration()->accessibility();
        if (platform)
            platform->setActive(true);
        QAccessible::setActive(true);
    }
    ~AccessibilityListener()
    {
        QAccessible::installUpdateHandler(previous);
        QAccessible::setActive(false);
        if (platform)
            platform->setActive(false);
    }
    QAccessible::UpdateHandler previous = nullptr;
    QPlatformAccessibility *platform = nullptr;
};

// A screen reader hears only what is shown: picking a lens in the series list opens the
// pane and tells nothing of the hidden lens table, whose cells read neither focused nor
// selected. Shown, the table has the lens selected.
TEST_F(KeyboardWindow, TheHiddenLensTableReportsNoFocus)
{
    AccessibilityListener listening;
    auto &heard = AccessibilityListener::heard;
    ASSERT_TRUE(QAccessible::isActive()) << "this platform has no accessibility";
    LensTable *table = root->lensTable();
    const auto fromTable = [table](QObject *o) {
        auto *w = qobject_cast<QWidget *>(o);
        return w && (w == table || table->isAncestorOf(w));
    };
    // Picked in the table first, then the series list shown again.
    env.settings->setValue(u"viewMode"_s, u"lenses"_s);
    ASSERT_TRUE(table->isVisible());
    QTest::mouseClick(table->viewport(), Qt::LeftButton, {},
                      table->visualRect(table->model()->index(1, 1)).center());
    ASSERT_TRUE(root->selectedLens().has_value());
    root->closeDetail();
    env.settings->setValue(u"viewMode"_s, u"series"_s);
    ASSERT_FALSE(table->isVisible());
    heard.clear();

    list()->setFocus(Qt::TabFocusReason);
    QTest::keyClick(list(), Qt::Key_Return);
    QTRY_VERIFY(cardLaidOut());
    QTest::keyClick(list(), Qt::Key_Down);
    QTest::keyClick(list(), Qt::Key_Return);
    ASSERT_TRUE(root->selectedLens().has_value());
    const QString picked = *root->selectedLens();
    QCoreApplication::processEvents();

    for (const auto &[type, object] : std::as_const(heard))
        EXPECT_FALSE(fromTable(object)) << "event 0x" << std::hex << int(type);
    for (const auto &[type, object] : std::as_const(heard))
        EXPECT_FALSE(type == QAccessible::Focus && object != list()) << "only the list has focus";
    QAccessibleInterface *tableIface = QAccessible::queryAccessibleInterface(table);
    ASSERT_NE(tableIface, nullptr);
    for (int i = 0; i < tableIface->childCount(); ++i) {
        QAccessibleInterface *cell = tableIface->child(i);
        if (!cell)
            continue;
        EXPECT_FALSE(cell->state().focused) << i;
        EXPECT_FALSE(cell->state().selected) << i;
    }

    // Shown from the toolbar, the table holds the pick and leaves the focus where it is.
    QWidget *viewMode = toolbar()->findChild<QWidget *>(u"viewModeToggle"_s);
    ASSERT_NE(viewMode, nullptr);
    Kit::tabStops(viewMode).value(0)->setFocus(Qt::TabFocusReason);
    heard.clear();
    env.settings->setValue(u"viewMode"_s, u"lenses"_s);
    ASSERT_TRUE(table->isVisible());
    const QModelIndexList rows = table->selectionModel()->selectedRows();
    ASSERT_EQ(rows.size(), 1);
    EXPECT_EQ(rows.first().data(LensTableModel::LensIdRole).toString(), picked);
    EXPECT_FALSE(table->hasFocus());
    for (const auto &[type, object] : std::as_const(heard))
        EXPECT_FALSE(type == QAccessible::Focus && fromTable(object));
}

// How the platform hands on a key held down: its press, a repeat every 40 ms, its release.
enum class Repeats {
    // A release and a press each, both marked as repeats.
    marked,
    // A release and a press at one instant, neither marked: an X server sends each repeat so,
    // and Qt marks the pair only when it reads the press together with the release.
    unmarked,
    // Both in one hold, as a real X server's repeats come: the first marked, the rest not.
    mixed,
    // Presses alone, with no release between them (a server that reports repeats so).
    pressesOnly,
    // Unmarked, as a busy machine's X server sends them, while a screen reader listens:
    // Qt's accessibility bridge holds every press and release until the reader lets it
    // through, then hands on a copy without its time, turns later, while the platform's
    // next presses are already offered as shortcuts.
    readerCopies,
};

const char *repeatsName(Repeats r)
{
    switch (r) {
    case Repeats::marked:
        return "Marked";
    case Repeats::unmarked:
        return "Unmarked";
    case Repeats::mixed:
        return "Mixed";
    case Repeats::pressesOnly:
        return "PressesOnly";
    case Repeats::readerCopies:
        return "ReaderCopies";
    }
    return "";
}

void PrintTo(Repeats r, std::ostream *os)
{
    *os << repeatsName(r);
}

// What Qt 6.4's accessibility bridge does with every key while a screen reader listens:
// takes the event the platform sent and, once the reader has answered, posts a copy (with no
// time) to the same object; or, for the first `keep` key events (presses and releases), the
// reader keeps them and no copy follows.
class ReaderBridge : public QObject
{
public:
    explicit ReaderBridge(int keep = 0) : m_keep(keep) { qApp->installEventFilter(this); }
    ~ReaderBridge() override { handedOn(); }

    // Waits until every key let through has been handed on.
    bool handedOn()
    {
        if (!QTest::qWaitFor([this] { return m_pending == 0; }))
            return false;
        QCoreApplication::sendPostedEvents();
        return true;
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (!event->spontaneous() ||
            (event->type() != QEvent::KeyPress && event->type() != QEvent::KeyRelease))
            return false;
        if (m_keep > 0) {
            --m_keep;
            return true;
        }
        const auto *key = static_cast<QKeyEvent *>(event);
        auto *copy = new QKeyEvent(key->type(), key->key(), key->modifiers(), key->nativeScanCode(),
                                   key->nativeVirtualKey(), key->nativeModifiers(), key->text(),
                                   key->isAutoRepeat(), key->count());
        ++m_pending;
        QTimer::singleShot(15, this, [this, watched = QPointer<QObject>(watched), copy] {
            --m_pending;
            if (watched)
                QCoreApplication::postEvent(watched, copy);
            else
                delete copy;
        });
        return true;
    }

private:
    int m_keep;
    int m_pending = 0;
};

// Sends one key event as the window system delivers it, at `time`, to the window that has
// the keyboard (or `window`).
void sendKey(QWidget *window, ulong time, QEvent::Type type, Qt::Key key, bool repeat)
{
    // X's key codes.
    static const QHash<Qt::Key, std::pair<QString, quint32>> keys{
        {Qt::Key_Space, {u" "_s, 65}}, {Qt::Key_Return, {u"\r"_s, 36}},
        {Qt::Key_Tab, {u"\t"_s, 23}},  {Qt::Key_D, {u"d"_s, 40}},
        {Qt::Key_E, {u"e"_s, 26}},     {Qt::Key_F, {u"f"_s, 41}},
        {Qt::Key_G, {u"g"_s, 42}}};
    const auto &[text, scanCode] = keys.value(key);
    QWindow *target =
        QGuiApplication::focusWindow() ? QGuiApplication::focusWindow() : window->windowHandle();
    QWindowSystemInterface::handleExtendedKeyEvent(target, time, type, key, Qt::NoModifier,
                                                   scanCode, key, 0, text, repeat);
    QWindowSystemInterface::flushWindowSystemEvents();
}

ulong platformClock = 1000000;

// Holds `key` on the focused control as the window system delivers it, with the platform's
// timestamps.
void hold(QWidget *window, Qt::Key key, Repeats repeats)
{
    platformClock += 10000;
    std::unique_ptr<ReaderBridge> reader;
    if (repeats == Repeats::readerCopies)
        reader = std::make_unique<ReaderBridge>();
    const auto send = [&](QEvent::Type type, bool repeat) {
        sendKey(window, platformClock, type, key, repeat);
    };
    send(QEvent::KeyPress, false);
    platformClock += 500;
    for (int i = 0; i < 12; ++i, platformClock += 40) {
        const bool marked = repeats == Repeats::marked || (repeats == Repeats::mixed && i < 4);
        if (repeats != Repeats::pressesOnly)
            send(QEvent::KeyRelease, marked);
        send(QEvent::KeyPress, marked);
        // The copies come back while the key is still held.
        if (reader) {
            EXPECT_TRUE(reader->handedOn());
        }
    }
    send(QEvent::KeyRelease, false);
    if (reader) {
        EXPECT_TRUE(reader->handedOn());
    }
}

struct HeldKeyCase
{
    const char *name;
    enum Target {
        seriesRow,
        lensLine,
        columnHeader,
        button,
        // A toggle: "Collapse sidebar".
        toggleButton,
        // A chip whose popover puts the focus into a field: Focal.
        popoverChip,
        // A button that opens a window-modal question.
        dialogButton,
    } target;
    Qt::Key key;
};

void PrintTo(const HeldKeyCase &c, std::ostream *os)
{
    *os << c.name;
}

// Whether a click is still showing on some button: its press went down and its click has not
// come yet.
bool aButtonIsDown()
{
    const QList<QWidget *> widgets = QApplication::allWidgets();
    return std::any_of(widgets.cbegin(), widgets.cend(), [](const QWidget *w) {
        const auto *button = qobject_cast<const QAbstractButton *>(w);
        return button && button->isDown();
    });
}

class HeldKey : public KeyboardWindow,
                public ::testing::WithParamInterface<std::tuple<HeldKeyCase, Repeats>>
{};

// A held Space or Return acts once, where it was pressed, however the platform marks its
// repeats: a series row opens its card and leaves it open, a lens line is chosen once, a
// column header sorts once, a button is pressed once (Return, which the kit turns into a
// press, and Space, whose release Qt turns into a click). Its repeats reach nothing the press
// opened: no space is typed into the focal popover's field, the question "Sign out…" asks
// stays open with its Cancel unpressed.
TEST_P(HeldKey, ActsOnce)
{
    const auto &[c, repeats] = GetParam();
    QWidget *target = list();
    QWidget *window = root.get();
    std::unique_ptr<QSignalSpy> acted;
    std::unique_ptr<AskingWindow> asking;
    // Whether holding it again acts again, where it was.
    bool again = true;
    switch (c.target) {
    case HeldKeyCase::seriesRow:
        list()->setFocus(Qt::TabFocusReason);
        acted = std::make_unique<QSignalSpy>(&env.store, &CatalogStore::expandedChanged);
        break;
    case HeldKeyCase::lensLine:
        list()->setFocus(Qt::TabFocusReason);
        QTest::keyClick(list(), Qt::Key_Return);
        ASSERT_TRUE(QTest::qWaitFor([&] { return cardLaidOut(); }));
        QTest::keyClick(list(), Qt::Key_Down);
        acted = std::make_unique<QSignalSpy>(list(), &SeriesListView::lensChosen);
        break;
    case HeldKeyCase::columnHeader:
        env.settings->setValue(u"viewMode"_s, u"lenses"_s);
        target = root->lensTable()->horizontalHeader();
        target->setFocus(Qt::TabFocusReason);
        acted = std::make_unique<QSignalSpy>(static_cast<QHeaderView *>(target),
                                             &QHeaderView::sectionClicked);
        break;
    case HeldKeyCase::button:
        target = root->tabChain().first();
        target->setFocus(Qt::TabFocusReason);
        acted = std::make_unique<QSignalSpy>(root.get(), &BrowserRootView::settingsRequested);
        break;
    case HeldKeyCase::toggleButton:
        target = root->pinButton();
        target->setFocus(Qt::TabFocusReason);
        acted = std::make_unique<QSignalSpy>(root->pinButton(), &SidebarPinButton::pinRequested);
        break;
    case HeldKeyCase::popoverChip:
        target = toolbar()->focalChip();
        target->setFocus(Qt::TabFocusReason);
        acted = std::make_unique<QSignalSpy>(toolbar()->focalChip(), &QAbstractButton::clicked);
        again = false;
        break;
    case HeldKeyCase::dialogButton:
        asking = std::make_unique<AskingWindow>();
        ASSERT_TRUE(asking->showActive());
        window = &asking->window;
        target = asking->signOut;
        target->setFocus(Qt::TabFocusReason);
        acted = std::make_unique<QSignalSpy>(asking->signOut, &QAbstractButton::clicked);
        again = false;
        break;
    }
    ASSERT_TRUE(target->hasFocus());
    hold(window, c.key, repeats);
    // A press on a button shows before it acts: its click comes once the button is up.
    EXPECT_TRUE(QTest::qWaitFor([&] { return acted->size() >= 1 && !aButtonIsDown(); }));
    EXPECT_EQ(acted->size(), 1);
    switch (c.target) {
    case HeldKeyCase::seriesRow:
        EXPECT_EQ(env.store.expanded().size(), 1) << "the card stays open";
        break;
    case HeldKeyCase::toggleButton:
        EXPECT_FALSE(root->sidebarBehaviour()->sidebarPinned()) << "collapsed, and stays so";
        break;
    case HeldKeyCase::popoverChip: {
        ASSERT_TRUE(toolbar()->showFocal()) << "the popover stays open";
        auto *field = toolbar()->focalPopover()->findChild<QLineEdit *>(u"focalMinField"_s);
        ASSERT_NE(field, nullptr);
        EXPECT_EQ(field->text(), QString()) << "nothing typed into " << stopOf(field);
        break;
    }
    case HeldKeyCase::dialogButton:
        EXPECT_EQ(asking->asked, 1);
        EXPECT_TRUE(asking->question && asking->question->isVisible()) << "the question stays";
        EXPECT_EQ(asking->cancelled, 0);
        break;
    default:
        break;
    }
    if (!again)
        return;
    // The next press acts again.
    ASSERT_TRUE(target->hasFocus()) << stopOf(focus());
    hold(window, c.key, repeats);
    EXPECT_TRUE(QTest::qWaitFor([&] { return acted->size() >= 2 && !aButtonIsDown(); }));
    EXPECT_EQ(acted->size(), 2);
}

INSTANTIATE_TEST_SUITE_P(
    Keys, HeldKey,
    ::testing::Combine(
        ::testing::Values(
            HeldKeyCase{"SeriesRowSpace", HeldKeyCase::seriesRow, Qt::Key_Space},
            HeldKeyCase{"SeriesRowReturn", HeldKeyCase::seriesRow, Qt::Key_Return},
            HeldKeyCase{"LensLineReturn", HeldKeyCase::lensLine, Qt::Key_Return},
            HeldKeyCase{"LensLineSpace", HeldKeyCase::lensLine, Qt::Key_Space},
            HeldKeyCase{"ColumnHeaderSpace", HeldKeyCase::columnHeader, Qt::Key_Space},
            HeldKeyCase{"ColumnHeaderReturn", HeldKeyCase::columnHeader, Qt::Key_Return},
            HeldKeyCase{"ButtonReturn", HeldKeyCase::button, Qt::Key_Return},
            HeldKeyCase{"ToggleButtonSpace", HeldKeyCase::toggleButton, Qt::Key_Space},
            HeldKeyCase{"ToggleButtonReturn", HeldKeyCase::toggleButton, Qt::Key_Return},
            HeldKeyCase{"PopoverChipSpace", HeldKeyCase::popoverChip, Qt::Key_Space},
            HeldKeyCase{"PopoverChipReturn", HeldKeyCase::popoverChip, Qt::Key_Return},
            HeldKeyCase{"DialogButtonSpace", HeldKeyCase::dialogButton, Qt::Key_Space},
            HeldKeyCase{"DialogButtonReturn", HeldKeyCase::dialogButton, Qt::Key_Return}),
        ::testing::Values(Repeats::marked, Repeats::unmarked, Repeats::mixed, Repeats::pressesOnly,
                          Repeats::readerCopies)),
    [](const auto &info) {
        return std::string(std::get<0>(info.param).name) + repeatsName(std::get<1>(info.param));
    });

// Return on "Sign out…" opens its question; the release goes to the window the question
// blocks, and Qt drops it. True once the question is the active window.
bool askDroppingTheRelease(AskingWindow &asking)
{
    if (!asking.showActive())
        return false;
    asking.signOut->setFocus(Qt::TabFocusReason);
    platformClock += 10000;
    sendKey(&asking.window, platformClock, QEvent::KeyPress, Qt::Key_Return, false);
    if (!QTest::qWaitFor([&] { return asking.question && asking.question->isVisible(); }))
        return false;
    QWindowSystemInterface::handleExtendedKeyEvent(
        asking.window.windowHandle(), platformClock + 120, QEvent::KeyRelease, Qt::Key_Return,
        Qt::NoModifier, 36, Qt::Key_Return, 0, u"\r"_s, false);
    QWindowSystemInterface::flushWindowSystemEvents();
    return QTest::qWaitForWindowActive(asking.question.data());
}

// A release Qt drops: Return on "Sign out…" opens its window-modal question, and the release
// goes to the window the question now blocks. The key is up all the same: Return in the
// question presses its default button, and Return on "Sign out…" asks again. Pressed at once
// (well within a repeat delay), or after the question was closed with Escape.
class ReleaseLost : public ::testing::TestWithParam<bool>
{};

TEST_P(ReleaseLost, TheNextPressActs)
{
    const bool escape = GetParam();
    AskingWindow asking;
    ASSERT_TRUE(askDroppingTheRelease(asking));
    QPointer<QMessageBox> question = asking.question;
    if (escape) {
        QTest::keyClick(question->focusWidget(), Qt::Key_Escape);
        ASSERT_TRUE(QTest::qWaitFor([&] { return question.isNull(); }));
    } else {
        platformClock += 400;
        sendKey(question, platformClock, QEvent::KeyPress, Qt::Key_Return, false);
        sendKey(question, platformClock + 60, QEvent::KeyRelease, Qt::Key_Return, false);
        EXPECT_TRUE(QTest::qWaitFor([&] { return question.isNull(); })) << "Cancel acts";
        EXPECT_EQ(asking.cancelled, 1);
    }
    // The offscreen platform has no window manager to make it active again.
    QApplication::setActiveWindow(&asking.window);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&asking.window));
    ASSERT_TRUE(asking.signOut->hasFocus());
    platformClock += 400;
    sendKey(&asking.window, platformClock, QEvent::KeyPress, Qt::Key_Return, false);
    sendKey(&asking.window, platformClock + 60, QEvent::KeyRelease, Qt::Key_Return, false);
    EXPECT_TRUE(QTest::qWaitFor([&] { return asking.asked == 2; })) << "asks again";
    if (asking.question)
        asking.question->close();
}

INSTANTIATE_TEST_SUITE_P(Keys, ReleaseLost, ::testing::Values(false, true), [](const auto &info) {
    return std::string(info.param ? "ClosedWithEscape" : "ReturnInTheQuestion");
});

// Presses `key` at `time` and releases it 60 ms later, as the window system delivers them.
void tap(QWidget *window, ulong time, Qt::Key key)
{
    sendKey(window, time, QEvent::KeyPress, key, false);
    sendKey(window, time + 60, QEvent::KeyRelease, key, false);
}

class KeptKey : public KeyboardWindow, public ::testing::WithParamInterface<Qt::Key>
{};

// A screen reader keeps a press of the key and its release (a command of its own, learn
// mode): every later press acts, two of them 0.3 s apart and a third 2 s later, and a space
// typed into a field arrives.
TEST_P(KeptKey, CostsNoLaterPress)
{
    const Qt::Key key = GetParam();
    QWidget *button = root->tabChain().first();
    button->setFocus(Qt::TabFocusReason);
    QSignalSpy acted(root.get(), &BrowserRootView::settingsRequested);
    ReaderBridge reader(2);
    platformClock += 10000;
    const ulong start = platformClock;
    tap(root.get(), start, key);
    ASSERT_TRUE(reader.handedOn());
    const QList<ulong> presses{300, 600, 2600};
    for (qsizetype i = 0; i < presses.size(); ++i) {
        tap(root.get(), start + presses[i], key);
        ASSERT_TRUE(QTest::qWaitFor([&] { return acted.size() == i + 1; }))
            << "press " << i + 1 << " at " << presses[i] << " ms";
    }
    QLineEdit *field = root->findChild<SearchField *>()->editor();
    field->setFocus(Qt::TabFocusReason);
    ulong at = start + 3000;
    for (Qt::Key k : {Qt::Key_D, Qt::Key_Space, Qt::Key_E, Qt::Key_Space, Qt::Key_F, Qt::Key_Space,
                      Qt::Key_G}) {
        tap(root.get(), at += 150, k);
        ASSERT_TRUE(reader.handedOn());
    }
    EXPECT_EQ(field->text(), u"d e f g"_s);
    EXPECT_TRUE(QTest::qWaitFor([] { return !aButtonIsDown(); }));
    EXPECT_EQ(acted.size(), 3) << "nothing later";
}

INSTANTIATE_TEST_SUITE_P(Keys, KeptKey, ::testing::Values(Qt::Key_Space, Qt::Key_Return),
                         [](const auto &info) {
                             return std::string(info.param == Qt::Key_Space ? "Space" : "Return");
                         });

// Return held on "Sign out…" while a screen reader listens, its first repeat unmarked after
// the platform's delay of 660 ms, when the question it opened is in front: asked once, and
// nothing in the question is pressed.
TEST(HeldReturnWithAReader, AsksOnceAndPressesNothingInTheQuestion)
{
    AskingWindow asking;
    ASSERT_TRUE(asking.showActive());
    asking.signOut->setFocus(Qt::TabFocusReason);
    ReaderBridge reader;
    platformClock += 10000;
    sendKey(&asking.window, platformClock, QEvent::KeyPress, Qt::Key_Return, false);
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return asking.question && asking.question->isActiveWindow(); }));
    QPointer<QMessageBox> question = asking.question;
    platformClock += 660;
    for (int i = 0; i < 10; ++i, platformClock += 40) {
        sendKey(&asking.window, platformClock, QEvent::KeyRelease, Qt::Key_Return, false);
        sendKey(&asking.window, platformClock, QEvent::KeyPress, Qt::Key_Return, false);
        ASSERT_TRUE(reader.handedOn());
    }
    sendKey(&asking.window, platformClock, QEvent::KeyRelease, Qt::Key_Return, false);
    ASSERT_TRUE(reader.handedOn());
    // A press shows before it acts.
    EXPECT_TRUE(QTest::qWaitFor([] { return !aButtonIsDown(); }));
    EXPECT_EQ(asking.asked, 1);
    EXPECT_TRUE(question && question->isVisible()) << "the question stays";
    EXPECT_EQ(asking.cancelled, 0);
    if (question)
        question->close();
}

class QuickReturns : public KeyboardWindow, public ::testing::WithParamInterface<bool>
{};

// Return twice, 80 ms apart, on "Collapse sidebar" toggles it twice, with a screen reader
// listening or not: the second press clicks again while the first click still shows.
TEST_P(QuickReturns, EachPressActs)
{
    std::unique_ptr<ReaderBridge> reader;
    if (GetParam())
        reader = std::make_unique<ReaderBridge>();
    QWidget *pin = root->pinButton();
    pin->setFocus(Qt::TabFocusReason);
    QSignalSpy acted(root->pinButton(), &SidebarPinButton::pinRequested);
    const bool pinned = root->sidebarBehaviour()->sidebarPinned();
    platformClock += 10000;
    for (ulong at : {platformClock, platformClock + 80}) {
        sendKey(root.get(), at, QEvent::KeyPress, Qt::Key_Return, false);
        sendKey(root.get(), at + 10, QEvent::KeyRelease, Qt::Key_Return, false);
        if (reader) {
            ASSERT_TRUE(reader->handedOn());
        }
    }
    EXPECT_TRUE(QTest::qWaitFor([&] { return acted.size() == 2 && !aButtonIsDown(); }));
    ASSERT_EQ(acted.size(), 2);
    EXPECT_EQ(acted.at(0).at(0).toBool(), !pinned);
    EXPECT_EQ(acted.at(1).at(0).toBool(), pinned);
    EXPECT_TRUE(
        QTest::qWaitFor([&] { return root->sidebarBehaviour()->sidebarPinned() == pinned; }));
}

// The first of two quick Returns on "Sign out…" asks; the second reaches no question.
TEST(QuickReturnsOnSignOut, AskOnce)
{
    AskingWindow asking;
    ASSERT_TRUE(asking.showActive());
    asking.signOut->setFocus(Qt::TabFocusReason);
    platformClock += 10000;
    for (ulong at : {platformClock, platformClock + 80}) {
        sendKey(&asking.window, at, QEvent::KeyPress, Qt::Key_Return, false);
        sendKey(&asking.window, at + 10, QEvent::KeyRelease, Qt::Key_Return, false);
    }
    ASSERT_TRUE(QTest::qWaitFor([&] { return asking.question && asking.question->isVisible(); }));
    QPointer<QMessageBox> question = asking.question;
    EXPECT_TRUE(QTest::qWaitFor([] { return !aButtonIsDown(); }));
    EXPECT_EQ(asking.asked, 1);
    if (question)
        question->close();
}

INSTANTIATE_TEST_SUITE_P(Keys, QuickReturns, ::testing::Values(false, true), [](const auto &info) {
    return std::string(info.param ? "WithAReader" : "WithoutAReader");
});

class ReleaseLostWithAReader : public ::testing::TestWithParam<bool>
{};

// A release Qt drops at the window a question blocks (ReleaseLost) while a screen reader
// listens: the key is up all the same, and Return in the question acts, at once or after Tab.
TEST_P(ReleaseLostWithAReader, TheNextReturnActs)
{
    const bool tabFirst = GetParam();
    AskingWindow asking;
    ReaderBridge reader;
    ASSERT_TRUE(askDroppingTheRelease(asking));
    QPointer<QMessageBox> question = asking.question;
    QWidget *before = question->focusWidget();
    if (tabFirst) {
        tap(question, platformClock + 300, Qt::Key_Tab);
        ASSERT_TRUE(reader.handedOn());
        ASSERT_NE(question->focusWidget(), before);
    }
    tap(question, platformClock + 500, Qt::Key_Return);
    ASSERT_TRUE(reader.handedOn());
    EXPECT_TRUE(QTest::qWaitFor([&] { return question.isNull(); })) << "the question is answered";
    EXPECT_EQ(asking.asked, 1);
    EXPECT_EQ(asking.cancelled, tabFirst ? 0 : 1);
    if (question)
        question->close();
}

INSTANTIATE_TEST_SUITE_P(Keys, ReleaseLostWithAReader, ::testing::Values(false, true),
                         [](const auto &info) {
                             return std::string(info.param ? "AfterTab" : "AtOnce");
                         });

// Presses Tab until the focus reaches `target`, as a keyboard user gets there.
bool tabTo(QWidget *target)
{
    for (int i = 0; i < 80 && QApplication::focusWidget() != target; ++i)
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    return QApplication::focusWidget() == target;
}

struct RingBackCase
{
    const char *name;
    enum How {
        escapeFromPopover,
        popoverClosedByAClickOutside,
        popoverOpenedByAClickEscapeCloses,
        escapeFromMenu,
        otherWindowClosedWithEscape,
        otherWindowClosedByAClick,
        otherWindowActiveThenBack,
        sidebarCollapses,
        escapeInTheSidebarOverlay,
        sidebarUnpinnedByAClick,
        segmentChosenElsewhere,
        segmentChosenByAClick,
        reusedWindowReopenedByAClick,
        reusedWindowReopenedByAKey,
        selfDeletingDialogOpenedByAClickEscapeCloses,
        selfDeletingDialogOpenedByAKeyClosedByAClick,
    } how;
    bool ring;
};

void PrintTo(const RingBackCase &c, std::ostream *os)
{
    *os << c.name;
}

class RingBack : public KeyboardWindow, public ::testing::WithParamInterface<RingBackCase>
{};

// The ring follows the user, not the reason Qt gives for a focus change: focus that comes
// back or moves along while the user is on the keyboard shows its ring, also when a popup,
// another window or a collapsing sidebar moved it; after a click it shows none.
TEST_P(RingBack, ShowsWhileTheUserIsOnTheKeyboard)
{
    const RingBackCase &c = GetParam();
    QWidget *expected = nullptr;
    QWidget *chip = toolbar()->facetMenu(Facet::type);
    auto *viewMode = toolbar()->findChild<Kit::QVSegmented *>(u"viewModeToggle"_s);
    ASSERT_NE(viewMode, nullptr);
    // A window of the application's own, as Settings is: it opens on its first control.
    QWidget other;
    other.resize(240, 120);
    auto *closeButton = new QPushButton(u"Close"_s, &other);
    QObject::connect(closeButton, &QPushButton::clicked, &other, &QWidget::close);
    Kit::closeWithKeys(&other);
    const auto visitOther = [&] {
        other.show();
        other.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&other));
        closeButton->setFocus(Qt::OtherFocusReason);
    };
    // The window manager activates the window left behind.
    const auto backToRoot = [&] {
        root->activateWindow();
        QApplication::setActiveWindow(root.get());
        ASSERT_TRUE(QTest::qWaitForWindowActive(root.get()));
    };
    // The gear opens a window, as it opens Settings: kept and shown again, or a question over
    // the window that deletes itself on close, as the sign-out question does.
    QWidget *gear = root->tabChain().first();
    QPointer<QDialog> question;
    bool selfDeleting = false;
    QObject::connect(root.get(), &BrowserRootView::settingsRequested, &other, [&] {
        if (!selfDeleting) {
            other.show();
            other.activateWindow();
            closeButton->setFocus(Qt::OtherFocusReason);
            return;
        }
        question = new QDialog(root.get());
        question->setAttribute(Qt::WA_DeleteOnClose);
        question->setWindowModality(Qt::WindowModal);
        auto *cancel = new QPushButton(u"Cancel"_s, question);
        QObject::connect(cancel, &QPushButton::clicked, question, &QDialog::reject);
        question->open();
        question->activateWindow();
    });
    // Opened by the gear, with a key or a click.
    const auto openWith = [&](bool key) {
        if (key) {
            ASSERT_TRUE(tabTo(gear));
            QTest::keyClick(gear, Qt::Key_Return);
        } else {
            QTest::mouseClick(gear, Qt::LeftButton);
        }
        ASSERT_TRUE(QTest::qWaitFor([&] {
            QWidget *opened = selfDeleting ? question.data() : &other;
            return opened && opened->isActiveWindow();
        }));
    };
    // Closed with Escape or by a click on its button.
    const auto closeWith = [&](bool key) {
        // The question may be deleted as soon as it is closed.
        QPointer<QWidget> opened = selfDeleting ? question.data() : &other;
        ASSERT_NE(opened, nullptr);
        if (key)
            QTest::keyClick(opened->focusWidget() ? opened->focusWidget() : opened.data(),
                            Qt::Key_Escape);
        else
            QTest::mouseClick(opened->findChild<QPushButton *>(), Qt::LeftButton);
        ASSERT_TRUE(!opened || !opened->isVisible());
    };
    // The window manager activates the window behind once the question is gone.
    const auto questionGone = [&] {
        ASSERT_TRUE(QTest::qWaitFor([&] { return question.isNull(); }));
        ASSERT_NO_FATAL_FAILURE(backToRoot());
    };
    // Active as the platform sees it, so a closing popup hands the activation back to it.
    root->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(root.get()));
    switch (c.how) {
    case RingBackCase::escapeFromPopover:
        ASSERT_TRUE(tabTo(chip));
        QTest::keyClick(chip, Qt::Key_Space);
        ASSERT_TRUE(QTest::qWaitFor([&] { return toolbar()->facetMenu(Facet::type)->isOpen(); }));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
        expected = chip;
        break;
    case RingBackCase::popoverClosedByAClickOutside: {
        ASSERT_TRUE(tabTo(chip));
        QTest::keyClick(chip, Qt::Key_Space);
        ASSERT_TRUE(QTest::qWaitFor([&] { return toolbar()->facetMenu(Facet::type)->isOpen(); }));
        QWidget *popup = QApplication::activePopupWidget();
        ASSERT_NE(popup, nullptr);
        QTest::mouseClick(popup, Qt::LeftButton, {}, QPoint(-200, 300));
        expected = chip;
        break;
    }
    case RingBackCase::popoverOpenedByAClickEscapeCloses:
        QTest::mouseClick(chip, Qt::LeftButton);
        ASSERT_TRUE(QTest::qWaitFor([&] { return toolbar()->facetMenu(Facet::type)->isOpen(); }));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
        expected = chip;
        break;
    case RingBackCase::escapeFromMenu:
        ASSERT_TRUE(tabTo(toolbar()->apertureChip()));
        QTest::keyClick(toolbar()->apertureChip(), Qt::Key_Space);
        ASSERT_TRUE(QTest::qWaitFor([&] { return toolbar()->apertureMenu()->isVisible(); }));
        QTest::keyClick(toolbar()->apertureMenu(), Qt::Key_Escape);
        ASSERT_TRUE(QTest::qWaitFor([&] { return !toolbar()->apertureMenu()->isVisible(); }));
        expected = toolbar()->apertureChip();
        break;
    case RingBackCase::otherWindowClosedWithEscape:
        ASSERT_TRUE(tabTo(chip));
        ASSERT_NO_FATAL_FAILURE(visitOther());
        QTest::keyClick(&other, Qt::Key_Escape);
        ASSERT_FALSE(other.isVisible());
        ASSERT_NO_FATAL_FAILURE(backToRoot());
        expected = chip;
        break;
    case RingBackCase::otherWindowClosedByAClick:
        ASSERT_TRUE(tabTo(chip));
        ASSERT_NO_FATAL_FAILURE(visitOther());
        QTest::mouseClick(closeButton, Qt::LeftButton);
        ASSERT_FALSE(other.isVisible());
        ASSERT_NO_FATAL_FAILURE(backToRoot());
        expected = chip;
        break;
    case RingBackCase::otherWindowActiveThenBack:
        ASSERT_TRUE(tabTo(chip));
        ASSERT_NO_FATAL_FAILURE(visitOther());
        ASSERT_NO_FATAL_FAILURE(backToRoot());
        expected = chip;
        break;
    case RingBackCase::sidebarCollapses:
        ASSERT_TRUE(tabTo(root->sidebar()->rowFor(QString())));
        root->resize(1000, 840);
        expected = root->pinButton();
        break;
    case RingBackCase::escapeInTheSidebarOverlay:
        root->resize(1000, 840);
        ASSERT_TRUE(QTest::qWaitFor([&] { return !root->sidebarBehaviour()->sidebarVisible(); }));
        QTest::keyClick(focus(), Qt::Key_F, Qt::ControlModifier);
        ASSERT_TRUE(
            QTest::qWaitFor([&] { return root->sidebar()->searchField()->editor()->hasFocus(); }));
        QTest::keyClick(focus(), Qt::Key_Escape);
        expected = root->pinButton();
        break;
    case RingBackCase::sidebarUnpinnedByAClick:
        ASSERT_TRUE(tabTo(root->sidebar()->rowFor(QString())));
        QTest::mouseClick(root->pinButton(), Qt::LeftButton);
        expected = root->pinButton();
        break;
    case RingBackCase::segmentChosenElsewhere:
        ASSERT_TRUE(tabTo(viewMode->segmentButton(viewMode->selectedIndex())));
        env.settings->setValue(u"viewMode"_s, u"lenses"_s);
        expected = viewMode->segmentButton(1);
        break;
    case RingBackCase::segmentChosenByAClick:
        ASSERT_TRUE(tabTo(viewMode->segmentButton(viewMode->selectedIndex())));
        QTest::mouseClick(viewMode->segmentButton(1), Qt::LeftButton);
        expected = viewMode->segmentButton(1);
        break;
    case RingBackCase::reusedWindowReopenedByAClick:
    case RingBackCase::reusedWindowReopenedByAKey: {
        // A visit with the one input, then opened again with the other.
        const bool key = c.how == RingBackCase::reusedWindowReopenedByAKey;
        ASSERT_NO_FATAL_FAILURE(openWith(!key));
        ASSERT_NO_FATAL_FAILURE(closeWith(!key));
        ASSERT_NO_FATAL_FAILURE(backToRoot());
        ASSERT_NO_FATAL_FAILURE(openWith(key));
        expected = closeButton;
        break;
    }
    case RingBackCase::selfDeletingDialogOpenedByAClickEscapeCloses:
    case RingBackCase::selfDeletingDialogOpenedByAKeyClosedByAClick: {
        selfDeleting = true;
        const bool key = c.how == RingBackCase::selfDeletingDialogOpenedByAClickEscapeCloses;
        // Reached by Tab, whichever input presses it.
        ASSERT_TRUE(tabTo(gear));
        ASSERT_NO_FATAL_FAILURE(openWith(!key));
        ASSERT_NO_FATAL_FAILURE(closeWith(key));
        ASSERT_NO_FATAL_FAILURE(questionGone());
        expected = gear;
        break;
    }
    }
    ASSERT_TRUE(QTest::qWaitFor([&] { return focus() == expected; }, 1500))
        << "the focus is on " << stopOf(focus()) << ", not " << stopOf(expected);
    // A closed popup leaves no active window on this platform; a window manager gives the
    // activation back to the window behind it.
    QTest::qWait(100);
    if (!expected->isActiveWindow()) {
        ASSERT_EQ(expected->window(), root.get());
        ASSERT_NO_FATAL_FAILURE(backToRoot());
    }
    ASSERT_EQ(focus(), expected) << stopOf(focus());
    const bool own = expected->property("kitOwnFocusRing").toBool();
    EXPECT_EQ(Kit::focusRingsOn(expected), (Kit::FocusRings{c.ring && own, c.ring && !own}))
        << stopOf(expected);
    OptariumTest::shoot(expected->window(), u"keyboard-ring-back-"_s + QString::fromLatin1(c.name));
}

INSTANTIATE_TEST_SUITE_P(
    Keys, RingBack,
    ::testing::Values(
        RingBackCase{"EscapeFromAPopover", RingBackCase::escapeFromPopover, true},
        RingBackCase{"PopoverClosedByAClickOutside", RingBackCase::popoverClosedByAClickOutside,
                     false},
        RingBackCase{"PopoverOpenedByAClickEscapeCloses",
                     RingBackCase::popoverOpenedByAClickEscapeCloses, true},
        RingBackCase{"EscapeFromAMenu", RingBackCase::escapeFromMenu, true},
        RingBackCase{"OtherWindowClosedWithEscape", RingBackCase::otherWindowClosedWithEscape,
                     true},
        RingBackCase{"OtherWindowClosedByAClick", RingBackCase::otherWindowClosedByAClick, false},
        RingBackCase{"OtherWindowActiveThenBack", RingBackCase::otherWindowActiveThenBack, true},
        RingBackCase{"SidebarCollapses", RingBackCase::sidebarCollapses, true},
        RingBackCase{"EscapeInTheSidebarOverlay", RingBackCase::escapeInTheSidebarOverlay, true},
        RingBackCase{"SidebarUnpinnedByAClick", RingBackCase::sidebarUnpinnedByAClick, false},
        RingBackCase{"SegmentChosenElsewhere", RingBackCase::segmentChosenElsewhere, true},
        RingBackCase{"SegmentChosenByAClick", RingBackCase::segmentChosenByAClick, false},
        // Kept between visits, the window takes the input that opens it each time.
        RingBackCase{"ReusedWindowReopenedByAClick", RingBackCase::reusedWindowReopenedByAClick,
                     false},
        RingBackCase{"ReusedWindowReopenedByAKey", RingBackCase::reusedWindowReopenedByAKey, true},
        // The window behind takes the input that closed the question, though the question is
        // gone by the time it is active again.
        RingBackCase{"SelfDeletingDialogOpenedByAClickEscapeCloses",
                     RingBackCase::selfDeletingDialogOpenedByAClickEscapeCloses, true},
        RingBackCase{"SelfDeletingDialogOpenedByAKeyClosedByAClick",
                     RingBackCase::selfDeletingDialogOpenedByAKeyClosedByAClick, false}),
    [](const auto &info) { return std::string(info.param.name); });

struct OverlayCase
{
    const char *name;
    enum From { searchField, brandRow } from;
    enum Leave { escape, tab, shiftTab } leave;
    bool pointerOver; // the pointer rests over the slid-open sidebar
    bool open;        // whether it is still open after the close check
};

void PrintTo(const OverlayCase &c, std::ostream *os)
{
    *os << c.name;
}

class SidebarOverlayKeys : public KeyboardWindow, public ::testing::WithParamInterface<OverlayCase>
{};

// The sidebar slid open with Ctrl+F over a collapsed rail can be left from the keyboard:
// Escape inside it closes it at once and puts the focus on "Pin sidebar"; the focus leaving
// it closes it unless the pointer rests over it, which keeps it open as before.
TEST_P(SidebarOverlayKeys, TheKeyboardClosesIt)
{
    const OverlayCase &c = GetParam();
    SidebarBehaviour *behaviour = root->sidebarBehaviour();
    root->resize(1000, 840);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !behaviour->sidebarVisible(); }));
    // Where the pointer rests, as the window last saw it.
    QTest::mouseMove(root->windowHandle(), c.pointerOver ? QPoint(120, 400) : QPoint(700, 400));
    QTest::keyClick(focus(), Qt::Key_F, Qt::ControlModifier);
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return root->sidebar()->searchField()->editor()->hasFocus(); }));
    ASSERT_TRUE(behaviour->hoverOpen());
    if (c.from == OverlayCase::brandRow) {
        QTest::keyClick(focus(), Qt::Key_Tab);
        QTest::keyClick(focus(), Qt::Key_Tab);
        ASSERT_TRUE(root->sidebar()->isAncestorOf(focus())) << stopOf(focus());
        ASSERT_NE(focus(), root->sidebar()->searchField()->editor());
    }
    switch (c.leave) {
    case OverlayCase::escape:
        QTest::keyClick(focus(), Qt::Key_Escape);
        EXPECT_FALSE(behaviour->hoverOpen()) << "at once";
        EXPECT_EQ(focus(), root->pinButton()) << stopOf(focus());
        break;
    case OverlayCase::tab:
    case OverlayCase::shiftTab:
        // Out of the sidebar, the way the key goes.
        for (int i = 0; i < 12 && root->sidebar()->isAncestorOf(focus()); ++i)
            QTest::keyClick(focus(), Qt::Key_Tab,
                            c.leave == OverlayCase::tab ? Qt::NoModifier : Qt::ShiftModifier);
        ASSERT_FALSE(root->sidebar()->isAncestorOf(focus()));
        break;
    }
    // The close check the focus leaving started runs before a timer as long started after it.
    bool checked = false;
    QTimer::singleShot(SidebarBehaviour::hoverCloseMs, Qt::PreciseTimer, [&] { checked = true; });
    ASSERT_TRUE(QTest::qWaitFor([&] { return checked; }));
    EXPECT_EQ(behaviour->hoverOpen(), c.open);
    EXPECT_TRUE(QTest::qWaitFor([&] { return root->sidebar()->isVisible() == c.open; }));
    if (!c.open) {
        EXPECT_FALSE(root->sidebar()->isAncestorOf(focus())) << stopOf(focus());
    }
    if (c.leave == OverlayCase::escape)
        OptariumTest::shoot(root.get(),
                            u"keyboard-overlay-escape-"_s + QString::fromLatin1(c.name));
}

INSTANTIATE_TEST_SUITE_P(
    Keys, SidebarOverlayKeys,
    ::testing::Values(
        OverlayCase{"EscapeInTheField", OverlayCase::searchField, OverlayCase::escape, false,
                    false},
        OverlayCase{"EscapeOnABrandRow", OverlayCase::brandRow, OverlayCase::escape, false, false},
        OverlayCase{"EscapeWithThePointerOver", OverlayCase::searchField, OverlayCase::escape, true,
                    false},
        OverlayCase{"ShiftTabOutOfTheField", OverlayCase::searchField, OverlayCase::shiftTab, false,
                    false},
        OverlayCase{"TabOutOfTheList", OverlayCase::brandRow, OverlayCase::tab, false, false},
        OverlayCase{"TabOutWithThePointerOver", OverlayCase::brandRow, OverlayCase::tab, true,
                    true}),
    [](const auto &info) { return std::string(info.param.name); });

// Choosing the lens the pane shows again (a second Return, a click) leaves the pane as it is:
// nothing is announced anew, nothing moves, its scroll position stays.
TEST_F(KeyboardWindow, ChoosingTheShownLensAgainChangesNothing)
{
    list()->setFocus(Qt::TabFocusReason);
    QTest::keyClick(list(), Qt::Key_Return);
    QTRY_VERIFY(cardLaidOut());
    QTest::keyClick(list(), Qt::Key_Down);
    QTest::keyClick(list(), Qt::Key_Return);
    ASSERT_TRUE(root->selectedLens().has_value());
    LensDetailView *pane = root->detailView();
    ASSERT_NE(pane, nullptr);
    QTest::qWait(100);
    QScrollBar *scroll = pane->scrollArea()->verticalScrollBar();
    scroll->setValue(scroll->maximum() / 2);
    const int scrolled = scroll->value();
    QCoreApplication::processEvents();

    AccessibilityListener listening;
    ASSERT_TRUE(QAccessible::isActive()) << "this platform has no accessibility";
    QSignalSpy titles(pane, &LensDetailView::navigationTitleChanged);
    QSignalSpy windowTitles(root.get(), &QWidget::windowTitleChanged);
    QTest::keyClick(list(), Qt::Key_Return);
    QTest::qWait(100);
    EXPECT_EQ(root->detailView(), pane);
    EXPECT_TRUE(titles.isEmpty());
    EXPECT_TRUE(windowTitles.isEmpty());
    EXPECT_EQ(scroll->value(), scrolled);
    for (const auto &[type, object] : std::as_const(AccessibilityListener::heard)) {
        auto *w = qobject_cast<QWidget *>(object);
        EXPECT_FALSE(w && pane->isAncestorOf(w))
            << "event 0x" << std::hex << int(type) << " from " << w->metaObject()->className();
    }
}

// The details are told as the pane opens: the first Down in the table opens it, and the Downs
// after it, each showing another lens in the open pane, say nothing more (the row in focus is
// read). Closed, the pane's notice is gone from the window.
TEST_F(KeyboardWindow, TheDetailsAreToldAsThePaneOpensNotAtEveryRow)
{
    AccessibleEventRecording recording;
    ASSERT_TRUE(recording.recording()) << "no accessibility bridge";
    env.settings->setValue(u"viewMode"_s, u"lenses"_s);
    LensTable *table = root->lensTable();
    ASSERT_TRUE(QTest::qWaitFor([&] { return table->isVisible(); }));
    table->setFocus(Qt::TabFocusReason);
    ASSERT_TRUE(QTest::qWaitFor([&] { return table->hasFocus(); }));
    recording.clear();

    QTest::keyClick(table, Qt::Key_Down);
    ASSERT_TRUE(root->selectedLens().has_value());
    ASSERT_NE(root->detailView(), nullptr);
    const QString first = *root->selectedLens();
    const QStringList opened{u"Details of "_s + root->detailView()->navigationTitle()};
    EXPECT_EQ(notificationsSaid(recording.heard()), opened);
    for (int i = 0; i < 3; ++i)
        QTest::keyClick(table, Qt::Key_Down);
    QCoreApplication::processEvents();
    ASSERT_TRUE(root->selectedLens().has_value());
    EXPECT_NE(*root->selectedLens(), first) << "the Downs moved nowhere";
    EXPECT_EQ(notificationsSaid(recording.heard()), opened);

    QTest::keyClick(table, Qt::Key_Escape);
    EXPECT_FALSE(root->selectedLens().has_value());
    EXPECT_EQ(showingNotifications(root.get()), QStringList());
}

} // namespace
