/*
 * Checks that the catalog counts survive reading from and writing to JSON, and that a count that
 * is absent, null or fractional raises a decode error naming its key. The last test turns to raw
 * series records, where a missing list and an empty list must compare unequal.
 */
#include "core/CatalogCounts.h"
#include "core/JsonReader.h"
#include "core/RawSeries.h"
#include "tests/support/QtPrinters.h"

#include <QJsonDocument>

#include <gtest/gtest.h>

using namespace LensCore;
using namespace Qt::Literals::StringLiterals;

namespace {

CatalogCounts readCounts(const QByteArray &json)
{
    return CatalogCounts::read(JsonReader::parse(json));
}

TEST(CatalogCounts, ReadsTheFourKeysAndIgnoresOthers)
{
    // Nine thousand million does not fit in 32 bits, so this also fails if a count is narrowed on
    // the way.
    EXPECT_EQ(readCounts(R"({"manufacturers":3,"series":2,"definitions":9000000000,)"
                         R"("sources":0,"extra":"x"})"),
              (CatalogCounts{3, 2, 9000000000, 0}));
}

TEST(CatalogCounts, RefusesAMissingOrMistypedCount)
{
    // A read that succeeds yields a marker text, so a wrongly accepted document shows up as a
    // mismatch.
    const auto failure = [](const QByteArray &json) {
        try {
            readCounts(json);
        } catch (const JsonDecodeError &e) {
            return e.path();
        }
        return u"<read>"_s;
    };
    EXPECT_EQ(failure(R"({"manufacturers":1,"series":1,"definitions":1})"), u"sources"_s);
    EXPECT_EQ(failure(R"({"manufacturers":1.5,"series":1,"definitions":1,"sources":1})"),
              u"manufacturers"_s);
    EXPECT_EQ(failure(R"({"manufacturers":1,"series":null,"definitions":1,"sources":1})"),
              u"series"_s);
}

TEST(CatalogCounts, WritesWhatItReads)
{
    const CatalogCounts counts{12, 340, 20000, 55};
    const QJsonObject json = counts.toJson();
    EXPECT_EQ(json.keys(),
              (QStringList{u"definitions"_s, u"manufacturers"_s, u"series"_s, u"sources"_s}));
    EXPECT_EQ(CatalogCounts::read(JsonReader(json)), counts);
}

TEST(RawSeries, AbsentAndEmptyListsDiffer)
{
    const RawSeries a{.stableKey = u"s"_s, .manufacturerKey = u"m"_s, .displayName = u"S"_s};
    RawSeries b = a;
    EXPECT_EQ(a, b);
    b.mounts = QStringList();
    EXPECT_NE(a, b);
}

} // namespace
