/*
 * Exercises the settings window, from the text of its About rows to its effect on a running
 * application. The first tests build a view or window directly over a local CatalogStore, with a
 * generated catalog where one is needed. The later ones share the SettingsFlow fixture, which runs
 * the application with two main windows, signs in against the test backend and opens settings
 * through the application's action. Since widgets, catalog and session change through the event
 * loop, steps wait for a condition before they measure or click. Some tests alter process-wide
 * state, such as the default locale or the appearance, and put it back afterwards.
 */
#include "Optarium/Account/AccountSection.h"
#include "Optarium/Account/AccountText.h"
#include "Optarium/Browser/LensTable/LensTable.h"
#include "Optarium/Browser/LensTable/LensTableModel.h"
#include "Optarium/Kit/Keyboard.h"
#include "Optarium/Kit/QVSegmented.h"
#include "Optarium/Kit/Theme.h"
#include "Optarium/Kit/ViewSettings.h"
#include "Optarium/Shell/AboutWindow.h"
#include "Optarium/Shell/Application.h"
#include "Optarium/Shell/MainWindow.h"
#include "Optarium/Shell/SettingsView.h"
#include "Optarium/Store/CatalogStore.h"
#include "backend/coordinator/SessionCoordinator.h"
#include "core/UserDefaults.h"
#include "tests/app/shell/ShellFlowFixture.h"
#include "tests/app/store/StoreCatalog.h"
#include "tests/app/support/Screenshots.h"
#include "tests/app/support/WrappedLabel.h"
#include "tests/support/RunningTask.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QDir>
#include <QDirIterator>
#include <QJsonArray>
#include <QLabel>
#include <QMessageBox>
#include <QPointer>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>
#include <functional>

#include <gtest/gtest.h>

using namespace Optarium;
using namespace Optarium::Shell;
using namespace Qt::Literals::StringLiterals;
using RunningTask::waitUntil;

