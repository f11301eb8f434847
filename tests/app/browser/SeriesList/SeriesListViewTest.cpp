/*
 * Drives the series list the way a user does, with clicks, keys, scrolling, changed settings and
 * screen reader queries, on top of a real store filled with small made-up catalogs. The fixture
 * holds the store, the register of brands on screen, the settings and the view; a test loads a
 * catalog, shows the view, acts, and then compares row keys and rects, the store's expanded set,
 * emitted signals or painted pixels. Store changes to brands or search need publish() before the
 * view is checked, while cards that open or close are waited for. A separate parameterised suite
 * lays out dimension strips without a view.
 */
#include "Optarium/Browser/SeriesList/SeriesListView.h"
#include "Optarium/Browser/OnScreenBrands.h"
#include "Optarium/Browser/SeriesList/ListReveal.h"
#include "Optarium/Browser/SeriesList/SeriesListTexts.h"
#include "Optarium/Browser/SeriesList/SeriesText.h"
#include "Optarium/Kit/Motion.h"
#include "Optarium/Kit/Typography.h"
#include "Optarium/Kit/ViewSettings.h"
#include "Optarium/Store/CatalogStore.h"

#include "core/CatalogMapper.h"
#include "core/PublishedOptariumArtifact.h"
#include "core/UserDefaults.h"
#include "tests/app/store/StoreCatalog.h"
#include "tests/app/support/Screenshots.h"
#include "tests/support/TestPaths.h"

#include <gtest/gtest.h>

#include <QAccessible>
#include <QFontMetricsF>
#include <QScreen>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

using namespace Qt::Literals::StringLiterals;
using namespace Optarium;
using LensCore::RawDefinition;
using LensCore::RawSeries;

namespace {

// `brands` brands of `series` series each; every series has `lenses` primes from 18 mm up,
// every third series anamorphic with a 2× squeeze.
LensCore::CatalogSnapshot gridCatalog(int brands, int series, int lenses)
{
    StoreTest::SnapshotBuilder b;
    // Numbers are padded to two digits, so b02 sorts before b10 as text too.
    for (int i = 0; i < brands; ++i)
        b.brand(u"b%1"_s.arg(i, 2, 10, QChar(u'0')), u"Brand %1"_s.arg(i, 2, 10, QChar(u'0')));
    // Runs on across series and brands, which keeps lens keys unique: with three lenses per series
    // the first series has lens0 to lens2 and the second starts at lens3.
    int n = 0;
    for (int i = 0; i < brands; ++i) {
        const QString brand = u"b%1"_s.arg(i, 2, 10, QChar(u'0'));
        for (int s = 0; s < series; ++s) {
            const QString key = brand + u"-s%1"_s.arg(s);
            // Counts series through the whole catalog, not per brand: with two series per brand,
            // the first series of the second brand has number 2 and is the first anamorphic one.
            const bool ana = (i * series + s) % 3 == 2;
            b.series(RawSeries{.stableKey = key,
                               .manufacturerKey = brand,
                               .displayName = u"Series %1"_s.arg(s),
                               .lensType = u"prime"_s,
                               .opticalFormat = ana ? u"anamorphic"_s : u"spherical"_s,
                               .mounts = QStringList{u"PL"_s, u"LPL"_s},
                               .squeezeFactor = ana ? std::optional(2.0) : std::nullopt});
            for (int l = 0; l < lenses; ++l) {
                // The focal lengths are multiples of 18, so three lenses have 18, 36 and 54 mm.
                // Front diameter and length stay the same for every lens.
                b.lens(RawDefinition{.stableKey = u"lens%1"_s.arg(n++),
                                     .manufacturerKey = brand,
                                     .seriesKey = key,
                                     .displayName = u"Lens %1"_s.arg(l),
                                     .focalLengthMm = 18.0 * (l + 1),
                                     .apertureUnit = u"T"_s,
                                     .apertureStart = 1.5 + 0.1 * l,
                                     .minimumFocusM = 0.3 + 0.05 * l,
                                     .frontDiameterMm = 95,
                                     .weightKg = 1.1 + 0.1 * l,
                                     .lengthMm = 110});
            }
        }
    }
    return b.build();
}

class SeriesListTest : public testing::Test
{
protected:
    void SetUp() override
    {
        // A fatal failure in SetUp keeps the test body from running, so no test goes on without a
        // directory for its settings file.
        ASSERT_TRUE(dir.isValid());
        settings = std::make_unique<Kit::ViewSettings>(
            std::make_shared<LensCore::SettingsUserDefaults>(dir.filePath(u"s.ini"_s)));
    }

    void load(const LensCore::CatalogSnapshot &snapshot)
    {
        store.load(snapshot);
        publish();
    }

    // Runs the publication the store has pending, then the event loop, so that work queued by it
    // is done before the test looks at the view. Needed after a change of brands or search; it
    // also works while there is no view yet.
    void publish()
    {
        StoreTest::runPendingPublication(store);
        QCoreApplication::processEvents();
    }

    // Replaces any earlier view with a new one on the fixture's store, register and settings. What
    // the store holds by then, open cards included, is what the new view starts from.
    SeriesListView &show(int width = 480, int height = 360)
    {
        view = std::make_unique<SeriesListView>(&store, &onScreen, settings.get());
        view->resize(width, height);
        view->show();
        // An expectation rather than an assertion, because gtest's ASSERT macros return without a
        // value and cannot be used in a function that returns a reference.
        EXPECT_TRUE(QTest::qWaitForWindowExposed(view.get()));
        QCoreApplication::processEvents();
        return *view;
    }

