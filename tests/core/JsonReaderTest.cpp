/*
 * Checks JsonReader from both sides: which documents it refuses, with what kind of error and at
 * which path, and what values it returns when it accepts them. Refusals go through failureOf,
 * which runs a parse and a read and turns a JsonDecodeError into a plain value that a table row
 * can be compared with. Syntax errors come out of parse and carry an empty path; typed reads fail
 * later, at the dotted path of the value. The remaining tests read values directly and cover exact
 * text and integer decoding, key lookup with repeats, string sharing and null against missing.
 */
#include "core/JsonReader.h"
#include "tests/support/QtPrinters.h"

#include <QJsonArray>

#include <gtest/gtest.h>

#include <limits>

using namespace LensCore;
using namespace Qt::Literals::StringLiterals;
using Kind = JsonDecodeError::Kind;

namespace {

struct Failure
{
    Kind kind;
    QString path;
};

// The failure of running `read` on the document, or nothing when it read.
template <typename F>
std::optional<Failure> failureOf(const QByteArray &json, F read)
{
    // Parse and read sit in the same try block, so a refusal from either becomes a Failure.
    // Another exception type is not caught and fails the test by itself.
    try {
        const JsonReader reader = JsonReader::parse(json);
        read(reader);
    } catch (const JsonDecodeError &e) {
        return Failure{e.kind(), e.path()};
    }
    return std::nullopt;
}

// --- Syntax: what parses, what is not JSON -------------------------------------------

struct SyntaxCase
{
    // Also used as the test's name suffix, so it must be unique in its table and hold only
    // letters, digits and underscores.
    const char *name;
    QByteArray json;
    std::optional<Kind> failure; // absent: the document parses as an object
};

void PrintTo(const SyntaxCase &c, std::ostream *os)
{
    *os << c.name;
}

class JsonSyntax : public ::testing::TestWithParam<SyntaxCase>
{};

TEST_P(JsonSyntax, ParsesOrRefuses)
{
    // The read does nothing, so a failure seen here comes from parse alone; faults must be found
    // without a key being asked for.
    const std::optional<Failure> failure = failureOf(GetParam().json, [](const JsonReader &) {});
    ASSERT_EQ(failure.has_value(), GetParam().failure.has_value());
    if (failure) {
        EXPECT_EQ(failure->kind, *GetParam().failure);
        EXPECT_EQ(failure->path, QString());
    }
}

// The object itself is the first level and the arrays supply the rest: nested(3) gives {"a":[[]]}.
// A depth of 1 would leave the key without a value, so use at least 2.
QByteArray nested(int depth)
{
    return "{\"a\":" + QByteArray(depth - 1, '[') + QByteArray(depth - 1, ']') + '}';
}

// Sound JSON whose top level is no object is WrongType, while broken text is NotJson. Depth 512 is
// the last one accepted. Text encoding, escapes and number size are checked at parse too: 1e400
// does not fit a double and makes the whole document NotJson.
INSTANTIATE_TEST_SUITE_P(
    Table, JsonSyntax,
    ::testing::Values(
        SyntaxCase{"object_with_all_value_kinds",
                   R"( {"a":[1,-2.5e3,0,true,false,null,"x",{}],"b":{}} )", std::nullopt},
        SyntaxCase{"nesting_at_the_limit", nested(512), std::nullopt},
        SyntaxCase{"nesting_beyond_the_limit", nested(513), Kind::NotJson},
        SyntaxCase{"empty_input", "", Kind::NotJson},
        SyntaxCase{"top_level_array", "[1]", Kind::WrongType},
        SyntaxCase{"top_level_text", R"("x")", Kind::WrongType},
        SyntaxCase{"trailing_comma", R"({"a":1,})", Kind::NotJson},
        SyntaxCase{"trailing_comma_in_array", R"({"a":[1,]})", Kind::NotJson},
        SyntaxCase{"missing_colon", R"({"a" 1})", Kind::NotJson},
        SyntaxCase{"unquoted_key", R"({a:1})", Kind::NotJson},
        SyntaxCase{"single_quotes", R"({'a':1})", Kind::NotJson},
        SyntaxCase{"comment", "{\"a\":1 // c\n}", Kind::NotJson},
        SyntaxCase{"second_value", R"({"a":1} {})", Kind::NotJson},
        SyntaxCase{"truncated", R"({"a":[1,2)", Kind::NotJson},
        SyntaxCase{"unterminated_text", R"({"a":"x)", Kind::NotJson},
        SyntaxCase{"leading_zero", R"({"a":01})", Kind::NotJson},
        SyntaxCase{"leading_plus", R"({"a":+1})", Kind::NotJson},
        SyntaxCase{"bare_point", R"({"a":1.})", Kind::NotJson},
        SyntaxCase{"no_integer_part", R"({"a":.5})", Kind::NotJson},
        SyntaxCase{"empty_exponent", R"({"a":1e})", Kind::NotJson},
        SyntaxCase{"number_too_large_for_a_double", R"({"a":1e400})", Kind::NotJson},
        SyntaxCase{"nan", R"({"a":NaN})", Kind::NotJson},
        SyntaxCase{"misspelt_literal", R"({"a":tru})", Kind::NotJson},
        SyntaxCase{"raw_line_break_in_text", "{\"a\":\"x\ny\"}", Kind::NotJson},
        SyntaxCase{"unknown_escape", R"({"a":"\x41"})", Kind::NotJson},
        SyntaxCase{"short_unicode_escape", R"({"a":"\u00e"})", Kind::NotJson},
        SyntaxCase{"lone_high_surrogate", R"({"a":"\ud83d"})", Kind::NotJson},
        SyntaxCase{"lone_low_surrogate", R"({"a":"\ude00"})", Kind::NotJson},
        SyntaxCase{"overlong_utf8", "{\"a\":\"\xc0\xaf\"}", Kind::NotJson},
        SyntaxCase{"utf8_surrogate", "{\"a\":\"\xed\xa0\x80\"}", Kind::NotJson},
        SyntaxCase{"utf8_beyond_unicode", "{\"a\":\"\xf4\x90\x80\x80\"}", Kind::NotJson},
        SyntaxCase{"truncated_utf8", "{\"a\":\"\xc3\"}", Kind::NotJson},
        SyntaxCase{"latin1_byte", "{\"a\":\"S\xf8rvik\"}", Kind::NotJson}),
    [](const auto &info) { return std::string(info.param.name); });

// --- Typed values: what reads, what fails and where ---------------------------------

struct ValueCase
{
    const char *name;
    QByteArray json;
    std::function<void(const JsonReader &)> read;
    std::optional<Kind> kind;
    QString path;
};

void PrintTo(const ValueCase &c, std::ostream *os)
{
    *os << c.name;
}

class JsonValues : public ::testing::TestWithParam<ValueCase>
{};

TEST_P(JsonValues, ReadOrFailAtThePath)
{
    const std::optional<Failure> failure = failureOf(GetParam().json, GetParam().read);
    ASSERT_EQ(failure.has_value(), GetParam().kind.has_value())
        << (failure ? failure->path.toStdString() : std::string("read"));
    if (failure) {
        EXPECT_EQ(failure->kind, *GetParam().kind);
        EXPECT_EQ(failure->path, GetParam().path);
    }
}

// A reader of the envelope shape the backend sends, for nested paths.
void readEnvelopeExpiry(const JsonReader &r)
{
    // Each level hands its callback a reader that knows its own path, so a failure in the
    // innermost text call is reported as result.data.json.expiresAt and not just expiresAt. The
    // callbacks return the text outwards, where it is dropped.
    r.object("result"_L1, [](const JsonReader &result) {
        return result.object("data"_L1, [](const JsonReader &data) {
            return data.object("json"_L1,
                               [](const JsonReader &json) { return json.text("expiresAt"_L1); });
        });
    });
}

void readItemIds(const JsonReader &r)
{
    r.objectList("items"_L1, [](const JsonReader &item) { return item.integer("id"_L1); });
}

// Optional reads accept a missing key and null, but not a value of another type. A number that is
// no 64-bit integer is Corrupt, not WrongType, since its JSON type is right. When a list holds
// several bad elements the first one is reported, so [x, object, 0] fails at a.1. In
// list_element_a_number_after_objects the second item has an array as its id, yet the bare 3 after
// it is reported, so element kinds must be checked before the callback reads that id. The bracket
// inside a string there must not end the list.
INSTANTIATE_TEST_SUITE_P(
    Table, JsonValues,
    ::testing::Values(ValueCase{"required_text",
                                R"({"a":"x"})",
                                [](auto &r) { r.text("a"_L1); },
                                {},
                                {}},
                      ValueCase{"missing_required", R"({"b":"x"})", [](auto &r) { r.text("a"_L1); },
                                Kind::Missing, u"a"_s},
                      ValueCase{"null_required", R"({"a":null})", [](auto &r) { r.number("a"_L1); },
                                Kind::Null, u"a"_s},
                      ValueCase{"number_as_text", R"({"a":"1.5"})",
                                [](auto &r) { r.number("a"_L1); }, Kind::WrongType, u"a"_s},
                      ValueCase{
                          "optional_missing", R"({})", [](auto &r) { r.optText("a"_L1); }, {}, {}},
                      ValueCase{"optional_null",
                                R"({"a":null})",
                                [](auto &r) { r.optNumber("a"_L1); },
                                {},
                                {}},
                      ValueCase{"optional_of_another_type", R"({"a":"x"})",
                                [](auto &r) { r.optNumber("a"_L1); }, Kind::WrongType, u"a"_s},
                      ValueCase{"boolean_as_number", R"({"a":1})",
                                [](auto &r) { r.boolean("a"_L1); }, Kind::WrongType, u"a"_s},
                      ValueCase{"integer_with_fraction", R"({"a":2.5})",
                                [](auto &r) { r.integer("a"_L1); }, Kind::Corrupt, u"a"_s},
                      ValueCase{"integer_beyond_64_bits", R"({"a":9223372036854775808})",
                                [](auto &r) { r.optInteger("a"_L1); }, Kind::Corrupt, u"a"_s},
                      ValueCase{"text_list_with_a_number", R"({"a":["x",1]})",
                                [](auto &r) { r.textList("a"_L1); }, Kind::WrongType, u"a.1"_s},
                      ValueCase{"text_list_with_null", R"({"a":["x",null]})",
                                [](auto &r) { r.optTextList("a"_L1); }, Kind::Null, u"a.1"_s},
                      ValueCase{"text_list_as_text", R"({"a":"x"})",
                                [](auto &r) { r.textList("a"_L1); }, Kind::WrongType, u"a"_s},
                      ValueCase{
                          "nested_wrong_type", R"({"result":{"data":{"json":{"expiresAt":5}}}})",
                          readEnvelopeExpiry, Kind::WrongType, u"result.data.json.expiresAt"_s},
                      ValueCase{"nested_null_object", R"({"result":{"data":{"json":null}}})",
                                readEnvelopeExpiry, Kind::Null, u"result.data.json"_s},
                      ValueCase{"nested_missing_key", R"({"result":{"data":{"json":{}}}})",
                                readEnvelopeExpiry, Kind::Missing, u"result.data.json.expiresAt"_s},
                      ValueCase{"top_level_missing_key", R"({"error":{}})", readEnvelopeExpiry,
                                Kind::Missing, u"result"_s},
                      ValueCase{"list_element_key", R"({"items":[{"id":1},{"id":2},{"id":"3"}]})",
                                readItemIds, Kind::WrongType, u"items.2.id"_s},
                      ValueCase{"list_element_not_an_object", R"({"items":[{"id":1},[]]})",
                                readItemIds, Kind::WrongType, u"items.1"_s},
                      ValueCase{"list_element_a_number_after_objects",
                                R"({"items":[{"id":1},{"id":[1,{"x":"]"}]}, 3 ]})", readItemIds,
                                Kind::WrongType, u"items.2"_s},
                      ValueCase{"list_element_null", R"({"items":[{"id":1},null,{"id":2}]})",
                                readItemIds, Kind::Null, u"items.1"_s},
                      ValueCase{"list_element_text_before_a_number",
                                R"({"items":[{"id":1},"x",true]})", readItemIds, Kind::WrongType,
                                u"items.1"_s},
                      ValueCase{"text_list_with_an_object_before_a_number",
                                R"({"a":["x",{"b":[0]},0]})", [](auto &r) { r.textList("a"_L1); },
                                Kind::WrongType, u"a.1"_s},
                      ValueCase{"text_list_with_false_first", R"({"a":[false,"x"]})",
                                [](auto &r) { r.textList("a"_L1); }, Kind::WrongType, u"a.0"_s},
                      ValueCase{"numbers_in_lists_are_skipped",
                                R"({"n":[1,-2.5e3,true,null,[0,0]],"a":"x"})",
                                [](auto &r) { r.text("a"_L1); },
                                {},
                                {}},
                      ValueCase{"caller_refuses_a_value", R"({"o":{"when":"yesterday"}})",
                                [](auto &r) {
                                    r.object("o"_L1, [](const JsonReader &o) {
                                        // fail throws with the key appended to this reader's path,
                                        // which lets a caller refuse a value that has the right
                                        // JSON type but no usable meaning. The return below it
                                        // only gives the callback a result type.
                                        o.fail(Kind::Corrupt, "when"_L1);
                                        return 0;
                                    });
                                },
                                Kind::Corrupt, u"o.when"_s}),
    [](const auto &info) { return std::string(info.param.name); });

