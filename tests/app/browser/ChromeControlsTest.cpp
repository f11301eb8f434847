/*
 * Checks the browser's small painted controls: the path geometry of a rounded corner piece, the
 * background of a hoverable row, and the hints, names and hover state of two icon buttons. Enter
 * and leave events go straight to the widget through sendEvent, which returns once they are
 * handled, so the checks after it read the new state with no event loop turn in between.
 */
#include "Optarium/Browser/ChromeIconButton.h"
#include "Optarium/Browser/HoverRow.h"
#include "Optarium/Browser/InnerCorner.h"
#include "Optarium/Kit/Palette.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QEnterEvent>
#include <QImage>
#include <QPainterPath>

#include <cmath>

using namespace Qt::Literals::StringLiterals;
using namespace Optarium;

namespace {

TEST(InnerCorner, GeometryForRadius10)
{
    InnerCorner corner(10);
    EXPECT_EQ(corner.size(), QSize(11, 11));
    EXPECT_TRUE(corner.testAttribute(Qt::WA_TransparentForMouseEvents));
    const QPainterPath arc = InnerCorner::arcPath(10);
    EXPECT_EQ(arc.pointAtPercent(0), QPointF(0.5, 10.5));
    const QPointF end = arc.pointAtPercent(1);
    EXPECT_NEAR(end.x(), 10.5, 1e-9);
    EXPECT_NEAR(end.y(), 0.5, 1e-9);
    // Half way round it bulges towards the top-left corner, 10 from (10.5, 10.5).
    const QPointF mid = arc.pointAtPercent(0.5);
    EXPECT_NEAR(std::hypot(mid.x() - 10.5, mid.y() - 10.5), 10, 1e-6);
    // 10.5 - 10 * cos 45° is about 3.43; an arc curving the other way between the same ends would
    // pass through about 7.57.
    EXPECT_LT(mid.x(), 5);
    const QPainterPath fill = InnerCorner::fillPath(10);
    // (1.5, 1.5) is about 12.7 from the arc's centre, beyond the radius of 10, so it is filled;
    // (8, 8) is about 3.5 from it.
    EXPECT_TRUE(fill.contains(QPointF(1.5, 1.5)));
    EXPECT_FALSE(fill.contains(QPointF(8, 8)));
}

// Draws no content, so the pixel that centre() reads is the background HoverRow paints.
class PlainRow final : public HoverRow
{
public:
    using HoverRow::HoverRow;

protected:
    void paintContent(QPainter &, const QRectF &) override {}
};

QColor centre(QWidget &w)
{
    const QImage image = w.grab().toImage();
    return image.pixelColor(image.width() / 2, image.height() / 2);
}

TEST(HoverRow, SelectedStaysPrimaryWhileHovered)
{
    PlainRow row;
    row.resize(200, 28);
    row.show();
    QEnterEvent enter(QPointF(10, 10), QPointF(10, 10), QPointF(10, 10));
    QCoreApplication::sendEvent(&row, &enter);
    // Proves the hover took effect; without it the Primary check below would say nothing about a
    // hovered row.
    EXPECT_EQ(centre(row).rgb(), Kit::color(Kit::Color::Muted).rgb());
    row.setSelected(true);
    EXPECT_EQ(centre(row).rgb(), Kit::color(Kit::Color::Primary).rgb());
    // 200 - 2 * 8 = 184 wide and 28 - 2 * 5 = 18 high.
    EXPECT_EQ(row.contentRect(), QRectF(8, 5, 184, 18));
}

TEST(ChromeIconButton, GearAndCloseButtons)
{
    SettingsGearButton gear;
    EXPECT_EQ(gear.sizeHint(), QSize(28, 28));
    EXPECT_EQ(gear.accessibleName(), u"Settings"_s);
    EXPECT_TRUE(gear.toolTip().startsWith(u"Settings ("_s));
    gear.show();
    QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
    QCoreApplication::sendEvent(&gear, &enter);
    EXPECT_DOUBLE_EQ(gear.hoverProgress(), 1.0);
    QEvent leave(QEvent::Leave);
    QCoreApplication::sendEvent(&gear, &leave);
    EXPECT_DOUBLE_EQ(gear.hoverProgress(), 0.0);

    DetailCloseButton close;
    EXPECT_EQ(close.sizeHint(), QSize(22, 22));
    EXPECT_EQ(close.accessibleName(), u"Close details"_s);
    EXPECT_EQ(close.toolTip(), u"Close details"_s);
}

} // namespace
