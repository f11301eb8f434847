/*
 * Builds the browser's top bar and ties it to the catalog store, the view settings and the
 * updater. A click goes to the store or the settings, and their change signals come back to
 * refresh the chips, toggle and layout. The format is held here first, in m_formatSelection, until
 * a timer commits it. Positions come from static functions over plain numbers and flags, and
 * relayout() applies them when size, pinning, full screen or update state changes. It ends in
 * updateIdentity(), which lays the chip row out afresh when its identity string differs from the
 * last one.
 */
#include "Optarium/Browser/Toolbar/WindowToolbar.h"

#include "Optarium/Browser/Toolbar/ChipButton.h"
#include "Optarium/Browser/Toolbar/FacetMenu.h"
#include "Optarium/Browser/Toolbar/FocalRangePanel.h"
#include "Optarium/Browser/Toolbar/FullScreenReader.h"
#include "Optarium/Browser/Toolbar/OverflowRow.h"
#include "Optarium/Browser/Toolbar/PopoverFrame.h"
#include "Optarium/Kit/AppUpdater.h"
#include "Optarium/Kit/Palette.h"
#include "Optarium/Kit/QVSegmented.h"
#include "Optarium/Kit/Typography.h"
#include "Optarium/Kit/ViewSettings.h"
#include "Optarium/Store/CatalogStore.h"

#include "core/Catalog.h"
#include "core/Fmt.h"

#include <QActionGroup>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QTimer>

#include <algorithm>

using namespace Qt::Literals::StringLiterals;

