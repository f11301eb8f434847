/*
 * Exercises the update notice through its whole life: comparing two artifacts given as raw JSON,
 * deciding whether anything changed, summing it up in one line, and writing it to JSON and reading
 * it back. The comparison gives no notice both when a document is unreadable and when nothing
 * relevant differs. The helpers wrap short record lists into full documents, so that a case shows
 * little more than the records that matter to it.
 */
#include "core/DataUpdateNotice.h"
#include "tests/support/QtPrinters.h"
#include "tests/support/TestNames.h"

#include <QJsonDocument>

#include <gtest/gtest.h>

#include <limits>

using namespace LensCore;
using namespace Qt::Literals::StringLiterals;

namespace {

// A small artifact with the three record lists given as JSON array texts.
QByteArray artifact(const char *definitions, const char *series = "[]",
                    const char *manufacturers = "[]")
{
    // The list texts are inserted as they are, without escaping or checking, so a case can also
    // pass something that is not an array. The leading QByteArray makes each "+" a concatenation;
    // two plain literals could not be added this way. The version is fixed at 3 and the source
    // list is empty.
    return QByteArray(R"({"registryKey":"global_optarium","schemaVersion":2,"version":3,)") +
           R"("definitions":)" + definitions + R"(,"series":)" + series + R"(,"manufacturers":)" +
           manufacturers + R"(,"sources":[]})";
}

// The numbers a case expects, written by position in the cases. Version and date are left out
// because the test passes the same two texts for all of them.
struct Counts
{
    qint64 added = 0, removed = 0, changed = 0, seriesAdded = 0, seriesRemoved = 0;
    QStringList newBrands;
    qint64 total = 0;
};

struct DiffCase
{
    const char *name;
    // A manufacturer is listed as a new brand when it was not there before, a lens refers to it
    // and its name is a text. In "NewBrandsOnlyWhenUsedAndNamed" this leaves just m2: m1 was
    // merely renamed, m3 has no lens, and the name of m4 is the number 7. Names are sorted by code
    // point, which puts U+FF21 before U+1F600; UTF-16 order would swap them.
    QByteArray oldArtifact;
    QByteArray newArtifact;
    std::optional<Counts> expected; // absent: no notice
};

void PrintTo(const DiffCase &c, std::ostream *os)
{
    *os << c.name;
}

// Repetition is settled by the last entry, for records with the same key as well as for members
// with the same name. An old f of 35 against new duplicates with 50 and then 35 is therefore no
// change, while 35 and then 50 is one changed lens. The duplicates count once in the total.
class DiffTest : public ::testing::TestWithParam<DiffCase>
{};

// Records are matched by stableKey, and entries without a text key are skipped. A lens present on
// both sides is changed when its content differs in anything but "notes"; member order, number
// notation and escapes make no difference, but array order does, and so does null against a
// missing member. Series are counted as added or removed and their content is not compared. The
// total is the number of distinct keyed lenses in the new document.
TEST_P(DiffTest, CountsWhatChanged)
{
    const DiffCase &c = GetParam();
    // Version and date are handed through to the notice. They are not read from the documents,
    // whose own version is 3 here.
    const auto notice =
        DataUpdateNotice::diff(c.oldArtifact, c.newArtifact, u"v4"_s, u"2024-05-01"_s);
    if (!c.expected) {
        EXPECT_EQ(notice, std::nullopt);
        return;
    }
    ASSERT_TRUE(notice.has_value());
    const Counts &e = *c.expected;
    EXPECT_EQ(*notice, (DataUpdateNotice{u"v4"_s, u"2024-05-01"_s, e.added, e.removed, e.changed,
                                         e.seriesAdded, e.seriesRemoved, e.newBrands, e.total}));
    // A notice is returned only when there is something to report, so this must agree with the
    // comparison.
    EXPECT_TRUE(notice->hasChanges());
}

// The first lens carries notes and the second has none, so the cases can change, drop or add that
// member. The line break inside the raw string is plain JSON white space.
const char *const kTwoLenses =
    R"([{"stableKey":"d1","manufacturerStableKey":"m1","focalLengthMm":35,"mounts":["PL","EF"],"notes":"a"},
        {"stableKey":"d2","manufacturerStableKey":"m1","focalLengthMm":50}])";

