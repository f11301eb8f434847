#include "Optarium/Browser/BrowserRootView.h"
#include "Optarium/Browser/LensDetail/LensDetailView.h"
#include "Optarium/Browser/LensTable/LensTable.h"
#include "Optarium/Browser/SeriesList/SeriesListView.h"
#include "Optarium/Browser/Sidebar/BrandSidebar.h"
#include "Optarium/Browser/Sidebar/SearchField.h"
#include "Optarium/Browser/Sidebar/SidebarBehaviour.h"
#include "Optarium/Browser/Sidebar/SidebarPinButton.h"
#include "Optarium/Browser/Toolbar/FacetMenu.h"
#include "Optarium/Kit/AccessibleGuard.h"
#include "Optarium/Kit/QVSegmented.h"
#include "Optarium/Shell/MainWindow.h"
#include "Optarium/Shell/SettingsView.h"
#include "tests/app/browser/RootTestSupport.h"
#include "tests/app/shell/ShellTestSupport.h"
#include "tests/app/support/AtSpiBus.h"
#include "tests/app/support/ReaderEvents.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAccessible>
#include <QApplication>
#include <QLineEdit>
#include <QTest>
#include <QWindow>

#include <memory>

using namespace Optarium;
using namespace Optarium::Shell;
using namespace Qt::Literals::StringLiterals;

namespace {

using Expected = ExpectedEvent;

// The controls whose changes a reader hears.
enum class Control {
    AboutSection,
    BrandCheckboxes,
    SidebarPin,
    SeriesCard,
    FacetOption,
    Segment,
    TableRow
};

// The browser's window with the realistic catalog, under a reader that hears its events.
class ReaderHears : public testing::Test
{
protected:
    void SetUp() override
    {
        Kit::installAccessibleGuard();
        ASSERT_EQ(events.start(), QString());
    }

    static void activate(QWidget *window)
    {
        window->show();
        window->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(window));
    }

    void openMainWindow(const QString &viewMode = u"series"_s)
    {
        env.load(RootTest::realisticCatalog());
        env.settings->setValue(u"viewMode"_s, viewMode);
        root = new BrowserRootView(&env.store, env.settings.get(), nullptr);
        main = std::make_unique<MainWindow>(root);
        ASSERT_NO_FATAL_FAILURE(activate(main.get()));
    }

    void openSettings()
    {
        settings = std::make_unique<SettingsWindow>(new SettingsView(
            &env.store, nullptr, nullptr, ShellInstallation::info(u"http://127.0.0.1:1"_s), {}));
        ASSERT_NO_FATAL_FAILURE(activate(settings.get()));
    }

    static void focus(QWidget *widget)
    {
        ASSERT_NE(widget, nullptr);
        ASSERT_TRUE(QTest::qWaitFor([&] { return widget->isVisible(); }));
        widget->setFocus(Qt::TabFocusReason);
        ASSERT_TRUE(QTest::qWaitFor([&] { return widget->hasFocus(); }));
    }

    ::testing::AssertionResult heard(const Expected &e) const { return events.waitToHear(e); }

    // A name or description change carries its text: a reader speaks it from there, and
    // drops one that carries the node instead.
    void expectEveryTextReadable() const
    {
        for (const QString &type : {u"object:property-change:accessible-name"_s,
                                    u"object:property-change:accessible-description"_s}) {
            for (const ReaderEvent &event : events.heardOf(type)) {
                EXPECT_NE(event.value, u"<object>"_s) << ::testing::PrintToString(event);
            }
        }
    }

    // Types `key`, each press once the one before moved `place`, until `reached` holds: once
    // at least.
    void keyUntil(int key, const std::function<int()> &place, const std::function<bool()> &reached)
    {
        for (int i = 0; i < 20 && (i == 0 || !reached()); ++i) {
            const int before = place();
            PlatformKeys::click(window, key);
            ASSERT_TRUE(QTest::qWaitFor([&] { return place() != before; }));
        }
        ASSERT_TRUE(reached());
    }

