/*
 * Checks how the kit's widgets look by comparing their look tables, size functions and rendered
 * pixels with values worked out from the palette, the fonts and the icon sizes. The table-driven
 * tests ask a static look function first and, for chips, a live widget as well; the others paint
 * into an image or show a real window and drive it with simulated input. The appearance, the
 * application style and the pointer position are shared by the whole process, so a test that
 * changes the appearance or style puts Light or Fusion back. The focus and hover tests wait for
 * their window to be active or exposed before they send input.
 */
#include "Optarium/Kit/CountBox.h"
#include "Optarium/Kit/Icons.h"
#include "Optarium/Kit/Lockup.h"
#include "Optarium/Kit/Painting.h"
#include "Optarium/Kit/Palette.h"
#include "Optarium/Kit/Pill.h"
#include "Optarium/Kit/QVButton.h"
#include "Optarium/Kit/QVChipLabel.h"
#include "Optarium/Kit/ScrollerStyler.h"
#include "Optarium/Kit/Theme.h"

#include <gtest/gtest.h>

#include <QAccessible>
#include <QApplication>
#include <QImage>
#include <QListWidget>
#include <QPainter>
#include <QScrollBar>
#include <QSignalSpy>
#include <QStyle>
#include <QStyleFactory>
#include <QTest>

#include <memory>

using namespace Optarium::Kit;
using namespace Qt::Literals::StringLiterals;

namespace {

struct PillCase
{
    const char *name;
    Pill::Kind kind;
    Color tint;
    // True when the tint also colours the fill and the outline; false expects a fully transparent
    // fill and the plain border colour.
    bool filled;
};

void PrintTo(const PillCase &c, std::ostream *os)
{
    *os << c.name;
}

class PillLook : public ::testing::TestWithParam<std::tuple<PillCase, Appearance>>
{
protected:
    // The appearance is application-wide, so a Dark case would otherwise carry over into later
    // tests. This runs after a failed assertion too.
    void TearDown() override { applyAppearance(Appearance::Light); }
};

TEST_P(PillLook, TintDecidesTextFillAndOutline)
{
    const auto &[c, appearance] = GetParam();
    // Must come before the look and the expected colours are read, so that both sides are taken
    // from the same appearance.
    applyAppearance(appearance);
    const Pill::Look look = Pill::look(c.kind);
    EXPECT_EQ(look.text, color(c.tint));
    if (c.filled) {
        EXPECT_EQ(look.fill, color(c.tint, 0.13));
        EXPECT_EQ(look.border, color(c.tint, 0.5));
    } else {
        // Alpha alone is compared: at zero, the fill's red, green and blue can't be seen.
        EXPECT_EQ(look.fill.alpha(), 0);
        EXPECT_EQ(look.border, color(Color::Border));
    }
}

// Three pills times two appearances make six tests. GoogleTest wants unique names made of letters,
// digits and underscores, so the appearance is added to the pill's name, as in sph_dark.
INSTANTIATE_TEST_SUITE_P(
    Table, PillLook,
    ::testing::Combine(::testing::Values(PillCase{"neutral", Pill::Kind::Neutral, Color::Fg2,
                                                  false},
                                         PillCase{"sph", Pill::Kind::Sph, Color::Sph, true},
                                         PillCase{"ana", Pill::Kind::Ana, Color::Ana, true}),
                       ::testing::Values(Appearance::Light, Appearance::Dark)),
    [](const auto &info) {
        return std::string(std::get<0>(info.param).name) +
               (std::get<1>(info.param) == Appearance::Dark ? "_dark" : "_light");
    });

struct ChipCase
{
    const char *name;
    bool active;
    bool hovering;
    QVChipLabel::Look expected;
};

void PrintTo(const ChipCase &c, std::ostream *os)
{
    *os << c.name;
}

class ChipLook : public ::testing::TestWithParam<ChipCase>
{};

TEST_P(ChipLook, ActiveIgnoresHover)
{
    const ChipCase &c = GetParam();
    EXPECT_EQ(QVChipLabel::look(c.active, c.hovering), c.expected);
    // The widget draws the resting look once its changes have landed.
    QVChipLabel chip(u"Type"_s, c.active, true);
    chip.setHovering(c.hovering);
    // Read straight after setHovering, with no event loop in between: currentLook has to give the
    // final colours at once, not a step on the way to them.
    EXPECT_EQ(chip.currentLook(), c.expected);
}

// These colours are worked out when GoogleTest builds the parameter list, before the first test
// runs. They match at run time as long as the appearance is then the same.
INSTANTIATE_TEST_SUITE_P(
    Table, ChipLook,
    ::testing::Values(
        ChipCase{"rest",
                 false,
                 false,
                 {color(Color::Fg2), color(Color::Card), color(Color::Border, 0.8)}},
        ChipCase{"hover",
                 false,
                 true,
                 {color(Color::Fg), color(Color::Muted), color(Color::Border, 0.8)}},
        ChipCase{"active",
                 true,
                 false,
                 {color(Color::Sph), color(Color::SphMark, 0.12), color(Color::SphMark, 0.55)}},
        ChipCase{"active_hover",
                 true,
                 true,
                 {color(Color::Sph), color(Color::SphMark, 0.12), color(Color::SphMark, 0.55)}}),
    [](const auto &info) { return std::string(info.param.name); });

// Paints a widget at its size hint over white, so a translucent fill mixes with a known colour.
// DrawChildren without DrawWindowBackground keeps the widget's window background from covering
// that white.
QImage render(QWidget &w)
{
    w.resize(w.sizeHint());
    QImage image(w.size(), QImage::Format_ARGB32);
    image.fill(Qt::white);
    w.render(&image, {}, {}, QWidget::DrawChildren);
    return image;
}

} // namespace

