/*
 * Checks the lens table from its sort rules up to its widget, against one five-lens catalog built
 * so that gaps, ties and odd numbers each have a lens to show them. The first tests call the sort
 * keys, the sort state and the cell texts directly, with no table. The next blocks the thread pool
 * to fix when a new catalog gets sorted. The rest share a fixture with a shown table and drive it
 * by mouse, keyboard, accessibility interfaces and store publications. Row order is compared as
 * lens ids throughout, so a lens added to the catalog changes most of the expected lists.
 */
#include "Optarium/Browser/LensTable/LensTable.h"
#include "Optarium/Browser/BrowserRootView.h"
#include "Optarium/Browser/LensTable/LensTableModel.h"
#include "Optarium/Browser/LensTable/LensTableSort.h"
#include "Optarium/Kit/AccessibleEvents.h"
#include "tests/app/browser/RootTestSupport.h"
#include "tests/app/support/AccessibleEventRecorder.h"
#include "tests/app/support/Screenshots.h"

#include <QSemaphore>
#include <QThreadPool>
#include <gtest/gtest.h>

#include <QAccessible>
#include <QHeaderView>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>

#include <limits>

using namespace Qt::Literals::StringLiterals;
using namespace Optarium;

namespace {

// NaN and infinity go into the catalog as values that are set but not usable. The sort and the
// cell texts must treat them like absent ones.
constexpr double nan = std::numeric_limits<double>::quiet_NaN();
constexpr double inf = std::numeric_limits<double>::infinity();

// a1, a2: ARRI "Signature" primes; b1: "bolex" (lower case: after "Cooke" by code point,
// before it for the locale); c1, c2: Cooke anamorphics, with and without a squeeze.
LensCore::CatalogSnapshot tableCatalog()
{
    // The gaps are deliberate: a2 has a NaN weight, b1 an infinite close focus and no aperture, c2
    // neither focal length nor squeeze. a1 and c1 both weigh 1.2, and c1 and c2 share aperture
    // 2.3, which gives the sorts ties to keep in order.
    return StoreTest::SnapshotBuilder()
        .brand(u"arri"_s, u"ARRI"_s)
        .brand(u"bolex"_s, u"bolex"_s)
        .brand(u"cooke"_s, u"Cooke"_s)
        .series({.stableKey = u"sig"_s,
                 .manufacturerKey = u"arri"_s,
                 .displayName = u"Signature"_s,
                 .lensType = u"prime"_s,
                 .mounts = QStringList{u"PL"_s, u"LPL"_s}})
        .series({.stableKey = u"alp"_s,
                 .manufacturerKey = u"bolex"_s,
                 .displayName = u"Alpha"_s,
                 .lensType = u"prime"_s})
        .series({.stableKey = u"ana"_s,
                 .manufacturerKey = u"cooke"_s,
                 .displayName = u"Anamorphic"_s,
                 .lensType = u"prime"_s,
                 .opticalFormat = u"anamorphic"_s})
        .lens({.stableKey = u"a1"_s,
               .manufacturerKey = u"arri"_s,
               .seriesKey = u"sig"_s,
               .displayName = u"A1"_s,
               .focalLengthMm = 35,
               .apertureStart = 1.8,
               .minimumFocusM = 0.3,
               .frontDiameterMm = 95,
               .weightKg = 1.2})
        .lens({.stableKey = u"a2"_s,
               .manufacturerKey = u"arri"_s,
               .seriesKey = u"sig"_s,
               .displayName = u"A2"_s,
               .focalLengthMm = 50,
               .apertureStart = 2.8,
               .weightKg = nan})
        .lens({.stableKey = u"b1"_s,
               .manufacturerKey = u"bolex"_s,
               .seriesKey = u"alp"_s,
               .displayName = u"B1"_s,
               .focalLengthMm = 25,
               .minimumFocusM = inf,
               .weightKg = 0.5})
        .lens({.stableKey = u"c1"_s,
               .manufacturerKey = u"cooke"_s,
               .seriesKey = u"ana"_s,
               .displayName = u"C1"_s,
               .focalLengthMm = 40,
               .apertureStart = 2.3,
               .squeezeFactor = 2.0,
               .weightKg = 1.2})
        .lens({.stableKey = u"c2"_s,
               .manufacturerKey = u"cooke"_s,
               .seriesKey = u"ana"_s,
               .displayName = u"C2"_s,
               .apertureStart = 2.3})
        .build();
}

// Splits on single spaces and keeps empty parts, so a double space in an expected list adds an
// empty id and the comparison fails. For the same reason an empty string gives a list of one empty
// id, not an empty list.
QStringList list(const char *spaced)
{
    return QString::fromLatin1(spaced).split(u' ');
}

// Turns a sort result into lens ids. The order holds positions in rows, so it must be used with
// the same list it was made from.
QStringList ids(const QList<LensCore::LensPtr> &rows, const std::vector<int> &order)
{
    QStringList out;
    for (int i : order)
        out.append(rows.at(i)->id());
    return out;
}

// Reads the ids in the model's present row order, top to bottom. It runs no event loop, so work
// still queued does not show in the result.
QStringList modelIds(const LensTableModel &model)
{
    QStringList out;
    for (int r = 0; r < model.rowCount(); ++r)
        out.append(model.lensAt(r)->id());
    return out;
}

// One sort and the order it must give, with the ids parted by single spaces for list(). The
// pointers are to string literals, which last as long as the program.
struct SortCase
{
    const char *name;
    LensSort sort;
    const char *expected;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// SortCase. Without it a failure would print the bytes of the struct instead of its name.
void PrintTo(const SortCase &c, std::ostream *os)
{
    *os << c.name;
}

class LensTableSortTest : public ::testing::TestWithParam<SortCase>
{};

TEST_P(LensTableSortTest, ColumnAndDirectionGiveOrder)
{
    RootTest::Env env;
    env.load(tableCatalog());
    const auto &rows = env.store.visible();
    // The keys are made from all lenses of the store, while the rows to sort are the visible ones:
    // a filter can shrink the rows without a need for new keys.
    const LensSortKeys keys(env.store.lenses());
    EXPECT_EQ(ids(rows, keys.order(rows, GetParam().sort)), list(GetParam().expected));

    // Keys of another catalog rank none of these lenses: numbers still sort the same way.
    const LensColumn column = GetParam().sort.column;
    // Brand, Series and Format sort by text and lean on ranks held in the keys, so they are left
    // out here. Mount can stay, since it keeps the incoming order whatever the keys hold.
    if (column != LensColumn::Brand && column != LensColumn::Series &&
        column != LensColumn::Format) {
        EXPECT_EQ(ids(rows, LensSortKeys().order(rows, GetParam().sort)),
                  list(GetParam().expected));
    }
}

using C = LensColumn;
// A missing value sorts as a very large one, so it comes last ascending and first descending. For
// weight, b1 has 0.5, a1 and c1 have 1.2, and a2 and c2 count as missing: ascending gives b1 a1 c1
// a2 c2. Descending gives a2 c2 a1 c1 b1, not the plain reverse, because a1 stays before c1 and a2
// before c2. The case names become test names, so they must be unique and hold no spaces or
// punctuation.
INSTANTIATE_TEST_SUITE_P(
    LensTable, LensTableSortTest,
    ::testing::Values(
        SortCase{"InitialBrandByCodePoint", LensSort::initial(), "a1 a2 c1 c2 b1"},
        SortCase{"BrandForTheLocale", {C::Brand, true, false}, "a1 a2 b1 c1 c2"},
        // Ties keep their order in either direction.
        SortCase{"BrandDescending", {C::Brand, false, false}, "c1 c2 b1 a1 a2"},
        SortCase{"SeriesByName", {C::Series, true, false}, "b1 c1 c2 a1 a2"},
        SortCase{"FocalMissingLast", {C::Focal, true, false}, "b1 a1 c1 a2 c2"},
        SortCase{"FocalMissingFirst", {C::Focal, false, false}, "c2 a2 c1 a1 b1"},
        SortCase{"ApertureMissingAs99", {C::Aperture, true, false}, "a1 c1 c2 a2 b1"},
        SortCase{"FormatText", {C::Format, true, false}, "c2 c1 a1 a2 b1"},
        // Infinite and absent close focus both count as 1e9.
        SortCase{"CloseFocusNonFiniteMissing", {C::CloseFocus, true, false}, "a1 a2 b1 c1 c2"},
        SortCase{"FrontMissing", {C::Front, true, false}, "a1 a2 b1 c1 c2"},
        // A NaN weight is missing, so the order stays strict and weak.
        SortCase{"WeightNaNMissing", {C::Weight, true, false}, "b1 a1 c1 a2 c2"},
        SortCase{"WeightDescending", {C::Weight, false, false}, "a2 c2 a1 c1 b1"},
        SortCase{"MountKeepsOrder", {C::Mount, true, false}, "a1 a2 b1 c1 c2"}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(LensTable, HeaderClicksFlipOrChangeColumnAndSkipMount)
{
    const LensSort initial = LensSort::initial();
    EXPECT_EQ(initial.clicked(C::Mount), initial);
    // Brand is already the ascending sort column, so a click flips it. The result differs from the
    // initial sort in its third field too: after a click brands follow the locale, with bolex
    // before Cooke, and no longer the code points.
    EXPECT_EQ(initial.clicked(C::Brand), (LensSort{C::Brand, false, false}));
    EXPECT_EQ(initial.clicked(C::Focal), (LensSort{C::Focal, true, false}));
    // clicked() returns a new sort and leaves its own object as it was, so clicks can be chained:
    // the first picks Focal ascending, the second flips it.
    EXPECT_EQ(initial.clicked(C::Focal).clicked(C::Focal), (LensSort{C::Focal, false, false}));
}

TEST(LensTable, CellTexts)
{
    RootTest::Env env;
    env.load(tableCatalog());
    const auto &byId = env.store.byID();
    // The id must be in the catalog, because the pointer found is dereferenced at once. Only the
    // distance unit varies between the checks; weight stays in kg and diameter in mm.
    const auto text = [&](const char *id, C column, const QString &dist = u"both"_s) {
        return LensTableModel::cellText(*byId.value(QString::fromLatin1(id)), column, dist, u"kg"_s,
                                        u"mm"_s);
    };
    EXPECT_EQ(text("a1", C::Format), u"Sph"_s);
    EXPECT_EQ(text("c1", C::Format), u"Ana 2×"_s);
    // With no squeeze factor the text ends after the space. That makes it a prefix of "Ana 2×",
    // which is why c2 comes before c1 in the FormatText sort.
    EXPECT_EQ(text("c2", C::Format), u"Ana "_s);
    // NaN here, infinity for b1's close focus and an absent focal length for c2 all give the same
    // dash.
    EXPECT_EQ(text("a2", C::Weight), u"—"_s);
    EXPECT_EQ(text("b1", C::CloseFocus), u"—"_s);
    EXPECT_EQ(text("a1", C::CloseFocus, u"m"_s), u"0.3 m"_s);
    EXPECT_EQ(text("a1", C::Front), u"95 mm"_s);
    EXPECT_EQ(text("a1", C::Mount), u"PL, LPL"_s);
    EXPECT_EQ(text("c2", C::Focal), u"—"_s);
}

// A sync's publication can come before the worker has made the new catalog's keys. A hidden
// table (the series list is showing) waits for them instead of making them on the main
// thread; a table that is shown meanwhile sorts at once, before it paints.
TEST(LensTable, ANewCatalogWaitsForItsKeysOnlyWhileTheTableIsHidden)
{
    for (const bool showBeforeTheKeys : {false, true}) {
        SCOPED_TRACE(showBeforeTheKeys ? "shown before the keys" : "hidden");
        RootTest::Env env;
        env.load(tableCatalog());
        LensTable table(&env.store, env.settings.get());
        table.resize(900, 300);
        ASSERT_EQ(modelIds(*table.lensModel()), list("a1 a2 c1 c2 b1"));

        // Every thread of the pool busy: the keys wait for one.
        QThreadPool *pool = QThreadPool::globalInstance();
        // The blocking tasks hold a reference to this semaphore, so it must outlive them. The wait
        // for the pool at the end of the loop body sees to that.
        QSemaphore busy;
        // One task for each thread the pool may run. With fewer, a free thread could make the keys
        // early and the order checked below would depend on timing.
        for (int i = 0; i < pool->maxThreadCount(); ++i)
            pool->start([&busy] { busy.acquire(); });
        auto next = tableCatalog();
        // Without c1 the old and the new rows differ in content, so a list that still holds c1
        // shows that the table has not taken the new catalog yet.
        next.lenses.removeIf([](const auto &lens) { return lens->id() == u"c1"_s; });
        env.load(next);
        QCoreApplication::processEvents();
        EXPECT_EQ(modelIds(*table.lensModel()), list("a1 a2 c1 c2 b1")) << "not sorted yet";

        if (showBeforeTheKeys) {
            table.show();
            // The pool is still blocked and no events are processed in between, so this order can
            // only come from a sort done on the main thread during show().
            EXPECT_EQ(modelIds(*table.lensModel()), list("a1 a2 c2 b1"));
        }
        // Frees every blocked task, one permit each. It must come before the wait below, which
        // needs a pool thread to make the keys in the hidden case.
        busy.release(pool->maxThreadCount());
        // Keeps the event loop running until the order is right or the time is up, since the
        // worker's result reaches the table through the main thread.
        QTRY_COMPARE(modelIds(*table.lensModel()), list("a1 a2 c2 b1"));
        pool->waitForDone();
    }
}

// Fixture for the tests that need real geometry, focus and input: each starts with a new store and
// a shown table in the initial order, a1 a2 c1 c2 b1.
class LensTableWidget : public ::testing::Test
{
protected:
    void SetUp() override
    {
        env.load(tableCatalog());
        table = std::make_unique<LensTable>(&env.store, env.settings.get());
        table->resize(900, 300);
        table->show();
        // Mouse positions and focus need a window that is on screen. A fatal failure in SetUp also
        // keeps the test body from running.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(table.get()));
    }

    QStringList selectedIds() const
    {
        QStringList out;
        // selectedRows() gives one index per fully selected row, so a lens is listed once and not
        // once per column.
        for (const QModelIndex &index : table->selectionModel()->selectedRows())
            out.append(index.data(LensTableModel::LensIdRole).toString());
        return out;
    }

    // The point is in viewport coordinates, so clicks must go to table->viewport(). It is worked
    // out afresh on each call because a sort moves the lens to another row.
    QPoint rowPoint(const QString &id) const
    {
        return table->visualRect(table->model()->index(table->rowOf(id), 1)).center();
    }

    // Must be declared before the table: members are destroyed in reverse order, and the table was
    // given pointers to this store and these settings.
    RootTest::Env env;
    std::unique_ptr<LensTable> table;
};

TEST_F(LensTableWidget, SelectionStaysOnItsLensThroughASort)
{
    QSignalSpy chosen(table.get(), &LensTable::lensChosen);
    QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, rowPoint(u"c1"_s));
    ASSERT_EQ(chosen.size(), 1);
    EXPECT_EQ(chosen.at(0).at(0).toString(), u"c1"_s);

    table->clickHeader(C::Focal);
    EXPECT_EQ(modelIds(*table->lensModel()), list("b1 a1 c1 a2 c2"));
    EXPECT_EQ(selectedIds(), QStringList{u"c1"_s});
    // Rows count from 0, and c1 is third in b1 a1 c1 a2 c2. The current index is checked apart
    // from the selection because Qt keeps the two separately.
    EXPECT_EQ(table->currentIndex().row(), 2);
    EXPECT_EQ(chosen.size(), 1); // a sort chooses nothing
    OptariumTest::shoot(table.get(), u"lens-table"_s);

    // A click on the lens already selected shows it again.
    QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, rowPoint(u"c1"_s));
    EXPECT_EQ(chosen.size(), 2);
}

TEST_F(LensTableWidget, MountHeaderDoesNotSort)
{
    QHeaderView *header = table->horizontalHeader();
    const int mount = int(C::Mount);
    // 20 pixels into the section keeps the click off its edge, where a header can take a press as
    // the start of a resize.
    const QPoint at(header->sectionViewportPosition(mount) + 20, header->height() / 2);
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, at);
    EXPECT_EQ(table->lensModel()->sortOrder(), LensSort::initial());
    // The indicator belongs to the header and the order to the model. QHeaderView can move its
    // indicator on a click by itself, so both are checked.
    EXPECT_EQ(header->sortIndicatorSection(), int(C::Brand));