    // Row rects are in list coordinates, which do not change with scrolling, so the scroll value
    // is taken off to get a point for click(). The key must have a row at the time of the call, as
    // the optional is dereferenced unchecked.
    QPoint centerOf(const QString &key) const
    {
        const QRect r = *view->rowRect(key);
        return QPoint(r.center().x(), r.center().y() - view->verticalScrollBar()->value());
    }

    // Takes viewport coordinates and sends the event to the viewport, the widget that receives the
    // mouse in a scroll area.
    void click(const QPoint &p) { QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, p); }

    int scroll() const { return view->verticalScrollBar()->value(); }

    QTemporaryDir dir;
    std::unique_ptr<Kit::ViewSettings> settings;
    CatalogStore store{std::chrono::milliseconds(0)};
    OnScreenBrands onScreen;
    // Declared last so that it is destroyed first, while the store, the register and the settings
    // it was given pointers to still exist.
    std::unique_ptr<SeriesListView> view;
};

TEST_F(SeriesListTest, rowsFollowThePublishedGroups)
{
    // Two brands of two series give seven rows: the share bars, then a header and two series for
    // each brand.
    load(gridCatalog(2, 2, 2));
    show();
    EXPECT_EQ(view->rowKeys(), (QStringList{u"bars"_s, u"brand:b00"_s, u"b00-s0"_s, u"b00-s1"_s,
                                            u"brand:b01"_s, u"b01-s0"_s, u"b01-s1"_s}));
    // One brand picked with results only from it: a large header, no section header.
    store.setBrands(QSet<QString>{u"b01"_s});
    publish();
    EXPECT_EQ(view->rowKeys(), (QStringList{u"header:b01"_s, u"bars"_s, u"b01-s0"_s, u"b01-s1"_s}));
    // The same single brand reached by a search keeps its ordinary header.
    store.setBrands(std::nullopt);
    store.setQuery(u"brand 01"_s);
    publish();
    // The search leaves the same two series as picking the brand did, so only the way they were
    // reached explains the different header.
    EXPECT_EQ(view->rowKeys(), (QStringList{u"bars"_s, u"brand:b01"_s, u"b01-s0"_s, u"b01-s1"_s}));
    // Nothing passes: the empty text after the bars.
    store.setQuery(u"nothing like this"_s);
    publish();
    EXPECT_EQ(view->rowKeys(), (QStringList{u"bars"_s, u"empty"_s}));
    OptariumTest::shoot(view.get(), u"series-list-empty"_s);
    // The narrowest results column: names elided, the lens count whole or left out.
    store.setQuery(QString());
    publish();
    view->resize(340, 360);
    QCoreApplication::processEvents();
    OptariumTest::shoot(view.get(), u"series-list-340"_s);
}

TEST_F(SeriesListTest, aSeriesClickOpensItsCardAndRevealsIt)
{
    load(gridCatalog(3, 4, 6));
    show(480, 420);
    // The last series row that starts on screen: its card opens below the fold.
    QString key;
    for (const QString &k : view->rowKeys()) {
        const auto r = view->rowRect(k);
        // Header and card keys contain a colon, so excluding those and the bars leaves the series
        // rows. The list is not scrolled yet, which is why a row's bottom can be compared with the
        // viewport's height directly. Later matches overwrite earlier ones, so the lowest row that
        // fits is kept.
        if (!k.contains(u':') && k != u"bars"_s && r->bottom() < view->viewport()->height())
            key = k;
    }
    ASSERT_FALSE(key.isEmpty());
    ASSERT_EQ(scroll(), 0);
    click(centerOf(key));
    EXPECT_TRUE(store.expanded().contains(key));
    // The store knows of the open card at once, but its row may come later. The rects below are
    // read only after this wait, since the card would otherwise have none.
    QTRY_VERIFY(view->rowRect(u"card:"_s + key).has_value());
    const QRect card = *view->rowRect(u"card:"_s + key);
    const QRect row = *view->rowRect(key);
    const int headerHeight = view->rowRect(u"brand:b00"_s)->height();
    QTRY_VERIFY(scroll() > 0);
    // Either the whole card is in view, or the row sits just under the sticky header.
    const int bottom = scroll() + view->viewport()->height();
    EXPECT_TRUE(card.bottom() < bottom || scroll() == row.top() - headerHeight)
        << card.bottom() << " " << bottom << " " << scroll();
    // In both outcomes the clicked row must stay clear of the pinned header, which covers the top
    // headerHeight points of the view.
    EXPECT_GE(row.top() - headerHeight, scroll());
    OptariumTest::shoot(view.get(), u"series-list-card"_s);

    // Closing never scrolls.
    const int before = scroll();
    click(centerOf(key));
    QTRY_VERIFY(!view->rowRect(u"card:"_s + key).has_value());
    EXPECT_FALSE(store.expanded().contains(key));
    // The list gets shorter when the card goes, so a smaller scroll range may pull the value down.
    // Only a move further down would be wrong, hence no test for equality.
    EXPECT_LE(scroll(), before);
}

