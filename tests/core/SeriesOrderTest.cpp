#include "core/SeriesOrder.h"
#include "tests/support/QtPrinters.h"
#include "tests/support/TestNames.h"

#include <QLocale>

#include <gtest/gtest.h>

#include <ostream>

using namespace LensCore;
using namespace Qt::Literals::StringLiterals;

namespace {

struct OrderCase
{
    SeriesOrder a;
    SeriesOrder b;
    bool less;    // a < b
    bool greater; // b < a
};

void PrintTo(const OrderCase &c, std::ostream *os)
{
    *os << c.a.name.toStdString() << '/' << c.a.kindRank << '/' << c.a.stableKey.toStdString()
        << " vs " << c.b.name.toStdString() << '/' << c.b.kindRank << '/'
        << c.b.stableKey.toStdString();
}

class SeriesOrderTest : public ::testing::TestWithParam<OrderCase>
{
protected:
    // The collation follows the user's locale; pin one for the test.
    void SetUp() override { QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates)); }
    void TearDown() override { QLocale::setDefault(m_saved); }

private:
    QLocale m_saved;
};

TEST_P(SeriesOrderTest, Compares)
{
    const OrderCase &c = GetParam();
    EXPECT_EQ(c.a < c.b, c.less);
    EXPECT_EQ(c.b < c.a, c.greater);
    EXPECT_EQ(c.a > c.b, c.greater);
    EXPECT_EQ(c.a <= c.b, !c.greater);
    EXPECT_EQ(c.a >= c.b, !c.less);
    EXPECT_EQ(c.a == c.b, !c.less && !c.greater);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SeriesOrderTest,
    ::testing::Values(
        OrderCase{{u"Alpha"_s, 2, u"z"_s}, {u"beta"_s, 0, u"a"_s}, true, false},
        // Case alone does not separate names: the key decides.
        OrderCase{{u"cooke"_s, 2, u"b"_s}, {u"Cooke"_s, 2, u"a"_s}, false, true},
        // A prime series before the zoom series of the same name.
        OrderCase{{u"Signature"_s, 1, u"a"_s}, {u"signature"_s, 0, u"b"_s}, false, true},
        OrderCase{{u"Signature"_s, 2, u"a"_s}, {u"Signature"_s, 1, u"b"_s}, false, true},
        OrderCase{{u"Same"_s, 2, u"a"_s}, {u"Same"_s, 2, u"b"_s}, true, false},
        // Then the exact texts, in code-point order ("S" < "s").
        OrderCase{{u"same"_s, 2, u"k"_s}, {u"Same"_s, 2, u"k"_s}, false, true},
        OrderCase{{u"Same"_s, 2, u"k"_s}, {u"Same"_s, 2, u"k"_s}, false, false},
        // Accents still count; a collation, not code points, orders them.
        OrderCase{{u"Élan"_s, 2, u"a"_s}, {u"Elan"_s, 2, u"b"_s}, false, true},
        OrderCase{{u"Élan"_s, 2, u"a"_s}, {u"Fuji"_s, 2, u"b"_s}, true, false},
        // Keys compare by code point, not by UTF-16 unit.
        OrderCase{{u"X"_s, 2, u"\uFF21"_s}, {u"X"_s, 2, u"\U0001F600"_s}, true, false}),
    TestNames::readable);

} // namespace

namespace {

TEST(SeriesOrder, CollatesUnderTheCurrentLocale)
{
    const SeriesOrder umlaut{u"Öl"_s, 2, u"a"_s};
    const SeriesOrder zeta{u"Zeta"_s, 2, u"b"_s};
    const QLocale saved;
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    const bool englishFirst = umlaut < zeta;
    // Swedish sorts Ö after Z.
    QLocale::setDefault(QLocale(QLocale::Swedish, QLocale::Sweden));
    const bool swedishFirst = umlaut < zeta;
    QLocale::setDefault(saved);
    EXPECT_TRUE(englishFirst);
    EXPECT_FALSE(swedishFirst);
}

} // namespace
