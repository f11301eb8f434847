#include "Optarium/Browser/Sidebar/SidebarBehaviour.h"

#include "Optarium/Kit/AccessibleRole.h"
#include "Optarium/Kit/ViewSettings.h"

#include <QApplication>
#include <QLineEdit>
#include <QMouseEvent>
#include <QTimer>
#include <QWindow>

using namespace Qt::Literals::StringLiterals;

namespace Optarium {

namespace {

const QString sidebarPinnedKey = u"sidebarPinned"_s;

} // namespace

SidebarPinState SidebarPinState::widthChanged(double oldWidth, double newWidth) const
{
    if (oldWidth >= collapseWidth && newWidth < collapseWidth && pinned)
        return {false, true};
    if (oldWidth < restoreWidth && newWidth >= restoreWidth && autoCollapsed && !pinned)
        return {true, false};
    return *this;
}

SidebarPinState SidebarPinState::pinnedChanged(double width) const
{
    // Unpinned by hand in a wide window: widening never pins it again.
    if (!pinned && width >= collapseWidth)
        return {pinned, false};
    return *this;
}

SearchFocusGuard::SearchFocusGuard(Clock clock) : m_clock(std::move(clock)) {}

void SearchFocusGuard::fieldClicked()
{
    m_lastFieldClick = m_clock();
}

void SearchFocusGuard::allowFocusSoon()
{
    m_allowUntil = m_clock() + focusAllowance;
}

bool SearchFocusGuard::acceptsFocusGain() const
{
    const TimePoint now = m_clock();
    if (m_lastFieldClick && now - *m_lastFieldClick < clickGrace)
        return true;
    return m_allowUntil && now <= *m_allowUntil;
}

SidebarBehaviour::SidebarBehaviour(Kit::ViewSettings *settings, QObject *parent)
    : QObject(parent), m_settings(settings)
{
    connect(settings, &Kit::ViewSettings::changed, this, &SidebarBehaviour::settingChanged);
    connect(qApp, &QApplication::focusChanged, this, &SidebarBehaviour::focusChanged);
}

SidebarBehaviour::~SidebarBehaviour()
{
    watchWindow(nullptr);
}

void SidebarBehaviour::setClock(SearchFocusGuard::Clock clock)
{
    m_guard = SearchFocusGuard(std::move(clock));
}

void SidebarBehaviour::setSearchEditor(QLineEdit *editor)
{
    if (m_editor)
        m_editor->removeEventFilter(this);
    m_editor = editor;
    if (editor) {
        editor->installEventFilter(this);
        m_searchFocused = editor->hasFocus();
    }
}

void SidebarBehaviour::setContent(QWidget *content, int rowTop,
                                  std::function<QRect()> searchFieldFrame)
{
    m_content = content;
    m_rowTop = rowTop;
    m_fieldFrame = std::move(searchFieldFrame);
}

void SidebarBehaviour::watchWindow(QWindow *window)
{
    if (window == m_window)
        return;
    if (m_window)
        m_window->removeEventFilter(this);
    m_window = window;
    if (window)
        window->installEventFilter(this);
}

bool SidebarBehaviour::sidebarPinned() const
{
    return m_settings->boolean(sidebarPinnedKey, true);
}

void SidebarBehaviour::writePinned(bool pinned)
{
    m_settings->setValue(sidebarPinnedKey, pinned);
}

void SidebarBehaviour::settingChanged(const QString &key)
{
    if (key != sidebarPinnedKey)
        return;
    if (sidebarPinned())
        m_hoverOpen = false;
    else
        m_autoCollapsed =
            SidebarPinState{false, m_autoCollapsed}.pinnedChanged(m_windowWidth).autoCollapsed;
    Q_EMIT presentationChanged(!m_quiet);
}

void SidebarBehaviour::setHoverOpen(bool open, bool animated)
{
    if (open == m_hoverOpen)
        return;
    m_hoverOpen = open;
    Q_EMIT presentationChanged(animated);
}

void SidebarBehaviour::after(int ms, std::function<void()> step)
{
    QTimer::singleShot(ms, Qt::PreciseTimer, this, std::move(step));
}

void SidebarBehaviour::adoptWindowSize(int width)
{
    m_windowWidth = width;
    m_autoCollapsed = false;
    m_quiet = true;
    writePinned(true);
    m_quiet = false;
    m_hoverOpen = false;
}

void SidebarBehaviour::windowWidthChanged(int oldWidth, int newWidth)
{
    m_windowWidth = newWidth;
    const SidebarPinState before{sidebarPinned(), m_autoCollapsed};
    const SidebarPinState next = before.widthChanged(oldWidth, newWidth);
    if (next == before)
        return;
    m_autoCollapsed = next.autoCollapsed;
    // Supersedes a pin still sliding in.
    ++m_pinStep;
    m_pinning = false;
    writePinned(next.pinned);
}

void SidebarBehaviour::setSidebarPinned(bool value)
{
    // Follows what the user last asked for, not the stored state: a pin still sliding in is
    // asked for, so the next press unpins.
    if (value == sidebarPinWanted())
        return;
    // A step still to come belongs to the change asked before.
    const int step = ++m_pinStep;
    m_pinning = false;
    const auto commitPin = [this] {
        m_quiet = true;
        m_hoverOpen = false;
        writePinned(true);
        m_quiet = false;
        Q_EMIT presentationChanged(false);
    };
    if (!value && !sidebarPinned()) {
        // Asked to pin while it slid in: it slides out again.
        setHoverOpen(false);
    } else if (!value) {
        // Shown as the overlay in the same place, then slides out.
        m_quiet = true;
        m_hoverOpen = true;
        writePinned(false);
        m_quiet = false;
        after(unpinFollowUpMs, [this, step] {
            if (step == m_pinStep)
                setHoverOpen(false);
        });
    } else if (m_hoverOpen) {
        commitPin();
    } else {
        // Slides in over the content, then becomes the column in place.
        setHoverOpen(true);
        m_pinning = true;
        after(pinCommitMs, [this, step, commitPin] {
            if (step != m_pinStep)
                return;
            m_pinning = false;
            commitPin();
        });
    }
    Q_EMIT pinWantedChanged(sidebarPinWanted());
}

void SidebarBehaviour::sidebarHover(std::optional<int> x)
{
    if (sidebarPinned())
        return;
    if (!x) {
        if (m_hoverInside || m_hoverOpen) {
            m_hoverInside = false;
            after(hoverCloseMs, [this] { hoverCloseCheck(); });
        }
        return;
    }
    if (!m_hoverOpen) {
        if (*x <= railWidth) {
            m_hoverInside = true;
            setHoverOpen(true);
            if (m_searchFocused)
                setSearchFocused(false);
        }
        return;
    }
    const bool inside = *x <= keepOpenEdge;
    if (inside == m_hoverInside)
        return;
    m_hoverInside = inside;
    if (!inside)
        after(hoverCloseMs, [this] { hoverCloseCheck(); });
}

void SidebarBehaviour::hoverCloseCheck()
{
    if (!m_hoverInside && !m_searchFocused && !focusInSidebar())
        setHoverOpen(false);
}

void SidebarBehaviour::setSidebar(QWidget *sidebar)
{
    m_sidebar = sidebar;
}

bool SidebarBehaviour::focusInSidebar() const
{
    // Keyboard focus in the slid-open sidebar keeps it open, as the focused field does.
    const QWidget *focus = QApplication::focusWidget();
    return m_sidebar && focus && m_sidebar->isAncestorOf(focus);
}

bool SidebarBehaviour::pointerOverSidebar() const
{
    return m_pointerInRow && m_pointerX <= keepOpenEdge;
}

void SidebarBehaviour::focusChanged(QWidget *old, QWidget *now)
{
    if (!m_sidebar || !old || !m_sidebar->isAncestorOf(old) ||
        (now && m_sidebar->isAncestorOf(now)))
        return;
    // Focus that left the slid-open sidebar within the window (Tab, Shift+Tab) closes it
    // unless the pointer rests over it: opened with Ctrl+F it counts the pointer as inside,
    // where it may never have been. A window switch keeps it as it is.
    const bool withinWindow =
        now ? now->window() == old->window() : m_content && m_content->isActiveWindow();
    if (m_hoverOpen && withinWindow && !pointerOverSidebar()) {
        m_hoverInside = false;
        after(hoverCloseMs, [this] { hoverCloseCheck(); });
        return;
    }
    if (old != m_editor.data() && !m_hoverInside && m_hoverOpen)
        after(hoverCloseMs, [this] { hoverCloseCheck(); });
}

bool SidebarBehaviour::dismissFromKeyboard()
{
    if (sidebarPinned() || !m_hoverOpen || !focusInSidebar())
        return false;
    m_hoverInside = false;
    setHoverOpen(false);
    return true;
}

void SidebarBehaviour::openHoverSidebar(bool focus)
{
    if (sidebarPinned())
        return;
    m_hoverInside = true;
    setHoverOpen(true);
    if (focus) {
        m_guard.allowFocusSoon();
        after(focusSoonMs, [this] { setSearchFocused(true); });
    } else if (m_searchFocused) {
        setSearchFocused(false);
    }
}

void SidebarBehaviour::focusSearch()
{
    m_guard.allowFocusSoon();
    if (sidebarPinned())
        setSearchFocused(true);
    else
        openHoverSidebar(true);
}

void SidebarBehaviour::mouseDown(QPoint point)
{
    const QRect field = m_fieldFrame ? m_fieldFrame() : QRect();
    if (field.isValid() &&
        field.adjusted(-fieldHitSlop, -fieldHitSlop, fieldHitSlop, fieldHitSlop).contains(point)) {
        m_guard.fieldClicked();
        return;
    }
    if (m_searchFocused)
        setSearchFocused(false);
    if (!sidebarPinned() && m_hoverOpen && point.x() > keepOpenEdge) {
        m_hoverInside = false;
        setHoverOpen(false);
    }
}

void SidebarBehaviour::setSearchFocused(bool focused)
{
    if (!m_editor) {
        if (focused == m_searchFocused)
            return;
        m_searchFocused = focused;
        searchFocusChanged(focused);
        return;
    }
    // The editor's focus events report the change back.
    if (focused) {
        m_editor->setFocus(Qt::ShortcutFocusReason);
    } else if (m_editor->hasFocus()) {
        m_editor->clearFocus();
    } else if (m_searchFocused) {
        // Kept while the window was inactive or a popup of the field was open: dropped too.
        m_focusParked = false;
        m_editor->clearFocus();
        m_searchFocused = false;
        searchFocusChanged(false);
    }
}

bool SidebarBehaviour::keepsFocusThrough(Qt::FocusReason reason) const
{
    if (reason == Qt::ActiveWindowFocusReason)
        return true;
    if (reason != Qt::PopupFocusReason)
        return false;
    // Only the field's own popups (its context menu): the window's focus stays with it.
    for (const QWidget *w = QApplication::activePopupWidget(); w; w = w->parentWidget()) {
        if (w == m_editor.data())
            return true;
    }
    return false;
}

bool SidebarBehaviour::acceptsFocusGain(Qt::FocusReason reason) const
{
    // Tab and Shift+Tab are the user moving focus on purpose, like a click in the field, and
    // so is a screen reader's focus action.
    return reason == Qt::TabFocusReason || reason == Qt::BacktabFocusReason ||
           Kit::isFocusAskedFor(m_editor) || m_guard.acceptsFocusGain();
}

void SidebarBehaviour::searchFocusChanged(bool focused, Qt::FocusReason reason)
{
    if (focused) {
        if (!acceptsFocusGain(reason))
            setSearchFocused(false);
        return;
    }
    if (!m_hoverInside)
        after(hoverCloseMs, [this] { hoverCloseCheck(); });
}

bool SidebarBehaviour::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_editor) {
        if (event->type() == QEvent::FocusIn) {
            const Qt::FocusReason reason = static_cast<QFocusEvent *>(event)->reason();
            // Focus handed back by the platform (the window active again, the field's menu
            // closed) is the focus the field had, not a new gain.
            const bool givenBack = m_focusParked && keepsFocusThrough(reason);
            m_focusParked = false;
            if (givenBack || m_searchFocused)
                return false;
            if (Kit::isFocusAskedFor(m_editor) && !sidebarVisible()) {
                // A reader asks for the field while the collapsed sidebar keeps it out of
                // sight: the sidebar slides in with it as for Ctrl+F, and the focus follows.
                m_editor->clearFocus();
                focusSearch();
                return true;
            }
            if (!acceptsFocusGain(reason)) {
                // Undone before the editor hears of it, so no caret starts blinking.
                m_editor->clearFocus();
                return true;
            }
            m_searchFocused = true;
            searchFocusChanged(true, reason);
        } else if (event->type() == QEvent::FocusOut && m_searchFocused) {
            if (keepsFocusThrough(static_cast<QFocusEvent *>(event)->reason())) {
                m_focusParked = true;
                return false;
            }
            m_searchFocused = false;
            searchFocusChanged(false);
        }
        return false;
    }
    if (watched != m_window || !m_content)
        return false;
    // Positions arrive in the window's coordinates; the rules use the content's.
    const auto contentPoint = [this](const QMouseEvent *e) {
        return m_content->mapFrom(m_content->window(), e->position().toPoint());
    };
    switch (event->type()) {
    case QEvent::MouseButtonPress: {
        const auto *e = static_cast<QMouseEvent *>(event);
        if (e->button() == Qt::LeftButton || e->button() == Qt::RightButton)
            mouseDown(contentPoint(e));
        break;
    }
    case QEvent::MouseMove: {
        const QPoint p = contentPoint(static_cast<QMouseEvent *>(event));
        if (p.y() >= m_rowTop && m_content->rect().contains(p)) {
            m_pointerInRow = true;
            m_pointerX = p.x();
            sidebarHover(p.x());
        } else if (m_pointerInRow) {
            m_pointerInRow = false;
            sidebarHover(std::nullopt);
        }
        break;
    }
    case QEvent::Leave:
        if (m_pointerInRow) {
            m_pointerInRow = false;
            sidebarHover(std::nullopt);
        }
        break;
    default:
        break;
    }
    return false;
}

} // namespace Optarium