// "AddedRemovedChanged" shows the arithmetic: the old side has d1, d2 and d3, the new side d1, d3,
// d4 and d5. That is two added, one removed and one changed, since d3 gained a member, with a
// total of four. A missing definitions member, or one that is not an array, counts as an empty
// list, so the lenses on the other side are then all added.
INSTANTIATE_TEST_SUITE_P(
    Pairs, DiffTest,
    ::testing::Values(
        DiffCase{"Identical", artifact(kTwoLenses), artifact(kTwoLenses), std::nullopt},
        DiffCase{
            "OnlyNotesDiffer", artifact(kTwoLenses),
            artifact(
                R"([{"stableKey":"d1","manufacturerStableKey":"m1","focalLengthMm":35,"mounts":["PL","EF"],"notes":"changed"},
                              {"notes":null,"stableKey":"d2","manufacturerStableKey":"m1","focalLengthMm":50}])"),
            std::nullopt},
        DiffCase{
            "NotesDifferAndMembersReordered", artifact(kTwoLenses),
            artifact(
                R"([{"mounts":["PL","EF"],"focalLengthMm":35,"manufacturerStableKey":"m1","stableKey":"d1"},
                              {"stableKey":"d2","manufacturerStableKey":"m1","focalLengthMm":50}])"),
            std::nullopt},
        DiffCase{"SameNumberWrittenDifferently", artifact(R"([{"stableKey":"d1","f":35,"g":100}])"),
                 artifact(R"([{"stableKey":"d1","f":35.0,"g":1e2}])"), std::nullopt},
        DiffCase{"EscapedTextsAndKeysAreTheSameText",
                 artifact(R"([{"stableKey":"d1","displayName":"Äb"}])"),
                 artifact(R"([{"stable\u004Bey":"d\u0031","displayName":"\u00c4b"}])"),
                 std::nullopt},
        DiffCase{"OldIsNotJson", "not json", artifact(kTwoLenses), std::nullopt},
        DiffCase{"OldTopLevelIsArray", "[1,2]", artifact(kTwoLenses), std::nullopt},
        DiffCase{"NewIsTruncated", artifact(kTwoLenses), artifact(kTwoLenses).chopped(2),
                 std::nullopt},
        DiffCase{
            "OldWithoutDefinitionsCountsEveryKeyedLensAsAdded",
            R"({"series":[],"manufacturers":[]})",
            artifact(
                R"([{"stableKey":"d1"},{"stableKey":"d2"},{"noKey":1},{"stableKey":7},"x",null])"),
            Counts{2, 0, 0, 0, 0, {}, 2}},
        DiffCase{"DefinitionsNotAnArrayIsEmpty", artifact(R"({"stableKey":"d1"})"),
                 artifact(R"([{"stableKey":"d1"}])"), Counts{1, 0, 0, 0, 0, {}, 1}},
        DiffCase{
            "AddedRemovedChanged",
            artifact(
                R"([{"stableKey":"d1","f":35},{"stableKey":"d2","f":50},{"stableKey":"d3","f":85}])"),
            artifact(
                R"([{"stableKey":"d1","f":35},{"stableKey":"d3","f":85,"t":1.5},{"stableKey":"d4"},{"stableKey":"d5"}])"),
            Counts{2, 1, 1, 0, 0, {}, 4}},
        DiffCase{
            "ChangedDeepInside",
            artifact(
                R"([{"stableKey":"d1","mounts":["PL","EF"],"x":{"a":null}},{"stableKey":"d2","x":{"a":1}},{"stableKey":"d3","s":"35"}])"),
            artifact(
                R"([{"stableKey":"d1","mounts":["EF","PL"],"x":{"a":null}},{"stableKey":"d2","x":{"a":1,"b":2}},{"stableKey":"d3","s":35}])"),
            Counts{0, 0, 3, 0, 0, {}, 3}},
        DiffCase{"NullIsNotMissing", artifact(R"([{"stableKey":"d1","zoomFromMm":null}])"),
                 artifact(R"([{"stableKey":"d1"}])"), Counts{0, 0, 1, 0, 0, {}, 1}},
        DiffCase{"LaterDuplicateKeyIsCompared", artifact(R"([{"stableKey":"d1","f":35}])"),
                 artifact(R"([{"stableKey":"d1","f":50},{"stableKey":"d1","f":35}])"),
                 std::nullopt},
        DiffCase{"LaterDuplicateKeyChanged", artifact(R"([{"stableKey":"d1","f":35}])"),
                 artifact(R"([{"stableKey":"d1","f":35},{"stableKey":"d1","f":50}])"),
                 Counts{0, 0, 1, 0, 0, {}, 1}},
        DiffCase{
            "SeriesAddedRemovedButNeverCompared",
            artifact("[]", R"([{"stableKey":"s1","a":1},{"stableKey":"s2"}])"),
            artifact("[]", R"([{"stableKey":"s1","a":2},{"stableKey":"s3"},{"stableKey":"s4"}])"),
            Counts{0, 0, 0, 2, 1, {}, 0}},
        DiffCase{"OnlySeriesChangedGivesNothing", artifact("[]", R"([{"stableKey":"s1","a":1}])"),
                 artifact("[]", R"([{"stableKey":"s1","a":2}])"), std::nullopt},
        DiffCase{
            "NewBrandsOnlyWhenUsedAndNamed",
            artifact(R"([{"stableKey":"d1","manufacturerStableKey":"m1"}])", "[]",
                     R"([{"stableKey":"m1","displayName":"Old"}])"),
            artifact(
                R"([{"stableKey":"d1","manufacturerStableKey":"m1"},
                              {"stableKey":"d2","manufacturerStableKey":"m2"},
                              {"stableKey":"d3","manufacturerStableKey":"m4"}])",
                "[]",
                R"([{"stableKey":"m1","displayName":"Renamed"},{"stableKey":"m2","displayName":"Zeiss-like"},
                              {"stableKey":"m3","displayName":"Unused"},{"stableKey":"m4","displayName":7}])"),
            Counts{2, 0, 0, 0, 0, {u"Zeiss-like"_s}, 3}},
        DiffCase{"UnnamedNewBrandAloneIsNoChange",
                 artifact(R"([{"stableKey":"d1","manufacturerStableKey":"m1"}])"),
                 artifact(R"([{"stableKey":"d1","manufacturerStableKey":"m1"}])", "[]",
                          R"([{"stableKey":"m1"},{"stableKey":"m2","displayName":"Unused"}])"),
                 std::nullopt},
        DiffCase{
            "BrandsInCodePointOrder", artifact("[]"),
            artifact(
                R"([{"stableKey":"d1","manufacturerStableKey":"m1"},{"stableKey":"d2","manufacturerStableKey":"m2"},
                              {"stableKey":"d3","manufacturerStableKey":"m3"},{"stableKey":"d4","manufacturerStableKey":"m4"},
                              {"stableKey":"d5","manufacturerStableKey":"m5"}])",
                "[]",
                R"([{"stableKey":"m1","displayName":"alpha"},{"stableKey":"m2","displayName":"Beta"},
                              {"stableKey":"m3","displayName":"Alpha"},{"stableKey":"m4","displayName":"\ud83d\ude00"},
                              {"stableKey":"m5","displayName":"\uff21"}])"),
            Counts{5,
                   0,
                   0,
                   0,
                   0,
                   {u"Alpha"_s, u"Beta"_s, u"alpha"_s, u"\uff21"_s, u"\U0001F600"_s},
                   5}},
        DiffCase{"OnlyVersionDiffers", artifact(kTwoLenses),
                 QByteArray(artifact(kTwoLenses)).replace(R"("version":3)", R"("version":4)"),
                 std::nullopt},
        DiffCase{
            "SameVersionChangedLensAndRemovedSeries",
            artifact(kTwoLenses, R"([{"stableKey":"s1"},{"stableKey":"s2"}])"),
            artifact(
                R"([{"stableKey":"d1","manufacturerStableKey":"m1","focalLengthMm":35,"mounts":["PL"]},
                         {"stableKey":"d2","manufacturerStableKey":"m1","focalLengthMm":50}])",
                R"([{"stableKey":"s2"}])"),
            Counts{0, 0, 1, 0, 1, {}, 2}},
        DiffCase{
            "EscapedKeysMatchPlainOnes",
            artifact(R"([{"stableKey":"d\"1","f":1},{"stableKey":"d2"}])",
                     R"([{"stableKey":"s/1"}])"),
            artifact(
                R"([{"stableKey":"d\u00221","f":1.0},{"stableKey":"d\u0032"},{"stableKey":"d3","manufacturerStableKey":"m\u0031"}])",
                R"([{"stableKey":"s\/1"}])", R"([{"stableKey":"m1","displayName":"N\u00e9"}])"),
            Counts{1, 0, 0, 0, 0, {u"N\u00e9"_s}, 3}},
        DiffCase{
            "RepeatedMembersLastWins",
            artifact(R"([{"stableKey":"d1","f":1,"f":2}])", "[]",
                     R"([{"stableKey":"m1","displayName":"Old"}])"),
            artifact(
                R"([{"stableKey":"d1","f":2},{"stableKey":"x","stableKey":"d2","manufacturerStableKey":"m1","manufacturerStableKey":"m2"}])",
                "[]",
                R"([{"stableKey":"m1","displayName":"Old"},{"stableKey":"m2","displayName":"A","displayName":"B"}])"),
            Counts{1, 0, 0, 0, 0, {u"B"_s}, 2}},
        DiffCase{"RenamedBrandIsNotNew",
                 artifact(R"([{"stableKey":"d1","manufacturerStableKey":"m1"}])", "[]",
                          R"([{"stableKey":"m1","displayName":"Old"}])"),
                 artifact(R"([{"stableKey":"d1","manufacturerStableKey":"m1"}])", "[]",
                          R"([{"stableKey":"m1","displayName":"New"}])"),
                 std::nullopt},
        DiffCase{"LastTopLevelMemberWins", artifact(R"([{"stableKey":"d1"}])"),
                 R"({"definitions":[{"stableKey":"d1"}],"definitions":[{"stableKey":"d9"}]})",
                 Counts{1, 1, 0, 0, 0, {}, 1}}),
    [](const auto &info) { return std::string(info.param.name); });