    const QPoint focal(header->sectionViewportPosition(int(C::Focal)) + 20, header->height() / 2);
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, focal);
    EXPECT_EQ(table->lensModel()->sortOrder(), (LensSort{C::Focal, true, false}));
    EXPECT_EQ(header->sortIndicatorSection(), int(C::Focal));
}

TEST_F(LensTableWidget, HeadersAreReachedAndSortedFromTheKeyboard)
{
    QAccessible::setActive(true);
    auto *header = qobject_cast<LensTableHeader *>(table->horizontalHeader());
    ASSERT_TRUE(header);
    EXPECT_EQ(header->focusPolicy(), Qt::TabFocus) << "a Tab stop, not taken by a click";
    // Follows the focus chain to the next widget that takes Tab. The chain is a ring, so the walk
    // ends at the starting widget if there is no other stop.
    const auto nextStop = [](QWidget *from) {
        QWidget *w = from->nextInFocusChain();
        while (w != from && !(w->focusPolicy() & Qt::TabFocus))
            w = w->nextInFocusChain();
        return w;
    };
    EXPECT_EQ(nextStop(header), table.get()) << "just before the rows";

    table->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(table.get()));
    header->setFocus(Qt::TabFocusReason);
    // Fetched once and asked again after every key: the header's one interface must answer for
    // whichever title has the focus at that moment.
    QAccessibleInterface *focused = QAccessible::queryAccessibleInterface(header);
    ASSERT_TRUE(focused);
    EXPECT_EQ(focused->role(), QAccessible::ColumnHeader);
    // Each step: the key, the title then in focus and what a screen reader hears about it,
    // and the order after it.
    struct Step
    {
        Qt::Key key;
        C focus;
        QString name;
        QString description;
        LensSort sort;
    };
    // The steps build on each other, so their order matters. Arrows, Home and End move the focus
    // and leave the sort alone; Space and Return act like a click on the title. Space on Focal
    // sorts ascending and Return then flips it. Right on Mount, the last title, stays there and
    // does not wrap round to Brand.
    const QList<Step> steps{
        {Qt::Key_Home, C::Brand, u"Brand, sorted ascending"_s, {}, LensSort::initial()},
        {Qt::Key_Right, C::Series, u"Series"_s, {}, LensSort::initial()},
        {Qt::Key_Right, C::Focal, u"Focal"_s, {}, LensSort::initial()},
        {Qt::Key_Space, C::Focal, u"Focal, sorted ascending"_s, {}, {C::Focal, true, false}},
        {Qt::Key_Return, C::Focal, u"Focal, sorted descending"_s, {}, {C::Focal, false, false}},
        {Qt::Key_Left, C::Series, u"Series"_s, {}, {C::Focal, false, false}},
        {Qt::Key_End, C::Mount, u"Mount"_s, u"Not sortable"_s, {C::Focal, false, false}},
        {Qt::Key_Space, C::Mount, u"Mount"_s, u"Not sortable"_s, {C::Focal, false, false}},
        {Qt::Key_Right, C::Mount, u"Mount"_s, u"Not sortable"_s, {C::Focal, false, false}},
    };
    for (const Step &step : steps) {
        QTest::keyClick(header, step.key);
        const std::string what = QKeySequence(step.key).toString().toStdString();
        EXPECT_EQ(header->focusedSection(), int(step.focus)) << what;
        EXPECT_EQ(focused->text(QAccessible::Name), step.name) << what;
        EXPECT_EQ(focused->text(QAccessible::Description), step.description) << what;
        EXPECT_EQ(table->lensModel()->sortOrder(), step.sort) << what;
    }
    EXPECT_EQ(modelIds(*table->lensModel()), list("c2 a2 c1 a1 b1")) << "focal, descending";
    EXPECT_EQ(header->sortIndicatorSection(), int(C::Focal));
    EXPECT_EQ(header->sortIndicatorOrder(), Qt::DescendingOrder);
    EXPECT_TRUE(header->hasFocus());
    OptariumTest::shoot(table.get(), u"lens-table-header-focus"_s);

    // The table's own header cells say the same.
    QAccessibleInterface *tableIface = QAccessible::queryAccessibleInterface(table.get());
    QStringList described;
    // The table's children are header cells and row cells in one flat list, so the titles are
    // picked by role. Only those that tell of a sort or have a description are kept, which leaves
    // Focal and Mount.
    for (int i = 0; i < tableIface->childCount(); ++i) {
        QAccessibleInterface *cell = tableIface->child(i);
        if (!cell || cell->role() != QAccessible::ColumnHeader)
            continue;
        const QString name = cell->text(QAccessible::Name);
        const QString description = cell->text(QAccessible::Description);
        if (name.contains(u"sorted"_s) || !description.isEmpty())
            described.append(description.isEmpty() ? name : name + u": "_s + description);
    }
    EXPECT_EQ(described, (QStringList{u"Focal, sorted descending"_s, u"Mount: Not sortable"_s}));
    QAccessible::setActive(false);
}

