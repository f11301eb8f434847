#include "Optarium/Browser/BrowserRootView.h"
#include "Optarium/Browser/SeriesListView.h"
#include "Optarium/Kit/Motion.h"
#include "Optarium/Shell/AboutWindow.h"
#include "Optarium/Shell/SettingsView.h"
#include "tests/app/shell/ShellFlowFixture.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAccessible>
#include <QApplication>
#include <QElapsedTimer>
#include <QPointer>
#include <QSet>
#include <QTest>
#include <QThread>
#include <QTimer>

#include <QtGui/private/qguiapplication_p.h>
#include <qpa/qplatformaccessibility.h>
#include <qpa/qplatformintegration.h>

#include <functional>

using namespace Qt::Literals::StringLiterals;
using namespace Optarium;
using namespace Optarium::Shell;
using RunningTask::waitUntil;

namespace {

// Reads an object's first word from our own (instrumented) code, so the address sanitizer
// names a handed-over object that is already gone at the place it is handed over.
void touch(const QObject *object)
{
    if (!object)
        return;
    const void *const volatile word = *reinterpret_cast<const void *const *>(object);
    (void)word;
}

// Reads what a screen reader reads of one node.
void read(QAccessibleInterface *node)
{
    touch(node->object());
    (void)node->role();
    for (QAccessible::Text t : {QAccessible::Name, QAccessible::Description, QAccessible::Value})
        (void)node->text(t);
    (void)node->state();
    (void)node->rect();
    (void)node->childCount();
}

// A screen reader as the accessibility bridge drives one: every event is read at once
// (the object, its text and state, its parents up to the application), and the nodes it
// has heard of are kept by id and asked again later, as a reader asks by object path.
struct ScreenReader
{
    static inline QSet<QAccessible::Id> known;
    static inline int events = 0;
    static inline int walks = 0;
    static inline int nodes = 0;

    static void hear(QAccessibleEvent *event)
    {
        ++events;
        touch(event->object());
        QAccessibleInterface *node = event->accessibleInterface();
        if (!node || !node->isValid())
            return;
        read(node);
        known.insert(QAccessible::uniqueId(node));
        int depth = 0;
        for (QAccessibleInterface *up = node->parent(); up && depth < 64;
             up = up->parent(), ++depth) {
            if (!up->isValid())
                break;
            read(up);
            known.insert(QAccessible::uniqueId(up));
        }
        if (QAccessibleInterface *focus = node->focusChild())
            read(focus);
    }

    static void walk(QAccessibleInterface *node, int depth)
    {
        if (!node || !node->isValid() || depth > 64)
            return;
        ++nodes;
        read(node);
        known.insert(QAccessible::uniqueId(node));
        const int count = node->childCount();
        for (int i = 0; i < count; ++i) {
            QAccessibleInterface *child = node->child(i);
            if (!child)
                continue;
            walk(child, depth + 1);
            (void)child->parent();
        }
    }

    // Nodes the reader has heard of that are still registered but no longer stand for
    // anything: a row or object that is gone must leave the cache with its id.
    static int staleNodes()
    {
        int stale = 0;
        for (const QAccessible::Id id : std::as_const(known)) {
            QAccessibleInterface *node = QAccessible::accessibleInterface(id);
            if (node && !node->isValid())
                ++stale;
        }
        return stale;
    }

    // The whole tree from the application and from every top-level window, and every node
    // heard of before that still answers.
    static void walkAll()
    {
        ++walks;
        walk(QAccessible::queryAccessibleInterface(qApp), 0);
        for (QWidget *top : QApplication::topLevelWidgets())
            walk(QAccessible::queryAccessibleInterface(top), 0);
        const QSet<QAccessible::Id> heard = known;
        for (const QAccessible::Id id : heard) {
            if (QAccessibleInterface *node = QAccessible::accessibleInterface(id);
                node && node->isValid())
                read(node);
        }
    }
};

// Accessibility on with the reader listening, animations on, and a walk every frame.
class AccessibilityWalk : public ApplicationFlow
{
protected:
    AccessibilityWalk()
    {
        ScreenReader::known.clear();
        previous = QAccessible::installUpdateHandler(&ScreenReader::hear);
        // What a screen reader's bridge does when it connects: Qt sends events from now on.
        platform = QGuiApplicationPrivate::platformIntegration()->accessibility();
        if (platform)
            platform->setActive(true);
        QAccessible::setActive(true);
        Kit::setAnimationsEnabled(true);
        walker.setInterval(16);
        QObject::connect(&walker, &QTimer::timeout, [] { ScreenReader::walkAll(); });
        walker.start();
    }

    ~AccessibilityWalk() override
    {
        walker.stop();
        Kit::setAnimationsEnabled(false);
        QAccessible::installUpdateHandler(previous);
        QAccessible::setActive(false);
        if (platform)
            platform->setActive(false);
        ScreenReader::known.clear();
    }

    // Lets animations run for `ms` while the reader walks.
    static void run(int ms)
    {
        QElapsedTimer timer;
        timer.start();
        while (timer.elapsed() < ms) {
            QCoreApplication::processEvents(QEventLoop::AllEvents);
            QThread::msleep(1);
        }
        ScreenReader::walkAll();
    }