// A document that is not JSON (RFC 8259, UTF-8) is unreadable: no notice.
struct ParseCase
{
    // Used as the test name, since the raw bytes could not be.
    const char *name;
    QByteArray json;
};

class DiffJsonTest : public ::testing::TestWithParam<ParseCase>
{};

TEST_P(DiffJsonTest, InvalidOldDocumentGivesNoNotice)
{
    // The new document is valid and has two lenses. If the broken old one were taken for an empty
    // catalog, they would count as added and a notice would appear, so an absent result shows that
    // the old document was refused.
    EXPECT_EQ(DataUpdateNotice::diff(GetParam().json, artifact(kTwoLenses), {}, {}), std::nullopt);
}

// Some inputs are valid JSON and still refused, because the top level has to be an object. Numbers
// that overflow or vanish to zero as a double, such as 1e400 and -5e-400, are refused as well. The
// NUL case passes its length of 8, seven characters plus the NUL, because the plain constructor
// would stop before it. The deepest case has 512 arrays inside an object, one level beyond the
// limit.
INSTANTIATE_TEST_SUITE_P(
    Malformed, DiffJsonTest,
    ::testing::Values(
        ParseCase{"Empty", ""}, ParseCase{"Unclosed", R"({"definitions":[)"},
        ParseCase{"TrailingComma", R"({"definitions":[],})"},
        ParseCase{"TrailingCommaInArray", R"({"definitions":[{"stableKey":"d1"},]})"},
        ParseCase{"LeadingZero", R"({"a":01})"}, ParseCase{"BareFraction", R"({"a":.5})"},
        ParseCase{"FractionWithoutDigits", R"({"a":1.})"},
        ParseCase{"NumberTooLarge", R"({"a":1e400})"},
        ParseCase{"NumberTooSmall", R"({"a":-5e-400})"}, ParseCase{"NaN", R"({"a":NaN})"},
        ParseCase{"BadLiteral", R"({"a":tru})"},
        ParseCase{"ControlCharacterInText", QByteArray("{\"a\":\"x\x01y\"}")},
        ParseCase{"BadEscape", R"({"a":"\q"})"}, ParseCase{"ShortUnicodeEscape", R"({"a":"\u12"})"},
        ParseCase{"LoneLowSurrogate", R"({"a":"\udc00"})"},
        ParseCase{"InvalidUtf8", QByteArray("{\"a\":\"\xff\"}")},
        ParseCase{"OverlongUtf8", QByteArray("{\"a\":\"\xc0\x80\"}")},
        ParseCase{"EncodedSurrogate", QByteArray("{\"a\":\"\xed\xa0\x80\"}")},
        ParseCase{"GarbageAfterDocument", R"({"a":1} x)"},
        ParseCase{"NulAfterDocument", QByteArray("{\"a\":1}\0", 8)},
        ParseCase{"SingleQuotes", "{'a':1}"}, ParseCase{"MissingColon", R"({"a" 1})"},
        ParseCase{"MissingComma", R"({"a":[1 2]})"}, ParseCase{"UnquotedKey", "{a:1}"},
        ParseCase{"Comment", R"({"a":1}/*c*/)"}, ParseCase{"TopLevelScalar", "3"},
        ParseCase{"TopLevelText", R"("text")"},
        ParseCase{"TooDeep", "{\"a\":" + QByteArray(512, '[') + QByteArray(512, ']') + "}"}),
    [](const auto &info) { return std::string(info.param.name); });

