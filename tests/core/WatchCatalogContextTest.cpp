/*
 * Checks the data exchanged with the watch: the catalog context, the metadata that goes with a
 * catalog file, the sync request messages, and the gate that lets a digest be claimed once.
 * Contexts and metadata are written and read back, then tables of damaged input show that the
 * readers refuse wrong data with a malformed error instead of guessing. Unreadable sync requests
 * are different: they give an empty result, not an error.
 */
#include "core/WatchCatalogContext.h"
#include "core/WatchCatalogRequestGate.h"
#include "tests/support/QtPrinters.h"

#include <QTimeZone>

#include <gtest/gtest.h>

using namespace LensCore;
using namespace Qt::Literals::StringLiterals;

namespace {

// 1.5 s after 2001-01-01 00:00 UTC, the reference date that sentAt counts from, so it appears in
// the JSON as 1.5.
const QDateTime kSentAt = QDateTime(QDate(2001, 1, 1), QTime(0, 0, 1, 500), QTimeZone::utc());

// Sets every optional field of the context and a time with milliseconds, so a round trip would
// show a dropped field or a rounded time.
WatchCatalogContext fullContext()
{
    return {true, u"ab12"_s, 12, DataUpdateNotice{u"v12"_s, {}, 1, 0, 0, 0, 0, {}, 3},
            QDateTime(QDate(2024, 5, 1), QTime(10, 30, 15, 250), QTimeZone::utc())};
}

TEST(WatchCatalogContext, JsonInFieldOrderWithReferenceDateSeconds)
{
    // The absent notice leaves its key out of the JSON altogether; it is not written as null.
    const WatchCatalogContext context{true, u"ab12"_s, 12, std::nullopt, kSentAt};
    EXPECT_EQ(
        context.toJson(),
        QByteArray(R"({"signedIn":true,"catalogSha256":"ab12","catalogVersion":12,"sentAt":1.5})"));
    EXPECT_EQ(WatchCatalogContext::signedOut(kSentAt).toJson(),
              QByteArray(R"({"signedIn":false,"sentAt":1.5})"));
}

TEST(WatchCatalogContext, ApplicationContextRoundTrip)
{
    for (const WatchCatalogContext &context :
         {fullContext(), WatchCatalogContext::signedOut(kSentAt)}) {
        const QVariantMap dictionary = context.applicationContext();
        ASSERT_EQ(dictionary.keys(), QStringList{u"qv.watch.context.v1"_s});
        // The type matters: the reader refuses the same kind of JSON when it arrives as text.
        EXPECT_EQ(dictionary.value(u"qv.watch.context.v1"_s).typeId(), QMetaType::QByteArray);
        EXPECT_EQ(WatchCatalogContext::fromApplicationContext(dictionary), context);
    }
}

struct ContextCase
{
    const char *name;
    QVariant entry; // the value under "qv.watch.context.v1"; invalid: missing
    // Absent: reading must fail as malformed.
    std::optional<WatchCatalogContext> expected;
};

class ContextReadTest : public ::testing::TestWithParam<ContextCase>
{};

TEST_P(ContextReadTest, ReadsStrictly)
{
    // An unrelated entry is present in each case, so the reader has to ignore keys it does not
    // know.
    QVariantMap dictionary{{u"other"_s, 1}};
    if (GetParam().entry.isValid())
        dictionary.insert(WatchCatalogContext::key(), GetParam().entry);
    if (GetParam().expected) {
        EXPECT_EQ(WatchCatalogContext::fromApplicationContext(dictionary), *GetParam().expected);
        return;
    }
    // Caught by hand because EXPECT_THROW checks the type alone; here the error must also equal
    // malformed().
    try {
        WatchCatalogContext::fromApplicationContext(dictionary);
        ADD_FAILURE() << "read without error";
    } catch (const WatchSyncError &error) {
        EXPECT_EQ(error, WatchSyncError::malformed());
    }
}

// For the optional fields JSON null reads as absent, and the unknown key x is skipped, while
// signedIn and sentAt are required. An optional value that is present but wrong is refused, not
// dropped: version 1.5, or a notice with only lensesAdded. 1e300 seconds lies far beyond what
// QDateTime can hold.
INSTANTIATE_TEST_SUITE_P(
    Dictionaries, ContextReadTest,
    ::testing::Values(
        ContextCase{
            "NullOptionalsAreAbsent",
            QByteArray(
                R"({"signedIn":true,"catalogSha256":null,"catalogVersion":null,"notice":null,"sentAt":1.5,"x":[]})"),
            WatchCatalogContext{true, {}, {}, {}, kSentAt}},
        ContextCase{"Missing", QVariant(), std::nullopt},
        ContextCase{"TextInsteadOfData", QString::fromLatin1(R"({"signedIn":false,"sentAt":1})"),
                    std::nullopt},
        ContextCase{"NotJson", QByteArray("{"), std::nullopt},
        ContextCase{"WithoutSignedIn", QByteArray(R"({"sentAt":1})"), std::nullopt},
        ContextCase{"WithoutSentAt", QByteArray(R"({"signedIn":true})"), std::nullopt},
        ContextCase{"SentAtAsText", QByteArray(R"({"signedIn":true,"sentAt":"1"})"), std::nullopt},
        ContextCase{"SentAtOutOfRange", QByteArray(R"({"signedIn":true,"sentAt":1e300})"),
                    std::nullopt},
        ContextCase{"FractionalVersion",
                    QByteArray(R"({"signedIn":true,"catalogVersion":1.5,"sentAt":1})"),
                    std::nullopt},
        ContextCase{"UnreadableNotice",
                    QByteArray(R"({"signedIn":true,"notice":{"lensesAdded":1},"sentAt":1})"),
                    std::nullopt}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(WatchCatalogFileMetadata, DictionaryRoundTrip)
{
    const WatchCatalogFileMetadata metadata{u"AB12"_s, 12, 4096};
    const QVariantMap dictionary = metadata.dictionary();
    // QVariantMap sorts its keys, so this is alphabetical order, not field order.
    EXPECT_EQ(dictionary.keys(), (QStringList{u"byteSize"_s, u"sha256"_s, u"version"_s}));
    EXPECT_EQ(WatchCatalogFileMetadata::fromDictionary(dictionary), metadata);
    EXPECT_EQ(WatchCatalogFileMetadata::fromDictionary(
                  {{u"sha256"_s, u"x"_s}, {u"version"_s, 3}, {u"byteSize"_s, 7u}, {u"more"_s, 1}}),
              (WatchCatalogFileMetadata{u"x"_s, 3, 7}));
}

TEST(WatchCatalogFileMetadata, WrongEntriesAreMalformed)
{
    const QVariantMap good{{u"sha256"_s, u"x"_s}, {u"version"_s, 3}, {u"byteSize"_s, 7}};
    // Types are checked without conversion: the text "3", true and 7.0 are refused although
    // QVariant could turn each into a number. ~0ULL is 2^64 - 1, beyond the signed 64-bit range.
    // An invalid QVariant stands for a missing key.
    const std::pair<QString, QVariant> faults[] = {
        {u"sha256"_s, QVariant()},      {u"sha256"_s, 5},
        {u"sha256"_s, QByteArray("x")}, {u"version"_s, u"3"_s},
        {u"version"_s, QVariant()},     {u"byteSize"_s, true},
        {u"byteSize"_s, 7.0},           {u"byteSize"_s, QVariant::fromValue(~0ULL)},
    };
    for (const auto &[key, value] : faults) {
        // Starting from a good copy each time leaves just one wrong entry, so the throw can be put
        // down to it.
        QVariantMap dictionary = good;
        if (value.isValid())
            dictionary.insert(key, value);
        else
            dictionary.remove(key);
        EXPECT_THROW(WatchCatalogFileMetadata::fromDictionary(dictionary), WatchSyncError)
            << key.toStdString() << " " << value.typeName();
    }
}

TEST(WatchCatalogFileMetadata, JsonInFieldOrder)
{
    // The size is 2^53 + 1, the first whole number a double cannot hold. Passing through a double
    // would give 9007199254740992, so both directions must keep integers exact.
    const WatchCatalogFileMetadata metadata{u"AB12"_s, 12, 9007199254740993};
    EXPECT_EQ(metadata.toJson(),
              QByteArray(R"({"sha256":"AB12","version":12,"byteSize":9007199254740993})"));
    EXPECT_EQ(WatchCatalogFileMetadata::fromJson(metadata.toJson()), metadata);
}

struct MetadataJsonCase
{
    const char *name;
    QByteArray json;
    std::optional<WatchCatalogFileMetadata> expected; // absent: malformed
};

class MetadataJsonReadTest : public ::testing::TestWithParam<MetadataJsonCase>
{};

TEST_P(MetadataJsonReadTest, ReadsStrictly)
{
    if (GetParam().expected) {
        EXPECT_EQ(WatchCatalogFileMetadata::fromJson(GetParam().json), *GetParam().expected);
        return;
    }
    try {
        WatchCatalogFileMetadata::fromJson(GetParam().json);
        ADD_FAILURE() << "read without error";
    } catch (const WatchSyncError &error) {
        EXPECT_EQ(error, WatchSyncError::malformed());
    }
}

// In JSON 7.0 counts as the whole number 7, while the dictionary reader above refuses a double.
// All three keys are required, and a null version is malformed here, unlike the optional
// catalogVersion of a context.
INSTANTIATE_TEST_SUITE_P(
    Documents, MetadataJsonReadTest,
    ::testing::Values(
        MetadataJsonCase{"OtherKeysIgnored",
                         R"({"byteSize":7.0,"more":[],"version":3,"sha256":"x"})",
                         WatchCatalogFileMetadata{u"x"_s, 3, 7}},
        MetadataJsonCase{"WithoutSha", R"({"version":3,"byteSize":7})", std::nullopt},
        MetadataJsonCase{"NullVersion", R"({"sha256":"x","version":null,"byteSize":7})",
                         std::nullopt},
        MetadataJsonCase{"WithoutByteSize", R"({"sha256":"x","version":3})", std::nullopt},
        MetadataJsonCase{"ShaAsNumber", R"({"sha256":5,"version":3,"byteSize":7})", std::nullopt},
        MetadataJsonCase{"FractionalSize", R"({"sha256":"x","version":3,"byteSize":7.5})",
                         std::nullopt},
        MetadataJsonCase{"NotAnObject", "[]", std::nullopt},
        MetadataJsonCase{"NotJson", "{", std::nullopt}),
    [](const auto &info) { return std::string(info.param.name); });

struct RequestCase
{
    const char *name;
    QVariantMap message;
    std::optional<WatchCatalogRequest> expected;
};

class CatalogRequestTest : public ::testing::TestWithParam<RequestCase>
{};

TEST_P(CatalogRequestTest, ReadsTheRequest)
{
    EXPECT_EQ(WatchMessage::catalogRequest(GetParam().message), GetParam().expected);
}

// The request value must be a string and match exactly. Only a boolean true under the force key
// makes it a retry; false or the text "true" still gives an automatic request, and force alone is
// no request.
INSTANTIATE_TEST_SUITE_P(
    Messages, CatalogRequestTest,
    ::testing::Values(
        RequestCase{"RequestSync", WatchMessage::requestSync(), WatchCatalogRequest::automatic},
        RequestCase{"RetrySync", WatchMessage::retrySync(), WatchCatalogRequest::retry},
        RequestCase{"ForceFalse",
                    {{u"qv.watch.request"_s, u"sync.v1"_s}, {u"qv.watch.force"_s, false}},
                    WatchCatalogRequest::automatic},
        RequestCase{"ForceNotBoolean",
                    {{u"qv.watch.request"_s, u"sync.v1"_s}, {u"qv.watch.force"_s, u"true"_s}},
                    WatchCatalogRequest::automatic},
        RequestCase{"OtherValue", {{u"qv.watch.request"_s, u"sync.v2"_s}}, std::nullopt},
        RequestCase{"ValueNotText", {{u"qv.watch.request"_s, QByteArray("sync.v1")}}, std::nullopt},
        RequestCase{"NoRequest", {{u"qv.watch.force"_s, true}}, std::nullopt}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(WatchMessage, Dictionaries)
{
    EXPECT_EQ(WatchMessage::requestSync(), (QVariantMap{{u"qv.watch.request"_s, u"sync.v1"_s}}));
    EXPECT_EQ(WatchMessage::retrySync(),
              (QVariantMap{{u"qv.watch.request"_s, u"sync.v1"_s}, {u"qv.watch.force"_s, true}}));
}

// claim() succeeds only for a digest not already held and ignores letter case, so ABC1 collides
// with abc1. release() frees one digest, here again in another letter case; reset() frees them
// all, def2 included.
TEST(WatchCatalogRequestGate, ClaimsEachDigestOnceWhateverTheCase)
{
    WatchCatalogRequestGate gate;
    EXPECT_TRUE(gate.claim(u"abc1"_s));
    EXPECT_FALSE(gate.claim(u"ABC1"_s));
    EXPECT_TRUE(gate.claim(u"def2"_s));
    gate.release(u"AbC1"_s);
    EXPECT_TRUE(gate.claim(u"abc1"_s));
    gate.reset();
    EXPECT_TRUE(gate.claim(u"abc1"_s));
    EXPECT_TRUE(gate.claim(u"def2"_s));
}

} // namespace
