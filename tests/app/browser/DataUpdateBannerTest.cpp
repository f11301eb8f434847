/*
 * Checks how a data update notice becomes the banner's text and widgets. The static chips() and
 * totalText() are compared with expected strings under locales named in the tests, so the
 * machine's own locale does not decide the result; chips() runs through a table of cases built
 * with notice(). The other tests set a notice on a real banner, show it and look its parts up by
 * object name, the last one comparing grabbed pixels.
 */
#include "Optarium/Browser/DataUpdateBanner.h"
#include "tests/app/support/Screenshots.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QImage>
#include <QLabel>

#include <cmath>

using namespace Qt::Literals::StringLiterals;
using namespace Optarium;
using Chip = DataUpdateBanner::Chip;
using Optarium::Kit::Color;

namespace {

struct ChipCase
{
    // Becomes the suffix of the test's name, so it has to be unique in the table and made of
    // letters, digits or underscores.
    const char *name;
    LensCore::DataUpdateNotice notice;
    QList<Chip> chips;
};

// GoogleTest finds this by argument-dependent lookup and prints the case's name in place of its
// raw bytes.
void PrintTo(const ChipCase &c, std::ostream *os)
{
    *os << c.name;
}

class BannerChipTest : public ::testing::TestWithParam<ChipCase>
{};

TEST_P(BannerChipTest, ChipsInOrder)
{
    const QList<Chip> chips = DataUpdateBanner::chips(GetParam().notice, QLocale(QLocale::English,
                                                                                 QLocale::UnitedStates));
    // Fatal, because the loop below indexes both lists by the first one's size.
    ASSERT_EQ(chips.size(), GetParam().chips.size());
    for (qsizetype i = 0; i < chips.size(); ++i) {
        EXPECT_EQ(chips.at(i).text, GetParam().chips.at(i).text) << i;
        EXPECT_EQ(chips.at(i).color, GetParam().chips.at(i).color) << i;
    }
}

// The chip cases vary only these counts and brands; totalLenses, version and date keep their
// defaults.
LensCore::DataUpdateNotice notice(qint64 added, qint64 removed, qint64 changed, qint64 seriesAdded,
                                  qint64 seriesRemoved, QStringList brands = {})
{
    LensCore::DataUpdateNotice n;
    n.lensesAdded = added;
    n.lensesRemoved = removed;
    n.lensesChanged = changed;
    n.seriesAdded = seriesAdded;
    n.seriesRemoved = seriesRemoved;
    n.newBrands = std::move(brands);
    return n;
}

// U+2212, the minus sign; a chip written with the ASCII hyphen would fail the comparison.
const QString minus(QChar(0x2212));

// A zero count gives no chip. The order is lenses added, series added, lenses updated, lenses
// removed, series removed, and a single lens takes the singular. Three brands are named and the
// rest counted: five give A, B, C and "+2 more brands", while exactly three give no such extra
// chip.
INSTANTIATE_TEST_SUITE_P(
    DataUpdateBanner, BannerChipTest,
    ::testing::Values(
        ChipCase{"Nothing", notice(0, 0, 0, 0, 0), {}},
        ChipCase{"OnlyChanged", notice(0, 0, 5, 0, 0), {{u"5 updated"_s, Color::SphMark}}},
        ChipCase{"OneLensEachWay",
                 notice(1, 1, 0, 1, 1),
                 {{u"+1 lens"_s, Color::Indigo},
                  {u"+1 series"_s, Color::Indigo},
                  {minus + u"1 lens"_s, Color::Fg3},
                  {minus + u"1 series"_s, Color::Fg3}}},
        // Lens counts are grouped, series counts are not.
        ChipCase{"LargeCounts",
                 notice(1234, 2000, 12345, 1234, 1234),
                 {{u"+1,234 lenses"_s, Color::Indigo},
                  {u"+1234 series"_s, Color::Indigo},
                  {u"12,345 updated"_s, Color::SphMark},
                  {minus + u"2,000 lenses"_s, Color::Fg3},
                  {minus + u"1234 series"_s, Color::Fg3}}},
        ChipCase{"FiveNewBrands",
                 notice(0, 0, 0, 0, 0, {u"A"_s, u"B"_s, u"C"_s, u"D"_s, u"E"_s}),
                 {{u"new brand: A"_s, Color::Indigo},
                  {u"new brand: B"_s, Color::Indigo},
                  {u"new brand: C"_s, Color::Indigo},
                  {u"+2 more brands"_s, Color::Indigo}}},
        ChipCase{"ThreeNewBrands",
                 notice(2, 0, 0, 0, 0, {u"A"_s, u"B"_s, u"C"_s}),
                 {{u"+2 lenses"_s, Color::Indigo},
                  {u"new brand: A"_s, Color::Indigo},
                  {u"new brand: B"_s, Color::Indigo},
                  {u"new brand: C"_s, Color::Indigo}}}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(DataUpdateBanner, TotalUsesTheLocalesGrouping)
{
    LensCore::DataUpdateNotice n;
    n.totalLenses = 21876;
    EXPECT_EQ(DataUpdateBanner::totalText(n, QLocale(QLocale::English, QLocale::UnitedStates)),
              u"21,876 lenses in the catalog now"_s);
    EXPECT_EQ(DataUpdateBanner::totalText(n, QLocale(QLocale::German, QLocale::Germany)),
              u"21.876 lenses in the catalog now"_s);
    // The total has no singular form, unlike the chips, where a count of 1 reads "1 lens".
    n.totalLenses = 1;
    EXPECT_EQ(DataUpdateBanner::totalText(n, QLocale::c()), u"1 lenses in the catalog now"_s);
    n.lensesAdded = 1234;
    EXPECT_EQ(DataUpdateBanner::chips(n, QLocale(QLocale::German, QLocale::Germany)).at(0).text,
              u"+1.234 lenses"_s);
}

TEST(DataUpdateBanner, TitleRowOnlyShowsWhatTheNoticeHas)
{
    DataUpdateBanner banner;
    LensCore::DataUpdateNotice n;
    n.totalLenses = 10;
    banner.setNotice(n);
    // isVisible() is true only when the parents are shown too, so the banner has to be shown
    // before its parts are checked.
    banner.show();
    EXPECT_FALSE(banner.findChild<QWidget *>(u"bannerVersion"_s)->isVisible());
    EXPECT_FALSE(banner.findChild<QWidget *>(u"bannerDate"_s)->isVisible());
    EXPECT_FALSE(banner.findChild<QWidget *>(u"bannerChips"_s)->isVisible());
    EXPECT_TRUE(banner.findChild<QWidget *>(u"bannerTotal"_s)->isVisible());
    n.version = u"<b>v7</b>"_s;
    n.date = u"2026-12-01"_s;
    // A second notice on the same banner has to bring back the labels that the first one left
    // hidden.
    banner.setNotice(n);
    EXPECT_TRUE(banner.findChild<QWidget *>(u"bannerVersion"_s)->isVisible());
    // The tags are expected as literal characters in the name, and the date label below must not
    // interpret markup either.
    EXPECT_EQ(banner.findChild<QWidget *>(u"bannerVersion"_s)->accessibleName(), u"<b>v7</b>"_s);
    auto *date = banner.findChild<QLabel *>(u"bannerDate"_s);
    EXPECT_TRUE(date->isVisible());
    EXPECT_EQ(date->textFormat(), Qt::PlainText);
}

// A chip wider than the banner's line is narrowed to it: its text then starts where a chip's
// text starts and is cut at its end with an ellipsis, never at both ends.
TEST(DataUpdateBanner, ANarrowedChipIsElidedAtItsEnd)
{
    DataUpdateBanner banner;
    LensCore::DataUpdateNotice n;
    n.lensesAdded = 3;
    n.newBrands = {u"Sørvik Präzisionsoptik und Kinotechnik Gesellschaft mbH"_s};
    n.totalLenses = 10;
    banner.setNotice(n);
    banner.resize(300, banner.heightForWidth(300));
    banner.show();
    // Lets pending layout requests run, so the chip geometry read below is settled.
    QCoreApplication::processEvents();
    QWidget *flow = banner.findChild<QWidget *>(u"bannerChips"_s);
    const QList<QWidget *> chips = flow->findChildren<QWidget *>(Qt::FindDirectChildrenOnly);
    ASSERT_EQ(chips.size(), 2);
    // The added lenses come first and the brand second, the same order as in the ThreeNewBrands
    // case.
    QWidget *narrowed = chips.at(1);
    ASSERT_EQ(narrowed->accessibleName(), u"new brand: "_s + n.newBrands.first());
    // The pixel checks depend on this: a chip already at its full width would be compared with
    // itself and show no ellipsis.
    ASSERT_LT(narrowed->width(), narrowed->sizeHint().width()) << "narrowed to the line";
    // QRect::right() is left + width - 1, so the last column inside the line is width - 1.
    ASSERT_LE(narrowed->geometry().right(), flow->width() - 1);
    OptariumTest::shoot(&banner, u"banner-narrowed-chip"_s);

    // The same chip at its full width, for what the start and the end of its text look like.
    const QSize narrowSize = narrowed->size();
    const QImage cut = narrowed->grab().toImage();
    // Resized by hand, past the layout, just for this grab; the narrow size is put back after it.
    narrowed->resize(narrowed->sizeHint());
    const QImage full = narrowed->grab().toImage();
    narrowed->resize(narrowSize);
    // The grabbed images are measured in device pixels, so 7 logical pixels of padding become 7 at
    // scale 1, 11 at 1.5 (10.5 rounded up) and 14 at 2.
    const qreal scale = cut.devicePixelRatio();
    const int width = cut.width();
    const int padEnd = int(std::ceil(7 * scale));
    // Cuts the full-height strip from `from` up to but not including `to`, so that a comparison
    // covers just those pixels.
    const auto columns = [](const QImage &image, int from, int to) {
        return image.copy(from, 0, to - from, image.height());
    };
    // The beginning is the text's own beginning, as the chip shows it when it fits.
    EXPECT_EQ(columns(cut, 0, width / 2), columns(full, 0, width / 2)) << "start kept";
    // The end: an ellipsis in place of the text's tail, not the tail cut off by the edge.
    const int tail = int(std::ceil(12 * scale));
    // For a chip 280 wide at scale 1 these are columns 261 to 272. Text merely clipped at the edge
    // would show the same parts of its letters there in both images.
    EXPECT_NE(columns(cut, width - padEnd - tail, width - padEnd),
              columns(full, width - padEnd - tail, width - padEnd))
        << "elided, not clipped";
    // The padding at the end stays clear of text, as at the start.
    EXPECT_EQ(columns(cut, width - padEnd, width),
              columns(full, full.width() - padEnd, full.width()));
}

} // namespace