// The counterpart of the malformed cases: a leading byte order mark, white space around the
// document, the escapes, a raw DEL character and the deepest permitted nesting, one object around
// 511 arrays, must all be read.
TEST(DiffJson, AcceptsEveryFormOfValidJson)
{
    // Valid old documents without definitions: every new lens counts as added.
    const QByteArray valid[] = {
        "\xEF\xBB\xBF {\"a\":1}",
        " \r\n\t{ } \n",
        R"({"a":[-0.5e+3,0,1E5,-0,true,false,null,[],{},[[{"b":"\"\\\/\b\f\n\r\t\u00e9\uD83D\uDE00"}]]]})",
        "{\"a\":\"é 😀\x7f\"}",
        // At the nesting limit of 512 levels, the object included.
        "{\"a\":" + QByteArray(511, '[') + QByteArray(511, ']') + "}",
    };
    for (const QByteArray &json : valid) {
        const auto notice = DataUpdateNotice::diff(json, artifact(kTwoLenses), {}, {});
        // Asserted because the notice is dereferenced below. The message shows the first 80 bytes,
        // as the nested document is more than a thousand long.
        ASSERT_TRUE(notice.has_value()) << json.left(80).toStdString();
        EXPECT_EQ(notice->lensesAdded, 2);
        // Checks the sample itself against Qt's parser, so that a mistake in the list is not
        // blamed on the comparison.
        EXPECT_FALSE(QJsonDocument::fromJson(json).isNull()) << json.left(80).toStdString();
    }
}

