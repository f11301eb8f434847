/*
 * Builds one window of kit widgets and one sheet of icons, and hands both to a screenshot helper
 * so that their drawing can be looked at. The assertions ask that both windows are exposed, that
 * the icon folder lists more than twenty files and that each listed name is known to the icon
 * lookup. Widget states that need no pointer are set while the window is built; scrolling and held
 * presses have to wait until it is on screen, and come before the picture is taken.
 */
#include "Optarium/Kit/CountBox.h"
#include "Optarium/Kit/FlowLayout.h"
#include "Optarium/Kit/IconPressButton.h"
#include "Optarium/Kit/Icons.h"
#include "Optarium/Kit/Lockup.h"
#include "Optarium/Kit/Painting.h"
#include "Optarium/Kit/Palette.h"
#include "Optarium/Kit/Pill.h"
#include "Optarium/Kit/QVButton.h"
#include "Optarium/Kit/QVChipLabel.h"
#include "Optarium/Kit/QVSegmented.h"
#include "Optarium/Kit/ScrollerStyler.h"
#include "Optarium/Kit/Typography.h"
#include "tests/app/support/Screenshots.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPainter>
#include <QScrollBar>
#include <QTest>
#include <QVBoxLayout>

using namespace Optarium::Kit;
using namespace Qt::Literals::StringLiterals;

namespace {

// The icon buttons' look, as the browser's buttons draw it over the press feedback.
class FramedIconButton final : public IconPressButton
{
public:
    using IconPressButton::IconPressButton;

protected:
    void paintLabel(QPainter &p, const QRectF &r) override
    {
        // The box goes first, as later drawing covers earlier: the other way round it would hide
        // the symbol.
        paintRoundedBox(p, r, 7, color(Color::Card), color(Color::Border, 0.8));
        paintSymbol(p, r, color(Color::Fg2));
    }
};

QLabel *caption(const QString &text)
{
    auto *label = new QLabel(text);
    label->setFont(font(11, QFont::DemiBold));
    label->setForegroundRole(QPalette::PlaceholderText);
    return label;
}

// The children come in without a parent; adding them to the layout makes the row their parent, so
// they are deleted with it. The stretch at the end takes the spare width and keeps them together
// at the left.
QWidget *row(std::initializer_list<QWidget *> widgets)
{
    auto *w = new QWidget;
    auto *layout = new QHBoxLayout(w);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    for (QWidget *child : widgets)
        layout->addWidget(child, 0, Qt::AlignVCenter);
    layout->addStretch();
    return w;
}

} // namespace

