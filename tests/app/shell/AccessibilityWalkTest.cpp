#include "Optarium/Account/DeleteAccountSheet.h"
#include "Optarium/Browser/BrowserRootView.h"
#include "Optarium/Browser/SeriesList/SeriesListView.h"
#include "Optarium/Browser/Toolbar/FacetMenu.h"
#include "Optarium/Browser/Toolbar/FocalRangePanel.h"
#include "Optarium/Browser/Toolbar/WindowToolbar.h"
#include "Optarium/Kit/Motion.h"
#include "Optarium/Kit/ViewSettings.h"
#include "Optarium/Shell/AboutWindow.h"
#include "Optarium/Shell/SettingsView.h"
#include "tests/app/account/FakeWebModule.h"
#include "tests/app/shell/ShellFlowFixture.h"
#include "tests/app/support/AccessibleEventRecorder.h"
#include "tests/app/support/ReturnsWithin.h"
#include "tests/support/QtPrinters.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAccessible>
#include <QApplication>
#include <QElapsedTimer>
#include <QInputMethodEvent>
#include <QLineEdit>
#include <QPointer>
#include <QSet>
#include <QTest>
#include <QThread>
#include <QTimer>

#include <QtGui/private/qguiapplication_p.h>
#include <qpa/qplatformaccessibility.h>
#include <qpa/qplatformintegration.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <tuple>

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