TEST(PillPaint, NeutralHasNoFillAndTintedHasOne)
{
    // The labels are blank so that no glyph covers the centre pixel sampled below.
    Pill neutral(u"  "_s, Pill::Kind::Neutral);
    Pill sph(u"  "_s, Pill::Kind::Sph);
    const QImage n = render(neutral);
    const QImage s = render(sph);
    const QPoint inside(n.width() / 2, n.height() / 2);
    EXPECT_EQ(QColor(n.pixel(inside)), QColor(Qt::white));
    const QColor tint = color(Color::Sph);
    // A fill of 13% over white: a tint channel of 100 would give 255 - 155 × 0.13, about 235. The
    // tint is rebuilt from its three channels so that an alpha of its own can't enter the mix.
    const QColor expected =
        mix(QColor(Qt::white), QColor(tint.red(), tint.green(), tint.blue()), 0.13);
    const QColor got(s.pixel(inside));
    // Blending rounds to 8-bit channels, hence a tolerance of 2 rather than equality.
    EXPECT_NEAR(got.red(), expected.red(), 2);
    EXPECT_NEAR(got.green(), expected.green(), 2);
    EXPECT_NEAR(got.blue(), expected.blue(), 2);
}

TEST(Sizes, MinimumsPaddingsAndHeights)
{
    // Expected widths are measured with the widget's own font, so they hold whichever font the
    // machine supplies. The advance is fractional and is rounded up after the padding is added:
    // 41.3 + 12 = 53.3 gives 54.
    auto advance = [](const QFont &f, const QString &text) {
        return QFontMetricsF(f).horizontalAdvance(text);
    };
    EXPECT_EQ(CountBox::sizeFor(u"7"_s), QSize(22, 20)) << "the frame's minimum";
    EXPECT_EQ(CountBox::sizeFor(u"128 series"_s).width(),
              qCeil(advance(CountBox::font(), u"128 series"_s) + 10));
    for (bool mono : {false, true}) {
        const QFont f = Pill::font(mono);
        EXPECT_EQ(Pill::sizeFor(u"Ana 1.8×"_s, mono), QSize(qCeil(advance(f, u"Ana 1.8×"_s) + 12),
                                                            qCeil(QFontMetricsF(f).height() + 4)));
    }
    EXPECT_EQ(QVChipLabel::sizeFor(u"Type"_s, {}, true, false).height(), 32);
    EXPECT_EQ(QVChipLabel::sizeFor(QString(), u"xmark"_s, false, false).width(),
              qCeil(symbolSide(11) + 22))
        << "an icon alone, padded 11 on both sides";
    // A doubled ampersand shows one.
    EXPECT_EQ(QVButton::sizeFor(u"Fish && Chips"_s).width(),
              qCeil(advance(QVButton::labelFont(), u"Fish & Chips"_s) + 24));
}

TEST(Lockup, IsOneElementReadAsTheProductAndMaker)
{
    Lockup lockup;
    EXPECT_EQ(lockup.accessibleName(), u"Optarium by vantrel"_s);
    // Text a reader reads, not a filler it skips.
    QAccessibleInterface *node = QAccessible::queryAccessibleInterface(&lockup);
    // Has to stop the test here, as the node is dereferenced below.
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(node->role(), QAccessible::StaticText);
    EXPECT_EQ(node->text(QAccessible::Name), u"Optarium by vantrel"_s);
    // No children, so a screen reader meets one element and not the separate parts of the lockup.
    EXPECT_EQ(node->childCount(), 0);
    EXPECT_GE(lockup.sizeHint().height(), 30);
    EXPECT_TRUE(hasIcon(u"Logo"_s));
    EXPECT_TRUE(hasIcon(u"optarium"_s));
}

