#pragma once

#include <QSet>
#include <QString>
#include <QWidget>

#include <optional>

class QStackedWidget;

namespace Optarium {

class BrandListKeys;
class BrandSidebar;
class CatalogStore;
class DataUpdateBanner;
class DetailCloseButton;
class InnerCorner;
class LensDetailView;
class LensTable;
class OnScreenBrands;
class SidebarBehaviour;
class SidebarPinButton;
class SidebarRail;

namespace Kit {
class AppUpdater;
class SpringAnimation;
class ViewSettings;
} // namespace Kit

// The signed-in window's content: the window toolbar over one row of columns, the brand
// sidebar (a pinned column, or the collapsed rail), the results column (the update banner
// over the series list or the lens table), and, while a lens is selected, the resizable
// detail pane. Writes the store only to commit the brand selection (60 ms after each change,
// clearing the open cards) and to dismiss the update notice.
//
// Keeps "viewMode", "sidebarPinned" and "detailWidth" in the stored view settings.
class BrowserRootView final : public QWidget
{
    Q_OBJECT
public:
    using OptionalKeySet = std::optional<QSet<QString>>;

    static constexpr int sidebarWidth = 236;
    static constexpr int railWidth = 58;
    static constexpr int toolbarHeight = 52;
    static constexpr int brandCommitDelayMs = 60;
    static constexpr double defaultDetailWidth = 400;

    struct Geometry
    {
        int barWidth = 0;
        int availableWidth = 0;
        int detailWidth = 0; // in use
        bool sidebarVisible = true;
        bool operator==(const Geometry &) const = default;
    };
    // The columns for the size the window's content offers.
    static Geometry geometry(int width, bool sidebarPinned, bool hoverOpen, double detailWidth);
    // The stored width as a number; anything non-finite counts as the default.
    static double usableDetailWidth(double stored);
    // The width a resize drag asks for: dragging left widens the pane, within 320..760.
    static double dragWidth(double startWidth, double translation);

    BrowserRootView(CatalogStore *store, Kit::ViewSettings *settings, Kit::AppUpdater *updater,
                    QWidget *parent = nullptr);
    ~BrowserRootView() override;

    const std::optional<QString> &selectedLens() const { return m_selectedLens; }
    // What the lists do on a lens click: shows that lens, also when it is already the
    // selection and the pane shows a sibling picked since; the pane showing it already is
    // left as it is.
    void selectLens(const QString &lensId);
    void closeDetail();
    void dismissNotice();

    // The sidebar holds the selection; this view commits it.
    const OptionalKeySet &brandSelection() const;
    // Whether a brand change still waits to reach the store.
    bool isBrandCommitPending() const;
    QString viewMode() const;
    bool sidebarPinned() const;
    double detailWidth() const;
    Geometry currentGeometry() const;

    BrandSidebar *sidebar() const { return m_sidebar; }
    LensDetailView *detailView() const { return m_detail; }
    DataUpdateBanner *banner() const { return m_banner; }
    OnScreenBrands *onScreenBrands() const { return m_onScreen; }
    // Where the window toolbar's items go.
    QWidget *toolbar() const { return m_toolbar; }
    LensTable *lensTable() const { return m_lensTable; }
    SidebarRail *rail() const { return m_rail; }
    SidebarPinButton *pinButton() const { return m_pinButton; }
    // The sidebar's pin, hover and search-focus behaviour.
    SidebarBehaviour *sidebarBehaviour() const { return m_behaviour; }
    // The opacity of the sidebar's trailing hairline and shadow: 0 while it is a pinned
    // column, 1 while it slides over the content.
    qreal sidebarEdgeOpacity() const;
    // How far the resize handle's rule has faded in (1 at rest while the pane is open).
    qreal handleRuleOpacity() const;
    // The results in the current view mode (the series list or the lens table), or the
    // loading indicator.
    QWidget *results() const;
    // The Tab stops of the window's content in the order Tab visits them.
    QList<QWidget *> tabChain() const;

Q_SIGNALS:
    void settingsRequested();

protected:
    void resizeEvent(QResizeEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    bool focusNextPrevChild(bool next) override;

private:
    void scheduleBrandCommit(const OptionalKeySet &selection);
    void updateResults();
    void updateBanner();
    void settingChanged(const QString &key);
    void relayout();
    void setDetailProgress(qreal progress);
    void focusLensInResults(const QString &lensId);
    void beginDrag();
    void dragBy(double translation);
    void endDrag();
    void sidebarPresentationChanged(bool animated);

    class Handle;
    class Rule;
    class SidebarEdge;

    CatalogStore *m_store;
    Kit::ViewSettings *m_settings;
    Kit::AppUpdater *m_updater;
    OnScreenBrands *m_onScreen;
    std::optional<QString> m_selectedLens;
    std::optional<double> m_dragStartWidth;
    bool m_appeared = false;
    qreal m_detailProgress = 0;
    qreal m_sidebarOffset = 0;

    QWidget *m_toolbar;
    BrandSidebar *m_sidebar;
    QWidget *m_resultsColumn;
    DataUpdateBanner *m_banner;
    QWidget *m_bannerHolder;
    QStackedWidget *m_resultStack;
    QWidget *m_loading;
    QWidget *m_seriesList;
    LensTable *m_lensTable;
    SidebarRail *m_rail;
    SidebarBehaviour *m_behaviour;
    BrandListKeys *m_brandKeys = nullptr;
    int m_pendingBrandCommits = 0;
    SidebarPinButton *m_pinButton;
    InnerCorner *m_corner;
    SidebarEdge *m_sidebarEdge;
    Rule *m_sidebarRule;
    Rule *m_resultsTopRule;
    Rule *m_handleRule;
    Rule *m_detailTopRule;
    Handle *m_handle;
    QWidget *m_detailPane;
    LensDetailView *m_detail = nullptr;
    DetailCloseButton *m_closeButton;
    Kit::SpringAnimation *m_detailAnimation;
    Kit::SpringAnimation *m_sidebarAnimation;
    Kit::SpringAnimation *m_bannerAnimation;
};

} // namespace Optarium