// The nodes a reader finds in the table that say they have the focus, each as its role and
// name.
QStringList focusedNodes(QAccessibleInterface *table)
{
    QStringList focused;
    for (int i = 0; i < table->childCount(); ++i) {
        QAccessibleInterface *node = table->child(i);
        // A child can be null or no longer valid, and is then passed over before its state is
        // asked for.
        if (node && node->isValid() && node->state().focused)
            focused.append(u"%1 %2"_s.arg(node->role()).arg(node->text(QAccessible::Name)));
    }
    return focused;
}

// With the keyboard on the column titles, the title in focus is the table's one node in focus,
// and the focus the reader is told of is that title, also as the keyboard moves and sorts; the
// table's current row says it has the focus only while the table has it.
TEST_F(LensTableWidget, TheTitleInFocusIsTheNodeInFocus)
{
    AccessibleEventRecording recording;
    ASSERT_TRUE(recording.recording()) << "this platform has no accessibility bridge";
    Kit::installAccessibleEventMask();
    auto *header = qobject_cast<LensTableHeader *>(table->horizontalHeader());
    ASSERT_TRUE(header);
    table->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(table.get()));
    // Gives the table a current row. Without one, no cell could claim the focus alongside the
    // title, and the checks for a single focused node would prove little.
    table->setSelectedLens(u"a2"_s);
    QAccessibleInterface *node = QAccessible::queryAccessibleInterface(table.get());
    ASSERT_NE(node, nullptr);
    // The role goes into the strings as its number, so the expected prefixes are built from the
    // same number and a space.
    const QString title = QString::number(QAccessible::ColumnHeader) + u' ';
    const QString cell = QString::number(QAccessible::Cell) + u' ';

    // The last focus the reader was told of, as its role and name.
    const auto toldFocus = [&] {
        QString told;
        for (const HeardEvent &event : recording.heard()) {
            if (event.type != QAccessible::Focus)
                continue;
            QAccessibleInterface *focused = QAccessible::accessibleInterface(event.node);
            told = focused && focused->isValid()
                       ? u"%1 %2"_s.arg(focused->role()).arg(focused->text(QAccessible::Name))
                       : u"a node that is gone"_s;
        }
        return told;
    };

    table->setFocus(Qt::OtherFocusReason);
    header->setFocus(Qt::TabFocusReason);
    QTest::keyClick(header, Qt::Key_Home);
    EXPECT_EQ(focusedNodes(node), QStringList{title + u"Brand, sorted ascending"_s});
    EXPECT_EQ(toldFocus(), title + u"Brand, sorted ascending"_s);
    // The + 1 steps over the corner cell, which comes before the column titles among the table's
    // children.
    EXPECT_EQ(node->focusChild(), node->child(int(LensColumn::Brand) + 1));
    QTest::keyClick(header, Qt::Key_Right);
    QTest::keyClick(header, Qt::Key_Right);
    EXPECT_EQ(focusedNodes(node), QStringList{title + u"Focal"_s});
    EXPECT_EQ(toldFocus(), title + u"Focal"_s);
    QTest::keyClick(header, Qt::Key_Space);
    ASSERT_EQ(table->lensModel()->sortOrder(), (LensSort{LensColumn::Focal, true, false}));
    EXPECT_EQ(focusedNodes(node), QStringList{title + u"Focal, sorted ascending"_s})
        << "after the sort";
    // A sort changes the title's name. Had it also replaced the node without a new focus event,
    // the last event would now point to a node that is gone.
    EXPECT_EQ(toldFocus(), title + u"Focal, sorted ascending"_s);

    // The rows in focus: the current cell, and no title.
    table->setFocus(Qt::TabFocusReason);
    const QStringList inTable = focusedNodes(node);
    // Exactly one node may claim the focus, so a title that kept it would fail here. Only the role
    // is compared, not which cell it is.
    ASSERT_EQ(inTable.size(), 1);
    EXPECT_TRUE(inTable.first().startsWith(cell)) << inTable.first().toStdString();
}