// --- Values as read -----------------------------------------------------------------

TEST(JsonReader, DecodesTextsExactly)
{
    // The raw literal passes the backslashes on to the parser, while in the expected strings the
    // compiler resolves them. The last two four-digit escapes are a surrogate pair and must join
    // into one character.
    const JsonReader r = JsonReader::parse(
        R"({"esc":"q\" b\\ s\/ \b\f\n\r\t \u00e9 \ud83d\ude00","raw":"Sørvik ソ","plain":"PL"})");
    EXPECT_EQ(r.text("esc"_L1), u"q\" b\\ s/ \b\f\n\r\t é 😀"_s);
    EXPECT_EQ(r.text("raw"_L1), u"Sørvik ソ"_s);
    EXPECT_EQ(r.text("plain"_L1), u"PL"_s);
}

TEST(JsonReader, ReadsNumbersAndIntegers)
{
    const JsonReader r = JsonReader::parse(
        R"({"whole":5.0,"exp":1e3,"max":9223372036854775807,"min":-9223372036854775808,)"
        R"("frac":-0.125,"big":12345678901234567890,"t":true,"f":false})");
    EXPECT_EQ(r.integer("whole"_L1), 5);
    EXPECT_EQ(r.integer("exp"_L1), 1000);
    EXPECT_EQ(r.integer("max"_L1), std::numeric_limits<qint64>::max());
    EXPECT_EQ(r.optInteger("min"_L1), std::numeric_limits<qint64>::min());
    EXPECT_EQ(r.number("frac"_L1), -0.125);
    // Larger than 64 bits can hold, so it reads only as a number. The next line rounds too: the
    // nearest double to the 64-bit maximum is 2^63, and the expected literal rounds the same way.
    EXPECT_EQ(r.number("big"_L1), 12345678901234567890.0);
    EXPECT_EQ(r.number("max"_L1), 9223372036854775807.0);
    EXPECT_TRUE(r.boolean("t"_L1));
    EXPECT_EQ(r.optBoolean("f"_L1), false);
}

