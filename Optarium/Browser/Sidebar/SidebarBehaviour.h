#pragma once

#include <QObject>
#include <QPoint>
#include <QPointer>

#include <chrono>
#include <functional>
#include <optional>

class QLineEdit;
class QWindow;

namespace Optarium {

namespace Kit {
class ViewSettings;
}

// The width rules of the sidebar: a window narrowing across 1100 unpins a pinned sidebar
// (remembering it did so), one widening across 1180 pins it again when it was unpinned that
// way. A sidebar pinned or unpinned by hand is left alone.
struct SidebarPinState
{
    static constexpr double collapseWidth = 1100;
    static constexpr double restoreWidth = 1180;

    bool pinned = true;
    bool autoCollapsed = false;

    SidebarPinState widthChanged(double oldWidth, double newWidth) const;
    // After `pinned` changed by any means in a window `width` wide.
    SidebarPinState pinnedChanged(double width) const;
    bool operator==(const SidebarPinState &) const = default;
};

// Whether a focus gain of the search field stands: it does within 0.6 s of a mouse-down in
// the field and until 1 s after Ctrl+F; any other gain is undone. Times come from a
// monotonic clock, injectable for tests.
class SearchFocusGuard final
{
public:
    using TimePoint = std::chrono::steady_clock::time_point;
    using Clock = std::function<TimePoint()>;
    static constexpr std::chrono::milliseconds clickGrace{600};
    static constexpr std::chrono::milliseconds focusAllowance{1000};

    explicit SearchFocusGuard(Clock clock = &std::chrono::steady_clock::now);

    void fieldClicked();
    void allowFocusSoon();
    bool acceptsFocusGain() const;

private:
    Clock m_clock;
    std::optional<TimePoint> m_lastFieldClick;
    std::optional<TimePoint> m_allowUntil;
};

// The collapsed sidebar's behaviour for one window: pin and unpin, the hover sidebar that
// slides over the content from the rail, Ctrl+F, the search focus guard and the window's
// mouse-down monitor. Keeps "sidebarPinned" in the view settings; everything else is view
// state. Its delays are timers it owns, so none outlives the window content.
//
// Positions are in the content's coordinates (x = 0 at the window's leading edge); the
// monitor watches only its own window's clicks.
class SidebarBehaviour final : public QObject
{
    Q_OBJECT
public:
    static constexpr int sidebarWidth = 236;
    static constexpr int railWidth = 58;
    static constexpr int keepOpenEdge = sidebarWidth + 6;
    static constexpr int fieldHitSlop = 2;
    static constexpr int unpinFollowUpMs = 50;
    static constexpr int pinCommitMs = 290;
    static constexpr int focusSoonMs = 120;
    static constexpr int hoverCloseMs = 280;

    explicit SidebarBehaviour(Kit::ViewSettings *settings, QObject *parent = nullptr);
    ~SidebarBehaviour() override;

    void setClock(SearchFocusGuard::Clock clock);
    // The search field's editor, whose focus is `searchFocused`.
    void setSearchEditor(QLineEdit *editor);
    // The content the monitor maps clicks into, the top of its row (below the toolbar) and
    // the search field's frame in the content's coordinates.
    void setContent(QWidget *content, int rowTop, std::function<QRect()> searchFieldFrame);
    // The slid-over sidebar: keyboard focus inside it keeps it open.
    void setSidebar(QWidget *sidebar);
    // Watches this window's mouse-downs and pointer moves; null stops watching.
    void watchWindow(QWindow *window);

    bool sidebarPinned() const;
    // Pinned, or asked to be and sliding in: what the pin button shows and toggles.
    bool sidebarPinWanted() const { return m_pinning || sidebarPinned(); }
    bool hoverOpen() const { return m_hoverOpen; }
    bool hoverInside() const { return m_hoverInside; }
    bool autoCollapsed() const { return m_autoCollapsed; }
    bool searchFocused() const { return m_searchFocused; }
    bool sidebarVisible() const { return sidebarPinned() || m_hoverOpen; }

    // When the content comes on screen: starts pinned, whatever was stored.
    void adoptWindowSize(int width);
    void windowWidthChanged(int oldWidth, int newWidth);
    // The pin button's setter. Each request that differs from the last one asked for acts,
    // also while an earlier one still slides.
    void setSidebarPinned(bool value);
    // The pointer over the content row at x, or gone (nullopt).
    void sidebarHover(std::optional<int> x);
    void openHoverSidebar(bool focus);
    // Ctrl+F.
    void focusSearch();
    // A left or right mouse-down at `point` in the content's coordinates.
    void mouseDown(QPoint point);
    // Escape with the focus in the slid-open sidebar: it closes at once (the focus then goes
    // to the pin button). False, and nothing happens, when it is pinned, closed or the focus
    // is elsewhere.
    bool dismissFromKeyboard();
    void setSearchFocused(bool focused);

Q_SIGNALS:
    // The sidebar's presentation changed; `animated` false for the changes that must land at
    // once (the pin and unpin steps).
    void presentationChanged(bool animated);
    // What the user last asked for changed (sidebarPinWanted).
    void pinWantedChanged(bool pinned);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void settingChanged(const QString &key);
    void setHoverOpen(bool open, bool animated = true);
    void writePinned(bool pinned);
    void searchFocusChanged(bool focused, Qt::FocusReason reason = Qt::OtherFocusReason);
    // A focus loss for this reason keeps the field's focus: a window switch, or a popup of
    // the field's own; the same reason then gives it back.
    bool keepsFocusThrough(Qt::FocusReason reason) const;
    bool acceptsFocusGain(Qt::FocusReason reason) const;
    void hoverCloseCheck();
    bool focusInSidebar() const;
    // Whether the pointer rests over the slid-open sidebar, as the window last saw it.
    bool pointerOverSidebar() const;
    void focusChanged(QWidget *old, QWidget *now);
    void after(int ms, std::function<void()> step);

    Kit::ViewSettings *m_settings;
    SearchFocusGuard m_guard;
    QPointer<QLineEdit> m_editor;
    QPointer<QWidget> m_content;
    QPointer<QWidget> m_sidebar;
    QPointer<QWindow> m_window;
    std::function<QRect()> m_fieldFrame;
    int m_rowTop = 0;
    int m_windowWidth = 1600;
    bool m_hoverOpen = false;
    bool m_hoverInside = false;
    bool m_autoCollapsed = false;
    bool m_searchFocused = false;
    bool m_focusParked = false;
    bool m_pointerInRow = false;
    int m_pointerX = 0;
    bool m_quiet = false;
    // A pin asked for, still sliding in; the number of the last pin or unpin asked for.
    bool m_pinning = false;
    int m_pinStep = 0;
};

} // namespace Optarium