// A series whose definitions name two makers is one row, under the maker of its first lens
// in focal order (or the one whose lenses pass), so every row key names one row: one card
// opens, and a screen reader sees the series once.
TEST_F(SeriesListTest, aSeriesOfTwoMakersIsOneRow)
{
    const auto lens = [](const QString &id, const QString &maker, double focal) {
        return RawDefinition{.stableKey = id,
                             .manufacturerKey = maker,
                             .seriesKey = u"shared"_s,
                             .displayName = id,
                             .focalLengthMm = focal};
    };
    StoreTest::SnapshotBuilder b;
    b.brand(u"a"_s, u"Alpha"_s).brand(u"b"_s, u"Beta"_s);
    // The series is entered twice under one key, once for each maker, and the focal lengths below
    // alternate between the makers: 25 and 50 for a, 35 and 85 for b.
    for (const QString &maker : {u"a"_s, u"b"_s})
        b.series(RawSeries{.stableKey = u"shared"_s,
                           .manufacturerKey = maker,
                           .displayName = u"Shared"_s,
                           .lensType = u"prime"_s});
    load(b.lens(lens(u"a25"_s, u"a"_s, 25))
             .lens(lens(u"b35"_s, u"b"_s, 35))
             .lens(lens(u"a50"_s, u"a"_s, 50))
             .lens(lens(u"b85"_s, u"b"_s, 85))
             .build());
    show();
    QAccessibleInterface *list = QAccessible::queryAccessibleInterface(view.get());
    ASSERT_NE(list, nullptr);
    // Counts the rows a screen reader would announce as the series. Lens lines of an open card do
    // not add to it, as no lens here has a name beginning that way.
    const auto namedShared = [&] {
        int n = 0;
        for (int i = 0; i < list->childCount(); ++i)
            n += list->child(i)->text(QAccessible::Name).startsWith(u"Shared"_s);
        return n;
    };
    struct Step
    {
        std::optional<QSet<QString>> brands;
        QStringList rows;
    };
    // With no pick, or with both makers picked, the 25 mm lens comes first and puts the row under
    // a. With only b picked, its 35 and 85 mm lenses are the ones that pass, so the row moves
    // under b, now the single picked brand with the large header.
    for (const Step &step :
         {Step{std::nullopt, {u"bars"_s, u"brand:a"_s, u"shared"_s}},
          Step{QSet<QString>{u"a"_s, u"b"_s}, {u"bars"_s, u"brand:a"_s, u"shared"_s}},
          Step{QSet<QString>{u"b"_s}, {u"header:b"_s, u"bars"_s, u"shared"_s}}}) {
        // The previous step left the card open, and a click on the row would then close it instead
        // of opening it.
        store.setExpanded({});
        store.setBrands(step.brands);
        publish();
        EXPECT_EQ(view->rowKeys(), step.rows);
        EXPECT_EQ(namedShared(), 1);
        click(centerOf(u"shared"_s));
        QTRY_VERIFY(view->rowRect(u"card:shared"_s).has_value());
        EXPECT_EQ(view->rowKeys().count(u"card:shared"_s), 1);
        EXPECT_EQ(namedShared(), 1);
    }
}

TEST_F(SeriesListTest, aTallCardStopsTheRowUnderTheStickyHeader)
{
    // With 24 lenses the card is taller than the view of 360, so its bottom cannot be shown
    // together with the row.
    load(gridCatalog(1, 6, 24));
    show(480, 360);
    const QString key = u"b00-s2"_s;
    click(centerOf(key));
    QTRY_VERIFY(scroll() > 0);
    const QRect row = *view->rowRect(key);
    // The exact value can be compared as soon as the scroll has left 0, because the reveal moves
    // in a single step here.
    EXPECT_EQ(scroll(), row.top() - view->rowRect(u"brand:b00"_s)->height());
}

TEST_F(SeriesListTest, lensLinesAndRulerMarksChooseTheirLens)
{
    load(gridCatalog(1, 2, 3));
    show(560, 600);
    // Opened through the store instead of by a click, so the only clicks in this test are those on
    // lenses.
    store.toggleExpanded(u"b00-s0"_s);
    QTRY_VERIFY(view->lensLineRect(u"lens1"_s).has_value());
    QSignalSpy chosen(view.get(), &SeriesListView::lensChosen);
    click(view->lensLineRect(u"lens1"_s)->center());
    // The same lens again still counts: the detail pane may show a sibling by now.
    click(view->lensLineRect(u"lens1"_s)->center());
    click(view->rulerMarkRect(u"lens2"_s)->center());
    // One signal for each of the three clicks, the repeated one included. In the checks below the
    // first index is the signal and the second its argument, the lens id.
    ASSERT_EQ(chosen.size(), 3);
    EXPECT_EQ(chosen.at(0).at(0).toString(), u"lens1"_s);
    EXPECT_EQ(chosen.at(1).at(0).toString(), u"lens1"_s);
    EXPECT_EQ(chosen.at(2).at(0).toString(), u"lens2"_s);
    // A lens line click leaves the card open.
    EXPECT_TRUE(store.expanded().contains(u"b00-s0"_s));
}

