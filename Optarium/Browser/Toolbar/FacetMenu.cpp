/*
 * Keeps a toolbar chip in step with one facet of the store and builds that facet's panel anew for
 * each opening. The facet's change signal runs updateChip(), which reads the chosen keys back for
 * the text and the active look. Clicks go through setOpen(), and the panel writes to the store
 * itself, so the chip learns of a choice only through the signal.
 */
#include "Optarium/Browser/Toolbar/FacetMenu.h"

#include "Optarium/Browser/Toolbar/PopoverFrame.h"

namespace Optarium {

QString FacetMenu::chipText(const QString &title, const FacetOptions &options,
                            const CatalogStore::KeySet &selected)
{
    if (selected.isEmpty())
        return title;
    if (selected.size() == 1) {
        const QString &key = *selected.cbegin();
        for (const FacetOption &option : options) {
            if (option.key == key)
                return option.label;
        }
        return title;
    }
    return title + QStringLiteral(" · ") + QString::number(selected.size());
}

FacetMenu::FacetMenu(CatalogStore *store, const QString &title, Facet facet, FacetOptions options,
                     std::function<int()> maxHeight, QWidget *parent)
    : ChipButton(title, true, QString(), parent), m_store(store), m_title(title), m_facet(facet),
      m_options(std::move(options)), m_maxHeight(std::move(maxHeight))
{
    setHelp(title);
    connect(this, &QAbstractButton::clicked, this, [this] { setOpen(!isOpen()); });
    connect(store, facetSelectionSignal(facet), this, &FacetMenu::updateChip);
    updateChip();
}

void FacetMenu::setOptions(FacetOptions options)
{
    if (options == m_options)
        return;
    m_options = std::move(options);
    // An open panel holds its own copy of the options, so it needs the new list too.
    if (FacetPanel *open = panel())
        open->setOptions(m_options);
    // The chosen key may now have another label, or none.
    updateChip();
}

bool FacetMenu::isOpen() const
{
    return PopoverFrame::isShowing(m_popover);
}

PopoverFrame *FacetMenu::popover() const
{
    return m_popover;
}

FacetPanel *FacetMenu::panel() const
{
    // The cast holds because setOpen() is the one place that sets m_popover, with a FacetPanel as
    // its content.
    return isOpen() ? static_cast<FacetPanel *>(m_popover->content()) : nullptr;
}

void FacetMenu::setOpen(bool open)
{
    if (open == isOpen())
        return;
    if (!open) {
        // openChanged(false) comes from the popover's closed signal, so closing by other means
        // reports it too.
        m_popover->close();
        return;
    }
    auto *panel = new FacetPanel(m_store, m_title, m_facet, m_options,
                                 m_maxHeight ? m_maxHeight() : 480, rowHeight);
    auto *popover = new PopoverFrame(panel, this);
    popover->setObjectName(QStringLiteral("facetPopover"));
    popover->setAccessibleName(m_title);
    m_popover = popover;
    connect(popover, &PopoverFrame::closed, this, [this] { Q_EMIT openChanged(false); });
    popover->popUp(this);
    panel->focusFirstOption();
    Q_EMIT openChanged(true);
}

void FacetMenu::updateChip()
{
    const auto &selected = facetSelection(*m_store, m_facet);
    setLabelText(chipText(m_title, m_options, selected));
    setActive(!selected.isEmpty());
}

} // namespace Optarium