    // Opens the control's window and gives it the focus, with the keyboard where a user can;
    // the window's keys go to `window`.
    void focusControl(Control control)
    {
        switch (control) {
        case Control::AboutSection:
            ASSERT_NO_FATAL_FAILURE(openSettings());
            window = settings->windowHandle();
            ASSERT_NO_FATAL_FAILURE(
                focus(settings->findChild<QAbstractButton *>(u"settings.about.toggle"_s)));
            return;
        case Control::Segment: {
            ASSERT_NO_FATAL_FAILURE(openSettings());
            window = settings->windowHandle();
            auto *theme = settings->findChild<Kit::QVSegmented *>(u"settings.theme"_s);
            ASSERT_NE(theme, nullptr);
            ASSERT_NO_FATAL_FAILURE(focus(theme->segmentButton(theme->selectedIndex())));
            return;
        }
        case Control::BrandCheckboxes:
            ASSERT_NO_FATAL_FAILURE(openMainWindow(u"series"_s));
            window = main->windowHandle();
            ASSERT_NO_FATAL_FAILURE(
                focus(root->findChild<QAbstractButton *>(u"brandCheckboxesButton"_s)));
            return;
        case Control::SidebarPin:
            ASSERT_NO_FATAL_FAILURE(openMainWindow(u"series"_s));
            window = main->windowHandle();
            ASSERT_NO_FATAL_FAILURE(focus(root->pinButton()));
            return;
        case Control::FacetOption: {
            ASSERT_NO_FATAL_FAILURE(openMainWindow(u"series"_s));
            window = main->windowHandle();
            auto *chip = root->findChild<FacetMenu *>(u"typeMenu"_s);
            ASSERT_NO_FATAL_FAILURE(focus(chip));
            // The chip opens its panel with the focus on the first option.
            PlatformKeys::click(window, Qt::Key_Space);
            ASSERT_TRUE(QTest::qWaitFor([&] {
                return chip->panel() && chip->panel()->isAncestorOf(QApplication::focusWidget());
            }));
            window = QApplication::focusWidget()->window()->windowHandle();
            return;
        }
        case Control::SeriesCard: {
            ASSERT_NO_FATAL_FAILURE(openMainWindow(u"series"_s));
            window = main->windowHandle();
            auto *list = root->findChild<SeriesListView *>();
            ASSERT_NO_FATAL_FAILURE(focus(list));
            QAccessibleInterface *node = QAccessible::queryAccessibleInterface(list);
            ASSERT_NE(node, nullptr);
            // Down to a series row, which opens a card.
            ASSERT_NO_FATAL_FAILURE(keyUntil(
                Qt::Key_Down, [&] { return node->indexOfChild(node->focusChild()); },
                [&] {
                    QAccessibleInterface *row = node->focusChild();
                    return row && row->state().expandable;
                }));
            seriesName = node->focusChild()->text(QAccessible::Name);
            return;
        }
        case Control::TableRow: {
            // A cell away from the row's first: the whole row is chosen, this cell with it.
            ASSERT_NO_FATAL_FAILURE(openMainWindow(u"lenses"_s));
            window = main->windowHandle();
            LensTable *table = root->lensTable();
            ASSERT_NO_FATAL_FAILURE(focus(table));
            ASSERT_NO_FATAL_FAILURE(keyUntil(
                Qt::Key_Down, [&] { return table->currentIndex().row(); },
                [&] { return table->selectionModel()->hasSelection(); }));
            ASSERT_NO_FATAL_FAILURE(keyUntil(
                Qt::Key_Right, [&] { return table->currentIndex().column(); },
                [&] { return table->currentIndex().column() == 2; }));
            return;
        }
        }
    }

    ReaderEvents events;
    RootTest::Env env;
    BrowserRootView *root = nullptr;
    std::unique_ptr<MainWindow> main;
    std::unique_ptr<SettingsWindow> settings;
    QWindow *window = nullptr;
    QString seriesName; // of the series row in focus
};

// Space or Return on the column title in focus sorts, and the title's new name, which says
// the order, is what the reader hears: a text it can speak, not the node it came from.
TEST_F(ReaderHears, TheSortOrderOfTheTitleInFocus)
{
    ASSERT_NO_FATAL_FAILURE(openMainWindow(u"lenses"_s));
    auto *header = qobject_cast<LensTableHeader *>(root->lensTable()->horizontalHeader());
    ASSERT_NE(header, nullptr);
    ASSERT_NO_FATAL_FAILURE(focus(header));
    header->setFocusedSection(int(LensColumn::Focal));
    events.clear();

    PlatformKeys::click(main->windowHandle(), Qt::Key_Space);
    EXPECT_TRUE(heard({u"object:property-change:accessible-name"_s, u"Focal, sorted ascending"_s, 0,
                       u"Focal, sorted ascending"_s}));
    PlatformKeys::click(main->windowHandle(), Qt::Key_Return);
    EXPECT_TRUE(heard({u"object:property-change:accessible-name"_s, u"Focal, sorted descending"_s,
                       0, u"Focal, sorted descending"_s}));
    EXPECT_NO_FATAL_FAILURE(expectEveryTextReadable());
}

// A control that shows or hides something, toggled with Space while it has the focus: the
// reader hears the change as a state it reads on the spot (expanded) or as the new
// name of the control, never as a description it cannot read.
struct ToggleCase
{
    const char *name;
    Control toggle;
    Expected first;  // after the first Space
    Expected second; // after the second
};