TEST_F(SeriesListTest, aRulerClickOpensTheNearestOfTwoCloseDots)
{
    StoreTest::SnapshotBuilder b;
    b.brand(u"b"_s, u"Brand"_s);
    b.series(RawSeries{.stableKey = u"s"_s,
                       .manufacturerKey = u"b"_s,
                       .displayName = u"Primes"_s,
                       .lensType = u"prime"_s,
                       .opticalFormat = u"spherical"_s});
    // The outer two lenses stretch the focal range. On a 500-wide ruler from 2 to 1500, 25 and 27
    // mm are 500 * ln(27/25) / ln(750) apart, about 5.8, which is less than the width of a dot's
    // click area.
    for (const double f : {2.0, 25.0, 27.0, 1500.0}) {
        // QString::arg writes 25.0 as "25", so the keys are f2, f25, f27 and f1500.
        b.lens(RawDefinition{.stableKey = u"f%1"_s.arg(f),
                             .manufacturerKey = u"b"_s,
                             .seriesKey = u"s"_s,
                             .displayName = u"%1mm"_s.arg(f),
                             .focalLengthMm = f});
    }
    load(b.build());
    show(560, 400);
    store.toggleExpanded(u"s"_s);
    QTRY_VERIFY(view->rulerMarkRect(u"f27"_s).has_value());
    const QRect r25 = *view->rulerMarkRect(u"f25"_s);
    const QRect r27 = *view->rulerMarkRect(u"f27"_s);
    ASSERT_TRUE(r25.intersects(r27)); // the click areas overlap
    QSignalSpy chosen(view.get(), &SeriesListView::lensChosen);
    click(r27.center());
    click(r25.center());
    // Beside the dot but still nearest to 27, since 25 lies on the other side of it.
    click(QPoint(r27.center().x() + 4, r27.center().y()));
    ASSERT_EQ(chosen.size(), 3);
    EXPECT_EQ(chosen.at(0).at(0).toString(), u"f27"_s);
    EXPECT_EQ(chosen.at(1).at(0).toString(), u"f25"_s);
    EXPECT_EQ(chosen.at(2).at(0).toString(), u"f27"_s);
}

TEST_F(SeriesListTest, reportsTheBrandsOnScreenWhileScrolling)
{
    load(gridCatalog(6, 4, 3));
    show(480, 300);
    QSignalSpy spy(&onScreen, &OnScreenBrands::keysChanged);
    EXPECT_TRUE(onScreen.keys().contains(u"b00"_s));
    EXPECT_FALSE(onScreen.keys().contains(u"b05"_s));

    // Scrolled into the middle of a section: its header is pinned and still counts.
    const QRect header = *view->rowRect(u"brand:b02"_s);
    // The header's own place now ends 40 above the visible area, so it can count as on screen only
    // through its pinned copy.
    view->verticalScrollBar()->setValue(header.bottom() + 40);
    QCoreApplication::processEvents();
    EXPECT_TRUE(onScreen.keys().contains(u"b02"_s));
    EXPECT_TRUE(onScreen.rows().contains(u"brand:b02"_s));
    EXPECT_FALSE(onScreen.keys().contains(u"b00"_s));
    // Every reported row is on screen by more than a sliver.
    for (auto it = onScreen.rows().cbegin(); it != onScreen.rows().cend(); ++it) {
        // The pinned header's rect is its place in the list, which has scrolled out of view, so
        // the bounds below do not hold for it.
        if (it.key() == u"brand:b02"_s)
            continue;
        const QRect r = *view->rowRect(it.key());
        EXPECT_GT(r.bottom(), scroll()) << qPrintable(it.key());
        EXPECT_LT(r.top(), scroll() + view->viewport()->height()) << qPrintable(it.key());
    }

    view->verticalScrollBar()->setValue(view->verticalScrollBar()->maximum());
    QCoreApplication::processEvents();
    EXPECT_TRUE(onScreen.keys().contains(u"b05"_s));
    EXPECT_FALSE(onScreen.keys().contains(u"b02"_s));
    // The spy was attached after show(), so it saw just the two jumps. Each changed the set of
    // brands, which makes two the least possible count.
    EXPECT_GE(spy.size(), 2);

    // Scrolling within the same brands notifies nobody.
    spy.clear();
    view->verticalScrollBar()->setValue(view->verticalScrollBar()->maximum() - 2);
    QCoreApplication::processEvents();
    EXPECT_EQ(spy.size(), 0);

    // A publication that drops brands withdraws their rows.
    store.setBrands(QSet<QString>{u"b00"_s, u"b01"_s});
    publish();
    // Taking away the two picked brands must leave nothing. Which of the two is showing depends on
    // where the shorter list ends up scrolled, so that is left open.
    EXPECT_TRUE(QSet<QString>(onScreen.keys()).subtract({u"b00"_s, u"b01"_s}).isEmpty());

    // Hidden (the lens table shown instead): nothing is on screen; shown again, it reports.
    view->hide();
    // Checked without processing events: hiding has to withdraw the rows directly.
    EXPECT_TRUE(onScreen.keys().isEmpty());
    view->show();
    QCoreApplication::processEvents();
    EXPECT_FALSE(onScreen.keys().isEmpty());

    // The register belongs to the fixture and outlives the view, so the view has to take its rows
    // out when it is destroyed, or their brands would stay listed.
    view.reset();
    EXPECT_TRUE(onScreen.keys().isEmpty());
    EXPECT_TRUE(onScreen.rows().isEmpty());
}

TEST_F(SeriesListTest, openCardsFollowTheStoreAndSurviveAPublication)
{
    load(gridCatalog(2, 3, 3));
    // The card is opened before the view exists, so the view must read the store's expanded set
    // when it is built and cannot rely on hearing of the change.
    store.toggleExpanded(u"b01-s1"_s);
    show();
    QTRY_VERIFY(view->rowRect(u"card:b01-s1"_s).has_value());
    // The searched name matches b01-s1 itself, so its row stays listed through the publication and
    // its card with it.
    store.setQuery(u"series 1"_s);
    publish();
    EXPECT_TRUE(view->rowRect(u"card:b01-s1"_s).has_value());
    store.setExpanded({});
    QTRY_VERIFY(!view->rowRect(u"card:b01-s1"_s).has_value());
}

