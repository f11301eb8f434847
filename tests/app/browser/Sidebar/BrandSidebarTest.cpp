/*
 * Checks the brand sidebar from its pure rules up to its live widgets. Tables of cases drive the
 * click rules of BrandSelection and the motion plan of RowMoves; short tests cover the static
 * helpers that pick the listed brands, the marks and the row to follow. The widget tests load a
 * small catalog into a store, show a sidebar on it and read back keys, positions and spoken names.
 * The sidebar holds pointers to the store and to OnScreenBrands, so both are built before it and
 * outlive it. Tests that switch on animations or accessibility change global state and put it back
 * through a local Restore object.
 */
#include "Optarium/Browser/Sidebar/BrandSidebar.h"
#include "Optarium/Browser/OnScreenBrands.h"
#include "Optarium/Browser/Sidebar/BrandSidebarRowStack.h"
#include "Optarium/Browser/Sidebar/SidebarRail.h"
#include "Optarium/Kit/Motion.h"
#include "tests/app/browser/RootTestSupport.h"

#include "tests/support/QtPrinters.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAccessible>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>

#include <algorithm>
#include <functional>

using namespace Qt::Literals::StringLiterals;
using namespace Optarium;
using KeySet = BrandSelection::KeySet;
using OptionalKeySet = BrandSelection::OptionalKeySet;

namespace Optarium {

// GoogleTest finds this overload by argument-dependent lookup, so it has to stand in the namespace
// of RowMoves and not in the anonymous one below. A failed plan then reads like "stay #3
// 900->300".
void PrintTo(const RowMoves::Move &m, std::ostream *os)
{
    // Picked by the numeric value of the kind, so the order of the names must match the order of
    // the enumerators, and a new kind needs a name here.
    static const char *const kinds[] = {"stay", "enter", "leave"};
    *os << kinds[int(m.kind)] << " #" << m.index << ' ' << m.from << "->" << m.to;
}

} // namespace Optarium