TEST(Icons, TintedInTheAskedColourAndUnknownNamesDrawNothing)
{
    EXPECT_TRUE(iconPixmap(u"no.such.symbol"_s, Qt::red, 24).isNull());
    const QImage dot = iconPixmap(u"circle.fill"_s, QColor(200, 10, 20), 24).toImage();
    // A null pixmap has an empty size, so this also stops the test before a pixel outside the
    // image is read.
    ASSERT_EQ(dot.size(), QSize(24, 24));
    EXPECT_EQ(QColor(dot.pixel(12, 12)), QColor(200, 10, 20));
    // The last argument scales the pixels: 24 at 2.0 gives an image 48 pixels wide and high.
    const QImage hi = iconPixmap(u"circle.fill"_s, QColor(200, 10, 20), 24, 2.0).toImage();
    EXPECT_EQ(hi.size(), QSize(48, 48));

    // A filled symbol's inner mark is cut out, so it reads on any background.
    const QImage filled = iconPixmap(u"xmark.circle.fill"_s, Qt::black, 48).toImage();
    // The centre of the 48-pixel image is where the cross's strokes meet, so it must be
    // see-through; 16 pixels above it lies the solid disc.
    EXPECT_EQ(qAlpha(filled.pixel(24, 24)), 0);
    EXPECT_EQ(qAlpha(filled.pixel(24, 8)), 255);

    // Adds up the alpha of all pixels as a measure of stroke weight: an opaque pixel counts 255,
    // an antialiased edge less. A heavier weight has to cover strictly more.
    auto ink = [](QFont::Weight weight) {
        const QImage image = iconPixmap(u"xmark"_s, Qt::black, 24, 1.0, weight).toImage();
        qint64 sum = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                sum += qAlpha(image.pixel(x, y));
        return sum;
    };
    EXPECT_GT(ink(QFont::Bold), ink(QFont::Medium));
    EXPECT_GT(ink(QFont::Medium), ink(QFont::Light));
}

TEST(ScrollerStyler, InstallsTransientScrollBarsOnce)
{
    ScrollerStyler::install();
    ASSERT_TRUE(ScrollerStyler::isInstalled());
    QStyle *style = QApplication::style();
    EXPECT_EQ(style->styleHint(QStyle::SH_ScrollBar_Transient), 1);
    // A second install must leave the same style object in place, which the pointer comparison
    // shows.
    ScrollerStyler::install();
    EXPECT_EQ(QApplication::style(), style);
    // Setting a new style deletes the old one, so the pointer kept above must not be used from
    // here on.
    QApplication::setStyle(u"Fusion"_s);
    EXPECT_FALSE(ScrollerStyler::isInstalled());
}

// The extension arrow is loaded when drawn, not when asked for; drawn, it is Fusion's own.
TEST(ScrollerStyler, ExtensionArrowsDrawAsFusionDrawsThem)
{
    OverlayScrollerStyle style;
    // The factory hands ownership to the caller. This instance and the one above are used
    // directly, without being installed on the application.
    std::unique_ptr<QStyle> fusion(QStyleFactory::create(u"Fusion"_s));
    for (const auto icon :
         {QStyle::SP_ToolBarHorizontalExtensionButton, QStyle::SP_ToolBarVerticalExtensionButton}) {
        const QIcon deferred = style.standardIcon(icon);
        const QIcon loaded = fusion->standardIcon(icon);
        EXPECT_FALSE(deferred.isNull());
        EXPECT_EQ(deferred.actualSize(QSize(16, 16)), loaded.actualSize(QSize(16, 16)));
        // QImage equality compares the pixels, so two separately loaded icons can still match.
        EXPECT_EQ(deferred.pixmap(16).toImage(), loaded.pixmap(16).toImage());
        EXPECT_EQ(deferred.pixmap(16, QIcon::Disabled).toImage(),
                  loaded.pixmap(16, QIcon::Disabled).toImage());
    }
    // Other icons come from Fusion as they are.
    EXPECT_EQ(style.standardIcon(QStyle::SP_ArrowUp).pixmap(16).toImage(),
              fusion->standardIcon(QStyle::SP_ArrowUp).pixmap(16).toImage());
}

