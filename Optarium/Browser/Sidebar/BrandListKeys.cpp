/*
 * Decides, for arrow-key movement in the brand list, which widgets count as rows, which row is
 * entered first and how far a page key goes, leaving the movement itself to the base class.
 */
#include "Optarium/Browser/Sidebar/BrandListKeys.h"

#include "Optarium/Browser/HoverRow.h"
#include "Optarium/Browser/Sidebar/BrandSidebar.h"

#include <QScrollArea>

#include <algorithm>

using namespace Qt::Literals::StringLiterals;

namespace Optarium {

namespace {

QScrollArea *brandScroll(BrandSidebar *sidebar)
{
    return sidebar->findChild<QScrollArea *>(u"brandScroll"_s);
}

} // namespace

BrandListKeys::BrandListKeys(BrandSidebar *sidebar)
    : Kit::ArrowKeyGroup(brandScroll(sidebar) ? brandScroll(sidebar)->widget() : nullptr,
                         Qt::Vertical, brandScroll(sidebar), sidebar),
      m_sidebar(sidebar)
{}

bool BrandListKeys::isMember(const QWidget *widget) const
{
    if (!widget || !qobject_cast<const HoverRow *>(widget))
        return false;
    const QString name = widget->objectName();
    return (name == u"allBrandsRow"_s || name.startsWith(u"brandRow:"_s)) &&
           m_sidebar->isAncestorOf(widget);
}

QWidget *BrandListKeys::preferredStop(const QList<QWidget *> &listed) const
{
    const BrandSidebar::OptionalKeySet &selection = m_sidebar->selection();
    for (QWidget *row : listed) {
        const QString name = row->objectName();
        // With no selection every brand counts as chosen, so no single row is preferred and the
        // base class picks; the same happens when no chosen brand is listed.
        if (selection && name.startsWith(u"brandRow:"_s) &&
            selection->contains(name.mid(int(qstrlen("brandRow:")))))
            return row;
    }
    return Kit::ArrowKeyGroup::preferredStop(listed);
}

int BrandListKeys::pageStep(const QWidget *focus) const
{
    // One row less than fits, so 30-pixel rows in a 300-pixel viewport give 9. The inner max
    // avoids dividing by zero, the outer one keeps the step at least 1.
    return std::max(1, (scrollArea()->viewport()->height() / std::max(1, focus->height())) - 1);
}

} // namespace Optarium