struct SummaryCase
{
    // The initializers run by position: version, date, lenses added, removed and changed, series
    // added and removed, new brands, total lenses.
    DataUpdateNotice notice;
    QString expected;
};

class SummaryTest : public ::testing::TestWithParam<SummaryCase>
{};

TEST_P(SummaryTest, ShortSummary)
{
    EXPECT_EQ(GetParam().notice.shortSummary(), GetParam().expected);
}

// Parts appear in a fixed order: version, added lenses, added series, new brands, updated lenses,
// removed lenses. A part with a count of zero is left out, and one lens or brand takes the
// singular. Removed series, date and total do not show, so a notice with one removed series reads
// just "v3". Removals use the minus sign U+2212 and not a hyphen, and 1234 gets no thousands
// separator.
INSTANTIATE_TEST_SUITE_P(
    Notices, SummaryTest,
    ::testing::Values(
        SummaryCase{{u"v12"_s, u"2024-05-01"_s, 3, 2, 4, 1, 5, {u"Brand"_s}, 900},
                    u"v12 · +3 lenses · +1 series · +1 brand · 4 updated · −2 lenses"_s},
        SummaryCase{{std::nullopt, std::nullopt, 1, 1, 0, 2, 0, {u"A"_s, u"B"_s}, 1},
                    u"+1 lens · +2 series · +2 brands · −1 lens"_s},
        SummaryCase{{u"v3"_s, std::nullopt, 0, 0, 0, 0, 1, {}, 7}, u"v3"_s},
        SummaryCase{{std::nullopt, u"2024"_s, 0, 0, 1234, 0, 0, {}, 0}, u"1234 updated"_s},
        SummaryCase{{}, QString()}),
    TestNames::readable);