// With motion on: the card grows in, the reveal follows once it has opened, the share bars
// glide to a new width, and a closing card leaves the layout when its motion ends.
TEST_F(SeriesListTest, cardsAndBarsMoveWithAnimationsOn)
{
    load(gridCatalog(3, 4, 6));
    show(480, 420);
    Kit::setAnimationsEnabled(true);
    // The switch is global, so it is put back in a destructor: that also runs when a failed
    // assertion leaves the test early, and later tests do not inherit the motion.
    struct Restore
    {
        ~Restore() { Kit::setAnimationsEnabled(false); }
    } restore;
    QString key;
    for (const QString &k : view->rowKeys()) {
        const auto r = view->rowRect(k);
        if (!k.contains(u':') && k != u"bars"_s && r->bottom() < view->viewport()->height())
            key = k;
    }
    click(centerOf(key));
    QTRY_VERIFY(view->rowRect(u"card:"_s + key).has_value());
    // Read as soon as the card has a row, while it is still growing. The comparison with the full
    // height below depends on catching it this early.
    const int early = view->rowRect(u"card:"_s + key)->height();
    QTRY_VERIFY_WITH_TIMEOUT(scroll() > 0, 3000);
    // The reveal starts only once the card has opened, so a scroll value above 0 means that this
    // height is the final one.
    const int full = view->rowRect(u"card:"_s + key)->height();
    EXPECT_LT(early, full);
    // The scroll has only just left 0; this gives it time to come to rest before the next
    // publication.
    QTest::qWait(400);
    // A publication in between does not replay the opening.
    store.setQuery(u"brand"_s);
    publish();
    EXPECT_EQ(view->rowRect(u"card:"_s + key)->height(), full);

    click(centerOf(key));
    EXPECT_FALSE(store.expanded().contains(key));
    // The store drops the key with the click, but the card keeps its row until the closing motion
    // ends, so this needs a wait while the check above does not.
    QTRY_VERIFY_WITH_TIMEOUT(!view->rowRect(u"card:"_s + key).has_value(), 3000);
}

TEST_F(SeriesListTest, keyboardMovesThroughRowsAndActs)
{
    load(gridCatalog(2, 2, 2));
    show();
    view->setFocus();
    QSignalSpy chosen(view.get(), &SeriesListView::lensChosen);
    // Focus lands on the first row; Return opens its card.
    QTest::keyClick(view.get(), Qt::Key_Return);
    // The share bars and the brand header come first in the list but are not stops for the
    // keyboard, so the first key press acts on the first series.
    EXPECT_TRUE(store.expanded().contains(u"b00-s0"_s));
    QTRY_VERIFY(view->rowRect(u"card:b00-s0"_s).has_value());
    QTest::keyClick(view.get(), Qt::Key_Down); // the card's first lens line
    QTest::keyClick(view.get(), Qt::Key_Space);
    ASSERT_EQ(chosen.size(), 1);
    EXPECT_EQ(chosen.at(0).at(0).toString(), u"lens0"_s);
    OptariumTest::shoot(view.get(), u"series-list-keyboard"_s);
    // Past the last row it stays on the last.
    for (int i = 0; i < 10; ++i)
        QTest::keyClick(view.get(), Qt::Key_Down);
    // Below the first lens line there are only the second one and three series rows, so ten
    // presses run well past the end.
    QTest::keyClick(view.get(), Qt::Key_Return);
    EXPECT_TRUE(store.expanded().contains(u"b01-s1"_s));
}

TEST_F(SeriesListTest, screenReadersSeeTheRowsWithTheirLabels)
{
    LensCore::CatalogSnapshot catalog = gridCatalog(1, 1, 1);
    load(catalog);
    show();
    QAccessibleInterface *list = QAccessible::queryAccessibleInterface(view.get());
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->role(), QAccessible::List);
    // The list has three rows, bars, header and series, but only two children: the share bars are
    // not exposed as a child.
    ASSERT_EQ(list->childCount(), 2);
    EXPECT_EQ(list->child(0)->text(QAccessible::Name), u"Brand 00, 1 series, 1 lenses"_s);
    QAccessibleInterface *series = list->child(1);
    EXPECT_EQ(series->text(QAccessible::Name), u"Series 0, Prime"_s);
    EXPECT_EQ(series->role(), QAccessible::Button);
    EXPECT_FALSE(series->state().expanded);
    EXPECT_EQ(list->indexOfChild(series), 1);
    // Pressing through the accessible interface has to reach the store just as a mouse click on
    // the row does.
    series->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    EXPECT_TRUE(store.expanded().contains(u"b00-s0"_s));
    // Opening the card adds its single lens line as a child after the series. The series interface
    // obtained earlier is used again below and must report the new state.
    QTRY_COMPARE(list->childCount(), 3);
    QAccessibleInterface *line = list->child(2);
    // Name and description are built from the lens data: 18 mm and T1.5 for the first lens of a
    // series, with a close focus of 0.3 m.
    EXPECT_EQ(line->text(QAccessible::Name), u"18mm T1.5"_s);
    EXPECT_TRUE(line->text(QAccessible::Description).startsWith(u"CF 0.3 m"_s));
    EXPECT_TRUE(series->state().expanded);
    EXPECT_TRUE(line->rect().isValid());
}