// A whole number that fits 64 bits reads exactly however it is spelled; any other
// number is refused as unreadable, never rounded through a double.
struct IntegerCase
{
    const char *name;
    // The digits as they stand in the document. Kept as text, because a double could not hold
    // 9007199254740993, which is 2^53 + 1.
    QByteArray number;
    std::optional<qint64> integer; // absent: refused
};

void PrintTo(const IntegerCase &c, std::ostream *os)
{
    *os << c.name;
}

class JsonIntegers : public ::testing::TestWithParam<IntegerCase>
{};

TEST_P(JsonIntegers, ReadExactlyOrRefused)
{
    const JsonReader r = JsonReader::parse("{\"a\":" + GetParam().number + "}");
    if (GetParam().integer) {
        EXPECT_EQ(r.integer("a"_L1), *GetParam().integer);
        EXPECT_EQ(r.optInteger("a"_L1), GetParam().integer);
        // The number read may round where the integer read may not: 2^53 + 1 becomes 2^53 here, on
        // both sides of the comparison.
        EXPECT_EQ(r.number("a"_L1), double(*GetParam().integer));
        return;
    }
    const std::optional<Failure> failure = failureOf(
        "{\"a\":" + GetParam().number + "}", [](const JsonReader &o) { o.optInteger("a"_L1); });
    ASSERT_TRUE(failure);
    EXPECT_EQ(failure->kind, Kind::Corrupt);
    EXPECT_EQ(failure->path, u"a"_s);
}