TEST_F(LensTableWidget, APublicationResortsOnceAndKeepsTheSelection)
{
    table->setSelectedLens(u"a2"_s);
    // Showing the table in SetUp may already have sorted, so the count is taken as a difference
    // from here.
    const int before = table->lensModel()->resorts();
    // Every series in the catalog is a prime, so this filter hides nothing: the store publishes
    // again with the same five lenses, and a2 is there to stay selected.
    env.store.setTypes({u"prime"_s});
    StoreTest::runPendingPublication(env.store);
    QCoreApplication::processEvents();
    EXPECT_EQ(table->lensModel()->resorts(), before + 1);
    EXPECT_EQ(selectedIds(), QStringList{u"a2"_s});
    QCoreApplication::processEvents();
    // repaint() paints at once. Neither the paint nor a second round of events may sort again.
    table->viewport()->repaint();
    EXPECT_EQ(table->lensModel()->resorts(), before + 1);
}

TEST_F(LensTableWidget, ScrollRangesFollowRowsAndColumnsThroughSorts)
{
    table->resize(400, 120); // five rows of 26 do not fit under the header
    QCoreApplication::processEvents();
    QScrollBar *rows = table->verticalScrollBar();
    QScrollBar *columns = table->horizontalScrollBar();
    const int rowRange = rows->maximum();
    const int columnRange = columns->maximum();
    ASSERT_GT(rowRange, 0);
    ASSERT_GT(columnRange, 0);

    table->clickHeader(C::Focal);
    QCoreApplication::processEvents();
    EXPECT_EQ(rows->maximum(), rowRange);
    EXPECT_EQ(columns->maximum(), columnRange);

    table->horizontalHeader()->resizeSection(int(C::Series), 300);
    QCoreApplication::processEvents();
    // The Series column starts 230 pixels wide, so widening it to 300 adds 70 to the range. The
    // sum holds only while the bar scrolls by pixels, and the 230 must follow any change to the
    // starting width.
    EXPECT_EQ(columns->maximum(), columnRange + 300 - 230);

    env.store.setFormat(FormatFilter::anamorphic); // two rows left: they fit
    StoreTest::runPendingPublication(env.store);
    QCoreApplication::processEvents();
    // The rows left are c1 and c2: two of 26 take 52 pixels, which leaves nothing to scroll.
    EXPECT_EQ(rows->maximum(), 0);
}

TEST_F(LensTableWidget, ClearingTheSelectionAsksToCloseTheDetails)
{
    QSignalSpy cleared(table.get(), &LensTable::selectionCleared);
    QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, rowPoint(u"a1"_s));
    // A Ctrl-click on a selected row takes it out of the selection, which leaves it empty. The
    // count of one covers both clicks, so the plain click before must not have sent the signal.
    QTest::mouseClick(table->viewport(), Qt::LeftButton, Qt::ControlModifier, rowPoint(u"a1"_s));
    EXPECT_EQ(cleared.size(), 1);
    EXPECT_FALSE(table->selectedLens());
}

} // namespace