// Rows are painted, so their interfaces are ours to retire: a row that leaves the list must
// stop answering to its id (a reader may still hold it), a row that stays keeps its id, and
// nothing is left behind when the list goes.
TEST_F(SeriesListTest, screenReadersLetGoOfRowsThatLeave)
{
    load(gridCatalog(3, 1, 1));
    show();
    QAccessibleInterface *list = QAccessible::queryAccessibleInterface(view.get());
    ASSERT_NE(list, nullptr);
    // Three brands with one series each give three headers and three series rows.
    ASSERT_EQ(list->childCount(), 6);
    QHash<QString, QAccessible::Id> ids;
    // Ids are filed under the row's name. Series rows may share a name, and then the later one
    // replaces the earlier; the header names differ by brand number, and only those are looked up
    // by name below.
    for (int i = 0; i < list->childCount(); ++i)
        ids.insert(list->child(i)->text(QAccessible::Name), QAccessible::uniqueId(list->child(i)));
    const QString stays = u"Brand 00, 1 series, 1 lenses"_s;
    const QString leaves = u"Brand 02, 1 series, 1 lenses"_s;
    ASSERT_TRUE(ids.contains(stays) && ids.contains(leaves));

    store.setBrands(CatalogStore::KeySet{u"b00"_s, u"b01"_s});
    publish();
    ASSERT_EQ(list->childCount(), 4);
    // Asked by id and not through a kept pointer: a retired interface may be gone, so its pointer
    // must not be used, whereas an id no longer registered simply gives null.
    EXPECT_EQ(QAccessible::accessibleInterface(ids.value(leaves)), nullptr);
    QAccessibleInterface *kept = QAccessible::accessibleInterface(ids.value(stays));
    ASSERT_NE(kept, nullptr);
    // The same object must still be the list's first child; a new interface under a new id would
    // make a reader lose its place.
    EXPECT_EQ(kept, list->child(0));
    EXPECT_EQ(kept->text(QAccessible::Name), stays);

    view.reset();
    // Covers the rows retired by the publication as well as those that were alive until the view
    // went.
    for (const QAccessible::Id id : std::as_const(ids))
        EXPECT_EQ(QAccessible::accessibleInterface(id), nullptr);
}

TEST_F(SeriesListTest, screenReadersHearTheEmptyResultText)
{
    load(gridCatalog(1, 1, 1));
    show();
    QAccessibleInterface *list = QAccessible::queryAccessibleInterface(view.get());
    ASSERT_NE(list, nullptr);
    // Collects the names of children that are plain text. Brand headers have that role too, so a
    // single entry in the cases below also shows that no header is left.
    const auto texts = [&] {
        QStringList out;
        for (int i = 0; i < list->childCount(); ++i) {
            if (list->child(i)->role() == QAccessible::StaticText)
                out.append(list->child(i)->text(QAccessible::Name));
        }
        return out;
    };
    struct Case
    {
        // Without a value no brand filter applies; an empty set is a filter that lets no brand
        // through, and it gets a text of its own.
        std::optional<CatalogStore::KeySet> brands;
        QString search;
        QString text;
    };
    for (const Case &c : {
             Case{std::nullopt, u"nothing like it"_s,
                  u"No lenses match. Clear the search or reset filters."_s},
             Case{CatalogStore::KeySet{}, QString(),
                  u"No brand picked. Check one in the sidebar, or click All brands."_s},
         }) {
        store.setBrands(c.brands);
        store.setQuery(c.search);
        publish();
        EXPECT_EQ(texts(), QStringList{c.text});
        // The note is the last child. It has a valid rect so that a reader can point at it, but it
        // takes no focus and cannot be expanded.
        QAccessibleInterface *note = list->child(list->childCount() - 1);
        EXPECT_FALSE(note->state().focusable) << "read, not a stop";
        EXPECT_FALSE(note->state().expandable);
        EXPECT_TRUE(note->rect().isValid());
    }
    // Keys pass over it: with nothing listed they move nowhere.
    view->setFocus();
    QTest::keyClick(view.get(), Qt::Key_Down);
    EXPECT_EQ(list->focusChild(), nullptr);

    // Both filters are lifted, and the note has to go: the brand header is then the only plain
    // text left.
    store.setBrands(std::nullopt);
    store.setQuery(QString());
    publish();
    EXPECT_EQ(texts(), QStringList{u"Brand 00, 1 series, 1 lenses"_s}) << "only the header";
}

// Catalog text is painted as typed: markup in a series name is not interpreted.
TEST_F(SeriesListTest, aSeriesNamedLikeMarkupShowsLiterally)
{
    load(StoreTest::SnapshotBuilder()
             .brand(u"b"_s, u"Brand"_s)
             .series(RawSeries{.stableKey = u"s"_s,
                               .manufacturerKey = u"b"_s,
                               .displayName = u"<img src=x><b></b>"_s})
             .lens(RawDefinition{.stableKey = u"l"_s,
                                 .manufacturerKey = u"b"_s,
                                 .seriesKey = u"s"_s,
                                 .displayName = u"L"_s,
                                 .focalLengthMm = 50})
             .build());
    show(480, 300);
    const QRect row = *view->rowRect(u"s"_s);
    // The widget is rendered to an image because the row text is painted, so there is no child
    // widget whose text could be read.
    const QImage image = view->viewport()->grab().toImage();
    // A pixel close to the row's top left corner, outside the columns searched for the title,
    // stands for the background.
    const QColor bg = image.pixelColor(2, row.top() + 2);
    // Columns with ink in the title's line, left of the count badge.
    int first = -1;
    int last = -1;
    for (int x = 36; x < row.width() - 60; ++x) {
        for (int y = row.top() + 4; y < row.top() + 30; ++y) {
            const QColor c = image.pixelColor(x, y);
            // Only a clear difference in lightness counts, more than 80 on a scale of 0 to 255, so
            // the faint edges of letters and slight shades are passed over. Comparing the
            // difference works for light and dark themes alike.
            if (std::abs(c.lightness() - bg.lightness()) > 80) {
                first = first < 0 ? x : first;
                last = x;
                // One dark enough pixel marks the whole column, so the rest of it need not be
                // read.
                break;
            }
        }
    }
    // Eighteen characters of a 15-point font: far wider than any rendered image or empty tags.
    EXPECT_GT(last - first, 120) << first << " " << last;
}

