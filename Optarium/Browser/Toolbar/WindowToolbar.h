#pragma once

#include "Optarium/Browser/Toolbar/FacetPanel.h"
#include "Optarium/Store/FormatFilter.h"

#include <QList>
#include <QPointer>
#include <QStringList>
#include <QWidget>

#include <array>
#include <optional>

class QMenu;
class QTimer;

namespace Optarium {

class ChipButton;
class FacetMenu;
class FocalRangePanel;
class FullScreenReader;
class OverflowRow;
class PopoverFrame;

namespace Kit {
class AppUpdater;
class QVSegmented;
class ViewSettings;
} // namespace Kit

// The room at the toolbar's leading edge that the window's own buttons take outside full
// screen. Here they sit in the title bar above the toolbar, so the toolbar always starts as a
// full-screen window's would (13); where they share the toolbar (macOS) they take 100.
#ifdef Q_OS_MACOS
inline constexpr int windowButtonsRoom = 100;
#else
inline constexpr int windowButtonsRoom = 13;
#endif

// The browser window's toolbar, a plain widget row: the sidebar pin button and, while an update
// waits, the update button (both handed in), a spacer that lines the filter chips up with the
// results column, the filter chip row, and the view-mode toggle at the trailing edge.
//
// The chip row holds the format segments, the Type, Squeeze, Coverage and Mount menus, the
// aperture menu, the focal chip with its panel, "More" (shown when chips had to be dropped)
// and the reset chip (while a filter counted by the store is set). It writes the store: the
// format 300 ms after the last format click, the facets, focal limits and aperture at once.
class WindowToolbar final : public QWidget
{
    Q_OBJECT
public:
    static constexpr int toolbarHeight = 52;
    static constexpr int chipRowHeight = 34;
    static constexpr int chipSpacing = 6;
    static constexpr int formatCommitDelayMs = 300;
    static constexpr int viewModeCommitDelayMs = 300;
    static constexpr int epochSoonMs = 40;
    static constexpr int epochFirstMs = 150;
    static constexpr int epochSecondMs = 600;
    static constexpr int itemSpacing = 8;
    static constexpr int toggleRoom = 80;
    static constexpr int trailingMargin = 10;
    static constexpr std::array<double, 7> apertureChoices{1.0, 1.4, 1.5, 2.0, 2.2, 2.8, 4.0};

    static constexpr int fullScreenButtonsRoom = 13;
    // The room the window's own buttons take at the toolbar's leading edge.
    static int windowButtonsTerm(bool fullScreen);

    struct Geometry
    {
        int spacerWidth = 0;
        int chipRowX = 0;
        int chipRowWidth = 0;
        bool operator==(const Geometry &) const = default;
    };
    static Geometry toolbarGeometry(int windowWidth, int sidebarWidth, bool sidebarPinned,
                                    bool updateAvailable, int windowButtonsTerm);
    // The identities whose change lays the spacer and the chip row out anew.
    static QString spacerIdentity(bool pinned, bool updateAvailable, bool fullScreen);
    static QString chipRowIdentity(bool pinned, bool updateAvailable, bool fullScreen, int epoch);

    static FacetOptions typeOptions();
    static FacetOptions squeezeOptions(const QStringList &keys);
    static FacetOptions coverageOptions();
    static FacetOptions mountOptions(const QStringList &keys);
    static QString apertureChipText(const std::optional<double> &maxAperture);
    static QString apertureOptionText(double value);
    static QString focalChipText(const std::optional<double> &min,
                                 const std::optional<double> &max);
    static int facetPanelHeight(int windowHeight);
    // A menu action's text as written: "&" would otherwise mark a mnemonic.
    static QString actionText(const QString &text);

    WindowToolbar(CatalogStore *store, Kit::ViewSettings *settings, Kit::AppUpdater *updater,
                  QWidget *parent = nullptr);
    ~WindowToolbar() override;

    // The chrome buttons at the leading edge; the toolbar places them and shows the update
    // button only while an update is available.
    void setPinButton(QWidget *button);
    void setUpdateButton(QWidget *button);

    FormatFilter formatSelection() const { return m_formatSelection; }
    bool isFormatCommitPending() const;
    bool isFullScreen() const;
    bool sidebarPinned() const;
    bool updateAvailable() const;
    int toolbarEpoch() const { return m_epoch; }
    // How often the chip row was laid out anew for a change of its identity.
    int chipRowRebuilds() const { return m_rowRebuilds; }
    QString chipRowIdentity() const;
    Geometry currentGeometry() const;

    bool showFocal() const;
    void setShowFocal(bool show);
    std::optional<Facet> moreFacet() const;
    void setMoreFacet(std::optional<Facet> facet);

    QWidget *chipRow() const { return m_chipRow; }
    OverflowRow *chipRowLayout() const { return m_rowLayout; }
    Kit::QVSegmented *formatSegments() const { return m_format; }
    Kit::QVSegmented *viewModeToggle() const { return m_viewMode; }
    FacetMenu *facetMenu(Facet facet) const;
    ChipButton *apertureChip() const { return m_apertureChip; }
    ChipButton *focalChip() const { return m_focalChip; }
    ChipButton *moreChip() const { return m_moreChip; }
    ChipButton *resetChip() const { return m_resetChip; }
    QMenu *apertureMenu() const { return m_apertureMenu; }
    QMenu *moreMenu() const { return m_moreMenu; }
    FocalRangePanel *focalPanel() const;
    FacetPanel *moreFacetPanel() const;
    PopoverFrame *focalPopover() const;
    PopoverFrame *moreFacetPopover() const;

protected:
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    void relayout();
    void updateIdentity();
    void setFormatSelection(FormatFilter format);
    void scheduleFormatCommit();
    void filterResetsChanged();
    void bumpEpoch();
    void activeFiltersChanged();
    void updateApertureChip();
    void updateFocalChip();
    void fillAperturePicker(QMenu *menu);
    void fillMoreMenu();
    void popUpMenu(QMenu *menu, QWidget *chip);
    int windowHeight() const;

    CatalogStore *m_store;
    Kit::ViewSettings *m_settings;
    QPointer<Kit::AppUpdater> m_updater;
    FullScreenReader *m_fullScreen;
    QPointer<QWidget> m_pinButton;
    QPointer<QWidget> m_updateButton;
    QWidget *m_chipRow;
    OverflowRow *m_rowLayout;
    Kit::QVSegmented *m_format;
    QList<FacetMenu *> m_facetMenus;
    ChipButton *m_apertureChip;
    ChipButton *m_focalChip;
    ChipButton *m_moreChip;
    ChipButton *m_resetChip;
    Kit::QVSegmented *m_viewMode;
    QMenu *m_apertureMenu;
    QMenu *m_moreMenu;
    QPointer<PopoverFrame> m_focalPopover;
    QPointer<PopoverFrame> m_moreFacetPopover;
    QTimer *m_formatTimer;
    FormatFilter m_formatSelection = FormatFilter::all;
    bool m_appeared = false;
    bool m_hadActiveFilters = false;
    int m_epoch = 0;
    int m_rowRebuilds = 0;
    QString m_rowIdentity;
};

} // namespace Optarium