namespace {

// A catalog with the counts given and `lenses` plain primes in one series.
LensCore::CatalogSnapshot catalogOf(int manufacturers, int series, int lenses)
{
    // Builds real records for the lenses but a single brand and series. The manufacturer and
    // series counts are then overwritten, so catalogOf(1000, 2345, 1234) can claim thousands
    // without creating them.
    StoreTest::SnapshotBuilder builder;
    builder.brand(u"acme"_s, u"Acme"_s)
        .series({.stableKey = u"acme-prime"_s,
                 .manufacturerKey = u"acme"_s,
                 .displayName = u"Prime"_s});
    // The index keeps keys unique: i = 2 gives the key "acme-2", the name "2mm" and a focal length
    // of 12.0.
    for (int i = 0; i < lenses; ++i)
        builder.lens({.stableKey = u"acme-"_s + QString::number(i),
                      .manufacturerKey = u"acme"_s,
                      .seriesKey = u"acme-prime"_s,
                      .displayName = QString::number(i) + u"mm"_s,
                      .focalLengthMm = 10.0 + i});
    LensCore::CatalogSnapshot snapshot = builder.build();
    snapshot.catalogVersion = u"2026.12.1"_s;
    snapshot.asOf = u"2026-12-01"_s;
    snapshot.counts.manufacturers = manufacturers;
    snapshot.counts.series = series;
    return snapshot;
}

// One row of the About table test: what goes into aboutRows() and the rows it must return.
struct AboutCase
{
    const char *name;
    // Without a value the store is left unloaded, which is the state before a catalog arrives.
    std::optional<LensCore::CatalogSnapshot> catalog;
    QVariantMap info;
    const char *locale;
    // In order: catalog version, catalog date, manufacturers, series, lenses and application
    // version.
    AboutRows rows;
};

class AboutRowsTable : public testing::TestWithParam<AboutCase>
{};

// The locale is passed in explicitly, so the result does not depend on the process default and the
// English and German cases can run in one process.
TEST_P(AboutRowsTable, ReadTheStoreAndTheBuild)
{
    CatalogStore store;
    if (GetParam().catalog)
        store.load(*GetParam().catalog);
    EXPECT_EQ(aboutRows(store, GetParam().info, QLocale(QString::fromLatin1(GetParam().locale))),
              GetParam().rows);
}

// Stands in for the build's information in the tests that construct a view themselves, so the
// version row has a known text.
const QVariantMap version{{u"CFBundleShortVersionString"_s, u"1.4.2"_s}};

// Without a catalog the first four rows read a dash while the lens count reads 0. The version row
// falls back to a dash both when the key is absent and when its value is the number 14 instead of
// text. The same 1234 lenses read "1,234" in English and "1.234" in German.
INSTANTIATE_TEST_SUITE_P(
    Settings, AboutRowsTable,
    testing::Values(AboutCase{"BeforeACatalog",
                              std::nullopt,
                              version,
                              "en_US",
                              {u"—"_s, u"—"_s, u"—"_s, u"—"_s, u"0"_s, u"1.4.2"_s}},
                    AboutCase{"WithoutABuildVersion",
                              std::nullopt,
                              {},
                              "en_US",
                              {u"—"_s, u"—"_s, u"—"_s, u"—"_s, u"0"_s, u"—"_s}},
                    AboutCase{"VersionThatIsNotText",
                              std::nullopt,
                              {{u"CFBundleShortVersionString"_s, 14}},
                              "en_US",
                              {u"—"_s, u"—"_s, u"—"_s, u"—"_s, u"0"_s, u"—"_s}},
                    AboutCase{
                        "SmallCatalog",
                        catalogOf(1, 1, 3),
                        version,
                        "en_US",
                        {u"2026.12.1"_s, u"2026-12-01"_s, u"1"_s, u"1"_s, u"3"_s, u"1.4.2"_s}},
                    AboutCase{"GroupedInEnglish",
                              catalogOf(1000, 2345, 1234),
                              version,
                              "en_US",
                              {u"2026.12.1"_s, u"2026-12-01"_s, u"1,000"_s, u"2,345"_s, u"1,234"_s,
                               u"1.4.2"_s}},
                    AboutCase{"GroupedInGerman",
                              catalogOf(1000, 2345, 1234),
                              version,
                              "de_DE",
                              {u"2026.12.1"_s, u"2026-12-01"_s, u"1.000"_s, u"2.345"_s, u"1.234"_s,
                               u"1.4.2"_s}}),
    [](const testing::TestParamInfo<AboutCase> &info) { return info.param.name; });

// The rows on screen follow the store when a catalog arrives while the window is open.
TEST(SettingsAbout, RowsFollowTheStoreWhileOpen)
{
    // The view is given no locale of its own, so the default one must be fixed for the grouped
    // "1,234" expected below.
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    CatalogStore store;
    SettingsView view(&store, nullptr, nullptr, version, {});
    view.show();
    // Looks the label up again on each call and returns a marker text if it is absent, so a
    // renamed row shows as a failed comparison rather than a null access.
    const auto row = [&](const QString &name) {
        auto *label = view.findChild<QLabel *>(name);
        return label ? label->text() : u"(missing)"_s;
    };
    view.setAboutExpanded(true);
    EXPECT_EQ(row(u"settings.about.catalogVersion"_s), u"—"_s);
    EXPECT_EQ(row(u"settings.about.lenses"_s), u"0"_s);
    store.load(catalogOf(1000, 2345, 1234));
    // Waits on one row, since the view need not have caught up when load() returns. The other rows
    // are then read without waiting, so they must be refreshed by the same time.
    EXPECT_TRUE(waitUntil([&] { return row(u"settings.about.lenses"_s) == u"1,234"_s; }));
    EXPECT_EQ(row(u"settings.about.catalogVersion"_s), u"2026.12.1"_s);
    EXPECT_EQ(row(u"settings.about.manufacturers"_s), u"1,000"_s);
    EXPECT_EQ(row(u"settings.about.series"_s), u"2,345"_s);
    // The default locale belongs to the whole process. The checks above are EXPECTs, which do not
    // leave the test, so a failed one still reaches this reset.
    QLocale::setDefault(QLocale::c());
}

// Settings reopens on the control the user left it on. An activation that reaches the window
// after it hid (late, on a busy machine or from the window manager) makes Qt hand its focus on
// to the next control; that must not be where the next visit starts.
TEST(SettingsFocus, ReopensWhereItWasLeftAfterAnActivationWhileHidden)
{
    CatalogStore store;
    // Declared before the settings that write into it, so it is destroyed after them, and the
    // test's settings stay in a temporary file.
    QTemporaryDir dir;
    Kit::ViewSettings settings(
        std::make_shared<LensCore::SettingsUserDefaults>(dir.filePath(u"s.ini"_s)));
    SettingsWindow window(new SettingsView(&store, nullptr, &settings, version, {}));
    // Installed before the first show(), since it acts when the window is shown.
    Kit::focusFirstControlOnShow(&window);
    window.show();
    QApplication::setActiveWindow(&window);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    // The window can be active before a control has the focus, so the starting point is taken once
    // there is one.
    ASSERT_TRUE(waitUntil([&] { return window.focusWidget() != nullptr; }));
    QWidget *left = window.focusWidget();

    window.hide();
    // Imitates the late activation: the window is made active while hidden and then loses that
    // again, before the real reopening below.
    QApplication::setActiveWindow(&window);
    QApplication::setActiveWindow(nullptr);
    window.show();
    QApplication::setActiveWindow(&window);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    // Compares the widget itself, not its name, so landing on a neighbouring control fails. The
    // message copes with no focus at all.
    EXPECT_EQ(window.focusWidget(), left)
        << (window.focusWidget() ? window.focusWidget()->accessibleName().toStdString()
                                 : std::string("nothing"));
}

// What a screen reader meets in the settings window: a dialog, headed sections, and each
// picker a group named for its row holding one radio button per choice.
TEST(SettingsAccessibility, PickersAreNamedRadioGroupsInADialogWithHeadings)
{
    // Turned on for this test and off again at its end, as the setting applies to the whole
    // process.
    QAccessible::setActive(true);
    CatalogStore store;
    // No settings object is passed, so the choices expected as checked below are those the view
    // shows without stored values.
    SettingsWindow window(new SettingsView(&store, nullptr, nullptr, version, {}));
    window.show();
    auto *view = window.findChild<SettingsView *>();
    ASSERT_NE(view, nullptr);
    QAccessibleInterface *dialog = QAccessible::queryAccessibleInterface(&window);
    EXPECT_EQ(dialog->role(), QAccessible::Dialog);
    EXPECT_EQ(dialog->text(QAccessible::Name), u"Settings"_s);

    // `key` finds the control through segmented(); the other members are what a reader should
    // hear, with the choices in their order on screen.
    struct Picker
    {
        QString key;
        QString name;
        QStringList choices;
        QString chosen;
    };
    for (const Picker &p : {
             Picker{u"theme"_s, u"Theme"_s, {u"System"_s, u"Light"_s, u"Dark"_s}, u"System"_s},
             Picker{u"unitDist"_s,
                    u"Close focus"_s,
                    {u"Metric"_s, u"Imperial"_s, u"Both"_s},
                    u"Both"_s},
             Picker{u"unitWeight"_s, u"Weight"_s, {u"kg"_s, u"lb"_s, u"Both"_s}, u"kg"_s},
             Picker{u"unitDim"_s,
                    u"Length, front Ø, image circle"_s,
                    {u"mm"_s, u"inch"_s, u"Both"_s},
                    u"mm"_s},
         }) {
        Kit::QVSegmented *control = view->segmented(p.key);
        ASSERT_NE(control, nullptr) << p.key.toStdString();
        QAccessibleInterface *group = QAccessible::queryAccessibleInterface(control);
        EXPECT_EQ(group->role(), QAccessible::Grouping) << p.key.toStdString();
        EXPECT_EQ(group->text(QAccessible::Name), p.name);
        QStringList names;
        QStringList checked;
        // Visits every child of the group, so a child that is not a radio button fails, as does an
        // extra one through the list of names.
        for (int i = 0; i < group->childCount(); ++i) {
            QAccessibleInterface *choice = group->child(i);
            EXPECT_EQ(choice->role(), QAccessible::RadioButton) << p.key.toStdString();
            names.append(choice->text(QAccessible::Name));
            if (choice->state().checked)
                checked.append(choice->text(QAccessible::Name));
        }
        EXPECT_EQ(names, p.choices);
        // Comparing lists demands exactly one checked choice: for unitDist the result must be
        // {"Both"}, and none or two checked would both fail.
        EXPECT_EQ(checked, QStringList{p.chosen});
    }

    QStringList headings;
    // A std::function so that the lambda can call itself. It goes depth first, which collects the
    // headings in the order of the accessibility tree, and skips those marked invisible.
    const std::function<void(QAccessibleInterface *)> walk = [&](QAccessibleInterface *node) {
        if (node->role() == QAccessible::Heading && !node->state().invisible)
            headings.append(node->text(QAccessible::Name));
        for (int i = 0; i < node->childCount(); ++i)
            walk(node->child(i));
    };
    walk(dialog);
    EXPECT_EQ(headings, (QStringList{u"Appearance"_s, u"Units"_s}));
    view->setAboutExpanded(true);
    // walk() appends, so the first result has to go before the second pass. The About heading is
    // expected just once the section is unfolded.
    headings.clear();
    walk(dialog);
    EXPECT_EQ(headings, (QStringList{u"Appearance"_s, u"Units"_s, AboutHeader::accessibleText()}));
    QAccessible::setActive(false);
}

// The application against the local backend with two main windows and the settings window.
class SettingsFlow : public ApplicationFlow
{
protected:
    SettingsFlow()
    {
        // The lens table shows the unit settings in every row.
        app->settings()->setValue(u"viewMode"_s, u"table"_s);
        // Both windows are opened after the view mode is set, so they start with the table that
        // closeFocusCell() reads.
        first = app->launch();
        second = app->newMainWindow();
    }