void PrintTo(const ToggleCase &c, std::ostream *out)
{
    *out << c.name;
}

class ReaderHearsAToggle : public ReaderHears, public testing::WithParamInterface<ToggleCase>
{};

TEST_P(ReaderHearsAToggle, AsAStateOrAName)
{
    const ToggleCase &c = GetParam();
    ASSERT_NO_FATAL_FAILURE(focusControl(c.toggle));
    events.clear();
    for (Expected expected : {c.first, c.second}) {
        if (expected.name.isEmpty())
            expected.name = seriesName;
        PlatformKeys::click(window, Qt::Key_Space);
        EXPECT_TRUE(heard(expected));
    }
    EXPECT_NO_FATAL_FAILURE(expectEveryTextReadable());
}

const QString expandedChange = u"object:state-changed:expanded"_s;
const QString nameChange = u"object:property-change:accessible-name"_s;

INSTANTIATE_TEST_SUITE_P(
    Controls, ReaderHearsAToggle,
    testing::Values(ToggleCase{"AboutSection",
                               Control::AboutSection,
                               {expandedChange, u"About"_s, 1, {}},
                               {expandedChange, u"About"_s, 0, {}}},
                    ToggleCase{"BrandCheckboxes",
                               Control::BrandCheckboxes,
                               {expandedChange, u"Brand checkboxes"_s, 1, {}},
                               {expandedChange, u"Brand checkboxes"_s, 0, {}}},
                    ToggleCase{"SidebarPin",
                               Control::SidebarPin,
                               {nameChange, u"Pin sidebar"_s, 0, u"Pin sidebar"_s},
                               {nameChange, u"Collapse sidebar"_s, 0, u"Collapse sidebar"_s}},
                    // The series row's name is read from the list once the focus is on it.
                    ToggleCase{"SeriesCard",
                               Control::SeriesCard,
                               {expandedChange, {}, 1, {}},
                               {expandedChange, {}, 0, {}}}),
    [](const testing::TestParamInfo<ToggleCase> &info) { return std::string(info.param.name); });

// A lens chosen in the list opens its details beside it while the focus stays in the list:
// the reader is told what appeared, as a notification it speaks as it appears, once each time
// the pane opens; closed, the pane's notification is gone.
TEST_F(ReaderHears, TheDetailsOfALensAsTheyOpen)
{
    ASSERT_NO_FATAL_FAILURE(openMainWindow());
    ASSERT_FALSE(env.store.lenses().isEmpty());
    const QString lens = env.store.lenses().first()->id();
    const QString showing = u"object:state-changed:showing"_s;
    const auto notifications = [&](int detail) {
        QList<ReaderEvent> of;
        for (const ReaderEvent &event : events.heardOf(showing)) {
            if (event.role == u"notification"_s && event.detail == detail)
                of.append(event);
        }
        return of;
    };
    ASSERT_TRUE(events.settle());
    QString said;
    for (int opening = 1; opening <= 2; ++opening) {
        root->selectLens(lens);
        ASSERT_TRUE(QTest::qWaitFor([&] { return root->detailView() != nullptr; }));
        said = u"Details of "_s + root->detailView()->navigationTitle();
        // A reader speaks the name of the notification that appeared.
        EXPECT_TRUE(QTest::qWaitFor([&] { return notifications(1).size() == opening; }));
        root->closeDetail();
        EXPECT_TRUE(QTest::qWaitFor([&] { return notifications(0).size() == opening; }))
            << "still showing after the pane closed";
    }
    QStringList told;
    for (const ReaderEvent &event : events.heard()) {
        if (event.role == u"notification"_s)
            told.append(event.type + u" "_s + QString::number(event.detail) + u" "_s + event.name +
                        u" / "_s + event.value);
    }
    for (const ReaderEvent &event : notifications(1))
        EXPECT_EQ(event.name, said) << told.join(u"\n"_s).toStdString();
    EXPECT_EQ(notifications(1).size(), 2);
}

// A reader's focus request on the search field while the collapsed sidebar holds it out of
// sight slides the sidebar in, as Ctrl+F does, and the focus follows: never a field off the
// screen that takes what is typed.
TEST_F(ReaderHears, NothingOffScreenTakesTheFocus)
{
    ASSERT_NO_FATAL_FAILURE(openMainWindow());
    // Narrow enough that the sidebar is a rail and slides over the content.
    main->resize(1000, 840);
    SidebarBehaviour *behaviour = root->sidebarBehaviour();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !behaviour->sidebarVisible(); }));
    QLineEdit *editor = root->sidebar()->searchField()->editor();

    ASSERT_TRUE(events.grabFocus(editor->accessibleName()));
    ASSERT_TRUE(QTest::qWaitFor([&] { return editor->hasFocus(); }));
    EXPECT_TRUE(behaviour->hoverOpen()) << "the field has the focus out of sight";
    EXPECT_TRUE(QTest::qWaitFor([&] {
        return QRect(QPoint(0, 0), main->size())
            .contains(QRect(editor->mapTo(main.get(), QPoint(0, 0)), editor->size()));
    })) << "the field ends on the window";
}