TEST(DataUpdateNotice, HasChangesCountsEverythingButTheTotal)
{
    EXPECT_FALSE((DataUpdateNotice{u"v1"_s, u"d"_s, 0, 0, 0, 0, 0, {}, 500}.hasChanges()));
    // One removed series is enough, although the short summary does not mention it.
    EXPECT_TRUE((DataUpdateNotice{{}, {}, 0, 0, 0, 0, 1, {}, 0}.hasChanges()));
    EXPECT_TRUE((DataUpdateNotice{{}, {}, 0, 0, 0, 0, 0, {u"B"_s}, 0}.hasChanges()));
}

struct SumCase
{
    const char *name;
    DataUpdateNotice notice;
    // True when the five counts and the number of new brands add up to more than zero.
    bool hasChanges;
};

class HasChangesSumTest : public ::testing::TestWithParam<SumCase>
{};

// Counts come back from storage unchecked: their sum decides, exactly, even
// where it leaves 64 bits.
TEST_P(HasChangesSumTest, SumsExactly)
{
    EXPECT_EQ(GetParam().notice.hasChanges(), GetParam().hasChanges);
}

// The ends of the 64-bit range; adding two of the same sign already leaves it.
constexpr qint64 kMax = std::numeric_limits<qint64>::max();
constexpr qint64 kMin = std::numeric_limits<qint64>::min();