constexpr qint64 int64Max = std::numeric_limits<qint64>::max();
constexpr qint64 int64Min = std::numeric_limits<qint64>::min();

INSTANTIATE_TEST_SUITE_P(
    Spellings, JsonIntegers,
    ::testing::Values(IntegerCase{"past_double_precision", "9007199254740993.0", 9007199254740993},
                      IntegerCase{"largest_with_fraction", "9223372036854775807.0", int64Max},
                      IntegerCase{"smallest_with_fraction", "-9223372036854775808.00", int64Min},
                      IntegerCase{"largest_with_exponent", "92233720368547758.07e2", int64Max},
                      IntegerCase{"point_moved_right", "0.5e1", 5},
                      IntegerCase{"point_moved_left", "1500E-2", 15},
                      IntegerCase{"many_zeros", "0.00000000000000000000000000001e+29", 1},
                      IntegerCase{"negative_zero", "-0.0e7", 0},
                      IntegerCase{"trailing_zeros_with_exponent", "12300e-2", 123},
                      IntegerCase{"fraction_a_double_hides", "9007199254740993.5", std::nullopt},
                      IntegerCase{"tiny_fraction", "1.0000000000000000000001", std::nullopt},
                      IntegerCase{"one_past_the_largest", "9223372036854775808.0", std::nullopt},
                      IntegerCase{"one_past_the_smallest", "-9223372036854775809", std::nullopt},
                      IntegerCase{"twenty_digits", "1e19", std::nullopt},
                      IntegerCase{"half", "0.5", std::nullopt}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(JsonReader, FindsKeysInAnyOrderAndTheLastOfARepeatedKey)
{
    // Reads jump forward and back: d before a, then b, and c after a key that is absent. A lookup
    // must therefore not depend on where the previous one stopped. b gives 4, the later value.
    const JsonReader r = JsonReader::parse(R"({"a":1,"b":2,"c":3,"b":4,"d":5})");
    EXPECT_EQ(r.integer("d"_L1), 5);
    EXPECT_EQ(r.integer("a"_L1), 1);
    EXPECT_EQ(r.integer("b"_L1), 4);
    EXPECT_EQ(r.optInteger("e"_L1), std::nullopt);
    EXPECT_EQ(r.integer("c"_L1), 3);

    const JsonReader order = JsonReader::parse(R"({"x":1,"y":2,"z":3})");
    EXPECT_EQ(order.integer("z"_L1), 3);
    EXPECT_EQ(order.integer("x"_L1), 1);
    EXPECT_EQ(order.integer("y"_L1), 2);

    // An escaped key names the same key as its plain spelling.
    const JsonReader escaped = JsonReader::parse(R"({"st\u0061bleKey":"k","n\u00e9":1})");
    EXPECT_EQ(escaped.text("stableKey"_L1), u"k"_s);
    // The view is Latin-1, where the byte e9 is é, so it must be matched against the decoded key
    // and not its spelling in the document.
    EXPECT_EQ(escaped.integer("n\xe9"_L1), 1);
}

// Objects with many keys: the last of a repeated key counts wherever the repeat lies.
struct ManyKeysCase
{
    const char *name;
    int keys;
    QList<QByteArray> extra; // members appended after "k0" ... "k<keys-1>" (values i)
    QList<std::pair<QLatin1StringView, qint64>> expected;
};

void PrintTo(const ManyKeysCase &c, std::ostream *os)
{
    *os << c.name;
}

class JsonManyKeys : public ::testing::TestWithParam<ManyKeysCase>
{};

TEST_P(JsonManyKeys, FindTheLastOfRepeatedKeys)
{
    QByteArray json = "{";
    for (int i = 0; i < GetParam().keys; ++i)
        json += "\"k" + QByteArray::number(i) + "\":" + QByteArray::number(i) + ',';
    for (const QByteArray &member : GetParam().extra)
        json += member + ',';
    // Turns the last comma into the closing brace. This needs at least one member; with none it
    // would overwrite the opening brace.
    json.back() = '}';
    const JsonReader r = JsonReader::parse(json);
    for (const auto &[key, value] : GetParam().expected)
        EXPECT_EQ(r.optInteger(key), value) << key.data();
}

// repeatFarApart puts the second k3 after the thousand members k0 to k999, so a search must not
// settle for the first match. k, k1, k10 and k1x must stay distinct although each starts with k.
// In escapedRepeat the escape spells 1, so the added member is another k1 and its -1 replaces the
// 1. An empty key is a valid one and follows the same rule.
INSTANTIATE_TEST_SUITE_P(
    Objects, JsonManyKeys,
    ::testing::Values(
        ManyKeysCase{"distinct", 1000, {}, {{"k999"_L1, 999}, {"k0"_L1, 0}, {"k10"_L1, 10}}},
        ManyKeysCase{"repeatFarApart", 1000, {R"("k3":-3)"}, {{"k3"_L1, -3}, {"k30"_L1, 30}}},
        ManyKeysCase{
            "repeatNearTheEnd", 40, {R"("x":1)", R"("x":2)"}, {{"x"_L1, 2}, {"k39"_L1, 39}}},
        ManyKeysCase{"prefixesAreOtherKeys",
                     100,
                     {R"("k":-1)", R"("k1x":-2)"},
                     {{"k"_L1, -1}, {"k1"_L1, 1}, {"k1x"_L1, -2}, {"k10"_L1, 10}}},
        ManyKeysCase{"emptyKeyRepeated", 50, {R"("":1)", R"("":2)"}, {{""_L1, 2}, {"k49"_L1, 49}}},
        ManyKeysCase{"escapedRepeat", 50, {R"("k\u0031":-1)"}, {{"k1"_L1, -1}, {"k2"_L1, 2}}}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(JsonReader, ContainersWithBlanksInside)
{
    // Blanks stand around the punctuation and inside the empty containers. The empty object at the
    // start of l is still read and takes position 0 in the paths.
    const JsonReader r =
        JsonReader::parse("{ \"e\" : [ ] , \"o\" : { } , \"l\" : [ { } , {\"a\" : [ 1 , [ ] ] } ] ,"
                          " \"t\" : [ \"x\" , \"y\" ] , \"n\" : 7 }");
    EXPECT_EQ(r.textList("e"_L1), QStringList());
    EXPECT_EQ(r.object("o"_L1, [](const JsonReader &o) { return o.optInteger("a"_L1); }),
              std::nullopt);
    EXPECT_EQ(r.objectList("l"_L1, [](const JsonReader &o) { return o.path(); }),
              (QList<QString>{u"l.0"_s, u"l.1"_s}));
    EXPECT_EQ(r.textList("t"_L1, JsonReader::Texts::Repeated), (QStringList{u"x"_s, u"y"_s}));
    EXPECT_EQ(r.integer("n"_L1), 7);
}

TEST(JsonReader, RepeatedTextsShareOneString)
{
    const JsonReader r =
        JsonReader::parse(R"({"a":{"m":"PL LDS","l":["x","y"]},"b":{"m":"PL LDS","l":["x","y"]}})");
    const auto read = [](const JsonReader &o) {
        return std::pair(o.text("m"_L1, JsonReader::Texts::Repeated),
                         o.textList("l"_L1, JsonReader::Texts::Repeated));
    };
    const auto a = r.object("a"_L1, read);
    const auto b = r.object("b"_L1, read);
    EXPECT_EQ(a, b);
    // Equal contents are not enough here: QString and QStringList share their buffers between
    // copies, so equal data pointers show that both reads returned one buffer. a and b keep them
    // alive, which rules out a match through reused memory.
    EXPECT_EQ(a.first.constData(), b.first.constData());
    EXPECT_EQ(a.second.constData(), b.second.constData());
    // The default mode gives a string of its own. The first buffer is still held by a, so a
    // different address here really means a separate string.
    EXPECT_NE(r.object("a"_L1, [](const JsonReader &o) { return o.text("m"_L1); }).constData(),
              a.first.constData());
}

TEST(JsonReader, TellsNullFromMissing)
{
    const JsonReader r = JsonReader::parse(R"({"json":null,"other":0})");
    EXPECT_TRUE(r.isNull("json"_L1));
    EXPECT_FALSE(r.isNull("other"_L1));
    // An absent key is an error and not a false, so a caller cannot take it for a value that is
    // present.
    EXPECT_THROW(r.isNull("absent"_L1), JsonDecodeError);
}

TEST(JsonReader, ReadsAnObjectInHand)
{
    const QJsonObject object{{u"name"_s, u"Kestrel"_s}, {u"mounts"_s, QJsonArray{u"PL"_s}}};
    // A reader can also start from an object that is already parsed. It is a named local that
    // outlives the reader, so the test does not rely on the reader keeping a copy.
    const JsonReader r(object);
    EXPECT_EQ(r.text("name"_L1), u"Kestrel"_s);
    EXPECT_EQ(r.textList("mounts"_L1), QStringList{u"PL"_s});
}

} // namespace