// What a user changes a control with, and the state change that tells it happened.
struct Step
{
    int key;
    Qt::KeyboardModifiers modifiers;
    const char *heard; // the state whose change is heard, on any node
    int detail;
};

struct HeldCase
{
    const char *name;
    Control control;
    std::vector<Step> steps; // there and back
};

void PrintTo(const HeldCase &c, std::ostream *out)
{
    *out << c.name;
}

// A reader keeps a copy of each node's states, read when the node first takes the focus, and
// sets on it only the states its events name (libatspi's cache). Every control that changes a
// state, changed there and back with its keys while it has the focus: after each change, the
// copy a reader holds is what the node reports, so the reader says what the user did.
class ReaderHolds : public ReaderHears, public testing::WithParamInterface<HeldCase>
{
protected:
    // The name of the node in focus, as the reader reads it.
    static QString focusedName()
    {
        QAccessibleInterface *node =
            QAccessible::queryAccessibleInterface(QApplication::focusWidget());
        if (QAccessibleInterface *part = node ? node->focusChild() : nullptr)
            node = part;
        return node ? node->text(QAccessible::Name) : QString();
    }

    // Waits until the reader holds the node in focus as it is; a failure shows both.
    ::testing::AssertionResult holdsWhatItReports()
    {
        const QString name = focusedName();
        std::optional<HeldStates> last;
        const bool same = QTest::qWaitFor(
            [&] {
                last = events.heldStates();
                return last && last->name == name && last->held == last->now;
            },
            10000);
        if (same)
            return ::testing::AssertionSuccess();
        auto failure = ::testing::AssertionFailure()
                       << "in focus: \"" << name.toStdString() << "\"; the reader: ";
        if (last)
            failure << ::testing::PrintToString(*last);
        else
            failure << "no node in focus";
        return failure;
    }
};

TEST_P(ReaderHolds, TheStatesEachControlReports)
{
    const HeldCase &c = GetParam();
    ASSERT_NO_FATAL_FAILURE(focusControl(c.control));
    ASSERT_TRUE(holdsWhatItReports()) << "as the focus came";
    for (const Step &step : c.steps) {
        const QString state = u"object:state-changed:"_s + QLatin1StringView(step.heard);
        SCOPED_TRACE(::testing::Message() << state.toStdString() << ' ' << step.detail);
        events.clear();
        PlatformKeys::click(window, step.key, step.modifiers);
        ASSERT_TRUE(events.waitFor([&](const ReaderEvent &event) {
            return event.type == state && event.detail == step.detail;
        })) << "the control never changed; heard: "
            << ::testing::PrintToString(
                   std::vector<ReaderEvent>(events.heard().cbegin(), events.heard().cend()));
        EXPECT_TRUE(holdsWhatItReports());
    }
}

const Step expand{Qt::Key_Space, Qt::NoModifier, "expanded", 1};
const Step collapse{Qt::Key_Space, Qt::NoModifier, "expanded", 0};

INSTANTIATE_TEST_SUITE_P(
    Controls, ReaderHolds,
    testing::Values(HeldCase{"AboutSection", Control::AboutSection, {expand, collapse}},
                    HeldCase{"BrandCheckboxes", Control::BrandCheckboxes, {expand, collapse}},
                    HeldCase{"SeriesCard", Control::SeriesCard, {expand, collapse}},
                    HeldCase{"FacetOption",
                             Control::FacetOption,
                             {{Qt::Key_Space, Qt::NoModifier, "checked", 1},
                              {Qt::Key_Space, Qt::NoModifier, "checked", 0}}},
                    // The arrows move the choice with the focus, to the next segment and back.
                    HeldCase{"Segment",
                             Control::Segment,
                             {{Qt::Key_Right, Qt::NoModifier, "checked", 1},
                              {Qt::Key_Left, Qt::NoModifier, "checked", 1}}},
                    HeldCase{"TableRow",
                             Control::TableRow,
                             {{Qt::Key_Space, Qt::ControlModifier, "selected", 0},
                              {Qt::Key_Space, Qt::NoModifier, "selected", 1}}}),
    [](const testing::TestParamInfo<HeldCase> &info) { return std::string(info.param.name); });

} // namespace