TEST_F(SeriesListTest, unitSettingsReRenderOpenCardsAtOnce)
{
    load(gridCatalog(1, 2, 4));
    store.toggleExpanded(u"b00-s0"_s);
    // Narrow enough that a strip in both units wraps to a second line.
    show(420, 700);
    QTRY_VERIFY(view->rowRect(u"card:b00-s0"_s).has_value());
    // The height with the initial units, kept as the value the card must return to at the end.
    const int metric = view->rowRect(u"card:b00-s0"_s)->height();
    settings->setValue(u"unitDim"_s, u"both"_s);
    settings->setValue(u"unitWeight"_s, u"both"_s);
    // No publication is run: the changed settings alone must lay the open card out again, and the
    // wrapped strips make it taller.
    QTRY_VERIFY(view->rowRect(u"card:b00-s0"_s)->height() > metric);
    OptariumTest::shoot(view.get(), u"series-list-units-both"_s);
    // Narrower still, the strips are cut after two lines.
    view->resize(300, 700);
    QCoreApplication::processEvents();
    OptariumTest::shoot(view.get(), u"series-list-strip-cut"_s);
    // The width has to be 420 again before heights are compared, since the wrapping of the strips
    // depends on it as well as on the units.
    view->resize(420, 700);
    settings->setValue(u"unitDim"_s, u"mm"_s);
    settings->setValue(u"unitWeight"_s, u"kg"_s);
    QTRY_COMPARE(view->rowRect(u"card:b00-s0"_s)->height(), metric);
}

struct ClampCase
{
    const char *name;
    QString text;
    int columns; // the width in digits of the strip's font
    bool cut;
};

// gtest finds this overload through the parameter's namespace and prints the case by name in its
// messages instead of dumping the bytes of the struct.
void PrintTo(const ClampCase &c, std::ostream *os)
{
    *os << c.name;
}

class StripClamp : public testing::TestWithParam<ClampCase>
{};

// A dimension strip keeps to two lines; what does not fit is cut with an ellipsis, so a
// reader sees that there is more.
TEST_P(StripClamp, TwoLinesAtMostAndAnEllipsisWhereCut)
{
    const ClampCase &c = GetParam();
    const QFont font = Kit::monoFont(11);
    // In a fixed-width font one digit's advance holds for ordinary characters too, so a case can
    // state its width as a number of columns whatever font size the platform yields.
    const qreal digit = QFontMetricsF(font).horizontalAdvance(u'0');
    const qreal width = c.columns * digit;
    QList<QTextLayout::FormatRange> formats;
    // The first half is set in semi-bold so that formats are carried through the cut as well. With
    // zero columns the kept text is far shorter than this range of 20 characters.
    QTextLayout::FormatRange first{0, int(c.text.size() / 2), {}};
    first.format.setFontWeight(QFont::DemiBold);
    formats.append(first);
    const auto layout = layoutClamped(c.text, formats, font, width, 2, 14);
    const QString shown = layout->text();
    ASSERT_GE(layout->lineCount(), 1);
    EXPECT_LE(layout->lineCount(), 2);
    const QTextLine last = layout->lineAt(layout->lineCount() - 1);
    // The last line must end where the text ends. Without this check, text beyond the second line
    // could be lost with no ellipsis and the line count would still pass.
    EXPECT_EQ(last.textStart() + last.textLength(), shown.size()) << "all of it is laid out";
    for (int i = 0; i < layout->lineCount(); ++i)
        // A line holds one character at least.
        EXPECT_LE(layout->lineAt(i).naturalTextWidth(), std::max(width, digit) + 0.5) << i;
    EXPECT_EQ(shown.endsWith(u'…'), c.cut) << shown.toStdString();
    if (c.cut) {
        // Without its last character, the ellipsis, the shown text must be an unchanged beginning
        // of the original.
        EXPECT_TRUE(c.text.startsWith(shown.chopped(1))) << shown.toStdString();
        EXPECT_EQ(layout->lineCount(), 2);
        EXPECT_FALSE(shown.chopped(1).back().isSpace()) << "the ellipsis follows the text";
    } else {
        EXPECT_EQ(shown, c.text);
    }
}

// Non-breaking spaces hold a value and its unit together, while three ordinary spaces separate the
// parts. Lines therefore break between parts as long as a part fits on a line.
const QString nb(QChar::Nbsp);
const QString stripText = u"CF"_s + nb + u"0.45"_s + nb + u"m"_s + u"   Ø"_s + nb + u"114"_s + nb +
                          u"mm   1.2"_s + nb + u"kg   L"_s + nb + u"110"_s + nb + u"mm"_s;

