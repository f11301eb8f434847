#pragma once

#include "Optarium/Kit/ArrowKeyGroup.h"

namespace Optarium {

class BrandSidebar;

// The brand list as one Tab stop, as a desktop sidebar list is: Tab enters it on the row
// last focused (else the chosen brand, else "All brands") and leaves it with the next Tab;
// Up and Down, Home and End, Page Up and Page Down move between the rows; Space and Return
// press the row. Sixty rows as sixty stops would stand between the search field and the
// toolbar.
class BrandListKeys final : public Kit::ArrowKeyGroup
{
    Q_OBJECT
public:
    explicit BrandListKeys(BrandSidebar *sidebar);

    bool isMember(const QWidget *widget) const override;

protected:
    QWidget *preferredStop(const QList<QWidget *> &listed) const override;
    int pageStep(const QWidget *focus) const override;

private:
    BrandSidebar *m_sidebar;
};

} // namespace Optarium