    // The appearance is shared by the process, so a test that switched to dark must not leave it
    // for the next one, even when it ends early.
    ~SettingsFlow() override { Kit::applyAppearance(Kit::Appearance::Light); }

    // Signed in, with the catalog in the store.
    void signInWithCatalog()
    {
        // A fatal failure inside a helper returns from that helper alone. The macro passes it on
        // here, and callers wrap this method in the same way.
        ASSERT_NO_FATAL_FAILURE(signIn());
        // Being signed in does not mean the catalog has arrived, so tests that read lenses wait
        // for the store as well.
        ASSERT_TRUE(waitUntil([&] { return app->store()->loaded(); }));
    }

    // Goes through the action a user would trigger and returns null if no window resulted. It does
    // not wait for the window to show, so callers that measure or look for visibility wait
    // themselves.
    SettingsView *openSettings()
    {
        app->settingsAction()->trigger();
        return app->settingsWindow() ? app->settingsWindow()->findChild<SettingsView *>() : nullptr;
    }

    void clickSegment(SettingsView *view, const QString &key, const QString &value)
    {
        Kit::QVSegmented *control = view->segmented(key);
        ASSERT_NE(control, nullptr) << key.toStdString();
        // Matches the stored value, not the label: "ft" clicks the segment labelled Imperial. A
        // value that no segment has clicks nothing.
        for (int i = 0; i < control->items().size(); ++i)
            if (control->items()[i].value == value)
                QTest::mouseClick(control->segmentButton(i), Qt::LeftButton);
    }