namespace {

// The same five keys twice: the set tells when a selection covers the whole catalog, the list
// gives the order in which a shift range runs.
const KeySet catalog{u"a"_s, u"b"_s, u"c"_s, u"d"_s, u"e"_s};
const QStringList listed{u"a"_s, u"b"_s, u"c"_s, u"d"_s, u"e"_s};

struct Step
{
    QString key; // empty: the "All brands" row; "-": the "None" button
    // No modifiers by default, so a step such as {u"b"_s} is a plain click.
    Qt::KeyboardModifiers modifiers = {};
};

// One row of the click table: a start state, the steps and the full state expected after them. The
// cases fill it by position, so a new field belongs at the end, with a default.
struct SelectionCase
{
    const char *name;
    BrandSelection start;
    QList<Step> steps;
    // nullopt means all brands and an empty set means none; the two must not be mixed up.
    OptionalKeySet selection;
    // The row a later shift-click ranges from; nullopt when there is none, as after the "All
    // brands" row or the "None" button.
    std::optional<QString> anchor;
    // The selection as it was when the anchor was set. A shift range is added to this set, not to
    // the selection on show.
    KeySet anchorBase;
    // Only the cases about a catalog of one brand or of no brands set this; the others take the
    // five keys.
    KeySet catalogBrands = catalog;
};

// Prints the case name in place of the raw bytes GoogleTest shows for a type it can't print.
void PrintTo(const SelectionCase &c, std::ostream *os)
{
    *os << c.name;
}

class BrandSelectionTest : public ::testing::TestWithParam<SelectionCase>
{};

// Replays the steps on a copy of the start state, since the parameter is const, and compares just
// the end state, not the states in between.
TEST_P(BrandSelectionTest, Clicks)
{
    const auto &c = GetParam();
    BrandSelection state = c.start;
    for (const Step &step : c.steps) {
        // "All brands" and "None" set a whole selection and have no place in the listed order, so
        // they go through apply; a brand's row goes through click, which needs that order and the
        // modifiers.
        if (step.key.isEmpty())
            state.apply(std::nullopt, false, c.catalogBrands);
        else if (step.key == u"-"_s)
            state.apply(KeySet(), false, c.catalogBrands);
        else
            state.click(step.key, listed, step.modifiers, c.catalogBrands);
    }
    EXPECT_EQ(state.selection, c.selection);
    // Anchor and base are checked along with the selection because a wrong one would show only at
    // the next shift-click.
    EXPECT_EQ(state.anchor, c.anchor);
    EXPECT_EQ(state.anchorBase, c.anchorBase);
}

// Leaves the anchor unset, which is what lets the "WithoutAnchor" cases start with a brand chosen
// but nothing to range from.
BrandSelection with(OptionalKeySet selection, bool checkboxes = false)
{
    BrandSelection s;
    s.selection = std::move(selection);
    s.checkboxes = checkboxes;
    return s;
}

constexpr auto shift = Qt::ShiftModifier;
constexpr auto ctrl = Qt::ControlModifier;

// In ShiftRangeThenNarrow the click on a sets anchor a and base {a}. Shift on d gives a to d;
// shift on b then gives {a} plus a to b, so c and d drop out again. In ShiftAddsToTheBase, ctrl on
// e moves the anchor to e with base {a, e}, and shift on c adds c to e, giving a, c, d, e.
// Shift-clicks leave anchor and base alone. A selection that reaches the whole catalog turns into
// nullopt, and its base is then empty, as in CheckboxEveryBrandIsAll.
INSTANTIATE_TEST_SUITE_P(
    BrandSidebar, BrandSelectionTest,
    ::testing::Values(
        SelectionCase{"PlainClick", {}, {{u"b"_s}}, KeySet{u"b"_s}, u"b"_s, KeySet{u"b"_s}},
        SelectionCase{
            "PlainClickOnOnlyBrandIsAll", {}, {{u"a"_s}}, std::nullopt, u"a"_s, {}, KeySet{u"a"_s}},
        SelectionCase{"CtrlFromAllShowsThatBrand",
                      {},
                      {{u"b"_s, ctrl}},
                      KeySet{u"b"_s},
                      u"b"_s,
                      KeySet{u"b"_s}},
        SelectionCase{"CtrlAdds",
                      with(KeySet{u"a"_s}),
                      {{u"c"_s, ctrl}},
                      KeySet{u"a"_s, u"c"_s},
                      u"c"_s,
                      KeySet{u"a"_s, u"c"_s}},
        SelectionCase{"CtrlOnOnlyChosenIsAll",
                      with(KeySet{u"a"_s}),
                      {{u"a"_s, ctrl}},
                      std::nullopt,
                      u"a"_s,
                      {}},
        SelectionCase{"ShiftRangeThenNarrow",
                      {},
                      {{u"a"_s}, {u"d"_s, shift}, {u"b"_s, shift}},
                      KeySet{u"a"_s, u"b"_s},
                      u"a"_s,
                      KeySet{u"a"_s}},
        SelectionCase{"ShiftRangeUpwards",
                      {},
                      {{u"d"_s}, {u"b"_s, shift}},
                      KeySet{u"b"_s, u"c"_s, u"d"_s},
                      u"d"_s,
                      KeySet{u"d"_s}},
        SelectionCase{"ShiftAddsToTheBase",
                      {},
                      {{u"a"_s}, {u"e"_s, ctrl}, {u"c"_s, shift}},
                      KeySet{u"a"_s, u"c"_s, u"d"_s, u"e"_s},
                      u"e"_s,
                      KeySet{u"a"_s, u"e"_s}},
        SelectionCase{"ShiftWithoutAnchorIsPlain",
                      with(KeySet{u"a"_s}),
                      {{u"c"_s, shift}},
                      KeySet{u"c"_s},
                      u"c"_s,
                      KeySet{u"c"_s}},
        SelectionCase{"ShiftAfterAllBrandsRowIsPlain",
                      {},
                      {{u"a"_s}, {QString()}, {u"c"_s, shift}},
                      KeySet{u"c"_s},
                      u"c"_s,
                      KeySet{u"c"_s}},
        SelectionCase{"ShiftCtrlWithoutAnchorToggles",
                      with(KeySet{u"a"_s}),
                      {{u"c"_s, shift | ctrl}},
                      KeySet{u"a"_s, u"c"_s},
                      u"c"_s,
                      KeySet{u"a"_s, u"c"_s}},
        SelectionCase{"CheckboxFromAllUnchecks",
                      with(std::nullopt, true),
                      {{u"b"_s}},
                      KeySet{u"a"_s, u"c"_s, u"d"_s, u"e"_s},
                      u"b"_s,
                      KeySet{u"a"_s, u"c"_s, u"d"_s, u"e"_s}},
        SelectionCase{"CheckboxLastUncheckedIsNone",
                      with(KeySet{u"a"_s}, true),
                      {{u"a"_s}},
                      KeySet{},
                      u"a"_s,
                      KeySet{}},
        SelectionCase{"CheckboxEveryBrandIsAll",
                      with(KeySet{}, true),
                      {{u"a"_s}, {u"b"_s}, {u"c"_s}, {u"d"_s}, {u"e"_s}},
                      std::nullopt,
                      u"e"_s,
                      KeySet{}},
        SelectionCase{"CheckboxShiftRange",
                      with(KeySet{}, true),
                      {{u"b"_s}, {u"d"_s, shift}},
                      KeySet{u"b"_s, u"c"_s, u"d"_s},
                      u"b"_s,
                      KeySet{u"b"_s}},
        SelectionCase{"NoneButton", with(KeySet{u"a"_s}), {{u"-"_s}}, KeySet{}, {}, {}},
        SelectionCase{
            "NoneInACatalogWithoutBrandsIsAll", {}, {{u"-"_s}}, std::nullopt, {}, {}, KeySet{}}),
    [](const auto &info) { return std::string(info.param.name); });

// The name is the key in capitals, so "a" is shown as "A"; the tests here compare keys only.
LensCore::RawManufacturer maker(const QString &key)
{
    return {.stableKey = key, .displayName = key.toUpper()};
}

// Keeps the order of the brands, so that ElementsAre checks the order of the list as well as its
// content.
QStringList keysOf(const QList<LensCore::RawManufacturer> &brands)
{
    QStringList out;
    for (const auto &b : brands)
        out.append(b.stableKey);
    return out;
}

TEST(BrandSidebar, ListedBrands)
{
    const QList<LensCore::RawManufacturer> brands{maker(u"a"_s), maker(u"b"_s), maker(u"c"_s)};
    // Two ways to have no lenses: b is missing from the counts and c stands at 0. Neither is
    // listed unless chosen.
    const QHash<QString, qint64> counts{{u"a"_s, 3}, {u"c"_s, 0}};
    using ::testing::ElementsAre;
    // A nullopt selection chooses everything but keeps no brand without lenses in the list, so
    // only a, with 3, remains. In the next check the chosen "zz" stays out because no brand has
    // that key.
    EXPECT_THAT(keysOf(BrandSidebar::listedBrands(brands, counts, std::nullopt)),
                ElementsAre(u"a"_s));
    // A chosen brand stays listed without lenses.
    EXPECT_THAT(keysOf(BrandSidebar::listedBrands(brands, counts, KeySet{u"b"_s, u"zz"_s})),
                ElementsAre(u"a"_s, u"b"_s));
    // Not loaded: no counts, only the chosen brands.
    EXPECT_THAT(keysOf(BrandSidebar::listedBrands(brands, {}, KeySet{u"c"_s})),
                ElementsAre(u"c"_s));
    // Without counts and without a chosen set there is nothing to list, though three brands are
    // known.
    EXPECT_TRUE(BrandSidebar::listedBrands(brands, {}, std::nullopt).isEmpty());
}

// Marks pass through when the flag is on and the selection is all brands or several. One chosen
// brand, none chosen or the flag off gives an empty set.
TEST(BrandSidebar, Marks)
{
    const KeySet onScreen{u"a"_s, u"b"_s};
    EXPECT_EQ(BrandSidebar::marks(true, std::nullopt, onScreen), onScreen);
    // Naming both brands marks them just as nullopt does; the next line shows that a single chosen
    // brand marks nothing, not even itself.
    EXPECT_EQ(BrandSidebar::marks(true, KeySet{u"a"_s, u"b"_s}, onScreen), onScreen);
    EXPECT_EQ(BrandSidebar::marks(true, KeySet{u"a"_s}, onScreen), KeySet{});
    EXPECT_EQ(BrandSidebar::marks(true, KeySet{}, onScreen), KeySet{});
    EXPECT_EQ(BrandSidebar::marks(false, std::nullopt, onScreen), KeySet{});
}

// The arguments are the listed keys, the marks now and the marks before. The result is an index
// into the listed keys.
TEST(BrandSidebar, FollowIndex)
{
    // With no marks now there is nothing to follow, whatever was marked before; a mark on an
    // unlisted key, as in the next line, gives no index either.
    EXPECT_EQ(BrandSidebar::followIndex(listed, {}, {u"a"_s}), std::nullopt);
    EXPECT_EQ(BrandSidebar::followIndex(listed, {u"zz"_s}, {}), std::nullopt);
    // No previous marks: the first.
    EXPECT_EQ(BrandSidebar::followIndex(listed, {u"b"_s, u"d"_s}, {}), 1);
    // Moved down: the last.
    EXPECT_EQ(BrandSidebar::followIndex(listed, {u"c"_s, u"d"_s}, {u"b"_s, u"c"_s}), 3);
    // Moved up: the first.
    EXPECT_EQ(BrandSidebar::followIndex(listed, {u"a"_s, u"b"_s}, {u"b"_s, u"c"_s}), 0);
}

// Rows 100 apart; the view shows 400 to 500, so rows standing between 201 and 599 (within a
// pitch of it) are near.
struct RowMovesCase
{
    const char *name;
    // Entry i is the row now listed at i times 100; its value is where that row stood before, or
    // nullopt for a row that is new to the list.
    QList<std::optional<int>> listedWere;
    // Where the rows that drop out of the list stood; they have no new place.
    QList<int> leavingAt;
    // The listed rows come first, in list order, then the leaving ones. Rows that need no motion
    // are left out.
    QList<RowMoves::Move> moves;
    // Top 400 and height 100. One case replaces it with an empty rectangle.
    QRect visibleBand = QRect(0, 400, 100, 100);
};

void PrintTo(const RowMovesCase &c, std::ostream *os)
{
    *os << c.name;
}

class RowMovesTest : public ::testing::TestWithParam<RowMovesCase>
{};

// The limits 201 and 599 follow from a row 100 high: widened by one pitch the view spans 300 to
// 600, a row at 201 reaches down to 301 and so just enters it, and one at 599 starts just inside.
// Rows at 200 and 600 merely touch the edge and stay out.
TEST_P(RowMovesTest, OnlyRowsNearTheViewMove)
{
    const auto &c = GetParam();
    EXPECT_EQ(RowMoves::plan(c.listedWere, c.leavingAt, c.visibleBand, 100), c.moves);
}

using Kind = RowMoves::Kind;
// Marks a row with no earlier place in the tables below.
constexpr auto none = std::nullopt;

// In NearRowsSpringFromWhereTheyStood, row 0 goes from 250 to 0 and counts because its start is
// near; row 3 goes from 900 to 300 and counts because its end is. In FarRowsJump the last row goes
// from 0 to 600 right across the view, yet gets no move, since just the two ends are looked at.
// Enter and leave moves carry the same value twice: the row stands at that height for the whole
// motion, as with 300 to 300.
INSTANTIATE_TEST_SUITE_P(
    BrandSidebar, RowMovesTest,
    ::testing::Values(
        RowMovesCase{"RowsInPlaceStayPut", {0, 100, 200, 300, 400, 500}, {}, {}},
        // A row springs from where it stood when either end of its way is near the view.
        RowMovesCase{"NearRowsSpringFromWhereTheyStood",
                     {250, none, none, 900, 300, 400},
                     {},
                     {{Kind::stay, 0, 250, 0},
                      {Kind::stay, 3, 900, 300},
                      {Kind::stay, 4, 300, 400},
                      {Kind::stay, 5, 400, 500}}},
        // 200 and 600 lie just beyond a pitch of the view.
        RowMovesCase{"FarRowsJump", {100, 0, 700, 300, 400, 500, 0}, {}, {}},
        RowMovesCase{
            "NewRowsComeInOnlyNearTheView",
            {none, none, none, none, none, none, none},
            {},
            {{Kind::enter, 3, 300, 300}, {Kind::enter, 4, 400, 400}, {Kind::enter, 5, 500, 500}}},
        RowMovesCase{
            "UnlistedRowsGoOutOnlyNearTheView",
            {},
            {1000, 250, 599, 600, 200, 201},
            {{Kind::leave, 1, 250, 250}, {Kind::leave, 2, 599, 599}, {Kind::leave, 5, 201, 201}}},
        // A leave move counts in the leaving rows, the others in the listed ones.
        RowMovesCase{"ListedAndLeavingRowsTogether",
                     {500, none, none, none, none},
                     {300},
                     {{Kind::stay, 0, 500, 0},
                      {Kind::enter, 3, 300, 300},
                      {Kind::enter, 4, 400, 400},
                      {Kind::leave, 0, 300, 300}}},
        // A stack that is not on screen (no viewport) moves nothing.
        RowMovesCase{"NoViewNoMotion", {300, none}, {400}, {}, QRect(0, 400, 0, 0)}),
    [](const auto &info) { return std::string(info.param.name); });

// Owns a store with the sample catalog and a sidebar shown on it, for the tests that need real
// rows.
class SidebarWidgetTest : public ::testing::Test
{
protected:
    // The store is loaded before the sidebar is made, and the sidebar is shown and its events run,
    // because isVisible() and row positions mean little for a widget that was never shown.
    SidebarWidgetTest()
    {
        env.load(StoreTest::sampleCatalog());
        sidebar = std::make_unique<BrandSidebar>(&env.store, &onScreen);
        sidebar->resize(236, 700);
        sidebar->show();
        QCoreApplication::processEvents();
    }

