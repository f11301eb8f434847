#include "Optarium/Browser/BrowserRootView.h"
#include "Optarium/Browser/LensDetail/LensDetailView.h"
#include "Optarium/Browser/LensTable/LensTable.h"
#include "Optarium/Browser/SeriesList/SeriesListView.h"
#include "Optarium/Browser/Sidebar/BrandSidebar.h"
#include "Optarium/Browser/Sidebar/SearchField.h"
#include "Optarium/Browser/Sidebar/SidebarBehaviour.h"
#include "Optarium/Kit/Keyboard.h"
#include "Optarium/Shell/AboutWindow.h"
#include "Optarium/Shell/MainWindow.h"
#include "Optarium/Shell/SettingsView.h"
#include "tests/app/browser/RootTestSupport.h"
#include "tests/app/shell/ShellTestSupport.h"
#include "tests/app/support/AtSpiBus.h"
#include "tests/app/support/ReaderTest.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QTest>
#include <QWindow>

#include <functional>
#include <memory>

using namespace Optarium;
using namespace Optarium::Shell;
using namespace Qt::Literals::StringLiterals;

namespace {

// Where the focus is when Escape comes, and what Escape does there.
enum class Place { SeriesList, LensTable, DetailPane, SearchField, Settings, About };

struct EscapeCase
{
    const char *name;
    Place place;
    bool keep; // the reader keeps the press
};

void PrintTo(const EscapeCase &c, std::ostream *os)
{
    *os << c.name << (c.keep ? " kept" : " let pass");
}

class ReaderEscape : public ReaderTestWithParam<EscapeCase>
{
protected:
    static void activate(QWidget *window)
    {
        window->show();
        window->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(window));
    }

    // The main window with the catalog, a lens picked and the focus in `place`.
    void openMainWindow(Place place)
    {
        env.load(RootTest::realisticCatalog());
        if (place == Place::LensTable)
            env.settings->setValue(u"viewMode"_s, u"lenses"_s);
        root = new BrowserRootView(&env.store, env.settings.get(), nullptr);
        main = std::make_unique<MainWindow>(root);
        ASSERT_NO_FATAL_FAILURE(activate(main.get()));
        switch (place) {
        case Place::SearchField: {
            // Narrow enough that the sidebar is a rail and slides over the content.
            main->resize(1000, 840);
            SidebarBehaviour *behaviour = root->sidebarBehaviour();
            ASSERT_TRUE(QTest::qWaitFor([&] { return !behaviour->sidebarVisible(); }));
            PlatformKeys::click(main->windowHandle(), Qt::Key_F, Qt::ControlModifier);
            QLineEdit *editor = root->sidebar()->searchField()->editor();
            ASSERT_TRUE(QTest::qWaitFor([&] { return editor->hasFocus(); }));
            ASSERT_TRUE(behaviour->hoverOpen());
            acted = [behaviour] { return !behaviour->hoverOpen(); };
            return;
        }
        case Place::SeriesList:
        case Place::LensTable:
        case Place::DetailPane:
            break;
        default:
            FAIL();
        }
        ASSERT_FALSE(env.store.lenses().isEmpty());
        root->selectLens(env.store.lenses().first()->id());
        ASSERT_TRUE(root->selectedLens().has_value());
        QWidget *focus = root->findChild<SeriesListView *>();
        if (place == Place::LensTable)
            focus = root->lensTable();
        if (place == Place::DetailPane) {
            // Its controls are in reach once the pane has slid in.
            ASSERT_TRUE(
                QTest::qWaitFor([&] { return !Kit::tabStops(root->detailView()).isEmpty(); }));
            focus = Kit::tabStops(root->detailView()).value(0);
        }
        ASSERT_NE(focus, nullptr);
        ASSERT_TRUE(QTest::qWaitFor([&] { return focus->isVisible(); }));
        focus->setFocus(Qt::TabFocusReason);
        ASSERT_TRUE(QTest::qWaitFor([&] { return focus->hasFocus(); }));
        acted = [this] { return !root->selectedLens().has_value(); };
    }