    // The close-focus cell of the first lens that has one, in the window's lens table.
    static QString closeFocusCell(MainWindow *window)
    {
        // Returns a text in place of a missing table or lens, so callers can poll it while the
        // table is still filling.
        auto *table = window->findChild<LensTable *>();
        if (!table)
            return u"(no table)"_s;
        LensTableModel *model = table->lensModel();
        const int column = int(LensColumn::CloseFocus);
        // Skips lenses without a minimum focus distance, since their cell would not change with
        // the unit. Both windows show the same catalog, so their first such lens can be compared.
        for (int row = 0; row < model->rowCount(); ++row)
            if (model->lensAt(row)->d().minimumFocusM)
                return model->index(row, column).data().toString();
        return u"(no lens)"_s;
    }

    MainWindow *first = nullptr;
    MainWindow *second = nullptr;
};

TEST_F(SettingsFlow, ThemeAndUnitsChangeEveryOpenWindowAtOnce)
{
    ASSERT_NO_FATAL_FAILURE(signInWithCatalog());
    // The store being loaded does not yet mean that the two tables have their rows.
    ASSERT_TRUE(waitUntil([&] {
        return closeFocusCell(first) != u"(no lens)"_s && closeFocusCell(second) != u"(no lens)"_s;
    }));
    SettingsView *view = openSettings();
    ASSERT_NE(view, nullptr);
    OptariumTest::shoot(view, u"settings-signed-in"_s);

    // Taken from the palette the application itself builds, so the test follows a changed dark
    // colour without an edit.
    const QColor dark = Kit::makePalette(Kit::Appearance::Dark).color(QPalette::Window);
    clickSegment(view, u"theme"_s, u"dark"_s);
    app->settings()->waitForWrites(); // the file is written behind the window
    // Reads the installation's stored defaults rather than the settings object, which shows that
    // the choice was written and not just applied.
    EXPECT_EQ(installation.defaults->string(u"theme"_s), u"dark"_s);
    EXPECT_EQ(Kit::currentAppearance(), Kit::Appearance::Dark);
    QCoreApplication::processEvents(); // the palette change reaches the widgets as an event
    // The casts give the three windows one common type, which the braced list needs.
    for (QWidget *window : {static_cast<QWidget *>(first), static_cast<QWidget *>(second),
                            static_cast<QWidget *>(app->settingsWindow())})
        EXPECT_EQ(window->palette().color(QPalette::Window), dark);
    clickSegment(view, u"theme"_s, u"light"_s);
    EXPECT_EQ(Kit::currentAppearance(), Kit::Appearance::Light);

    // Taken before the unit changes. The distance picker starts on Both, so this text carries
    // metres as well as feet.
    const QString both = closeFocusCell(first);
    EXPECT_EQ(closeFocusCell(second), both);
    clickSegment(view, u"unitDist"_s, u"ft"_s);
    app->settings()->waitForWrites();
    EXPECT_EQ(installation.defaults->string(u"unitDist"_s), u"ft"_s);
    const QString imperial = closeFocusCell(first);
    EXPECT_NE(imperial, both);
    // The prime sign shows that feet are there, and the missing " m" that metres are gone; a cell
    // still showing both units would fail the second check.
    EXPECT_TRUE(imperial.contains(u"′"_s)) << imperial.toStdString();
    EXPECT_FALSE(imperial.contains(u" m"_s)) << imperial.toStdString();
    EXPECT_EQ(closeFocusCell(second), imperial);
}

TEST_F(SettingsFlow, AboutUnfoldsWithinTheFoldedHeightAndOpensFoldedAgain)
{
    ASSERT_NO_FATAL_FAILURE(signInWithCatalog());
    SettingsView *view = openSettings();
    ASSERT_NE(view, nullptr);
    QWidget *window = app->settingsWindow();
    ASSERT_TRUE(waitUntil([&] { return window->isVisible(); }));
    // The reference for the unfolded height below, so it is read after the window is on screen.
    const int folded = window->height();
    auto *toggle = view->findChild<QAbstractButton *>(u"settings.about.toggle"_s);
    ASSERT_NE(toggle, nullptr);
    // As a reader reads it: a state, not a text.
    const auto expanded = [toggle]() -> std::optional<bool> {
        QAccessibleInterface *node = QAccessible::queryAccessibleInterface(toggle);
        if (!node || !node->state().expandable)
            return std::nullopt;
        return bool(node->state().expanded);
    };
    EXPECT_EQ(expanded(), false);
    auto *lenses = view->findChild<QLabel *>(u"settings.about.lenses"_s);
    EXPECT_FALSE(lenses->isVisible());

    QTest::mouseClick(toggle, Qt::LeftButton);
    EXPECT_TRUE(view->isAboutExpanded());
    EXPECT_EQ(expanded(), true);
    // The state is expected right after the click, while the rows are given time to appear.
    EXPECT_TRUE(waitUntil([&] { return lenses->isVisible(); }));
    // Formats the store's own count with the default locale, so the check does not depend on how
    // many lenses the backend serves.
    EXPECT_EQ(lenses->text(), QLocale().toString(qlonglong(app->store()->lenses().size())));
    // Unfolding must not grow the window; the added rows are reached by scrolling.
    EXPECT_EQ(window->height(), folded);
    // Once the turn has landed the form scrolls towards the header, as far as the rows allow.
    QScrollBar *bar = view->verticalScrollBar();
    // Without the first condition a form with nothing to scroll would pass, as 0 equals 0.
    EXPECT_TRUE(waitUntil([&] { return bar->maximum() > 0 && bar->value() == bar->maximum(); }))
        << bar->value() << " of " << bar->maximum();
    OptariumTest::shoot(view, u"settings-about"_s);

    // One click folds and the next unfolds, so close() meets an unfolded section and has something
    // to reset.
    QTest::mouseClick(toggle, Qt::LeftButton);
    EXPECT_FALSE(view->isAboutExpanded());
    QTest::mouseClick(toggle, Qt::LeftButton);
    window->close();
    EXPECT_FALSE(view->isAboutExpanded()); // reopened, it starts folded
    // Closing keeps the window and its widgets, so the pointers taken before it are used again
    // here.
    app->settingsAction()->trigger();
    EXPECT_TRUE(waitUntil([&] { return window->isVisible(); }));
    EXPECT_FALSE(view->isAboutExpanded());
    EXPECT_FALSE(lenses->isVisible());
}

// A sign-in or sign-out while the window is closed adds or removes the account section; the
// reopened window fits the form again, neither cutting About off nor leaving blank space.
class SettingsReopen : public SettingsFlow, public testing::WithParamInterface<bool>
{};

TEST_P(SettingsReopen, FitsTheFormChangedWhileClosed)
{
    // True starts signed in and signs out while closed; false is the reverse. Each later
    // expectation about the section is derived from this flag.
    const bool signedInFirst = GetParam();
    LensBackend::SessionCoordinator *c = app->coordinator();
    if (signedInFirst) {
        ASSERT_NO_FATAL_FAILURE(signInWithCatalog());
    } else {
        // Waits for the session to settle as signed out, so that the window opens on a form that
        // is not about to change.
        ASSERT_TRUE(
            waitUntil([&] { return c->authState().is<LensBackend::AuthState::SignedOut>(); }));
    }
    SettingsView *view = openSettings();
    ASSERT_NE(view, nullptr);
    QWidget *window = app->settingsWindow();
    ASSERT_TRUE(waitUntil([&] { return window->isVisible(); }));
    auto *section = view->findChild<Account::AccountSection *>();
    ASSERT_NE(section, nullptr);
    EXPECT_EQ(section->isVisible(), signedInFirst);
    // The height of the first form, which the reopened window must not simply keep.
    const int before = window->height();
    window->close();

    if (signedInFirst) {
        // Runs the event loop until the coroutine has finished, so the sign-out is complete before
        // the next check.
        QCoro::waitFor(c->signOut());
    } else {
        ASSERT_NO_FATAL_FAILURE(signIn());
    }
    ASSERT_EQ(c->isSignedIn(), !signedInFirst);
    // Lets events queued by the session change be delivered while the window is still closed.
    RunningTask::drainEvents();

    app->settingsAction()->trigger();
    ASSERT_TRUE(waitUntil([&] { return window->isVisible(); }));
    EXPECT_EQ(section->isVisible(), !signedInFirst);
    // The form's natural height, as far as the screen lets a window open.
    const int natural = view->sizeHint().height();
    // A window may take up to two thirds of the screen height. On a screen 1080 high the limit is
    // 720, so a form of 800 opens at 720 and one of 500 at 500.
    const int wanted = std::min(natural, window->screen()->geometry().height() * 2 / 3);
    // If both forms wanted the same height, a window that never refitted would pass the next
    // check.
    EXPECT_NE(wanted, before);
    EXPECT_EQ(window->height(), wanted) << "opened at " << before;
    // The height is checked again after pending events, so a late layout that resizes the open
    // window is caught.
    RunningTask::drainEvents();
    EXPECT_EQ(window->height(), wanted);
    // When the screen limits the window, scrolling is expected, so these checks apply to the
    // unlimited case.
    if (wanted == natural) {
        // All of the folded form shows, About last.
        EXPECT_EQ(view->verticalScrollBar()->maximum(), 0);
        auto *toggle = view->findChild<QAbstractButton *>(u"settings.about.toggle"_s);
        // Maps the toggle into viewport coordinates, as its own position is relative to its
        // parent. The whole rectangle must lie inside, not just a corner.
        const QRect about(toggle->mapTo(view->viewport(), QPoint()), toggle->size());
        EXPECT_TRUE(view->viewport()->rect().contains(about));
    }
    OptariumTest::shoot(view, signedInFirst ? u"settings-reopened-signed-out"_s
                                            : u"settings-reopened-signed-in"_s);
}

INSTANTIATE_TEST_SUITE_P(Settings, SettingsReopen, testing::Bool(),
                         [](const testing::TestParamInfo<bool> &info) {
                             // The names tell what happens while the window is closed, which is
                             // the opposite of the starting state in the parameter.
                             return info.param ? "SignedOutWhileClosed" : "SignedInWhileClosed";
                         });

// A long address shows whole, wrapped at its break points, so the user sees which account
// this is; a reader hears it as typed. The form keeps the window's width, so every control
// stays reachable, and the window grows to the taller form.
struct LongEmailCase
{
    const char *name;
    QString email;
};

// Makes failure messages show the case name; it must stay in the namespace of LongEmailCase to be
// found.
void PrintTo(const LongEmailCase &c, std::ostream *out)
{
    *out << c.name;
}

class SettingsLongEmail : public SettingsFlow, public testing::WithParamInterface<LongEmailCase>
{};

TEST_P(SettingsLongEmail, ShowsWholeWrappedAndTheFormKeepsItsWidth)
{
    const QString longEmail = GetParam().email;
    // Creates the account on the test backend first, because the sign-in below uses this address
    // instead of the demo account's.
    backend.control(
        {{u"op"_s, u"createAccount"_s}, {u"email"_s, longEmail}, {u"password"_s, demoPassword}});
    LensBackend::SessionCoordinator *c = app->coordinator();
    ASSERT_TRUE(waitUntil([&] { return c->authState().is<LensBackend::AuthState::SignedOut>(); }));
    // Calls the coordinator directly instead of filling in the form. Both coroutines have to
    // finish, the sign-in and then didAuthenticate(), before the session is checked.
    QCoro::waitFor(c->auth().signIn(longEmail, demoPassword, std::nullopt));
    QCoro::waitFor(c->didAuthenticate());
    ASSERT_TRUE(c->isSignedIn());
    SettingsView *view = openSettings();
    ASSERT_NE(view, nullptr);
    ASSERT_TRUE(waitUntil([&] { return app->settingsWindow()->isVisible(); }));
    auto *email = view->findChild<QLabel *>(u"settings.account.email"_s);
    ASSERT_NE(email, nullptr);
    ASSERT_TRUE(waitUntil([&] { return email->isVisible(); }));
    // Gives pending layout events a turn, since the line breaks and sizes below depend on the
    // final width.
    QCoreApplication::processEvents();

    EXPECT_EQ(email->accessibleName(), longEmail);
    // The shown text carries extra break marks. With them removed it must equal the address, while
    // the accessible name has none to begin with.
    EXPECT_EQ(Account::withoutAddressBreaks(email->text()), longEmail);
    EXPECT_FALSE(email->text().contains(u"…"_s)) << email->text().toStdString();
    EXPECT_TRUE(email->wordWrap());
    // Wrapping being enabled does not prove that it happened, so the lines actually laid out are
    // counted too.
    EXPECT_GT(OptariumTest::wrappedLabel(email).lines.size(), 1u);
    EXPECT_TRUE(OptariumTest::showsWhole(email));
    // The window fits the taller form: nothing of it is scrolled away.
    EXPECT_EQ(view->verticalScrollBar()->maximum(), 0);
    // Nothing of the form lies beyond the window's right edge.
    EXPECT_LE(view->widget()->width(), view->viewport()->width());
    // Each picker must lie fully inside the viewport, which shows that the long address did not
    // push the controls out of reach.
    for (const QString &key : {u"theme"_s, u"unitDist"_s, u"unitWeight"_s, u"unitDim"_s}) {
        Kit::QVSegmented *control = view->segmented(key);
        ASSERT_NE(control, nullptr);
        const QRect inView(control->mapTo(view->viewport(), QPoint()), control->size());
        EXPECT_TRUE(view->viewport()->rect().contains(inView)) << key.toStdString();
    }
    const QRect value(email->mapTo(view->viewport(), QPoint()), email->size());
    EXPECT_TRUE(view->viewport()->rect().contains(value));
    OptariumTest::shoot(view, u"settings-long-email-"_s + QString::fromLatin1(GetParam().name));
}

INSTANTIATE_TEST_SUITE_P(
    Settings, SettingsLongEmail,
    testing::Values(
        LongEmailCase{
            "cjk", u"someone.with.a.rather.long.name.at.work.例子例子例子例子例子例子例子例子例子"
                   u"例子@subdivision.optarium.test"_s},
        // Three lines and more, and a long run without a dot that breaks every 20 characters.
        LongEmailCase{"latin", u"alexandra.konstantinopoulou-featherstonehaugh-worthington@"
                               u"research.department.subdivision.example.test"_s}),
    [](const testing::TestParamInfo<LongEmailCase> &info) { return std::string(info.param.name); });

TEST_F(SettingsFlow, SignOutFromSettingsAsksThenKeepsTheCatalog)
{
    ASSERT_NO_FATAL_FAILURE(signInWithCatalog());
    // Kept to show after the sign-out that the same number of lenses is still there.
    const qsizetype lenses = app->store()->lenses().size();
    SettingsView *view = openSettings();
    ASSERT_NE(view, nullptr);
    auto *section = view->findChild<Account::AccountSection *>();
    ASSERT_NE(section, nullptr);
    ASSERT_TRUE(waitUntil([&] { return section->isVisible(); }));
    EXPECT_EQ(view->findChild<QLabel *>(u"settings.account.email"_s)->accessibleName(), demoEmail);

    // Measured with the account section visible, to be compared once it has gone.
    const int signedInHeight = app->settingsWindow()->height();
    auto *signOut = view->findChild<QAbstractButton *>(u"settings.account.signOut"_s);
    // Escape in the question dismisses the question only, not the settings window behind it.
    QTest::mouseClick(signOut, Qt::LeftButton);
    // A QPointer, because the box is deleted after it is dismissed; the pointer turning null is
    // how the test sees that.
    QPointer<QMessageBox> asked = section->signOutConfirmation();
    ASSERT_NE(asked, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowActive(asked.data()));
    // Sends the key where a real key press would go, to the focused widget of the question, or to
    // the box itself if nothing has the focus.
    QTest::keyClick(asked->focusWidget() ? asked->focusWidget() : asked.data(), Qt::Key_Escape);
    EXPECT_TRUE(waitUntil([&] { return asked.isNull(); }));
    EXPECT_TRUE(app->settingsWindow()->isVisible());
    EXPECT_TRUE(app->coordinator()->isSignedIn());

    QTest::mouseClick(signOut, Qt::LeftButton);
    QMessageBox *confirmation = section->signOutConfirmation();
    ASSERT_NE(confirmation, nullptr);
    EXPECT_EQ(confirmation->text(), u"Sign out of Optarium?"_s);
    // Gives a sign-out started too early the time to take effect, so the check after it means
    // something.
    RunningTask::drainEvents();
    EXPECT_TRUE(app->coordinator()->isSignedIn()); // only the question so far
    OptariumTest::shoot(confirmation, u"settings-sign-out-confirmation"_s);

    QTest::mouseClick(confirmation->findChild<QAbstractButton *>(
                          u"settings.account.signOutConfirmation.signOut"_s),
                      Qt::LeftButton);
    // The sign-out runs after the click returns, so the session, the section and the window height
    // are each waited for.
    ASSERT_TRUE(waitUntil([&] { return !app->coordinator()->isSignedIn(); }));
    EXPECT_TRUE(waitUntil([&] { return !section->isVisible(); }));
    // The window takes the shorter form.
    EXPECT_TRUE(waitUntil([&] { return app->settingsWindow()->height() < signedInHeight; }))
        << app->settingsWindow()->height() << " from " << signedInHeight;
    // Signing out must leave the catalog in three places: the store, the coordinator and, checked
    // below, the file on disk.
    EXPECT_TRUE(app->store()->loaded());
    EXPECT_EQ(app->store()->lenses().size(), lenses);
    EXPECT_TRUE(app->coordinator()->catalog().has_value());
    // The cache file stays for the next sign-in.
    QDirIterator cache(installation.folder.filePath(u"data"_s), {u"artifact.json"_s}, QDir::Files,
                       QDirIterator::Subdirectories);
    // One match anywhere below the data folder is enough, so the check does not depend on how its
    // subfolders are laid out.
    EXPECT_TRUE(cache.hasNext());
    OptariumTest::shoot(view, u"settings-signed-out"_s);
}

} // namespace