TEST(KitGallery, EveryComponentInOneWindow)
{
    ScrollerStyler::install();
    // Made with new so that it can be deleted before the style is set at the end; its layouts and
    // child widgets go with it.
    auto *window = new QWidget;
    window->setAutoFillBackground(true);
    window->setWindowTitle(u"Kit"_s);
    auto *column = new QVBoxLayout(window);
    column->setContentsMargins(24, 24, 24, 24);
    column->setSpacing(10);

    column->addWidget(caption(u"Lockup"_s));
    column->addWidget(new Lockup);

    column->addWidget(caption(u"Pills and count boxes"_s));
    column->addWidget(
        row({new CountBox(u"12 series"_s), new CountBox(u"3/8"_s), new CountBox(u"7"_s),
             new Pill(u"Sph"_s, Pill::Kind::Sph), new Pill(u"Ana 1.8×"_s, Pill::Kind::Ana),
             new Pill(u"Full frame"_s, Pill::Kind::Neutral),
             new Pill(u"PL"_s, Pill::Kind::Neutral, true),
             new Pill(u"42 spherical"_s, Pill::Kind::Sph, true)}));

    column->addWidget(caption(u"Buttons"_s));
    auto *disabled = new QVButton(u"Disabled"_s);
    disabled->setEnabled(false);
    auto *active = new QVButton(u"Active"_s);
    active->setActive(true);
    // This button and the icon button below are kept by name because they are pressed once the
    // window is shown.
    auto *pressed = new QVButton(u"Pressed"_s);
    auto *pressedIcon = new FramedIconButton(u"gearshape"_s, 13);
    // In Qt button text a single & marks the shortcut letter and a doubled one stands for a plain
    // ampersand, which this label tries out.
    column->addWidget(row({new QVButton(u"Retry"_s), active, new QVButton(u"Fish && Chips"_s),
                           disabled, pressed, new FramedIconButton(u"gearshape"_s, 13),
                           pressedIcon, new FramedIconButton(u"sidebar.left"_s, 12),
                           new FramedIconButton(u"xmark"_s, 9),
                           new IconPressButton(u"magnifyingglass"_s, 13)}));

    column->addWidget(caption(u"Segmented controls"_s));
    const QList<QVSegmented::Item> formats{{u"all"_s, u"All"_s, {}, {}, {}},
                                           {u"sph"_s, u"Spherical"_s, {}, {}, Color::Sph},
                                           {u"ana"_s, u"Anamorphic"_s, {}, {}, Color::Ana}};
    const QList<QVSegmented::Item> modes{{u"list"_s, {}, u"list.bullet"_s, u"Series"_s, {}},
                                         {u"table"_s, {}, u"tablecells"_s, u"Table"_s, {}}};
    const QList<QVSegmented::Item> themes{{u"system"_s, u"System"_s, {}, {}, {}},
                                          {u"light"_s, u"Light"_s, {}, {}, {}},
                                          {u"dark"_s, u"Dark"_s, {}, {}, {}}};
    auto *picker = new QVSegmented(themes, u"light"_s, 0, false);
    picker->setFixedWidth(250);
    column->addWidget(row({new QVSegmented(formats, u"ana"_s, 0, true),
                           new QVSegmented(modes, u"list"_s, 300, true), picker}));
    const QList<QVSegmented::Item> mixed{{1, u"Metric"_s, u"globe"_s, {}, Color::Indigo},
                                         {2, u"Imperial"_s, {}, {}, {}}};
    // The ids here are numbers, where the lists above use strings. The second control is given 9,
    // which no item has, to show how it looks without a match.
    column->addWidget(
        row({new QVSegmented(mixed, 1, 0, true), new QVSegmented(mixed, 9, 0, true)}));

    column->addWidget(caption(u"Chips"_s));
    auto *hovered = new QVChipLabel(u"Squeeze"_s, false, true);
    // Set by a call, since the test moves no pointer over the chip.
    hovered->setHovering(true);
    column->addWidget(row(
        {new QVChipLabel(u"Type"_s, false, true), hovered,
         new QVChipLabel(u"Coverage · 2"_s, true, true), new QVChipLabel(u"≤ T2.8"_s, true, true),
         new QVChipLabel(u"18–35 mm"_s, false, false), new QVChipLabel(u"More"_s, false, true),
         new QVChipLabel(QString(), false, false, u"xmark"_s)}));

    column->addWidget(caption(u"Flow layout (spacing 6)"_s));
    auto *flowHost = new QWidget;
    auto *flow = new FlowLayout(6, flowHost);
    for (const auto &text :
         {u"Cooke"_s, u"Zeiss Supreme Prime"_s, u"ARRI Signature"_s, u"Leitz"_s, u"Atlas Orion"_s,
          u"Canon K35"_s, u"Panavision Primo 70"_s, u"Sigma"_s, u"Tokina Vista"_s})
        flow->addWidget(new Pill(text, Pill::Kind::Neutral));
    // Held narrow so that the pills wrap: in a window 720 wide the column could offer 672, which
    // is 720 less two margins of 24.
    flowHost->setFixedWidth(360);
    column->addWidget(flowHost);

    column->addWidget(caption(u"Overlay scrollers"_s));
    auto *list = new QListWidget;
    // Far more rows than a height of 90 can show, so that there is something to scroll.
    for (int i = 0; i < 40; ++i)
        list->addItem(u"Row %1"_s.arg(i + 1));
    list->setFixedHeight(90);
    column->addWidget(list);
    column->addStretch();

    window->resize(720, 640);
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    // A scroll bar limits its value to its range, which follows from the laid-out list; set before
    // the window is shown, 10 could be cut down to 0.
    list->verticalScrollBar()->setValue(10);
    // Without a release the two buttons stay down while the picture is taken. The events are
    // processed first so that the pressed look is painted, and the releases follow before the
    // window is deleted.
    QTest::mousePress(pressed, Qt::LeftButton);
    QTest::mousePress(pressedIcon, Qt::LeftButton);
    QApplication::processEvents();
    OptariumTest::shoot(window, u"kit-gallery"_s);
    QTest::mouseRelease(pressed, Qt::LeftButton);
    QTest::mouseRelease(pressedIcon, Qt::LeftButton);
    delete window;
    // The style belongs to the application and outlives this test, so what is set here holds for
    // tests run later in the same process. With the window already gone, none of its widgets has
    // to be restyled.
    QApplication::setStyle(u"Fusion"_s);
}

