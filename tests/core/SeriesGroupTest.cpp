/*
 * Checks the values a series group derives from its fields: the two titles and the sort key from
 * the series kind, the anamorphic answer from the filtered lenses, and a brand's lens count summed
 * over its groups. The groups are plain aggregates filled by hand, so a test can change one field
 * and ask again.
 */
#include "core/SeriesGroup.h"
#include "tests/support/QtPrinters.h"

#include <gtest/gtest.h>

using namespace LensCore;
using namespace Qt::Literals::StringLiterals;

namespace {

LensPtr lens(const QString &id, const std::optional<QString> &format)
{
    return Lens::make(RawDefinition{.stableKey = id,
                                    .manufacturerKey = u"m"_s,
                                    .seriesKey = u"s"_s,
                                    .displayName = id,
                                    .opticalFormat = format},
                      nullptr, nullptr);
}

std::shared_ptr<const RawSeries> seriesOfKind(const QString &kind)
{
    return std::make_shared<const RawSeries>(RawSeries{
        .stableKey = u"s"_s, .manufacturerKey = u"m"_s, .displayName = u"S"_s, .lensType = kind});
}

TEST(SeriesGroup, TitlesAndOrderFollowTheSeriesKind)
{
    SeriesGroup group{u"key"_s, seriesOfKind(u"zoom"_s), u"Vario"_s, {}, {}};
    EXPECT_EQ(group.title(), u"Vario · Zoom"_s);
    EXPECT_EQ(group.spokenTitle(), u"Vario, Zoom"_s);
    EXPECT_EQ(group.order(), (SeriesOrder{u"Vario"_s, 1, u"key"_s}));

    group.series = seriesOfKind(u"prime"_s);
    EXPECT_EQ(group.title(), u"Vario · Prime"_s);
    EXPECT_EQ(group.order().kindRank, 0);

    // The kind is matched with its letter case: "ZOOM" counts as unknown, so the title gets no
    // suffix and the rank is 2, behind prime (0) and zoom (1), just as with no series at all.
    group.series = seriesOfKind(u"ZOOM"_s);
    EXPECT_EQ(group.title(), u"Vario"_s);
    EXPECT_EQ(group.order().kindRank, 2);

    group.series = nullptr;
    EXPECT_EQ(group.spokenTitle(), u"Vario"_s);
    EXPECT_EQ(group.order().kindRank, 2);
}

TEST(SeriesGroup, AnamorphicFromTheFirstFilteredLensOnly)
{
    SeriesGroup group{u"key"_s, nullptr, u"A"_s, {}, {}};
    // With lenses empty the answer is false, even though all holds an anamorphic lens.
    group.all = {lens(u"a"_s, u"anamorphic"_s)};
    EXPECT_FALSE(group.isAnamorphic());
    group.lenses = {lens(u"a"_s, u"anamorphic"_s), lens(u"b"_s, std::nullopt)};
    EXPECT_TRUE(group.isAnamorphic());
    group.lenses = {lens(u"b"_s, std::nullopt), lens(u"a"_s, u"anamorphic"_s)};
    EXPECT_FALSE(group.isAnamorphic());
}

TEST(BrandGroup, CountsFilteredLensesOnly)
{
    const LensPtr l = lens(u"a"_s, std::nullopt);
    BrandGroup brand{u"b"_s, u"B"_s, {}};
    EXPECT_EQ(brand.lensCount(), 0);
    // The filtered lists give 3 + 2 + 0 = 5; the unfiltered ones would give 4 + 2 + 1 = 7.
    brand.series = {SeriesGroup{u"x"_s, nullptr, u"X"_s, {l, l, l}, {l, l, l, l}},
                    SeriesGroup{u"y"_s, nullptr, u"Y"_s, {l, l}, {l, l}},
                    SeriesGroup{u"z"_s, nullptr, u"Z"_s, {}, {l}}};
    EXPECT_EQ(brand.lensCount(), 5);
}

} // namespace