    // An empty key gives the "All brands" row. The result is null when there is no such row or it
    // is no button, so the tests ask only for keys they expect to have one.
    QAbstractButton *row(const QString &key) const
    {
        return qobject_cast<QAbstractButton *>(sidebar->rowFor(key));
    }

    RootTest::Env env;
    OnScreenBrands onScreen;
    // Declared last so that it is destroyed first, while the store and the marks it points to
    // still exist.
    std::unique_ptr<BrandSidebar> sidebar;
};

TEST_F(SidebarWidgetTest, RowsCountsAndMarks)
{
    EXPECT_EQ(sidebar->listedKeys(), (QStringList{u"arri"_s, u"cooke"_s, u"zeiss"_s}));
    // The ghost lens has no manufacturer record but still counts in "All brands".
    EXPECT_EQ(row(QString())->accessibleName(), u"All brands, 5"_s);
    // Reports a row of the series list as on screen: an id for the row, the brand it belongs to,
    // and whether it shows.
    onScreen.setRow(u"brand:cooke"_s, u"cooke"_s, true);
    EXPECT_EQ(sidebar->shownMarks(), KeySet{u"cooke"_s});
    sidebar->setShowsOnScreen(false);
    EXPECT_EQ(sidebar->shownMarks(), KeySet{});
    sidebar->setShowsOnScreen(true);

    // Other filters hide ARRI: it leaves the list unless chosen.
    env.store.setFormat(FormatFilter::anamorphic);
    // Lets the store's change reach the list before the list is read.
    QCoreApplication::processEvents();
    EXPECT_EQ(sidebar->listedKeys(), QStringList{u"cooke"_s});
    sidebar->setSelection(KeySet{u"arri"_s});
    // Choosing ARRI brings it back although the filter still hides its lenses, and at its old
    // place before Cooke, not at the end.
    EXPECT_EQ(sidebar->listedKeys(), (QStringList{u"arri"_s, u"cooke"_s}));
    EXPECT_TRUE(row(u"arri"_s)->isVisible());
    EXPECT_EQ(sidebar->shownMarks(), KeySet{}) << "no marks with one brand chosen";
}

// Walks one sidebar through clicks in both modes; every step builds on the selection left by the
// one before.
TEST_F(SidebarWidgetTest, ClicksAnnounceTheSelection)
{
    QSignalSpy changed(sidebar.get(), &BrandSidebar::selectionChanged);
    QTest::mouseClick(row(u"zeiss"_s), Qt::LeftButton);
    ASSERT_EQ(changed.count(), 1);
    EXPECT_EQ(sidebar->selection(), KeySet{u"zeiss"_s});
    // Ctrl adds to the chosen Zeiss; a plain click here would have replaced it.
    QTest::mouseClick(row(u"arri"_s), Qt::LeftButton, Qt::ControlModifier);
    EXPECT_EQ(sidebar->selection(), (KeySet{u"arri"_s, u"zeiss"_s}));
    QTest::mouseClick(row(QString()), Qt::LeftButton);
    EXPECT_EQ(sidebar->selection(), std::nullopt);

    auto *mode = sidebar->findChild<QAbstractButton *>(u"brandCheckboxesButton"_s);
    auto *none = sidebar->findChild<QAbstractButton *>(u"brandsNoneButton"_s);
    auto *all = sidebar->findChild<QAbstractButton *>(u"brandsAllButton"_s);
    // "None" belongs to the checkbox mode and is hidden until that mode is on.
    EXPECT_FALSE(none->isVisible());
    QTest::mouseClick(mode, Qt::LeftButton);
    EXPECT_TRUE(sidebar->state().checkboxes);
    QAccessibleInterface *modeNode = QAccessible::queryAccessibleInterface(mode);
    ASSERT_NE(modeNode, nullptr);
    EXPECT_TRUE(modeNode->state().expandable && modeNode->state().expanded)
        << "a reader reads the checkboxes shown as the button's state";
    // The selection is nullopt at this point, and all brands chosen means that every box reads as
    // checked.
    EXPECT_EQ(row(u"cooke"_s)->accessibleDescription(), u"Checked"_s);
    QTest::mouseClick(none, Qt::LeftButton);
    EXPECT_EQ(sidebar->selection(), KeySet{});
    EXPECT_EQ(row(u"cooke"_s)->accessibleDescription(), u"Unchecked"_s);
    // From an empty set, a plain click in checkbox mode ticks this one brand and leaves the others
    // unticked.
    QTest::mouseClick(row(u"cooke"_s), Qt::LeftButton);
    EXPECT_EQ(sidebar->selection(), KeySet{u"cooke"_s});
    QTest::mouseClick(all, Qt::LeftButton);
    EXPECT_EQ(sidebar->selection(), std::nullopt);
    // Six changes: Zeiss, ctrl on ARRI, the "All brands" row, "None", Cooke and "All". The click
    // on the mode button changes no selection and must not be counted.
    EXPECT_EQ(changed.count(), 6);
}

// A screen reader hears each row as it reads: the brand and its count, "All brands" and the
// total; the rail's logo is an image with the product's name, the sidebar's lockup text.
TEST_F(SidebarWidgetTest, RowsAndRailLogoHaveSpokenNames)
{
    // With a handler installed, Qt hands it the accessibility events instead of passing them to
    // the platform, so the test can turn accessibility on without a screen reader.
    QAccessible::installUpdateHandler([](QAccessibleEvent *) {});
    QAccessible::setActive(true);
    // A destructor does the clean-up because a failed ASSERT returns from the test early; the
    // handler and the active flag are global and would stay set for the tests that follow.
    struct Restore
    {
        ~Restore()
        {
            QAccessible::installUpdateHandler(nullptr);
            QAccessible::setActive(false);
        }
    } restore;
    const auto spoken = [](QObject *object) {
        QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(object);
        // The fallback text tells a widget without an interface apart from one whose name is
        // empty.
        return iface ? iface->text(QAccessible::Name) : u"(none)"_s;
    };
    EXPECT_EQ(spoken(row(QString())), u"All brands, 5"_s);
    EXPECT_EQ(spoken(row(u"arri"_s)), u"ARRI, 2"_s);
    EXPECT_EQ(spoken(row(u"zeiss"_s)), u"Zeiss, 1"_s);
    // The names follow the counts: a chosen brand without lenses under the filters reads 0.
    sidebar->setSelection(KeySet{u"arri"_s});
    // ARRI goes from 2 lenses to 0 but keeps its row, because it was chosen just before.
    env.store.setFormat(FormatFilter::anamorphic);
    // The new name may take a few turns of the event loop, so it is polled, not read once.
    QTRY_COMPARE(spoken(row(u"arri"_s)), u"ARRI, 0"_s);
    EXPECT_EQ(spoken(row(u"cooke"_s)), u"Cooke, 1"_s);

    SidebarRail rail(&env.store);
    rail.resize(58, 600);
    rail.show();
    auto *logo = rail.findChild<QWidget *>(u"railLogo"_s);
    ASSERT_NE(logo, nullptr);
    QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(logo);
    ASSERT_NE(iface, nullptr);
    EXPECT_EQ(iface->text(QAccessible::Name), u"Optarium by vantrel"_s);
    EXPECT_EQ(iface->role(), QAccessible::Graphic);
    // Centred across the rail: (58 - 22) / 2 = 18.
    EXPECT_EQ(logo->geometry(), QRect(18, 14, 22, 22));

    // The lockup over the search field reads as text, not as a filler to skip.
    auto *lockup = sidebar->findChild<QWidget *>(u"sidebarLockup"_s);
    ASSERT_NE(lockup, nullptr);
    QAccessibleInterface *lockupNode = QAccessible::queryAccessibleInterface(lockup);
    ASSERT_NE(lockupNode, nullptr);
    EXPECT_EQ(lockupNode->role(), QAccessible::StaticText);
    EXPECT_EQ(lockupNode->text(QAccessible::Name), u"Optarium by vantrel"_s);
}

// With animations on, a brand that leaves the list slides out while the rows below move up
// to its place, and comes back in from the leading edge; checkbox mode slides its boxes in.
TEST_F(SidebarWidgetTest, RowsMoveInAndOutWithTheListedBrands)
{
    // The places at rest, read before animations go on, so that they can serve as targets for the
    // moves below.
    const int firstTop = row(u"arri"_s)->y();
    const int cookeTop = row(u"cooke"_s)->y();
    ASSERT_GT(cookeTop, firstTop);
    Kit::setAnimationsEnabled(true);
    // Also runs when an ASSERT or a QTRY check leaves the test early, so that later tests don't
    // start with moving rows.
    struct Restore
    {
        ~Restore() { Kit::setAnimationsEnabled(false); }
    } restore;

    env.store.setFormat(FormatFilter::anamorphic);
    // The keys change as soon as the store's change arrives, while the row of the dropped brand
    // still exists and moves. The next lines depend on that gap between list and widgets.
    QTRY_COMPARE(sidebar->listedKeys(), QStringList{u"cooke"_s});
    EXPECT_TRUE(row(u"arri"_s)->isVisible()) << "still on its way out";
    EXPECT_GT(row(u"cooke"_s)->y(), firstTop);
    // Waiting for the row to hide marks the end of the motion; only then can exact positions be
    // compared.
    QTRY_VERIFY_WITH_TIMEOUT(!row(u"arri"_s)->isVisible(), 3000);
    EXPECT_EQ(row(u"cooke"_s)->y(), firstTop);
    EXPECT_EQ(row(u"cooke"_s)->x(), 0);

    env.store.setFormat(FormatFilter::all);
    QTRY_COMPARE(sidebar->listedKeys(), (QStringList{u"arri"_s, u"cooke"_s, u"zeiss"_s}));
    EXPECT_TRUE(row(u"arri"_s)->isVisible());
    EXPECT_LT(row(u"arri"_s)->x(), 0) << "coming in from the leading edge";
    // Both ends are awaited together: ARRI has slid in to x 0 and Cooke is back at the height
    // noted at the start.
    QTRY_VERIFY_WITH_TIMEOUT(row(u"arri"_s)->x() == 0 && row(u"cooke"_s)->y() == cookeTop, 3000);

    // "All" and "None" are on screen for as long as they slide, and gone after.
    auto *mode = sidebar->findChild<QAbstractButton *>(u"brandCheckboxesButton"_s);
    auto *none = sidebar->findChild<QAbstractButton *>(u"brandsNoneButton"_s);
    QTest::mouseClick(mode, Qt::LeftButton);
    EXPECT_TRUE(none->isVisible());
    // The container carries a graphics effect while it fades; its removal is the sign that the
    // slide in is over, since the button itself is visible from the start.
    QTRY_VERIFY_WITH_TIMEOUT(none->parentWidget()->graphicsEffect() == nullptr, 3000);
    QTest::mouseClick(mode, Qt::LeftButton);
    EXPECT_TRUE(none->isVisible()) << "fading out";
    QTRY_VERIFY_WITH_TIMEOUT(!none->isVisible(), 3000);
}

// A catalog of one lens per brand; `anamorphic` brands have only anamorphic lenses.
struct SyncBrand
{
    // Also the stem of the brand's series and lens keys, so it has to be unique in a catalog.
    QString key;
    QString name;
    bool anamorphic = false;
};

// Gives each brand one series and one lens, tied together by keys such as "b3-s" and "b3-l". The
// format is set on the series; a series without one drops out under the anamorphic filter.
LensCore::CatalogSnapshot syncCatalog(const QList<SyncBrand> &brands)
{
    StoreTest::SnapshotBuilder b;
    for (const SyncBrand &brand : brands) {
        b.brand(brand.key, brand.name);
        b.series(
            {.stableKey = brand.key + u"-s"_s,
             .manufacturerKey = brand.key,
             .displayName = u"Series"_s,
             .opticalFormat = brand.anamorphic ? std::optional(u"anamorphic"_s) : std::nullopt});
        b.lens({.stableKey = brand.key + u"-l"_s,
                .manufacturerKey = brand.key,
                .seriesKey = brand.key + u"-s"_s,
                .displayName = u"Lens"_s});
    }
    return b.build();
}

QList<SyncBrand> syncBrands(const QStringList &keys)
{
    // b1, b3, b5 are anamorphic; "b3n" is b3 under a new key.
    QList<SyncBrand> out;
    for (const QString &key : keys) {
        // Two characters are enough to tell the brands apart, so "b3n" becomes "b3" and gets the
        // same name, "Brand 3", and the same format. Only its key differs.
        const QString base = key.left(2);
        out.append({key, u"Brand "_s + base.mid(1),
                    base == u"b1"_s || base == u"b3"_s || base == u"b5"_s});
    }
    return out;
}

// One run of syncs with the outcome once all of them are in.
struct SyncCase
{
    const char *name;
    // Catalog versions loaded one after the other while the rows are still moving.
    QList<QStringList> versions;
    // What the anamorphic filter leaves of the last version, in list order.
    QStringList listed;
    // Keys that must have no row at the end, hidden or not. A brand that was dropped and came back
    // doesn't belong here.
    QStringList gone;
};

void PrintTo(const SyncCase &c, std::ostream *os)
{
    *os << c.name;
}

class SidebarSyncTest : public ::testing::TestWithParam<SyncCase>
{};

// With animations on, a sync that drops a listed brand, or changes its key, while rows are
// on their way in or out leaves every row in place and no row behind that belongs to no brand.
TEST_P(SidebarSyncTest, RowsOfVanishedBrandsGoWhileTheListMoves)
{
    const auto &c = GetParam();
    RootTest::Env env;
    env.load(syncCatalog(syncBrands({u"b1"_s, u"b2"_s, u"b3"_s, u"b4"_s, u"b5"_s, u"b6"_s})));
    OnScreenBrands onScreen;
    BrandSidebar sidebar(&env.store, &onScreen);
    sidebar.resize(236, 700);
    sidebar.show();
    // All six rows have to be there before animations go on, so that the first motion is the one
    // the filter starts.
    QTRY_COMPARE(sidebar.listedKeys().size(), 6);

    Kit::setAnimationsEnabled(true);
    struct Restore
    {
        ~Restore() { Kit::setAnimationsEnabled(false); }
    } restore;
    // The spherical brands start sliding out, the anamorphic ones move up.
    env.store.setFormat(FormatFilter::anamorphic);
    QTRY_COMPARE(sidebar.listedKeys(), (QStringList{u"b1"_s, u"b3"_s, u"b5"_s}));
    // If the rows had already come to rest, the syncs below would not meet a moving list and the
    // case would prove nothing.
    ASSERT_TRUE(sidebar.rowFor(u"b2"_s)->isVisible()) << "still on its way out";
    // The keys of the version loaded last, starting with the six brands of the first catalog.
    QStringList previous{u"b1"_s, u"b2"_s, u"b3"_s, u"b4"_s, u"b5"_s, u"b6"_s};
    for (const QStringList &version : c.versions) {
        env.load(syncCatalog(syncBrands(version)));
        // Waits until the sync has taken effect: any key of the version before that is missing
        // from this one must have lost its row. The motion itself isn't waited for, so a second
        // version arrives while rows may still be moving.
        QTRY_VERIFY(std::all_of(previous.cbegin(), previous.cend(), [&](const QString &key) {
            return version.contains(key) || !sidebar.rowFor(key);
        }));
        // Without this step, the second version would be measured against the first catalog and
        // not against the one it replaces.
        previous = version;
    }
    EXPECT_EQ(sidebar.listedKeys(), c.listed);
    for (const QString &key : c.gone)
        EXPECT_EQ(sidebar.rowFor(key), nullptr) << key.toStdString();

    // Settled: the listed rows one under the other from the top, nothing else showing.
    auto *stack = sidebar.findChild<QWidget *>(u"brandRows"_s);
    // Adds up the expected tops from the real row heights plus a gap of 2. Two rows of height h
    // end at 2h + 4, so the stack must be 2h + 2 high, without a gap after the last row; qMax
    // covers an empty list.
    const auto settled = [&] {
        int top = 0;
        for (const QString &key : c.listed) {
            const QWidget *row = sidebar.rowFor(key);
            if (!row || !row->isVisible() || row->pos() != QPoint(0, top))
                return false;
            top += row->height() + 2;
        }
        // Counts the buttons in the stack itself, so a row left behind is found even when rowFor
        // no longer knows it. Buttons nested inside rows are left out.
        const auto rows = stack->findChildren<QAbstractButton *>(Qt::FindDirectChildrenOnly);
        const auto shown = std::count_if(rows.cbegin(), rows.cend(),
                                         [](const QWidget *row) { return row->isVisible(); });
        return shown == c.listed.size() && stack->height() == qMax(0, top - 2);
    };
    // Polled because the rows are still sliding; the state has to be reached within three seconds.
    QTRY_VERIFY_WITH_TIMEOUT(settled(), 3000);
}

// Under the filter b1, b3 and b5 are listed while b2, b4 and b6 slide out. ListedBrandDropped
// takes away b3 from the first group, LeavingBrandDropped b2 and b4 from the second. In
// SecondSyncMidMotion b3 goes and comes back while b5 goes in its turn, which leaves b1 and b3.
INSTANTIATE_TEST_SUITE_P(BrandSidebar, SidebarSyncTest,
                         ::testing::Values(SyncCase{"ListedBrandDropped",
                                                    {{u"b1"_s, u"b2"_s, u"b4"_s, u"b5"_s, u"b6"_s}},
                                                    {u"b1"_s, u"b5"_s},
                                                    {u"b3"_s}},
                                           SyncCase{"LeavingBrandDropped",
                                                    {{u"b1"_s, u"b3"_s, u"b5"_s, u"b6"_s}},
                                                    {u"b1"_s, u"b3"_s, u"b5"_s},
                                                    {u"b2"_s, u"b4"_s}},
                                           SyncCase{"ListedBrandKeyChanged",
                                                    {{u"b1"_s, u"b2"_s, u"b3n"_s, u"b4"_s, u"b5"_s,
                                                      u"b6"_s}},
                                                    {u"b1"_s, u"b3n"_s, u"b5"_s},
                                                    {u"b3"_s}},
                                           SyncCase{"SecondSyncMidMotion",
                                                    {{u"b1"_s, u"b2"_s, u"b4"_s, u"b5"_s, u"b6"_s},
                                                     {u"b1"_s, u"b2"_s, u"b3"_s, u"b4"_s, u"b6"_s}},
                                                    {u"b1"_s, u"b3"_s},
                                                    {u"b5"_s}}),
                         [](const auto &info) { return std::string(info.param.name); });

// Forty brands in a short sidebar: as the series list reports brands further down, the
// sidebar scrolls to keep the last marked one in view, and back up for the first.
TEST(BrandSidebarFollow, KeepsTheMarkedBrandsInView)
{
    RootTest::Env env;
    StoreTest::SnapshotBuilder b;
    for (int i = 0; i < 40; ++i) {
        // Padded to two digits, "b05" and not "b5", so that keys and names sort in the order of
        // their numbers.
        const QString key = u"b%1"_s.arg(i, 2, 10, QChar(u'0'));
        b.brand(key, u"Brand %1"_s.arg(i, 2, 10, QChar(u'0')));
        b.lens({.stableKey = key + u"-l"_s,
                .manufacturerKey = key,
                .seriesKey = key + u"-s"_s,
                .displayName = u"Lens"_s});
    }
    env.load(b.build());
    OnScreenBrands onScreen;
    BrandSidebar sidebar(&env.store, &onScreen);
    sidebar.resize(236, 400);
    sidebar.show();
    // The last row stands for the whole list being there; without it there would be nothing to
    // scroll to.
    QTRY_VERIFY(sidebar.rowFor(u"b39"_s));
    auto *scroll = sidebar.findChild<QScrollArea *>(u"brandScroll"_s);
    // True only when the whole row lies inside the viewport, not just a part of it. The key must
    // have a row.
    const auto inView = [&](const QString &key) {
        const QWidget *row = sidebar.rowFor(key);
        const QRect r(row->mapTo(scroll->viewport(), QPoint(0, 0)), row->size());
        return scroll->viewport()->rect().contains(r);
    };
    onScreen.setRow(u"brand:b01"_s, u"b01"_s, true);
    EXPECT_TRUE(inView(u"b01"_s));
    // The new row is reported before the old one is withdrawn, so the marks go from {b01} through
    // {b01, b30} to {b30} and are never empty in between. Going back up, b05 is added before b30
    // leaves.
    onScreen.setRow(u"brand:b30"_s, u"b30"_s, true);
    onScreen.setRow(u"brand:b01"_s, u"b01"_s, false);
    EXPECT_TRUE(inView(u"b30"_s));
    // Shows that the view did move, and that b30 was not simply visible from the start.
    EXPECT_GT(scroll->verticalScrollBar()->value(), 0);
    onScreen.setRow(u"brand:b05"_s, u"b05"_s, true);
    onScreen.setRow(u"brand:b30"_s, u"b30"_s, false);
    EXPECT_TRUE(inView(u"b05"_s));
}

} // namespace