namespace Optarium {

namespace {

// The constructor reads, writes and watches the view mode under this one key, so the toggle and
// the stored setting stay in step.
const QString viewModeKey = u"viewMode"_s;
const QString sidebarPinnedKey = u"sidebarPinned"_s;
// The parameter of toolbarGeometry() with the same name hides this constant there;
// currentGeometry() is what passes it in.
constexpr int sidebarWidth = 236;

QString flag(bool value)
{
    return value ? u"true"_s : u"false"_s;
}

struct FacetChip
{
    Facet facet;
    const char *title;
    const char *objectName;
};

// The order here is the order of the chips in the row and of the entries in "More". The titles are
// only marked for translation at this point and looked up later by tr(), so the context string has
// to stay the class's full name.
constexpr std::array<FacetChip, 4> facetChips{{
    {Facet::type, QT_TRANSLATE_NOOP("Optarium::WindowToolbar", "Type"), "typeMenu"},
    {Facet::squeeze, QT_TRANSLATE_NOOP("Optarium::WindowToolbar", "Squeeze"), "squeezeMenu"},
    {Facet::coverage, QT_TRANSLATE_NOOP("Optarium::WindowToolbar", "Coverage"), "coverageMenu"},
    {Facet::mount, QT_TRANSLATE_NOOP("Optarium::WindowToolbar", "Mount"), "mountMenu"},
}};

} // namespace

int WindowToolbar::windowButtonsTerm(bool fullScreen)
{
    return fullScreen ? fullScreenButtonsRoom : windowButtonsRoom;
}

// Places the row from numbers alone. With a sidebar of 236, pinned, a buttons term of 13 and no
// update, the spacer is 236 + 13 - 8 - 13 - 40 = 188 and the row starts at 13 + 40 + 188 + 8 =
// 249, which is the sidebar width plus 13. With an update waiting the spacer shrinks to 148 and
// the row still starts at 249.
WindowToolbar::Geometry WindowToolbar::toolbarGeometry(int windowWidth, int sidebarWidth,
                                                       bool sidebarPinned, bool updateAvailable,
                                                       int windowButtonsTerm)
{
    // One slot of 40 for the pin button, and a second one while the update button shows;
    // relayout() puts that button 40 after the first.
    const int updateTerm = updateAvailable ? 80 : 40;
    Geometry g;
    g.spacerWidth =
        sidebarPinned
            ? std::max(0, sidebarWidth + 13 - itemSpacing - windowButtonsTerm - updateTerm)
            : 0;
    // Without a spacer its gap goes too: unpinned, with a term of 13, the row starts at 53, or at
    // 93 with an update. A pinned sidebar too narrow for the buttons clamps the spacer to 0 and
    // ends up with the same positions.
    g.chipRowX =
        windowButtonsTerm + updateTerm + (g.spacerWidth > 0 ? g.spacerWidth + itemSpacing : 0);
    // A window of 1200 with the row at 249 leaves 1200 - 249 - 8 - 80 - 10 = 853. At 500 the sum
    // is 153, so the floor of 260 applies and the row reaches past the room left for it.
    g.chipRowWidth =
        std::max(windowWidth - g.chipRowX - itemSpacing - toggleRoom - trailingMargin, 260);
    return g;
}

QString WindowToolbar::spacerIdentity(bool pinned, bool updateAvailable, bool fullScreen)
{
    return u"spacer-"_s + flag(pinned) + u'-' + flag(updateAvailable) + u'-' + flag(fullScreen);
}

QString WindowToolbar::chipRowIdentity(bool pinned, bool updateAvailable, bool fullScreen,
                                       int epoch)
{
    // Pinned, no update, not full screen and epoch 2 give "row-true-false-false-2". The epoch lets
    // a new layout be forced while the three flags stay the same.
    return u"row-"_s + flag(pinned) + u'-' + flag(updateAvailable) + u'-' + flag(fullScreen) +
           u'-' + QString::number(epoch);
}

FacetOptions WindowToolbar::typeOptions()
{
    return {{u"prime"_s, tr("Prime")}, {u"zoom"_s, tr("Zoom")}};
}

// The key is kept as the option's value and only the label is dressed up: "1" reads "None", "1.33"
// reads "1.33×".
FacetOptions WindowToolbar::squeezeOptions(const QStringList &keys)
{
    FacetOptions options;
    for (const QString &key : keys)
        options.append({key, key == u"1"_s ? tr("None") : key + u"×"_s});
    return options;
}

FacetOptions WindowToolbar::coverageOptions()
{
    FacetOptions options;
    for (const auto &c : LensCore::Catalog::coverages())
        options.append({c.tag, c.label});
    return options;
}

FacetOptions WindowToolbar::mountOptions(const QStringList &keys)
{
    FacetOptions options;
    // A mount without an entry in the label table is shown by its key, so a new key in the store
    // still gets a readable row.
    for (const QString &key : keys)
        options.append({key, LensCore::Catalog::mountLabel().value(key, key)});
    return options;
}

QString WindowToolbar::apertureChipText(const std::optional<double> &maxAperture)
{
    // A lower T number is a faster lens, hence "≤" for a limit on the maximum aperture.
    return maxAperture ? u"≤ T"_s + LensCore::Fmt::num(*maxAperture, 2) : tr("Aperture");
}

QString WindowToolbar::apertureOptionText(double value)
{
    return tr("%1 or faster").arg(LensCore::Fmt::num(value, 2));
}

// The tests ask whether a limit is set, not what it is, so a limit of 0 still counts and is shown.
// Both limits must be tested first, or a full range would read as a lower bound alone.
QString WindowToolbar::focalChipText(const std::optional<double> &min,
                                     const std::optional<double> &max)
{
    using LensCore::Fmt::num;
    if (min && max)
        return num(*min, 2) + u"–"_s + num(*max, 2) + u"mm"_s;
    if (min)
        return u"≥ "_s + num(*min, 2) + u"mm"_s;
    if (max)
        return u"≤ "_s + num(*max, 2) + u"mm"_s;
    return tr("Focal");
}

int WindowToolbar::facetPanelHeight(int windowHeight)
{
    // A height of 800 gives a panel of 680; from 280 downwards the panel stays at 160, even where
    // that is taller than the room left.
    return std::max(windowHeight - 120, 160);
}

QString WindowToolbar::actionText(const QString &text)
{
    QString out = text;
    return out.replace(u'&', u"&&"_s);
}

// Members are initialised in the order the header declares them: m_chipRow has to come before the
// layout and the chips that take it as parent. The aperture and focal chips start without text and
// get it from their update functions in the body.
WindowToolbar::WindowToolbar(CatalogStore *store, Kit::ViewSettings *settings,
                             Kit::AppUpdater *updater, QWidget *parent)
    : QWidget(parent), m_store(store), m_settings(settings), m_updater(updater),
      m_fullScreen(new FullScreenReader(this)), m_chipRow(new QWidget(this)),
      m_rowLayout(new OverflowRow(chipSpacing, m_chipRow)),
      m_format(new Kit::QVSegmented(
          {
              {QVariant::fromValue(FormatFilter::all), tr("All"), {}, {}, std::nullopt},
              {QVariant::fromValue(FormatFilter::spherical),
               tr("Spherical"),
               {},
               {},
               Kit::Color::Sph},
              {QVariant::fromValue(FormatFilter::anamorphic),
               tr("Anamorphic"),
               {},
               {},
               Kit::Color::Ana},
          },
          QVariant::fromValue(FormatFilter::all), 0, true, m_chipRow)),
      m_apertureChip(new ChipButton(QString(), true, QString(), m_chipRow)),
      m_focalChip(new ChipButton(QString(), false, QString(), m_chipRow)),
      m_moreChip(new ChipButton(tr("More"), true, QString(), m_chipRow)),
      m_resetChip(new ChipButton(QString(), false, u"xmark"_s, m_chipRow)),
      m_viewMode(new Kit::QVSegmented(
          {
              {u"series"_s, QString(), u"list.bullet.indent"_s, tr("Series"), std::nullopt},
              {u"lenses"_s, QString(), u"tablecells"_s, tr("Lens table"), std::nullopt},
          },
          settings->string(viewModeKey, u"series"_s), 0, true, this)),
      m_apertureMenu(new QMenu(this)), m_moreMenu(new QMenu(this)), m_formatTimer(new QTimer(this))
{
    setObjectName(u"windowToolbar"_s);
    setAccessibleName(tr("Toolbar"));
    m_chipRow->setObjectName(u"filterChipRow"_s);
    // The chips' popovers are windows of their own; to a screen reader they sit in the row.
    PopoverFrame::hostPopovers(m_chipRow);
    m_chipRow->setAccessibleName(tr("Filters"));

    m_format->setObjectName(u"formatSegments"_s);
    m_format->setAccessibleName(tr("Optical format"));
    m_format->setToolTip(tr("Optical format"));
    m_rowLayout->addWidget(m_format, OverflowRole::pinned);
    connect(m_format, &Kit::QVSegmented::selectionChanged, this,
            [this](const QVariant &value) { setFormatSelection(value.value<FormatFilter>()); });

    // Handed over as a callable, because the window's height at construction says nothing about
    // its height when a panel opens.
    const auto maxHeight = [this] { return facetPanelHeight(windowHeight()); };
    for (const FacetChip &chip : facetChips) {
        FacetOptions options;
        switch (chip.facet) {
        case Facet::type:
            options = typeOptions();
            break;
        case Facet::squeeze:
            options = squeezeOptions(store->squeezeKeys());
            break;
        case Facet::coverage:
            options = coverageOptions();
            break;
        // Mount is reached through the default branch, so a further entry in facetChips needs a
        // case of its own or it would list the mounts.
        default:
            options = mountOptions(store->mountKeys());
            break;
        }
        auto *menu =
            new FacetMenu(store, tr(chip.title), chip.facet, options, maxHeight, m_chipRow);
        menu->setObjectName(QString::fromLatin1(chip.objectName));
        m_facetMenus.append(menu);
        m_rowLayout->addWidget(menu, OverflowRole::normal);
    }
    connect(store, &CatalogStore::squeezeKeysChanged, this, [this] {
        // The lookup result is used without a null check: this relies on facetChips holding a
        // squeeze entry. The panel opened from "More" is a separate widget built from a past set
        // of options, so it needs its own refresh; the mount handler below follows the same two
        // rules.
        facetMenu(Facet::squeeze)->setOptions(squeezeOptions(m_store->squeezeKeys()));
        if (FacetPanel *panel = moreFacetPanel(); panel && panel->facet() == Facet::squeeze)
            panel->setOptions(squeezeOptions(m_store->squeezeKeys()));
    });
    connect(store, &CatalogStore::mountKeysChanged, this, [this] {
        facetMenu(Facet::mount)->setOptions(mountOptions(m_store->mountKeys()));
        if (FacetPanel *panel = moreFacetPanel(); panel && panel->facet() == Facet::mount)
            panel->setOptions(mountOptions(m_store->mountKeys()));
    });

    m_apertureChip->setObjectName(u"apertureMenu"_s);
    m_apertureChip->setHelp(tr("Maximum aperture"));
    m_rowLayout->addWidget(m_apertureChip, OverflowRole::normal);
    m_apertureMenu->setObjectName(u"aperturePicker"_s);
    m_apertureMenu->setFont(Kit::font(13));
    m_moreMenu->setFont(Kit::font(13));
    closeWithoutReopening(m_apertureMenu, m_apertureChip);
    // Filled on each opening, so the tick shows the store's aperture at that moment and nothing
    // has to track it while the menu is closed.
    connect(m_apertureMenu, &QMenu::aboutToShow, this,
            [this] { fillAperturePicker(m_apertureMenu); });
    connect(m_apertureChip, &QAbstractButton::clicked, this,
            [this] { popUpMenu(m_apertureMenu, m_apertureChip); });
    connect(store, &CatalogStore::maxApertureChanged, this, &WindowToolbar::updateApertureChip);
    updateApertureChip();

    m_focalChip->setObjectName(u"focalChip"_s);
    m_focalChip->setSpokenName(tr("Focal"));
    m_rowLayout->addWidget(m_focalChip, OverflowRole::normal);
    connect(m_focalChip, &QAbstractButton::clicked, this, [this] { setShowFocal(!showFocal()); });
    connect(store, &CatalogStore::focalMinChanged, this, &WindowToolbar::updateFocalChip);
    connect(store, &CatalogStore::focalMaxChanged, this, &WindowToolbar::updateFocalChip);
    updateFocalChip();

    m_moreChip->setObjectName(u"moreFiltersMenu"_s);
    m_moreChip->setHelp(tr("More filters"));
    m_rowLayout->addWidget(m_moreChip, OverflowRole::more);
    m_moreMenu->setObjectName(u"moreFiltersMenuContent"_s);
    closeWithoutReopening(m_moreMenu, m_moreChip);
    fillMoreMenu();
    connect(m_moreChip, &QAbstractButton::clicked, this,
            [this] { popUpMenu(m_moreMenu, m_moreChip); });

    m_resetChip->setObjectName(u"resetChip"_s);
    m_resetChip->setHelp(tr("Reset all filters"));
    m_rowLayout->addWidget(m_resetChip, OverflowRole::pinned);
    connect(m_resetChip, &QAbstractButton::clicked, this, [this] { m_store->resetFilters(); });
    // Taken before revisionChanged is connected, so that activeFiltersChanged() has a true
    // starting point and reacts to changes alone.
    m_hadActiveFilters = store->activeFilterCount() > 0;
    m_resetChip->setVisible(m_hadActiveFilters);
    connect(store, &CatalogStore::revisionChanged, this, &WindowToolbar::activeFiltersChanged);
    connect(store, &CatalogStore::filterResetsChanged, this, &WindowToolbar::filterResetsChanged);

    m_formatTimer->setSingleShot(true);
    m_formatTimer->setTimerType(Qt::PreciseTimer);
    m_formatTimer->setInterval(formatCommitDelayMs);
    // Reads the selection when the timer fires, not when it was started, so the value written is
    // the latest one.
    connect(m_formatTimer, &QTimer::timeout, this,
            [this] { m_store->setFormat(m_formatSelection); });

    m_viewMode->setObjectName(u"viewModeToggle"_s);
    m_viewMode->setAccessibleName(tr("View mode"));
    // The highlight moves at once; the setting is written later by the settings object, so
    // a window closed right after the click still keeps the choice.
    m_viewMode->setWriter(
        settings, [settings = QPointer<Kit::ViewSettings>(settings)](const QVariant &v) {
            // The guarded pointer turns the write into nothing once the settings object has been
            // destroyed.
            if (settings)
                settings->setValueAfter(viewModeKey, v.toString(), viewModeCommitDelayMs);
        });
    // Covers changes from elsewhere as well: a view mode written by other code moves the
    // highlight, and a changed pin state shifts the chip row.
    connect(settings, &Kit::ViewSettings::changed, this, [this](const QString &key) {
        if (key == viewModeKey)
            m_viewMode->setSelection(m_settings->string(viewModeKey, u"series"_s));
        else if (key == sidebarPinnedKey)
            relayout();
    });

    connect(m_fullScreen, &FullScreenReader::fullScreenChanged, this, &WindowToolbar::relayout);
    // The updater may be null; updateAvailable() then answers false and the update button stays
    // hidden.
    if (updater)
        connect(updater, &Kit::AppUpdater::updateAvailableChanged, this, &WindowToolbar::relayout);

    // Has to come before relayout(), which centres everything on height().
    setFixedHeight(toolbarHeight);
    relayout();
}

WindowToolbar::~WindowToolbar() = default;

void WindowToolbar::setPinButton(QWidget *button)
{
    m_pinButton = button;
    // Null is accepted and only drops the reference. A new button becomes a child first, since
    // relayout() sets its position in the toolbar's coordinates.
    if (button)
        button->setParent(this);
    relayout();
}

void WindowToolbar::setUpdateButton(QWidget *button)
{
    m_updateButton = button;
    if (button)
        button->setParent(this);
    relayout();
}

bool WindowToolbar::isFormatCommitPending() const
{
    return m_formatTimer->isActive();
}

bool WindowToolbar::isFullScreen() const
{
    return m_fullScreen->isFullScreen();
}

bool WindowToolbar::sidebarPinned() const
{
    return m_settings->boolean(sidebarPinnedKey, true);
}

bool WindowToolbar::updateAvailable() const
{
    return m_updater && m_updater->updateAvailable();
}

QString WindowToolbar::chipRowIdentity() const
{
    return chipRowIdentity(sidebarPinned(), updateAvailable(), isFullScreen(), m_epoch);
}

WindowToolbar::Geometry WindowToolbar::currentGeometry() const
{
    return toolbarGeometry(width(), sidebarWidth, sidebarPinned(), updateAvailable(),
                           windowButtonsTerm(isFullScreen()));
}

FacetMenu *WindowToolbar::facetMenu(Facet facet) const
{
    for (FacetMenu *menu : m_facetMenus) {
        if (menu->facet() == facet)
            return menu;
    }
    return nullptr;
}

// Whether the panel is open is asked of the popover itself; with no flag kept beside it, a popover
// closed by other means cannot leave stale state here.
bool WindowToolbar::showFocal() const
{
    return PopoverFrame::isShowing(m_focalPopover);
}

PopoverFrame *WindowToolbar::focalPopover() const
{
    return m_focalPopover;
}

PopoverFrame *WindowToolbar::moreFacetPopover() const
{
    return m_moreFacetPopover;
}

FocalRangePanel *WindowToolbar::focalPanel() const
{
    // The unchecked cast holds because setShowFocal() is the one place that sets m_focalPopover,
    // and it always puts a FocalRangePanel inside. moreFacetPanel() leans on setMoreFacet() in the
    // same way.
    return showFocal() ? static_cast<FocalRangePanel *>(m_focalPopover->content()) : nullptr;
}

FacetPanel *WindowToolbar::moreFacetPanel() const
{
    return PopoverFrame::isShowing(m_moreFacetPopover)
               ? static_cast<FacetPanel *>(m_moreFacetPopover->content())
               : nullptr;
}

std::optional<Facet> WindowToolbar::moreFacet() const
{
    if (FacetPanel *panel = moreFacetPanel())
        return panel->facet();
    return std::nullopt;
}

void WindowToolbar::setShowFocal(bool show)
{
    // Asking for the state already in force does nothing, so a second request to show does not
    // stack another popover on the first.
    if (show == showFocal())
        return;
    if (!show) {
        m_focalPopover->close();
        return;
    }
    auto *popover = new PopoverFrame(new FocalRangePanel(m_store), m_focalChip);
    popover->setObjectName(u"focalPopover"_s);
    popover->setAccessibleName(tr("Focal length"));
    // Centred under its chip; opened from "More" while the focal chip is parked, under
    // "More", and Escape goes back there.
    QWidget *anchor = m_focalChip;
    if (!m_rowLayout->isPlaced(m_focalChip)) {
        anchor = m_moreChip;
        popover->setFocusReturn(m_moreChip);
    }
    // Stored before it opens, because focalPanel() below finds the panel through this member. The
    // field gets the focus only if the popover really is showing.
    m_focalPopover = popover;
    popover->popUp(anchor);
    if (FocalRangePanel *panel = focalPanel())
        panel->minField()->setFocus(Qt::PopupFocusReason);
}

// Switches the one panel that "More" can open: an empty value closes it, another facet closes the
// old panel before the new one opens, and the same facet leaves it as it is.
void WindowToolbar::setMoreFacet(std::optional<Facet> facet)
{
    if (facet == moreFacet())
        return;
    if (moreFacetPanel())
        m_moreFacetPopover->close();
    FacetMenu *menu = facet ? facetMenu(*facet) : nullptr;
    if (!menu)
        return;
    // Title and options are taken from the facet's own menu, so the panel offers what the chip
    // would, even while that chip is dropped from the row. The height is fixed here, at opening.
    auto *panel = new FacetPanel(m_store, menu->title(), menu->facet(), menu->options(),
                                 facetPanelHeight(windowHeight()), FacetMenu::rowHeight);
    auto *popover = new PopoverFrame(panel, m_moreChip);
    popover->setObjectName(u"moreFacetPopover"_s);
    popover->setAccessibleName(menu->title());
    m_moreFacetPopover = popover;
    popover->popUp(m_moreChip);
    panel->focusFirstOption();
}

// Opens the menu 4 pixels below the chip's lower left corner, converted to screen coordinates as
// popup() expects.
void WindowToolbar::popUpMenu(QMenu *menu, QWidget *chip)
{
    // Never exec(): the toolbar keeps no nested event loop.
    menu->popup(chip->mapToGlobal(QPoint(0, chip->height() + 4)));
}

// Rebuilds the menu it is given, which lets the aperture chip and the submenu of "More" share it.
// The groups are children of the menu and clear() removes actions only, so without the line after
// it one group would pile up per opening.
void WindowToolbar::fillAperturePicker(QMenu *menu)
{
    menu->clear();
    qDeleteAll(menu->findChildren<QActionGroup *>(Qt::FindDirectChildrenOnly));
    menu->addSection(tr("Max aperture"));
    auto *group = new QActionGroup(menu);
    group->setExclusive(true);
    const std::optional<double> current = m_store->maxAperture();
    const auto add = [&](const QString &text, std::optional<double> value) {
        QAction *action = menu->addAction(actionText(text));
        action->setCheckable(true);
        // An exact comparison, which suits values set from this same list. No limit matches "Any";
        // a limit that is not among the choices leaves every row unticked.
        action->setChecked(current == value);
        group->addAction(action);
        connect(action, &QAction::triggered, this,
                [this, value] { m_store->setMaxAperture(value); });
    };
    add(tr("Any"), std::nullopt);
    for (double value : apertureChoices)
        add(apertureOptionText(value), value);
}

// Runs once, from the constructor. The entries carry fixed texts, and the aperture submenu refills
// itself when it opens.
void WindowToolbar::fillMoreMenu()
{
    for (const FacetChip &chip : facetChips) {
        QAction *action = m_moreMenu->addAction(actionText(tr("%1…").arg(tr(chip.title))));
        // After the menu is gone: a popup opened while the menu closes would close with it.
        connect(action, &QAction::triggered, this, [this, facet = chip.facet] {
            QMetaObject::invokeMethod(
                this, [this, facet] { setMoreFacet(facet); }, Qt::QueuedConnection);
        });
    }
    auto *aperture = m_moreMenu->addMenu(actionText(tr("Aperture")));
    aperture->setObjectName(u"moreApertureMenu"_s);
    aperture->setFont(Kit::font(13));
    connect(aperture, &QMenu::aboutToShow, this,
            [this, aperture] { fillAperturePicker(aperture); });
    QAction *focal = m_moreMenu->addAction(actionText(tr("Focal range…")));
    connect(focal, &QAction::triggered, this, [this] {
        QMetaObject::invokeMethod(
            this, [this] { setShowFocal(true); }, Qt::QueuedConnection);
    });
}

void WindowToolbar::updateApertureChip()
{
    m_apertureChip->setLabelText(apertureChipText(m_store->maxAperture()));
    m_apertureChip->setActive(m_store->maxAperture().has_value());
}

void WindowToolbar::updateFocalChip()
{
    m_focalChip->setLabelText(focalChipText(m_store->focalMin(), m_store->focalMax()));
    m_focalChip->setActive(m_store->focalMin() || m_store->focalMax());
}

// Takes both clicks and changes made by code. The member is set before the segments are, so if
// they report the new selection back, the check above ends the round trip.
void WindowToolbar::setFormatSelection(FormatFilter format)
{
    if (format == m_formatSelection)
        return;
    m_formatSelection = format;
    m_format->setSelection(QVariant::fromValue(format));
    scheduleFormatCommit();
}

// With the interval of 300 ms, clicks at 0, 200 and 400 ms lead to a single commit at about 700
// ms.
void WindowToolbar::scheduleFormatCommit()
{
    // Restarting drops the pending commit: a burst of clicks commits the last one only.
    m_formatTimer->start();
}

void WindowToolbar::filterResetsChanged()
{
    // Needed when the selection is already "all" with a commit still waiting: the next call then
    // returns early and would leave the timer running. From any other selection that call starts
    // the timer again, and "all" is committed after the usual delay.
    m_formatTimer->stop();
    setFormatSelection(FormatFilter::all);
}

void WindowToolbar::activeFiltersChanged()
{
    const bool active = m_store->activeFilterCount() > 0;
    // A revision can change without the count crossing zero; going from one filter to two stops
    // here. Only the first filter set or the last one cleared toggles the reset chip, which takes
    // or frees room in the row, and a new layout follows 40 ms later.
    if (active == m_hadActiveFilters)
        return;
    m_hadActiveFilters = active;
    m_resetChip->setVisible(active);
    QTimer::singleShot(epochSoonMs, Qt::PreciseTimer, this, &WindowToolbar::bumpEpoch);
}

void WindowToolbar::bumpEpoch()
{
    ++m_epoch;
    updateIdentity();
}

void WindowToolbar::updateIdentity()
{
    // The stored identity starts out empty, so the first call, made from the constructor, always
    // lays the row out and counts as one rebuild.
    const QString identity = chipRowIdentity();
    if (identity == m_rowIdentity)
        return;
    m_rowIdentity = identity;
    ++m_rowRebuilds;
    // Laid out from scratch, never rebuilt: a panel open on one of the chips stays open.
    m_rowLayout->invalidate();
    m_rowLayout->setGeometry(m_chipRow->rect());
}

int WindowToolbar::windowHeight() const
{
    // The content area under the toolbar, which the panels open into.
    const QWidget *content = parentWidget() ? parentWidget() : window();
    // A content area 900 high gives 848, from which facetPanelHeight() makes a panel limit of 728.
    return content->height() - toolbarHeight;
}

void WindowToolbar::relayout()
{
    const bool fullScreen = isFullScreen();
    const int term = windowButtonsTerm(fullScreen);
    const Geometry g = currentGeometry();
    const int middle = height() / 2;
    // Takes the size hint within the widget's own minimum and maximum and centres it vertically:
    // in the bar of 52, a button 28 high sits at 26 - 14 = 12.
    const auto placeButton = [middle](QWidget *button, int x) {
        const QSize size =
            button->sizeHint().expandedTo(button->minimumSize()).boundedTo(button->maximumSize());
        button->setGeometry(x, middle - size.height() / 2, size.width(), size.height());
    };
    if (m_pinButton)
        placeButton(m_pinButton, term);
    if (m_updateButton) {
        m_updateButton->setVisible(updateAvailable());
        placeButton(m_updateButton, term + 40);
    }
    // Centred as well: (52 - 34) / 2 puts the row 9 from the top.
    m_chipRow->setGeometry(g.chipRowX, (height() - chipRowHeight) / 2, g.chipRowWidth,
                           chipRowHeight);
    const QSize toggle = m_viewMode->sizeHint();
    // The position is worked out from the hint's width, so the toggle must also have that width
    // for its right edge to land 10 before the toolbar's.
    placeButton(m_viewMode, width() - trailingMargin - toggle.width());
    m_viewMode->resize(toggle);
    // Comes after the row has its new geometry, because a fresh layout fills the row's current
    // rectangle.
    updateIdentity();
    update();
}

void WindowToolbar::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    relayout();
}

void WindowToolbar::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Later shows, such as after the window was hidden, skip the rest: the format is taken over
    // and the two timed layouts run on the first show alone.
    if (m_appeared)
        return;
    m_appeared = true;
    // The format shown follows the store's when the window content comes on screen.
    setFormatSelection(m_store->format());
    // Tied to the toolbar: the timers die with it.
    QTimer::singleShot(epochFirstMs, Qt::PreciseTimer, this, [this] {
        bumpEpoch();
        // Started from inside the first timer, so the delays add up: the layouts come about 150
        // and 750 ms after the first show.
        QTimer::singleShot(epochSecondMs, Qt::PreciseTimer, this, &WindowToolbar::bumpEpoch);
    });
}

void WindowToolbar::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.fillRect(rect(), Kit::color(Kit::Color::Pop));
}

} // namespace Optarium