// The strip has 40 characters. It fits one line of 60 columns and two lines of 30, but not two of
// 16, which hold 32 at most. The same sum cuts the 8 characters of the single part at 3 columns
// and the long word at 12. At zero columns each line still takes one character, so one character
// and the ellipsis remain.
INSTANTIATE_TEST_SUITE_P(SeriesListTexts, StripClamp,
                         testing::Values(ClampCase{"OneLine", stripText, 60, false},
                                         ClampCase{"TwoLines", stripText, 30, false},
                                         ClampCase{"CutAfterTheSecond", stripText, 16, true},
                                         ClampCase{"CutInsideAPart",
                                                   u"Ø"_s + nb + u"114"_s + nb + u"mm"_s, 3, true},
                                         ClampCase{"OneLongWord", QString(40, u'x'), 12, true},
                                         ClampCase{"Narrower than a character", stripText, 0, true},
                                         ClampCase{"Empty", QString(), 10, false}),
                         [](const auto &info) {
                             // gtest allows only letters, digits and underscores in the names of
                             // parameterised tests, so the spaces are removed.
                             std::string name = info.param.name;
                             std::erase(name, ' ');
                             return name;
                         });

TEST_F(SeriesListTest, shareBarsFromTheGroupsCountAsFromTheLenses)
{
    load(gridCatalog(4, 5, 3));
    // The search leaves one series of five in each brand, so bars counted from whole brands
    // instead of the visible groups would differ from those counted from the lenses.
    store.setQuery(u"series 1"_s);
    publish();
    ASSERT_FALSE(store.visible().isEmpty());
    EXPECT_EQ(shareBars(store.visibleGroups()), shareBars(store.visible()));
    // With nothing visible both ways of counting must agree too.
    EXPECT_EQ(shareBars(CatalogStore::BrandGroups{}), shareBars(LensList{}));
}

TEST_F(SeriesListTest, scrollingByPixelsPaintsWhatAFullRepaintPaints)
{
    load(gridCatalog(5, 4, 3));
    store.toggleExpanded(u"b01-s1"_s);
    show(480, 360);
    QTRY_VERIFY(view->rowRect(u"card:b01-s1"_s).has_value());
    QScrollBar *bar = view->verticalScrollBar();
    // Small steps down and up through pinned headers and the card.
    for (const int step : {30, 30, 45, 60, -25, 70, -40, 90}) {
        // Events are processed after each step so that each scroll is painted separately. Set in
        // one go, the steps would merge into a single move and skip the partial updates being
        // tested.
        bar->setValue(bar->value() + step);
        QCoreApplication::processEvents();
    }
    // What is on screen (the backing store), before and after a full repaint.
    const auto onScreen = [&] {
        // The grab below takes window coordinates, so the viewport's offset within the view is
        // needed.
        const QPoint at = view->viewport()->mapTo(view.get(), QPoint(0, 0));
        // Taken from the window and not with QWidget::grab(), which would paint the rows anew and
        // so hide whatever scrolling had left behind.
        return view->screen()
            ->grabWindow(view->winId(), at.x(), at.y(), view->viewport()->width(),
                         view->viewport()->height())
            .toImage();
    };
    const QImage scrolled = onScreen();
    view->viewport()->repaint();
    QCoreApplication::processEvents();
    const QImage full = onScreen();
    // Two null images compare equal, so without this check a failed grab would pass the test.
    ASSERT_FALSE(full.isNull());
    EXPECT_EQ(scrolled, full);
}

TEST_F(SeriesListTest, screenshotsOfTheRealisticCatalog)
{
    // The test makes pictures for a person to look at and checks no values, so it is skipped when
    // no pictures are asked for.
    if (!OptariumTest::screenshotsWanted())
        GTEST_SKIP() << "OPTARIUM_SCREENSHOTS not set";
    const auto artifact = LensCore::PublishedOptariumArtifact::decode(
        TestPaths::readFixture(u"artifact-realistic.json"_s));
    load(LensCore::CatalogMapper::snapshot(artifact, QString()));
    for (const auto &brand : store.visibleGroups()) {
        for (const auto &series : brand.series)
            store.toggleExpanded(series.id);
    }
    show(620, 900);
    QCoreApplication::processEvents();
    OptariumTest::shoot(view.get(), u"series-list-realistic"_s);

    // The second catalog goes into the same store while the view is showing, so the view takes it
    // over without being built again.
    load(gridCatalog(12, 8, 7));
    store.setExpanded({u"b03-s2"_s});
    settings->setValue(u"unitDim"_s, u"both"_s);
    settings->setValue(u"unitWeight"_s, u"both"_s);
    publish();
    view->resize(560, 700);
    QCoreApplication::processEvents();
    // Leaves the top of b03-s1 10 points below the upper edge. The brand's own header and most of
    // its first series have then scrolled past, so the header shows pinned.
    view->verticalScrollBar()->setValue(view->rowRect(u"b03-s1"_s)->top() - 10);
    QCoreApplication::processEvents();
    OptariumTest::shoot(view.get(), u"series-list-pinned"_s);

    store.setBrands(QSet<QString>{u"b02"_s});
    store.setExpanded({u"b02-s1"_s});
    publish();
    // The scroll value of the previous picture could otherwise leave the single brand's large
    // header out of view, as that one scrolls away with the list.
    view->verticalScrollBar()->setValue(0);
    QCoreApplication::processEvents();
    OptariumTest::shoot(view.get(), u"series-list-one-brand"_s);
}

} // namespace