    void openSecondaryWindow(Place place)
    {
        if (place == Place::Settings)
            secondary = std::make_unique<SettingsWindow>(
                new SettingsView(&env.store, nullptr, nullptr,
                                 ShellInstallation::info(u"http://127.0.0.1:1"_s), {}));
        else
            secondary = std::make_unique<AboutWindow>(ShellInstallation::info({}));
        ASSERT_NO_FATAL_FAILURE(activate(secondary.get()));
        Kit::focusFirstControl(secondary.get());
        acted = [this] { return !secondary->isVisible(); };
    }

    QWindow *window() const
    {
        return (main ? static_cast<QWidget *>(main.get()) : secondary.get())->windowHandle();
    }

    RootTest::Env env;
    BrowserRootView *root = nullptr;
    std::unique_ptr<MainWindow> main;
    std::unique_ptr<QWidget> secondary;
    std::function<bool()> acted;
};

// Escape is no shortcut: the reader hears it before the app (a reader's mode, learn mode
// among them, is left with Escape), and the window acts on it only once the reader has let
// it pass. A reader that keeps it leaves the window as it was.
READER_TEST_P(ReaderEscape, TheReaderHearsItFirst)
{
    const EscapeCase &c = GetParam();
    if (c.place == Place::Settings || c.place == Place::About)
        ASSERT_NO_FATAL_FAILURE(openSecondaryWindow(c.place));
    else
        ASSERT_NO_FATAL_FAILURE(openMainWindow(c.place));
    ASSERT_FALSE(acted());
    QWidget *focus = QApplication::focusWidget();
    if (c.keep) {
        ASSERT_TRUE(reader.keepNext(Qt::Key_Escape, KeyAction::Press));
    }
    reader.clear();

    PlatformKeys::click(window(), Qt::Key_Escape);
    // Once the release has been handed on, the press has been too, unless it was kept.
    QTRY_VERIFY(!reader.handedOnOf(Qt::Key_Escape).isEmpty() &&
                reader.handedOnOf(Qt::Key_Escape).last().action == KeyAction::Release);
    const quint32 escape = PlatformKeys::keysym(Qt::Key_Escape);
    // A key the bridge handed on unanswered (a busy machine) may reach the app before the
    // reader has heard it.
    const QList<HeardKey> heard{{KeyAction::Press, escape, c.keep},
                                {KeyAction::Release, escape, false}};
    EXPECT_TRUE(QTest::qWaitFor([&] { return reader.heardOf(Qt::Key_Escape) == heard; }))
        << ::testing::PrintToString(reader.heardOf(Qt::Key_Escape));
    EXPECT_EQ(acted(), !c.keep);
    if (c.keep) {
        EXPECT_EQ(QApplication::focusWidget(), focus) << "the focus stays where it was";
    }
}

INSTANTIATE_TEST_SUITE_P(Places, ReaderEscape,
                         testing::Values(EscapeCase{"SeriesList", Place::SeriesList, false},
                                         EscapeCase{"SeriesListKept", Place::SeriesList, true},
                                         EscapeCase{"LensTable", Place::LensTable, false},
                                         EscapeCase{"LensTableKept", Place::LensTable, true},
                                         EscapeCase{"DetailPane", Place::DetailPane, false},
                                         EscapeCase{"DetailPaneKept", Place::DetailPane, true},
                                         EscapeCase{"SearchField", Place::SearchField, false},
                                         EscapeCase{"SearchFieldKept", Place::SearchField, true},
                                         EscapeCase{"Settings", Place::Settings, false},
                                         EscapeCase{"SettingsKept", Place::Settings, true},
                                         EscapeCase{"About", Place::About, false},
                                         EscapeCase{"AboutKept", Place::About, true}),
                         [](const testing::TestParamInfo<EscapeCase> &info) {
                             return std::string(info.param.name);
                         });

} // namespace
