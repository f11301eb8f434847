/*
 * Links a down-arrow button to the updater in both directions: the updater's version signal
 * rewrites the tooltip, and a click calls its checkForUpdates().
 */
#include "Optarium/Browser/Toolbar/AppUpdateButton.h"

#include "Optarium/Kit/AppUpdater.h"
#include "Optarium/Kit/Painting.h"
#include "Optarium/Kit/Palette.h"

#include <QPainter>

using namespace Qt::Literals::StringLiterals;
using Optarium::Kit::Color;

namespace Optarium {

AppUpdateButton::AppUpdateButton(Kit::AppUpdater *updater, QWidget *parent)
    : ChromeIconButton(u"arrow.down"_s, 12, QSize(28, 28), 7, 0.2, parent), m_updater(updater)
{
    setObjectName(u"appUpdateButton"_s);
    setSymbolWeight(QFont::DemiBold);
    setAccessibleName(tr("Install app update"));
    const auto refresh = [this] {
        setToolTip(helpText(m_updater ? m_updater->availableVersion() : std::nullopt));
    };
    // The signal only tells of later changes, so the first tooltip is set here, also when there is
    // no updater.
    refresh();
    if (updater) {
        connect(updater, &Kit::AppUpdater::availableVersionChanged, this, refresh);
        connect(this, &QAbstractButton::clicked, updater, &Kit::AppUpdater::checkForUpdates);
    }
}

QString AppUpdateButton::helpText(const std::optional<QString> &version)
{
    // Version "2.1" gives "Update available (2.1) – click to install"; without one the bracketed
    // part and its space drop out.
    return tr("Update available") + (version ? u" ("_s + *version + u")"_s : QString()) +
           tr(" – click to install");
}

void AppUpdateButton::paintLabel(QPainter &painter, const QRectF &rect)
{
    const qreal hover = hoverProgress();
    // The fill's alpha goes from 0.14 at rest to 0.22 at a hover progress of 1; the border stays
    // at 0.6.
    Kit::paintRoundedBox(painter, rect, 7, Kit::color(Color::SphMark, 0.14 + 0.08 * hover),
                         Kit::color(Color::SphMark, 0.6));
    // Hovering nudges the arrow down.
    paintSymbol(painter, rect.translated(0, 1.5 * hover), Kit::color(Color::SphMark));
}

} // namespace Optarium
