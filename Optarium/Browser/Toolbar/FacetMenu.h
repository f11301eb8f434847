#pragma once

#include "Optarium/Browser/Toolbar/ChipButton.h"
#include "Optarium/Browser/Toolbar/FacetPanel.h"

#include <QPointer>

#include <functional>

namespace Optarium {

class PopoverFrame;

// The toolbar chip of one facet: names the facet, sums up what is chosen, and opens the
// facet's panel in a popover under it. A click on the chip while the panel is open closes it.
class FacetMenu final : public ChipButton
{
    Q_OBJECT
public:
    static constexpr int rowHeight = 26;

    // The chip's text for the chosen keys: the title when none, the option's label for one
    // (the title when no option has that key), else the title, " · " and the count.
    static QString chipText(const QString &title, const FacetOptions &options,
                            const CatalogStore::KeySet &selected);

    // `maxHeight` gives the panel's height limit each time it opens.
    FacetMenu(CatalogStore *store, const QString &title, Facet facet, FacetOptions options,
              std::function<int()> maxHeight, QWidget *parent = nullptr);

    const QString &title() const { return m_title; }
    Facet facet() const { return m_facet; }
    const FacetOptions &options() const { return m_options; }
    void setOptions(FacetOptions options);

    bool isOpen() const;
    void setOpen(bool open);
    // The open panel, or null.
    FacetPanel *panel() const;
    PopoverFrame *popover() const;

Q_SIGNALS:
    void openChanged(bool open);

private:
    void updateChip();

    CatalogStore *m_store;
    QString m_title;
    Facet m_facet;
    FacetOptions m_options;
    std::function<int()> m_maxHeight;
    QPointer<PopoverFrame> m_popover;
};

} // namespace Optarium
