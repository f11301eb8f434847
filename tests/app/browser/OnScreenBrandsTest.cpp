/*
 * Exercises a register of list rows on screen, each filed under a brand, from which the set of
 * brand keys is derived. The tests feed it through setRow and removeRow, read back keys() and
 * rows(), and count keysChanged to show that the signal follows the set of brands, not the rows.
 */
#include "Optarium/Browser/OnScreenBrands.h"

#include <gtest/gtest.h>

#include <QSignalSpy>

using namespace Qt::Literals::StringLiterals;
using Optarium::OnScreenBrands;

namespace {

TEST(OnScreenBrands, keysFollowTheRowsAndNotifyOnlyOnChange)
{
    OnScreenBrands brands;
    QSignalSpy spy(&brands, &OnScreenBrands::keysChanged);
    EXPECT_TRUE(brands.keys().isEmpty());

    brands.setRow(u"brand:arri"_s, u"arri"_s, true);
    // A second row for a brand already present: the key set stays as it was, so two calls give one
    // notification.
    brands.setRow(u"arri-sp"_s, u"arri"_s, true);
    EXPECT_EQ(brands.keys(), QSet<QString>{u"arri"_s});
    EXPECT_EQ(spy.size(), 1);

    // Two rows of a brand on screen, one leaves: nobody hears of it.
    brands.setRow(u"brand:arri"_s, u"arri"_s, false);
    EXPECT_EQ(brands.keys(), QSet<QString>{u"arri"_s});
    EXPECT_EQ(spy.size(), 1);
    EXPECT_EQ(brands.rows().size(), 1);

    brands.setRow(u"card:cooke-an"_s, u"cooke"_s, true);
    EXPECT_EQ(brands.keys(), (QSet<QString>{u"arri"_s, u"cooke"_s}));
    EXPECT_EQ(spy.size(), 2);

    // The last row of a brand removed: the brand leaves, one notification.
    brands.removeRow(u"arri-sp"_s);
    EXPECT_EQ(brands.keys(), QSet<QString>{u"cooke"_s});
    EXPECT_EQ(spy.size(), 3);
}

TEST(OnScreenBrands, removingAnUnknownRowChangesNothing)
{
    OnScreenBrands brands;
    brands.setRow(u"s"_s, u"b"_s, true);
    QSignalSpy spy(&brands, &OnScreenBrands::keysChanged);
    brands.removeRow(u"never"_s);
    brands.setRow(u"never"_s, u"x"_s, false);
    EXPECT_EQ(spy.size(), 0);
    EXPECT_EQ(brands.keys(), QSet<QString>{u"b"_s});
}

TEST(OnScreenBrands, aRowMovingToAnotherBrandMovesTheKey)
{
    OnScreenBrands brands;
    brands.setRow(u"s"_s, u"a"_s, true);
    // The row's entry is replaced, not added to: "a" loses its only row and drops out of the keys.
    brands.setRow(u"s"_s, u"b"_s, true);
    EXPECT_EQ(brands.keys(), QSet<QString>{u"b"_s});
    EXPECT_EQ(brands.rows().value(u"s"_s), u"b"_s);
}

} // namespace