    static void press(QWidget *widget, Qt::Key key, Qt::KeyboardModifiers modifiers = {})
    {
        QTest::keyClick(widget, key, modifiers);
        ScreenReader::walkAll();
    }

    QAccessible::UpdateHandler previous = nullptr;
    QPlatformAccessibility *platform = nullptr;
    QTimer walker;
};

TEST_F(AccessibilityWalk, TheTreeStaysWholeWhileScreensRowsAndWindowsComeAndGo)
{
    ASSERT_TRUE(QAccessible::isActive()) << "this platform has no accessibility";
    QPointer<MainWindow> window = app->launch();
    ASSERT_NE(window, nullptr);
    run(50);
    ASSERT_NO_FATAL_FAILURE(signInOnScreens(window));
    auto *root = window->findChild<BrowserRootView *>();
    ASSERT_NE(root, nullptr);
    auto *list = window->findChild<SeriesListView *>();
    ASSERT_NE(list, nullptr);
    run(300);

    // Rows come and go: searches narrow and widen the list and the brand rows, series open
    // and close, while the reader keeps the ids of rows it has read.
    CatalogStore *store = app->store();
    const QStringList keys = list->rowKeys();
    ASSERT_FALSE(keys.isEmpty());
    for (const QString &query : {u"zz-no-such-lens"_s, u"50"_s, QString(), u"t1"_s, QString()}) {
        store->setQuery(query);
        run(120);
    }
    for (const QString &key : list->rowKeys().mid(0, 6)) {
        QSet<QString> open = store->expanded();
        open.insert(key);
        store->setExpanded(open);
        run(60);
    }
    store->setQuery(u"zz-no-such-lens"_s);
    run(80);
    EXPECT_EQ(ScreenReader::staleNodes(), 0) << "rows that are gone still answer the reader";
    store->setExpanded({});
    store->setQuery(QString());
    run(250);

    // A lens in the detail pane, then closed again: the pane is built and goes.
    ASSERT_FALSE(store->visible().empty());
    root->selectLens(store->visible().front()->id());
    run(150);
    root->closeDetail();
    run(400);

    // The next catalog comes in while rows are listed (new rows, a new brand).
    backend.control({{u"op"_s, u"publishCatalog"_s}});
    installation.now = installation.now.addSecs(31);
    app->applicationStateChanged(Qt::ApplicationInactive);
    app->applicationStateChanged(Qt::ApplicationActive);
    // A whole sync over the network; a sanitized build on a busy machine takes seconds.
    ASSERT_TRUE(waitUntil([&] { return store->dataNotice().has_value(); }, 30000));
    run(400);

    // The settings window by keyboard; About unfolds with Space and folds, the reader reads
    // the window at every frame of the turn, and the window closes while About is open.
    window->activateWindow();
    press(window, Qt::Key_Comma, Qt::ControlModifier);
    if (!app->settingsWindow())
        app->settingsAction()->trigger();
    QPointer<QWidget> settings = app->settingsWindow();
    ASSERT_NE(settings, nullptr);
    ASSERT_TRUE(waitUntil([&] { return settings->isVisible(); }));
    auto *view = settings->findChild<SettingsView *>();
    auto *toggle = settings->findChild<QAbstractButton *>(u"settings.about.toggle"_s);
    ASSERT_NE(toggle, nullptr);
    for (int round = 0; round < 3; ++round) {
        toggle->setFocus(Qt::TabFocusReason);
        press(toggle, Qt::Key_Space);
        EXPECT_TRUE(view->isAboutExpanded());
        run(round == 0 ? 40 : 500);
        press(toggle, Qt::Key_Space);
        EXPECT_FALSE(view->isAboutExpanded());
        run(40);
        press(toggle, Qt::Key_Space);
        run(20);
        settings->close();
        run(80);
        app->settingsAction()->trigger();
        ASSERT_TRUE(waitUntil([&] { return settings->isVisible(); }));
        run(40);
    }

    // A second main window comes and closes (it is deleted on close), and About.
    QPointer<MainWindow> second = app->newMainWindow();
    ASSERT_NE(second, nullptr);
    run(300);
    app->showAbout();
    run(60);
    second->close();
    ASSERT_TRUE(waitUntil([&] { return second.isNull(); }));
    run(60);
    if (app->aboutWindow())
        app->aboutWindow()->close();
    settings->close();
    run(60);

    // Signed out, the browser goes and the welcome screen comes in.
    QPointer<BrowserRootView> signedIn = root;
    QCoro::waitFor(app->coordinator()->signOut());
    ASSERT_TRUE(waitUntil([&] { return signedIn.isNull(); }));
    run(300);

    EXPECT_EQ(ScreenReader::staleNodes(), 0);
    EXPECT_GT(ScreenReader::events, 100);
    EXPECT_GT(ScreenReader::walks, 30);
    EXPECT_GT(ScreenReader::nodes, 1000);
}

} // namespace
