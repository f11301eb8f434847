#include "Optarium/Kit/ScrollerStyler.h"

#include <QApplication>
#include <QStyleFactory>

using namespace Qt::Literals::StringLiterals;

namespace Optarium::Kit {

OverlayScrollerStyle::OverlayScrollerStyle(QStyle *base)
    : QProxyStyle(base ? base : QStyleFactory::create(u"Fusion"_s))
{}

int OverlayScrollerStyle::styleHint(StyleHint hint, const QStyleOption *option,
                                    const QWidget *widget, QStyleHintReturn *returnData) const
{
    if (hint == SH_ScrollBar_Transient)
        return 1;
    return QProxyStyle::styleHint(hint, option, widget, returnData);
}

void ScrollerStyler::install()
{
    if (isInstalled())
        return;
    QApplication::setStyle(new OverlayScrollerStyle);
}

bool ScrollerStyler::isInstalled()
{
    return qobject_cast<OverlayScrollerStyle *>(QApplication::style()) != nullptr;
}

} // namespace Optarium::Kit