// Reads what a screen reader reads of one node: its texts, state, place and relations, and
// every interface it claims (actions, text, value, table, cell, image), all as the
// accessibility bridge asks for them, without acting on anything.
void read(QAccessibleInterface *node)
{
    touch(node->object());
    (void)node->role();
    for (QAccessible::Text t : {QAccessible::Name, QAccessible::Description, QAccessible::Value,
                                QAccessible::Help, QAccessible::Accelerator})
        (void)node->text(t);
    (void)node->state();
    const QRect rect = node->rect();
    (void)node->childCount();
    (void)node->relations();
    if (QAccessibleActionInterface *actions = node->actionInterface()) {
        for (const QString &action : actions->actionNames()) {
            (void)actions->localizedActionName(action);
            (void)actions->localizedActionDescription(action);
            (void)actions->keyBindingsForAction(action);
        }
    }
    if (QAccessibleTextInterface *text = node->textInterface()) {
        const int count = text->characterCount();
        (void)text->text(0, count);
        const int caret = text->cursorPosition();
        for (int i = 0, selections = text->selectionCount(); i < selections; ++i) {
            int start = 0;
            int end = 0;
            text->selection(i, &start, &end);
        }
        int start = 0;
        int end = 0;
        (void)text->attributes(caret, &start, &end);
        (void)text->characterRect(caret);
        // The unit at, before and after the caret, also when it stands at the very end, as
        // a reader asks after every key. A lookup that never returns fails the walk instead
        // of blocking it, and the walk stops asking.
        static bool hung = false;
        if (!hung) {
            hung = !returnsWithin(std::chrono::seconds(20), [text, caret] {
                for (const auto boundary :
                     {QAccessible::CharBoundary, QAccessible::WordBoundary,
                      QAccessible::SentenceBoundary, QAccessible::LineBoundary,
                      QAccessible::ParagraphBoundary, QAccessible::NoBoundary}) {
                    int from = 0;
                    int to = 0;
                    (void)text->textAtOffset(caret, boundary, &from, &to);
                    (void)text->textBeforeOffset(caret, boundary, &from, &to);
                    (void)text->textAfterOffset(caret, boundary, &from, &to);
                }
            });
            EXPECT_FALSE(hung) << "a text lookup at offset " << caret << " of " << count
                               << " never returned: " << qPrintable(node->text(QAccessible::Name));
        }
        if (rect.isValid())
            (void)text->offsetAtPoint(rect.center());
    }
    if (QAccessibleValueInterface *value = node->valueInterface()) {
        (void)value->currentValue();
        (void)value->minimumValue();
        (void)value->maximumValue();
        (void)value->minimumStepSize();
    }
    if (QAccessibleTableInterface *table = node->tableInterface()) {
        (void)table->rowCount();
        (void)table->columnCount();
        (void)table->selectedCellCount();
        (void)table->selectedRowCount();
        (void)table->selectedColumnCount();
        if (QAccessibleInterface *caption = table->caption(); caption && caption->isValid())
            (void)caption->text(QAccessible::Name);
        if (QAccessibleInterface *summary = table->summary(); summary && summary->isValid())
            (void)summary->text(QAccessible::Name);
    }
    if (QAccessibleTableCellInterface *cell = node->tableCellInterface()) {
        (void)cell->rowIndex();
        (void)cell->columnIndex();
        (void)cell->rowExtent();
        (void)cell->columnExtent();
        (void)cell->isSelected();
        (void)cell->table();
    }
    if (QAccessibleImageInterface *image = node->imageInterface()) {
        (void)image->imageDescription();
        (void)image->imageSize();
        (void)image->imagePosition();
    }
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

// Every node a reader reaches from the application and from each top-level window.
QList<QAccessible::Id> everyNode()
{
    QList<QAccessible::Id> nodes;
    QSet<QAccessible::Id> seen;
    const std::function<void(QAccessibleInterface *, int)> visit = [&](QAccessibleInterface *node,
                                                                       int depth) {
        if (!node || !node->isValid() || depth > 64)
            return;
        const QAccessible::Id id = QAccessible::uniqueId(node);
        if (seen.contains(id))
            return;
        seen.insert(id);
        nodes.append(id);
        const int count = node->childCount();
        for (int i = 0; i < count; ++i)
            visit(node->child(i), depth + 1);
    };
    visit(QAccessible::queryAccessibleInterface(qApp), 0);
    for (QWidget *top : QApplication::topLevelWidgets())
        visit(QAccessible::queryAccessibleInterface(top), 0);
    return nodes;
}

QString describe(QAccessibleInterface *node)
{
    const QObject *object = node->object();
    return u"%1 \"%2\" (%3)"_s.arg(
        object ? QString::fromLatin1(object->metaObject()->className()) : u"item"_s,
        node->text(QAccessible::Name), object ? object->objectName() : QString());
}

// What the bridge sends a reader for `child`: no object unless it is a valid one.
bool isSomething(QAccessibleInterface *child)
{
    if (!child || !child->isValid())
        return false;
    read(child);
    return true;
}

// Asks every node for children past its end, as a reader holding an old count does: one
// past, a few past, far past, and below zero. Lists the nodes that answered with an object.
// Qt's menu interfaces read a negative index unchecked; the bridge never passes one on.
QStringList answersPastTheEnd()
{
    QStringList answered;
    for (const QAccessible::Id id : everyNode()) {
        QAccessibleInterface *node = QAccessible::accessibleInterface(id);
        if (!node || !node->isValid())
            continue;
        const int count = node->childCount();
        QList<int> indexes{count, count + 1, count + 3, count + 1000,
                           std::numeric_limits<int>::max()};
        const QObject *object = node->object();
        if (!object || !(object->inherits("QMenuBar") || object->inherits("QMenu")))
            indexes << -1 << -2 << std::numeric_limits<int>::min();
        for (const int index : std::as_const(indexes)) {
            if (isSomething(node->child(index)))
                answered.append(describe(node) + u" at "_s + QString::number(index));
        }
    }
    return answered;
}

// Every node's child count as a reader reads it now.
QHash<QAccessible::Id, int> childCounts()
{
    QHash<QAccessible::Id, int> counts;
    for (const QAccessible::Id id : everyNode()) {
        if (QAccessibleInterface *node = QAccessible::accessibleInterface(id))
            counts.insert(id, node->childCount());
    }
    return counts;
}

// Asks every node still there for each child up to the count read before (and a few
// past it); lists the nodes that answered an index past their present end.
QStringList answersWithCounts(const QHash<QAccessible::Id, int> &before)
{
    QStringList answered;
    for (auto it = before.cbegin(); it != before.cend(); ++it) {
        QAccessibleInterface *node = QAccessible::accessibleInterface(it.key());
        if (!node || !node->isValid())
            continue;
        for (int index = 0; index < it.value() + 3; ++index) {
            const bool past = index >= node->childCount();
            if (isSomething(node->child(index)) && past)
                answered.append(describe(node) + u" at "_s + QString::number(index));
        }
    }
    return answered;
}

// One node's value as a reader reads it.
struct ValueReading
{
    QString node;
    QAccessible::Role role;
    QString name;
    QVariant current;
    QVariant minimum;
    QVariant maximum;
    QVariant step;
};

// Reads every node as a reader does, and the value of each node that claims one.
QList<ValueReading> readEveryNode()
{
    QList<ValueReading> values;
    for (const QAccessible::Id id : everyNode()) {
        QAccessibleInterface *node = QAccessible::accessibleInterface(id);
        if (!node || !node->isValid())
            continue;
        read(node);
        if (QAccessibleValueInterface *value = node->valueInterface()) {
            values.append({describe(node), node->role(), node->text(QAccessible::Name),
                           value->currentValue(), value->minimumValue(), value->maximumValue(),
                           value->minimumStepSize()});
        }
    }
    return values;
}

// A range a reader may be told of: the detail pane's resize handle, and the scroll bars and
// progress bars that Qt gives a value.
bool isRange(const ValueReading &value)
{
    return value.role == QAccessible::ScrollBar || value.role == QAccessible::ProgressBar ||
           (value.role == QAccessible::Separator && value.name == u"Resize details"_s);
}

// The values that are wrong: claimed by what is no range, or not a finite value within
// finite bounds with a finite step.
QStringList wrongValues(const QList<ValueReading> &values)
{
    QStringList wrong;
    for (const ValueReading &value : values) {
        bool numbers = true;
        const auto number = [&numbers](const QVariant &v) {
            bool ok = false;
            const double d = v.toDouble(&ok);
            numbers = numbers && ok && std::isfinite(d);
            return d;
        };
        const double current = number(value.current);
        const double minimum = number(value.minimum);
        const double maximum = number(value.maximum);
        const double step = number(value.step);
        const QString read =
            u"%1 in [%2, %3] step %4"_s.arg(value.current.toString(), value.minimum.toString(),
                                            value.maximum.toString(), value.step.toString());
        if (!isRange(value))
            wrong.append(value.node + u" is no range but reads "_s + read);
        else if (!numbers || minimum > current || current > maximum || step < 0)
            wrong.append(value.node + u" reads "_s + read);
    }
    return wrong;
}

const ValueReading *named(const QList<ValueReading> &values, const QString &name)
{
    const auto it = std::find_if(values.cbegin(), values.cend(),
                                 [&](const ValueReading &value) { return value.name == name; });
    return it == values.cend() ? nullptr : &*it;
}

// What a reader hears of the focus in each window that shows: a name and a role that says
// what it is. Lists the focused nodes that say nothing (no name, or a generic role).
QStringList unheardFocus()
{
    QStringList unheard;
    for (QWidget *top : QApplication::topLevelWidgets()) {
        QWidget *focus = top->isVisible() ? top->focusWidget() : nullptr;
        if (!focus)
            continue;
        QAccessibleInterface *node = QAccessible::queryAccessibleInterface(focus);
        if (!node || node->text(QAccessible::Name).isEmpty() || node->role() == QAccessible::Client)
            unheard.append(node ? describe(node) + u" as role "_s + QString::number(node->role())
                                : QString::fromLatin1(focus->metaObject()->className()));
    }
    return unheard;
}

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

    // Opens the mount facet's popover under `root`, lets `look` read, and closes it.
    static void withFacetPopoverOpen(BrowserRootView *root, const std::function<void()> &look)
    {
        auto *toolbar = qobject_cast<WindowToolbar *>(root->toolbar());
        ASSERT_NE(toolbar, nullptr);
        FacetMenu *facet = toolbar->facetMenu(Facet::mount);
        facet->setOpen(true);
        run(200);
        ASSERT_TRUE(facet->isOpen());
        look();
        facet->setOpen(false);
        run(200);
    }

    // The settings window, opened from the menu and shown.
    QPointer<QWidget> openSettings()
    {
        app->settingsAction()->trigger();
        QPointer<QWidget> settings = app->settingsWindow();
        if (settings) {
            EXPECT_TRUE(waitUntil([&] { return settings->isVisible(); }));
        }
        return settings;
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

// Signing in on the screens with a reader listening: the password field tells the reader
// where its text changed and by how much, never a character of the password, while the
// e-mail field tells the address it was given. What the reader hears goes on to the handlers
// below it and to the platform's bridge, which records it.
TEST_F(AccessibilityWalk, PasswordFieldTellsNoCharacterWhileSigningIn)
{
    ASSERT_TRUE(QAccessible::isActive()) << "this platform has no accessibility";
    AccessibleEventRecording recording;
    ASSERT_TRUE(recording.recording()) << "this platform has no accessibility bridge";
    static QAccessible::UpdateHandler below = nullptr;
    below = previous;
    QAccessible::installUpdateHandler([](QAccessibleEvent *event) {
        ScreenReader::hear(event);
        if (below)
            below(event);
        else
            sendToPlatformBridge(event);
    });
    QPointer<MainWindow> window = app->launch();
    ASSERT_NE(window, nullptr);
    run(50);
    ASSERT_NO_FATAL_FAILURE(signInOnScreens(window));
    run(100);

    QString email;
    qsizetype passwordLength = 0;
    for (const HeardEvent &event : recording.heard()) {
        SCOPED_TRACE(::testing::PrintToString(event));
        for (const QString &text : event.texts()) {
            EXPECT_FALSE(text.contains(demoPassword));
        }
        if (event.objectName == u"signIn.email"_s)
            email += event.inserted;
        if (event.objectName != u"signIn.password"_s)
            continue;
        passwordLength += event.inserted.size() - event.removed.size();
        EXPECT_FALSE(event.carriesAnyOf(demoPassword));
    }
    EXPECT_EQ(email, demoEmail);
    EXPECT_EQ(passwordLength, demoPassword.size());
}

// A reader that holds a count from before asks past a node's end; every node of every
// window answers such an index with nothing. The settings window's scroll area loses its
// bar when About folds, so a reader that counted the bar asks for a child that is gone.
TEST_F(AccessibilityWalk, NoNodeAnswersAnIndexPastItsEnd)
{
    ASSERT_TRUE(QAccessible::isActive()) << "this platform has no accessibility";
    QPointer<MainWindow> window = app->launch();
    ASSERT_NE(window, nullptr);
    run(50);
    EXPECT_EQ(answersPastTheEnd(), QStringList()) << "welcome";

    ASSERT_NO_FATAL_FAILURE(signInOnScreens(window));
    auto *root = window->findChild<BrowserRootView *>();
    ASSERT_NE(root, nullptr);
    run(300);
    EXPECT_EQ(answersPastTheEnd(), QStringList()) << "signed in";

    CatalogStore *store = app->store();
    ASSERT_FALSE(store->visible().empty());
    root->selectLens(store->visible().front()->id());
    run(300);
    EXPECT_EQ(answersPastTheEnd(), QStringList()) << "detail pane";
    app->settings()->setValue(u"viewMode"_s, u"lenses"_s);
    run(300);
    EXPECT_EQ(answersPastTheEnd(), QStringList()) << "lens table";
    root->closeDetail();
    app->settings()->setValue(u"viewMode"_s, u"series"_s);
    run(300);

    ASSERT_NO_FATAL_FAILURE(withFacetPopoverOpen(
        root, [&] { EXPECT_EQ(answersPastTheEnd(), QStringList()) << "facet popover"; }));

    QPointer<QWidget> settings = openSettings();
    ASSERT_NE(settings, nullptr);
    ASSERT_TRUE(settings->isVisible());
    auto *view = settings->findChild<SettingsView *>();
    ASSERT_NE(view, nullptr);
    run(100);
    EXPECT_EQ(answersPastTheEnd(), QStringList()) << "settings";
    QAccessibleInterface *area = QAccessible::queryAccessibleInterface(view);
    ASSERT_NE(area, nullptr);
    const int folded = area->childCount();

    // About unfolds and the bar shows; the reader counts; About folds and the bar hides.
    // The bar comes and goes with the layout as About turns, which a loaded machine delays.
    view->setAboutExpanded(true);
    ASSERT_TRUE(waitUntil([&] { return area->childCount() == folded + 1; }, 20000))
        << "the bar shows";
    ScreenReader::walkAll();
    const QHash<QAccessible::Id, int> counted = childCounts();
    view->setAboutExpanded(false);
    ASSERT_TRUE(waitUntil([&] { return area->childCount() == folded; }, 20000)) << "the bar hides";
    ScreenReader::walkAll();
    EXPECT_EQ(area->child(folded), nullptr);
    EXPECT_EQ(answersWithCounts(counted), QStringList()) << "settings, About folded";
    EXPECT_EQ(answersPastTheEnd(), QStringList()) << "settings, About folded";

    app->showAbout();
    run(100);
    EXPECT_EQ(answersPastTheEnd(), QStringList()) << "about";
    if (app->aboutWindow())
        app->aboutWindow()->close();
    settings->close();
    run(60);
}

// A reader reads every interface of every node, screen by screen: the account screens, the
// browser in both views with the detail pane open, a facet popover, Settings with its sheet
// and dialog, and About. Only ranges claim a value, and each reads a finite value within its
// bounds.
TEST_F(AccessibilityWalk, EveryNodeReadsWholeAndOnlyRangesClaimAValue)
{
    ASSERT_TRUE(QAccessible::isActive()) << "this platform has no accessibility";
    // The security check shows on the account screens, without the web engine.
    FakeWebModule pages;
    backend.control({{u"op"_s, u"configure"_s}, {u"turnstileActive"_s, true}});
    const QString unfinished = u"unfinished@optarium.test"_s;
    const QString unconsented = u"unconsented@optarium.test"_s;
    for (const auto &[email, flag, value] :
         {std::tuple{unfinished, u"registrationComplete"_s, false},
          std::tuple{unconsented, u"providerConsentRequired"_s, true}})
        backend.control({{u"op"_s, u"createAccount"_s},
                         {u"email"_s, email},
                         {u"password"_s, demoPassword},
                         {flag, value}});

    QPointer<MainWindow> window = app->launch();
    ASSERT_NE(window, nullptr);
    const auto screen = [&](const QString &name) {
        return waitUntil([&] { return usable(window, name); });
    };
    auto *gate = window->findChild<Optarium::Account::AuthGateView *>();
    ASSERT_NE(gate, nullptr);
    // Every node reads whole, the focus is heard, and the screen shown is a named pane (it
    // holds the focus until the user goes to a control).
    const auto check = [&](const char *where, const QList<ValueReading> &values) {
        EXPECT_EQ(wrongValues(values), QStringList()) << where;
        EXPECT_EQ(unheardFocus(), QStringList()) << where;
        QAccessibleInterface *shown = QAccessible::queryAccessibleInterface(gate->currentWidget());
        ASSERT_NE(shown, nullptr) << where;
        EXPECT_EQ(shown->role(), QAccessible::Pane) << where;
        EXPECT_EQ(shown->text(QAccessible::Name), u"Optarium"_s) << where;
    };
    ASSERT_TRUE(screen(u"welcome.signIn"_s));
    run(300);
    check("welcome", readEveryNode());

    ASSERT_NO_FATAL_FAILURE(click(window, u"welcome.register"_s));
    ASSERT_TRUE(screen(u"register.email"_s));
    run(300);
    check("register", readEveryNode());
    ASSERT_NO_FATAL_FAILURE(click(window, u"navigation.back"_s));
    ASSERT_TRUE(screen(u"welcome.signIn"_s));
    ASSERT_NO_FATAL_FAILURE(click(window, u"welcome.signIn"_s));
    ASSERT_TRUE(screen(u"signIn.email"_s));
    QTest::keyClicks(find(window, u"signIn.email"_s), demoEmail);
    QTest::keyClicks(find(window, u"signIn.password"_s), u"not-it"_s);
    run(300);
    check("sign in", readEveryNode());
    ASSERT_NO_FATAL_FAILURE(click(window, u"signIn.forgotPassword"_s));
    ASSERT_TRUE(screen(u"forgotPassword.email"_s));
    QTest::keyClicks(find(window, u"forgotPassword.email"_s), demoEmail);
    run(300);
    check("forgot password", readEveryNode());
    ASSERT_NO_FATAL_FAILURE(click(window, u"navigation.back"_s));
    ASSERT_NO_FATAL_FAILURE(click(window, u"navigation.back"_s));
    ASSERT_TRUE(screen(u"welcome.signIn"_s));

    // The screens of accounts that are not ready yet.
    backend.control({{u"op"_s, u"configure"_s}, {u"turnstileActive"_s, false}});
    LensBackend::SessionCoordinator *coordinator = app->coordinator();
    using Optarium::Account::GateScreen;
    const auto signInAs = [&](const QString &email, GateScreen shown) {
        QCoro::waitFor(coordinator->auth().signIn(email, demoPassword, std::nullopt));
        QCoro::waitFor(coordinator->didAuthenticate());
        return waitUntil([&] { return gate->screen() == shown; });
    };
    ASSERT_TRUE(signInAs(unfinished, GateScreen::finishRegistration));
    run(300);
    check("finish setup", readEveryNode());
    coordinator->didRegister(unfinished);
    ASSERT_TRUE(waitUntil([&] { return gate->screen() == GateScreen::verifyEmail; }));
    run(300);
    check("verify e-mail", readEveryNode());
    QCoro::waitFor(coordinator->signOut());
    ASSERT_TRUE(screen(u"welcome.signIn"_s));
    ASSERT_TRUE(signInAs(unconsented, GateScreen::providerConsent));
    run(300);
    check("provider consent", readEveryNode());
    QCoro::waitFor(coordinator->signOut());
    ASSERT_TRUE(screen(u"welcome.signIn"_s));

    // Signed in: the series, then the detail pane in both views.
    ASSERT_NO_FATAL_FAILURE(signIn());
    ASSERT_TRUE(waitUntil([&] { return gate->screen() == GateScreen::content; }));
    ASSERT_TRUE(waitUntil([&] { return !app->store()->visible().empty(); }));
    auto *root = window->findChild<BrowserRootView *>();
    ASSERT_NE(root, nullptr);
    run(300);
    check("series", readEveryNode());
    // The window opens with the focus on its root, which a reader names.
    EXPECT_EQ(window->focusWidget(), root);

    root->selectLens(app->store()->visible().front()->id());
    run(400);
    QList<ValueReading> values = readEveryNode();
    check("detail pane", values);
    const ValueReading *handle = named(values, u"Resize details"_s);
    ASSERT_NE(handle, nullptr) << "the resize handle claims no value";
    EXPECT_EQ(handle->current.toDouble(), 400);
    EXPECT_EQ(handle->minimum.toDouble(), 320);
    EXPECT_EQ(handle->maximum.toDouble(), 760);
    EXPECT_EQ(handle->step.toDouble(), 16);

    // A stored width below what a drag stores: the pane is 260 wide, the reader hears the
    // nearest width of its range.
    app->settings()->setValue(u"detailWidth"_s, 100);
    run(400);
    values = readEveryNode();
    check("narrow detail pane", values);
    handle = named(values, u"Resize details"_s);
    ASSERT_NE(handle, nullptr);
    EXPECT_EQ(handle->current.toDouble(), 320);
    app->settings()->setValue(u"detailWidth"_s, 400);

    app->settings()->setValue(u"viewMode"_s, u"lenses"_s);
    run(400);
    check("lens table, detail pane", readEveryNode());
    root->closeDetail();
    app->settings()->setValue(u"viewMode"_s, u"series"_s);
    run(400);

    ASSERT_NO_FATAL_FAILURE(
        withFacetPopoverOpen(root, [&] { check("facet popover", readEveryNode()); }));

    // Settings, folded and unfolded, with the sign-out question and the deletion sheet.
    QPointer<QWidget> settings = openSettings();
    ASSERT_NE(settings, nullptr);
    ASSERT_TRUE(settings->isVisible());
    run(200);
    check("settings", readEveryNode());
    auto *view = settings->findChild<SettingsView *>();
    ASSERT_NE(view, nullptr);
    view->setAboutExpanded(true);
    run(800);
    check("settings, About", readEveryNode());
    ASSERT_NO_FATAL_FAILURE(click(settings, u"settings.account.signOut"_s));
    QPointer<QWidget> question =
        settings->findChild<QWidget *>(u"settings.account.signOutConfirmation"_s);
    ASSERT_NE(question, nullptr);
    run(200);
    check("sign-out question", readEveryNode());
    question->close();
    run(100);
    ASSERT_NO_FATAL_FAILURE(click(settings, u"settings.account.delete"_s));
    QPointer<QWidget> sheet = settings->findChild<Optarium::Account::DeleteAccountSheet *>();
    ASSERT_NE(sheet, nullptr);
    run(200);
    check("delete account", readEveryNode());
    sheet->close();
    run(100);

    app->showAbout();
    run(200);
    check("about", readEveryNode());
    if (app->aboutWindow())
        app->aboutWindow()->close();
    settings->close();
    run(60);
}

// Texts a reader has been seen to hang on after a key (a first "-", " ", "(", "#", "@", "日",
// an emoji; the start of " 50mm", "-50", "日本"), and texts that break words and characters
// in other places.
const QString typedTexts[] = {
    u"-"_s,       u" "_s,     u"("_s,        u"#a"_s,
    u"@"_s,       u" 50mm"_s, u"-50"_s,      u"a b"_s,
    u"日"_s,      u"日本"_s,  u"😀"_s,        u"a😀b"_s,
    u"e\u0301"_s, u"שלום"_s,  u"a\u200Bb"_s, u"first.last-name@example-mail.co.uk"_s};

// Asks the character, word, sentence, line and paragraph at, before and after every offset of
// what `field` holds (and past both ends, and the far ends of an int) on a thread with a
// time-out. Tells each answer that is not an item of the text, or that a lookup never
// returned.
QStringList wrongLookups(QWidget *field)
{
    QAccessibleInterface *node = QAccessible::queryAccessibleInterface(field);
    QAccessibleTextInterface *text = node ? node->textInterface() : nullptr;
    if (!text)
        return {u"no text interface"_s};
    const QString name = node->text(QAccessible::Name);
    const auto wrong = std::make_shared<QStringList>();
    const bool returned = returnsWithin(std::chrono::seconds(20), [text, wrong, name] {
        const int count = text->characterCount();
        const QString all = text->text(0, count);
        QList<int> offsets = {std::numeric_limits<int>::min(), std::numeric_limits<int>::max()};
        for (int offset = -2; offset <= count + 2; ++offset)
            offsets.append(offset);
        for (const auto boundary :
             {QAccessible::CharBoundary, QAccessible::WordBoundary, QAccessible::SentenceBoundary,
              QAccessible::LineBoundary, QAccessible::ParagraphBoundary, QAccessible::NoBoundary}) {
            for (const int offset : offsets) {
                for (int lookup = 0; lookup < 3; ++lookup) {
                    int from = -7;
                    int to = -7;
                    const QString answer =
                        lookup == 0   ? text->textAtOffset(offset, boundary, &from, &to)
                        : lookup == 1 ? text->textBeforeOffset(offset, boundary, &from, &to)
                                      : text->textAfterOffset(offset, boundary, &from, &to);
                    const bool none = from == -1 && to == -1 && answer.isEmpty();
                    if (!none &&
                        (from < 0 || from > to || to > count || answer != all.mid(from, to - from)))
                        wrong->append(
                            u"boundary %1, lookup %2, offset %3: [%4, %5) \"%6\" in %7 \"%8\""_s
                                .arg(boundary)
                                .arg(lookup)
                                .arg(offset)
                                .arg(from)
                                .arg(to)
                                .arg(answer, name, all));
                }
            }
        }
    });
    if (!returned)
        return {u"a lookup never returned in \"%1\""_s.arg(name)};
    return *wrong;
}

// Types each text into `field` as a user does, asking every lookup at every offset after every
// key, and empties the field again.
void typeAndAskEverywhere(QWidget *field, const char *where)
{
    auto *edit = qobject_cast<QLineEdit *>(field);
    ASSERT_NE(edit, nullptr) << where;
    for (const QString &typed : typedTexts) {
        edit->clear();
        // A plain character comes from a key, any other whole from an input method, as a
        // keyboard layout or an input method sends them.
        for (qsizetype at = 0; at < typed.size();) {
            const qsizetype units = typed.at(at).isHighSurrogate() ? 2 : 1;
            const QString piece = typed.mid(at, units);
            at += units;
            if (piece.at(0).unicode() < 0x7f && piece.at(0).isPrint()) {
                QTest::keyClicks(edit, piece);
            } else {
                QInputMethodEvent commit;
                commit.setCommitString(piece);
                QCoreApplication::sendEvent(edit, &commit);
            }
            EXPECT_EQ(wrongLookups(edit), QStringList())
                << where << ": typing " << typed.toStdString();
        }
        EXPECT_EQ(edit->text(), typed) << where;
        QTest::keyClick(edit, Qt::Key_Home);
        EXPECT_EQ(wrongLookups(edit), QStringList())
            << where << ": after Home in " << typed.toStdString();
    }
    edit->clear();
}

// A reader asks for the word at the caret after every key, and anywhere else it likes: in the
// e-mail field of the sign-in screen, the sidebar's search and the focal length fields, with
// the texts it was seen to hang on typed in, every lookup at every offset answers with an item
// of the text.
TEST_F(AccessibilityWalk, EveryTextLookupAnswersAtEveryOffsetOfWhatIsTyped)
{
    ASSERT_TRUE(QAccessible::isActive()) << "this platform has no accessibility";
    QPointer<MainWindow> window = app->launch();
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(waitUntil([&] { return usable(window, u"welcome.signIn"_s); }));
    ASSERT_NO_FATAL_FAILURE(click(window, u"welcome.signIn"_s));
    ASSERT_TRUE(waitUntil([&] { return usable(window, u"signIn.email"_s); }));
    ASSERT_NO_FATAL_FAILURE(typeAndAskEverywhere(find(window, u"signIn.email"_s), "e-mail"));

    ASSERT_NO_FATAL_FAILURE(signIn());
    ASSERT_TRUE(waitUntil([&] { return !app->store()->visible().empty(); }));
    BrowserRootView *root = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (root = window->findChild<BrowserRootView *>()); }));
    run(200);
    QWidget *search = find(window, u"searchEditor"_s);
    ASSERT_NE(search, nullptr);
    ASSERT_NO_FATAL_FAILURE(typeAndAskEverywhere(search, "search"));

    auto *toolbar = qobject_cast<WindowToolbar *>(root->toolbar());
    ASSERT_NE(toolbar, nullptr);
    toolbar->setShowFocal(true);
    run(200);
    ASSERT_TRUE(toolbar->showFocal());
    ASSERT_NO_FATAL_FAILURE(
        typeAndAskEverywhere(toolbar->focalPanel()->minField(), "minimum focal length"));
    ASSERT_NO_FATAL_FAILURE(
        typeAndAskEverywhere(toolbar->focalPanel()->maxField(), "maximum focal length"));
    toolbar->setShowFocal(false);
    run(100);
}

} // namespace
