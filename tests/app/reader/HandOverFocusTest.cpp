#include "tests/app/support/ProgramUser.h"
#include "tests/support/RunningTask.h"
#include "tests/support/TestNames.h"

#include <gtest/gtest.h>

#include <QFileInfo>
#include <QGuiApplication>
#include <QProcess>
#include <QScreen>
#include <QTemporaryDir>
#include <qpa/qplatformnativeinterface.h>

#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>
#include <unistd.h>

using namespace Qt::Literals::StringLiterals;
using RunningTask::waitUntil;

namespace {

xcb_connection_t *x11()
{
    auto *native = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    return native ? native->connection() : nullptr;
}

xcb_atom_t atom(xcb_connection_t *c, const char *name)
{
    xcb_intern_atom_reply_t *reply =
        xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, uint16_t(std::strlen(name)), name), nullptr);
    const xcb_atom_t result = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
    std::free(reply);
    return result;
}

// The process whose top-level window is `window` or holds it; 0 when none says.
qint64 ownerOf(xcb_connection_t *c, xcb_window_t window)
{
    const xcb_atom_t pidAtom = atom(c, "_NET_WM_PID");
    while (window != XCB_NONE && window != XCB_INPUT_FOCUS_POINTER_ROOT) {
        xcb_get_property_reply_t *property = xcb_get_property_reply(
            c, xcb_get_property(c, 0, window, pidAtom, XCB_ATOM_CARDINAL, 0, 1), nullptr);
        const bool has = property && xcb_get_property_value_length(property) == 4;
        const qint64 pid = has ? *static_cast<quint32 *>(xcb_get_property_value(property)) : 0;
        std::free(property);
        if (pid != 0)
            return pid;
        xcb_query_tree_reply_t *tree = xcb_query_tree_reply(c, xcb_query_tree(c, window), nullptr);
        if (!tree)
            return 0;
        window = tree->parent == tree->root ? XCB_NONE : tree->parent;
        std::free(tree);
    }
    return 0;
}

bool hasWindowOnScreen(xcb_connection_t *c, qint64 pid)
{
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
    xcb_query_tree_reply_t *tree = xcb_query_tree_reply(c, xcb_query_tree(c, root), nullptr);
    if (!tree)
        return false;
    bool found = false;
    const xcb_window_t *children = xcb_query_tree_children(tree);
    for (int i = 0; i < xcb_query_tree_children_length(tree) && !found; ++i) {
        xcb_get_window_attributes_reply_t *attributes =
            xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, children[i]), nullptr);
        found = attributes && attributes->map_state == XCB_MAP_STATE_VIEWABLE &&
                ownerOf(c, children[i]) == pid;
        std::free(attributes);
    }
    std::free(tree);
    return found;
}

bool isViewable(xcb_connection_t *c, xcb_window_t window)
{
    xcb_get_window_attributes_reply_t *attributes =
        xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, window), nullptr);
    const bool viewable = attributes && attributes->map_state == XCB_MAP_STATE_VIEWABLE;
    std::free(attributes);
    return viewable;
}

xcb_window_t focusWindow(xcb_connection_t *c)
{
    xcb_get_input_focus_reply_t *focus =
        xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr);
    const xcb_window_t window = focus ? focus->focus : xcb_window_t(XCB_NONE);
    std::free(focus);
    return window;
}

// The process whose window has the X server's keyboard focus.
qint64 focusOwner(xcb_connection_t *c)
{
    return ownerOf(c, focusWindow(c));
}

// Another application's window: made on the X server directly, so no toolkit of this
// process knows it or acts on its focus.
class ForeignWindow
{
public:
    explicit ForeignWindow(xcb_connection_t *c) : m_c(c), m_id(xcb_generate_id(c))
    {
        const xcb_screen_t *screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
        xcb_create_window(c, XCB_COPY_FROM_PARENT, m_id, screen->root, 0, 0, 300, 200, 0,
                          XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual, 0, nullptr);
        xcb_map_window(c, m_id);
        xcb_flush(c);
    }
    ~ForeignWindow()
    {
        xcb_destroy_window(m_c, m_id);
        xcb_flush(m_c);
    }
    ForeignWindow(const ForeignWindow &) = delete;
    ForeignWindow &operator=(const ForeignWindow &) = delete;