// Every symbol at the sizes the windows use, to look at their drawing.
TEST(KitGallery, SymbolSheet)
{
    const QStringList names =
        QDir(u":/kit/icons"_s).entryList({u"*.svg"_s}, QDir::Files, QDir::Name);
    // If the icon resources were not linked in, the list would be empty and the loop below would
    // pass without checking a name.
    ASSERT_GT(names.size(), 20);
    const int columns = 4;
    const int cell = 170;
    QWidget sheet;
    sheet.setAutoFillBackground(true);
    // The number of rows is rounded up: 21 names give (21 + 3) / 4 = 6 rows, and a height of 6 *
    // 34 + 20 = 224.
    sheet.resize(columns * cell + 20, int((names.size() + columns - 1) / columns) * 34 + 20);
    // Paints the sheet from outside, which saves a widget subclass. Returning true for a paint
    // event keeps the sheet's own handler from running; other events pass through.
    struct Painter final : QObject
    {
        QStringList names;
        bool eventFilter(QObject *o, QEvent *e) override
        {
            if (e->type() != QEvent::Paint)
                return false;
            auto *w = static_cast<QWidget *>(o);
            QPainter p(w);
            p.setFont(font(10));
            p.setPen(color(Color::Fg3));
            for (int i = 0; i < names.size(); ++i) {
                // Drops the four characters of ".svg", as the icon functions take the bare name.
                const QString name = names.at(i).chopped(4);
                // The 4 and 170 repeat columns and cell above, and 34 the row height in the
                // resize, so they must change together. Index 5 lands in column 1 of row 1, at
                // (180, 44).
                const QPointF at(10 + (i % 4) * 170, 10 + (i / 4) * 34);
                paintIcon(p, QRectF(at, QSizeF(24, 24)), name, color(Color::Fg));
                paintIcon(p, QRectF(at + QPointF(30, 5), QSizeF(symbolSide(12), symbolSide(12))),
                          name, color(Color::Fg2), QFont::DemiBold);
                // Starting at 50 and 120 wide, the text ends where the next cell begins.
                p.drawText(QRectF(at + QPointF(50, 0), QSizeF(120, 24)), Qt::AlignVCenter, name);
            }
            return true;
        }
    } painter;
    // The names are filled in and the filter installed before the sheet is shown, so the first
    // paint already has them.
    painter.names = names;
    sheet.installEventFilter(&painter);
    // EXPECT rather than ASSERT, so one run tells all the names that are missing.
    for (const QString &n : names)
        EXPECT_TRUE(hasIcon(n.chopped(4))) << n.toStdString();
    sheet.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&sheet));
    OptariumTest::shoot(&sheet, u"kit-symbols"_s);
}
