/*
 * Checks how backend timestamps are read, at two levels. The first table gives texts straight to
 * parseISO8601Date and compares the instant in milliseconds, or expects no date. The second wraps
 * values in a JSON object and checks that decodeISO8601Date reports the right kind of error, the
 * key it happened at and the description.
 */
#include "backend/http/ISO8601Date.h"

#include "core/JsonReader.h"
#include "tests/support/QtPrinters.h"
#include "tests/support/TestNames.h"

#include <gtest/gtest.h>

using namespace LensBackend;
using namespace Qt::Literals::StringLiterals;

namespace {

struct DateCase
{
    const char *text;
    // The test treats a negative number as "no date", so an instant before 1970 cannot be a case
    // here.
    qint64 msecsSinceEpoch; // -1: no date
};

void PrintTo(const DateCase &c, std::ostream *os)
{
    *os << c.text;
}

class ISO8601DateParse : public testing::TestWithParam<DateCase>
{};

// Offsets are converted to UTC: 05:50:30.5 at -0430 is 10:20:30.5Z, hence 1740824430500. Digits
// past the milliseconds are cut, so .123456 gives 123. A missing time or zone, a space or
// lower-case letter as separator, an impossible day or hour, a point without digits and
// surrounding white space are each refused.
TEST_P(ISO8601DateParse, ReadsOnlyTheTwoForms)
{
    const DateCase &c = GetParam();
    const std::optional<QDateTime> date = parseISO8601Date(QString::fromLatin1(c.text));
    if (c.msecsSinceEpoch < 0) {
        EXPECT_FALSE(date.has_value()) << c.text;
        return;
    }
    // ASSERT and not EXPECT, because the next line dereferences the optional.
    ASSERT_TRUE(date.has_value()) << c.text;
    EXPECT_EQ(date->toMSecsSinceEpoch(), c.msecsSinceEpoch) << c.text;
}

// 2025-03-01T10:20:30Z is 1740824430 s after the epoch.
INSTANTIATE_TEST_SUITE_P(
    Texts, ISO8601DateParse,
    testing::Values(DateCase{"2025-03-01T10:20:30.123Z", 1740824430123},
                    DateCase{"2025-03-01T10:20:30Z", 1740824430000},
                    DateCase{"2025-03-01T11:20:30+0100", 1740824430000},
                    DateCase{"2025-03-01T11:20:30+01:00", 1740824430000},
                    DateCase{"2025-03-01T05:50:30.5-0430", 1740824430500},
                    DateCase{"2025-03-01T10:20:30.123456Z", 1740824430123},
                    DateCase{"2025-03-01", -1}, DateCase{"2025-03-01T10:20:30", -1},
                    DateCase{"2025-03-01 10:20:30Z", -1}, DateCase{"2025-03-01t10:20:30z", -1},
                    DateCase{"2025-02-30T10:20:30Z", -1}, DateCase{"2025-03-01T24:20:30Z", -1},
                    DateCase{"2025-03-01T10:20:30.Z", -1}, DateCase{" 2025-03-01T10:20:30Z", -1},
                    DateCase{"2025-03-01T10:20:30Z\n", -1},
                    DateCase{"2025-03-01T11:20:30+0100\n", -1},
                    DateCase{"2025-03-01T10:20:30Z\r\n", -1}, DateCase{"", -1}),
    TestNames::readable);

struct RefusedCase
{
    const char *json;
    LensCore::JsonDecodeError::Kind kind;
    // Only the Corrupt cases carry a text; for a wrong type or null the description must be empty.
    const char *description;
};

class ISO8601DateDecode : public testing::TestWithParam<RefusedCase>
{};

TEST_P(ISO8601DateDecode, RefusesWithTheKindAndText)
{
    const RefusedCase &c = GetParam();
    // Parsed outside the try block, so an error in the JSON text itself cannot pass for the
    // expected decode error.
    const LensCore::JsonReader reader = LensCore::JsonReader::parse(c.json);
    try {
        decodeISO8601Date(reader, "at"_L1);
        FAIL() << "decoded " << c.json;
    } catch (const LensCore::JsonDecodeError &e) {
        EXPECT_EQ(e.kind(), c.kind);
        // The path names the key that was asked for, which lets a log reader find the bad field.
        EXPECT_EQ(e.path(), u"at"_s);
        EXPECT_EQ(e.description(), QString::fromLatin1(c.description));
    }
}

// A string that is no date is Corrupt, a number is WrongType, and null has a kind of its own, so
// callers can tell the three apart.
INSTANTIATE_TEST_SUITE_P(
    Values, ISO8601DateDecode,
    testing::Values(RefusedCase{R"({"at":"2025-03-01"})", LensCore::JsonDecodeError::Kind::Corrupt,
                                "Not an ISO-8601 date"},
                    RefusedCase{R"({"at":"yesterday"})", LensCore::JsonDecodeError::Kind::Corrupt,
                                "Not an ISO-8601 date"},
                    RefusedCase{R"({"at":5})", LensCore::JsonDecodeError::Kind::WrongType, ""},
                    RefusedCase{R"({"at":null})", LensCore::JsonDecodeError::Kind::Null, ""}),
    TestNames::readable);

} // namespace