// The ring shows while the control has the focus and the user is on the keyboard: a key
// brings it, a click takes it away, the focus staying where it is.
TEST(FocusRing, ShowsWhileTheUserIsOnTheKeyboard)
{
    QWidget window;
    window.resize(200, 80);
    auto *button = new QVButton(u"Retry"_s, &window);
    auto *ring = new FocusRing(button);
    window.show();
    window.activateWindow();
    QApplication::setActiveWindow(&window);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    // Focus given by code, before any key in this window, must not bring the ring by itself.
    button->setFocus(Qt::OtherFocusReason);
    ASSERT_TRUE(button->hasFocus());
    EXPECT_FALSE(ring->isVisible()) << "no key yet";
    // The spy starts once the focus has settled, so the counts below cover just the key (1) and
    // the click (2).
    QSignalSpy changed(ring, &FocusRing::changed);
    QTest::keyClick(button, Qt::Key_Escape);
    EXPECT_TRUE(ring->isVisible());
    EXPECT_EQ(changed.size(), 1);
    // Lands on the empty part of the window, clear of the button, so the button is not clicked and
    // keeps the focus.
    QTest::mouseClick(&window, Qt::LeftButton, {}, QPoint(190, 70));
    ASSERT_TRUE(button->hasFocus());
    EXPECT_FALSE(ring->isVisible());
    EXPECT_EQ(changed.size(), 2);
    QTest::keyClick(button, Qt::Key_Shift);
    EXPECT_FALSE(ring->isVisible()) << "a modifier alone is no typing";
    // Brings the ring back first, so that it is the loss of focus that hides it.
    QTest::keyClick(button, Qt::Key_Escape);
    button->clearFocus();
    EXPECT_FALSE(ring->isVisible());
}

TEST(ScrollerStyler, ScrollBarsFloatOverTheContentAndHideWhenIdle)
{
    ScrollerStyler::install();
    QListWidget list;
    // A frame would take pixels off the viewport and spoil the width comparison below.
    list.setFrameShape(QFrame::NoFrame);
    // Far more rows than fit in 120 pixels, so the list has something to scroll.
    for (int i = 0; i < 100; ++i)
        list.addItem(u"Row %1"_s.arg(i));
    list.resize(200, 120);
    // Away from where earlier tests left the pointer: hovering the edge shows the bar.
    list.move(400, 300);
    list.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&list));
    // The bar overlays the viewport instead of taking a column of its own.
    EXPECT_EQ(list.viewport()->width(), list.width());
    // Looks down one column, 4 pixels in from the right edge, where the overlay bar would be
    // drawn. A single pixel that differs from the base colour counts as the bar showing.
    auto rightEdgeIsBare = [&] {
        const QImage image = list.grab().toImage();
        const QColor base = list.palette().color(QPalette::Base);
        // Below the first row, whose current-item frame reaches the edge.
        for (int y = 30; y < image.height() - 10; ++y) {
            if (QColor(image.pixel(image.width() - 4, y)) != base)
                return false;
        }
        return true;
    };
    // The bar may show when the list opens, so wait until it has gone before testing that
    // scrolling brings it.
    EXPECT_TRUE(QTest::qWaitFor(rightEdgeIsBare, 5000));
    // Scrolling shows the bar for a moment, then it fades again.
    list.verticalScrollBar()->setValue(20);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !rightEdgeIsBare(); }, 2000));
    EXPECT_TRUE(QTest::qWaitFor(rightEdgeIsBare, 5000));
    QApplication::setStyle(u"Fusion"_s);
}

TEST(ChipHover, FollowsThePointerOverTheRoundedShape)
{
    QWidget window;
    auto *chip = new QVChipLabel(u"Mount"_s, false, true, {}, &window);
    chip->move(20, 20);
    window.resize(200, 80);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    QTest::mouseMove(chip, chip->rect().center());
    EXPECT_TRUE(QTest::qWaitFor([&] { return chip->isHovering(); }, 1000));
    EXPECT_EQ(chip->currentLook(), QVChipLabel::look(false, true));
    // The square corner lies outside the radius-10 shape.
    QTest::mouseMove(chip, QPoint(1, 1));
    // With the arc's centre at (10, 10), the point (1, 1) is about 12.7 away, more than the
    // radius. The pointer is still within the chip's rectangle, so hovering has to end without a
    // leave event.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !chip->isHovering(); }, 1000));
    // Takes the pointer right off the chip first, so the next move enters it afresh, and the last
    // one tests leaving through the edge.
    QTest::mouseMove(&window, QPoint(190, 70));
    QTest::mouseMove(chip, chip->rect().center());
    EXPECT_TRUE(QTest::qWaitFor([&] { return chip->isHovering(); }, 1000));
    QTest::mouseMove(&window, QPoint(190, 70));
    EXPECT_TRUE(QTest::qWaitFor([&] { return !chip->isHovering(); }, 1000));
}