    xcb_window_t id() const { return m_id; }

private:
    xcb_connection_t *m_c;
    xcb_window_t m_id;
};

// The X server's time now, as a launcher stamps a startup id with it.
quint32 serverTime()
{
    QPlatformNativeInterface *native = QGuiApplication::platformNativeInterface();
    return quint32(reinterpret_cast<quintptr>(
        native->nativeResourceForScreen("gettimestamp", QGuiApplication::primaryScreen())));
}

struct FocusCase
{
    const char *name;
    bool startupId; // launched by a launcher that stamps one, else from a terminal
};

class HandOverFocus : public ::testing::TestWithParam<FocusCase>
{
protected:
    void TearDown() override
    {
        for (QProcess *process : {&first, &second}) {
            process->kill();
            process->waitForFinished(10000);
        }
    }

    QProcess first;
    QProcess second;
};

// With no window manager to hand the keyboard on, as with one that prevents focus stealing,
// the running application's window takes the X focus only with a time newer than the last
// focus change: the launch's. Before, the keyboard stayed with the other application's
// window while the raised one sat on top of it.
TEST_P(HandOverFocus, TheRaisedWindowTakesTheKeyboardFromAnotherApplication)
{
    if (!QFileInfo(QStringLiteral(OPTARIUM_EXECUTABLE)).isExecutable())
        GTEST_SKIP() << "optarium is not built";
    xcb_connection_t *c = x11();
    ASSERT_NE(c, nullptr);

    // A user of its own on this display, without a screen reader.
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    QProcessEnvironment env = programUserEnvironment(home);
    for (const QString &name : {u"QT_LINUX_ACCESSIBILITY_ALWAYS_ON"_s, u"DESKTOP_STARTUP_ID"_s,
                                u"XDG_ACTIVATION_TOKEN"_s})
        env.remove(name);

    first.setProcessEnvironment(env);
    first.setProcessChannelMode(QProcess::ForwardedChannels);
    first.start(QStringLiteral(OPTARIUM_EXECUTABLE), {});
    ASSERT_TRUE(first.waitForStarted(10000));
    ASSERT_TRUE(waitUntil([&] { return hasWindowOnScreen(c, first.processId()); }, 60000));

    const ForeignWindow other(c);
    ASSERT_TRUE(waitUntil([&] { return isViewable(c, other.id()); }));
    xcb_set_input_focus(c, XCB_INPUT_FOCUS_PARENT, other.id(), XCB_CURRENT_TIME);
    xcb_flush(c);
    ASSERT_TRUE(waitUntil([&] { return focusWindow(c) == other.id(); }));

    if (GetParam().startupId)
        env.insert(u"DESKTOP_STARTUP_ID"_s,
                   u"launcher-1-host-optarium-0_TIME"_s + QString::number(serverTime()));
    second.setProcessEnvironment(env);
    second.setProcessChannelMode(QProcess::ForwardedChannels);
    second.start(QStringLiteral(OPTARIUM_EXECUTABLE), {});
    ASSERT_TRUE(second.waitForStarted(10000));
    ASSERT_TRUE(waitUntil([&] { return second.state() == QProcess::NotRunning; }, 60000));
    EXPECT_EQ(second.exitCode(), 0);
    EXPECT_TRUE(waitUntil([&] { return focusOwner(c) == first.processId(); }, 30000))
        << "the X focus is with process " << focusOwner(c) << ", the running application is "
        << first.processId();
    EXPECT_EQ(first.state(), QProcess::Running);
}

INSTANTIATE_TEST_SUITE_P(SingleInstance, HandOverFocus,
                         ::testing::Values(FocusCase{"FromATerminal", false},
                                           FocusCase{"WithAStartupId", true}),
                         TestNames::readable);

} // namespace