// "SumAbove64Bits" catches wrapping arithmetic: twice the maximum plus 2 is exactly 2^64, which
// wraps to 0 and would read as no change. "NegativeOutweighsBrand" is -2 plus one brand, so -1 and
// false. In "OverflowThenBackInRange" the running sum passes the maximum and the final one is a
// single step below it, so the answer is true.
INSTANTIATE_TEST_SUITE_P(
    Counts, HasChangesSumTest,
    ::testing::Values(
        SumCase{"NegativeCancelsPositive", {{}, {}, -1, 1, 0, 0, 0, {}, 0}, false},
        SumCase{"NegativeOutweighsBrand", {{}, {}, 0, 0, -2, 0, 0, {u"B"_s}, 0}, false},
        SumCase{"SumAbove64Bits", {{}, {}, kMax, kMax, 2, 0, 0, {}, 0}, true},
        SumCase{"SumOf64BitsBackBelow", {{}, {}, kMax, 1, kMin, kMin, 0, {}, 0}, false},
        SumCase{"OverflowThenBackInRange", {{}, {}, kMax, 1, -2, 0, 0, {}, 0}, true},
        SumCase{"AllAtMost", {{}, {}, kMax, kMax, kMax, kMax, kMax, {u"B"_s}, 0}, true},
        SumCase{"AllAtLeast", {{}, {}, kMin, kMin, kMin, kMin, kMin, {}, 0}, false}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(DataUpdateNoticeJson, RoundTripsInFieldOrder)
{
    const DataUpdateNotice full{u"v12"_s, u"2024-05-01"_s, 1, 2, 3, 4, 5, {u"Ä\"b"_s, u"C"_s}, 60};
    // The bytes are compared exactly, so member order and spelling are part of the contract: the
    // quote is escaped, while "Ä" is written as plain UTF-8.
    EXPECT_EQ(
        full.toJson(),
        QByteArray(R"({"version":"v12","date":"2024-05-01","lensesAdded":1,"lensesRemoved":2,)"
                   R"("lensesChanged":3,"seriesAdded":4,"seriesRemoved":5,)"
                   R"("newBrands":["Ä\"b","C"],"totalLenses":60})"));
    EXPECT_EQ(DataUpdateNotice::fromJson(full.toJson()), full);

    const DataUpdateNotice bare{{}, {}, 0, 0, 0, 0, 0, {}, 0};
    // An absent version or date is left out and not written as null, whereas zero counts and the
    // empty brand list are written, because reading needs them.
    EXPECT_EQ(bare.toJson(),
              QByteArray(R"({"lensesAdded":0,"lensesRemoved":0,"lensesChanged":0,"seriesAdded":0,)"
                         R"("seriesRemoved":0,"newBrands":[],"totalLenses":0})"));
    EXPECT_EQ(DataUpdateNotice::fromJson(bare.toJson()), bare);
}

struct ReadCase
{
    const char *name;
    QByteArray json;
    // Absent when the document must be refused as a whole; there is no partly filled notice.
    std::optional<DataUpdateNotice> expected;
};

class NoticeReadTest : public ::testing::TestWithParam<ReadCase>
{};

TEST_P(NoticeReadTest, ReadsStrictly)
{
    EXPECT_EQ(DataUpdateNotice::fromJson(GetParam().json), GetParam().expected);
}

QByteArray noticeJson(const char *versionAndDate, const char *totalLenses = "9")
{
    // The first argument must end with a comma when it is not empty, because the next member
    // follows directly. The total is inserted unquoted, so a case can supply null, a text or a
    // fraction. The extra member "other" is in every document built here and must be ignored.
    return QByteArray("{") + versionAndDate +
           R"("lensesAdded":1,"lensesRemoved":2,"lensesChanged":3,"seriesAdded":4,)"
           R"("seriesRemoved":5,"newBrands":["B"],"other":{"x":1},"totalLenses":)" +
           totalLenses + "}";
}

// Version and date may be missing or null, but a version of another type refuses the notice. The
// counts and the brand list are required. A whole number may be written as 9.0, while 9.5 is
// refused, and so is 1e19, which lies above the 64-bit maximum of about 9.22e18. One brand that is
// not a text is enough to refuse everything.
INSTANTIATE_TEST_SUITE_P(
    Json, NoticeReadTest,
    ::testing::Values(
        ReadCase{"NullVersionIsAbsent", noticeJson(R"("version":null,"date":"d",)"),
                 DataUpdateNotice{{}, u"d"_s, 1, 2, 3, 4, 5, {u"B"_s}, 9}},
        ReadCase{"MissingVersionAndDate", noticeJson(""),
                 DataUpdateNotice{{}, {}, 1, 2, 3, 4, 5, {u"B"_s}, 9}},
        ReadCase{"WholeNumberWithFraction", noticeJson("", "9.0"),
                 DataUpdateNotice{{}, {}, 1, 2, 3, 4, 5, {u"B"_s}, 9}},
        ReadCase{"OnlyOneCount", R"({"lensesAdded":1})", std::nullopt},
        ReadCase{
            "MissingTotal",
            R"({"lensesAdded":1,"lensesRemoved":2,"lensesChanged":3,"seriesAdded":4,"seriesRemoved":5,"newBrands":[]})",
            std::nullopt},
        ReadCase{"NullCount", noticeJson("", "null"), std::nullopt},
        ReadCase{"CountAsText", noticeJson("", R"("9")"), std::nullopt},
        ReadCase{"FractionalCount", noticeJson("", "9.5"), std::nullopt},
        ReadCase{"CountTooLarge", noticeJson("", "1e19"), std::nullopt},
        ReadCase{"VersionAsNumber", noticeJson(R"("version":12,)"), std::nullopt},
        ReadCase{
            "BrandNotText",
            R"({"lensesAdded":1,"lensesRemoved":2,"lensesChanged":3,"seriesAdded":4,"seriesRemoved":5,"newBrands":[1],"totalLenses":9})",
            std::nullopt},
        ReadCase{"NotAnObject", "[]", std::nullopt}, ReadCase{"NotJson", "{", std::nullopt}),
    [](const auto &info) { return std::string(info.param.name); });

} // namespace
