/*
 * Checks how a published catalog in JSON is decoded into records, both as a whole and with each
 * definition passed to a callback. The refusal tests take a good fixture, change one value at a
 * given path, and expect decoding to throw with the matching kind and that same path. Other tests
 * compare decoded records with values written out by hand, and the callback form with the whole
 * one.
 */
#include "core/PublishedOptariumArtifact.h"
#include "core/JsonReader.h"
#include "tests/support/QtPrinters.h"
#include "tests/support/TestPaths.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

using namespace LensCore;
using namespace Qt::Literals::StringLiterals;
using Kind = JsonDecodeError::Kind;

namespace {

const QString realistic = u"artifact-realistic.json"_s;

// Sets (or, with no value, removes) the value at `path` (keys, or indexes into arrays).
QJsonValue edited(const QJsonValue &at, QStringList path, const std::optional<QJsonValue> &to)
{
    // The path is a copy, shortened by one step per level, and must not be empty on entry.
    const QString step = path.takeFirst();
    if (at.isArray()) {
        QJsonArray array = at.toArray();
        const qsizetype i = step.toInt();
        // Both arms of the conditional must have the same type; removing returns void, so the
        // assignment is cast to void.
        if (path.isEmpty())
            to ? void(array[i] = *to) : array.removeAt(i);
        else
            array[i] = edited(array[i], path, to);
        // JSON values behave as copies, so each level returns its changed copy and the caller
        // stores it in its own.
        return array;
    }
    // A key that is not there is created on the way, so a path has to match the fixture to test
    // what it names.
    QJsonObject object = at.toObject();
    if (path.isEmpty())
        to ? void(object[step] = *to) : object.remove(step);
    else
        object[step] = edited(object[step], path, to);
    return object;
}

QByteArray fixtureWith(const QString &path, const std::optional<QJsonValue> &to)
{
    // The path "definitions.1" is split into the key "definitions" and the index 1, so it reaches
    // the second definition.
    const QJsonValue top = QJsonDocument::fromJson(TestPaths::readFixture(realistic)).object();
    return QJsonDocument(edited(top, path.split(u'.'), to).toObject()).toJson();
}

// One case per decoding rule: the edit made to the realistic fixture and where the
// whole document then fails.
struct RefusalCase
{
    const char *name;
    // Used twice: as the place to edit in the fixture and as the path the error must report.
    QString at;
    // A null QJsonValue is still a value and leads to the kind Null, while a removed key leads to
    // Missing.
    std::optional<QJsonValue> to; // absent: the key is removed
    Kind kind;
};

void PrintTo(const RefusalCase &c, std::ostream *os)
{
    *os << c.name;
}

class ArtifactRefusal : public ::testing::TestWithParam<RefusalCase>
{};

TEST_P(ArtifactRefusal, FailsTheWholeDocumentNamingThePath)
{
    const RefusalCase &c = GetParam();
    try {
        PublishedOptariumArtifact::decode(fixtureWith(c.at, c.to));
        // Reached only when nothing was thrown; an exception of another type escapes and gtest
        // reports it as a failure.
        FAIL() << "decoded";
    } catch (const JsonDecodeError &e) {
        EXPECT_EQ(e.kind(), c.kind);
        EXPECT_EQ(e.path(), c.at);
    }
}

TEST_P(ArtifactRefusal, FailsTheSameWayWhenDefinitionsAreHandedOver)
{
    const RefusalCase &c = GetParam();
    try {
        // The callback drops its records, since only the error is of interest here.
        PublishedOptariumArtifact::decode(fixtureWith(c.at, c.to),
                                          [](PublishedCatalogDefinition &&) {});
        FAIL() << "decoded";
    } catch (const JsonDecodeError &e) {
        EXPECT_EQ(e.kind(), c.kind);
        EXPECT_EQ(e.path(), c.at);
    }
}

// The names become part of the gtest names, so they must be unique and use only letters, digits
// and underscores. A number of the wrong shape differs from a wrong type: 2.5 for an integer is
// Corrupt, the text "7" is WrongType. Optional fields such as the image circle still refuse a
// value of another type.
INSTANTIATE_TEST_SUITE_P(
    Rules, ArtifactRefusal,
    ::testing::Values(
        RefusalCase{"required_text_missing", u"registryKey"_s, std::nullopt, Kind::Missing},
        RefusalCase{"integer_with_fraction", u"schemaVersion"_s, 2.5, Kind::Corrupt},
        RefusalCase{"integer_as_text", u"version"_s, u"7"_s, Kind::WrongType},
        RefusalCase{"required_list_null", u"manufacturers"_s, QJsonValue(), Kind::Null},
        RefusalCase{"record_list_as_object", u"sources"_s, QJsonObject(), Kind::WrongType},
        RefusalCase{"record_not_an_object", u"definitions.1"_s, u"def"_s, Kind::WrongType},
        RefusalCase{"alias_not_text", u"manufacturers.0.aliases.1"_s, 3, Kind::WrongType},
        RefusalCase{"series_sources_missing", u"series.1.sourceIds"_s, std::nullopt, Kind::Missing},
        RefusalCase{"optional_number_as_text", u"series.0.imageCircleMm"_s, u"46.3"_s,
                    Kind::WrongType},
        RefusalCase{"optional_text_as_number", u"series.1.coverage"_s, 35, Kind::WrongType},
        RefusalCase{"aperture_mode_missing", u"definitions.0.apertureMode"_s, std::nullopt,
                    Kind::Missing},
        RefusalCase{"aperture_mode_null", u"definitions.2.apertureMode"_s, QJsonValue(),
                    Kind::Null},
        RefusalCase{"definition_sources_missing", u"definitions.4.sourceIds"_s, std::nullopt,
                    Kind::Missing},
        RefusalCase{"focal_length_as_text", u"definitions.0.focalLengthMm"_s, u"50"_s,
                    Kind::WrongType},
        RefusalCase{"iris_blades_as_boolean", u"definitions.0.irisBlades"_s, true, Kind::WrongType},
        RefusalCase{"mount_not_text", u"definitions.5.mounts.0"_s, QJsonValue(), Kind::Null},
        RefusalCase{"notes_as_list", u"definitions.0.notes"_s, QJsonArray(), Kind::WrongType},
        RefusalCase{"retrieval_date_missing", u"sources.3.retrievedAt"_s, std::nullopt,
                    Kind::Missing},
        RefusalCase{"source_address_as_number", u"sources.0.sourceUrl"_s, 42, Kind::WrongType}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(PublishedOptariumArtifact, RefusesWhatIsNotAnObjectDocument)
{
    // Turns the exception into a value; an empty result means the document was decoded.
    const auto kindOf = [](const QByteArray &json) {
        try {
            PublishedOptariumArtifact::decode(json);
        } catch (const JsonDecodeError &e) {
            return std::optional(e.kind());
        }
        return std::optional<Kind>();
    };
    EXPECT_EQ(kindOf("not json"), Kind::NotJson);
    EXPECT_EQ(kindOf(TestPaths::readFixture(realistic).chopped(2)), Kind::NotJson);
    // Well-formed JSON whose root is an array, hence a wrong type and not NotJson.
    EXPECT_EQ(kindOf("[]"), Kind::WrongType);
}

TEST(PublishedOptariumArtifact, DecodesTheRealisticFixture)
{
    const PublishedOptariumArtifact a =
        PublishedOptariumArtifact::decode(TestPaths::readFixture(realistic));

    EXPECT_EQ(a.registryKey, u"global_optarium"_s);
    EXPECT_EQ(a.schemaVersion, 2);
    EXPECT_EQ(a.version, 7);
    // Document order, duplicates included.
    EXPECT_EQ(a.counts(), (CatalogCounts{3, 3, 7, 4}));
    EXPECT_EQ(a.manufacturers[2].stableKey, u"mfr-sorvik"_s);
    EXPECT_EQ(a.manufacturers[0].aliases, (QStringList{u"Sorvik"_s, u"ソルヴィク"_s}));

    const PublishedCatalogSeries &eclat = a.series[0];
    EXPECT_EQ(eclat.displayName, u"Éclat"_s);
    EXPECT_EQ(eclat.mounts, (QStringList{u"PL LDS"_s, u"Sony E"_s}));
    EXPECT_EQ(eclat.imageCircleMm, 46.3);
    EXPECT_EQ(eclat.squeezeFactor, std::nullopt); // null
    EXPECT_EQ(eclat.notes, u"Rehoused stills glass."_s);
    EXPECT_EQ(a.series[1].mounts, std::nullopt);
    EXPECT_EQ(a.series[2].coverage, std::nullopt); // missing

    const PublishedCatalogDefinition &d = a.definitions[0];
    // The whole record is compared, so fields not named here must come back empty too. The mounts
    // are present as an empty list, which is not the same as absent in the next definition. A
    // fraction such as 12.5 iris blades is accepted, unlike one in the schema version.
    const PublishedCatalogDefinition expected{
        .stableKey = u"def-eclat-50"_s,
        .manufacturerStableKey = u"mfr-sorvik"_s,
        .seriesStableKey = u"ser-eclat"_s,
        .displayName = u"Éclat 50 mm T1.5"_s,
        .lensKind = u"prime"_s,
        .opticalFormat = u"spherical"_s,
        .focalLengthMm = 50,
        .apertureUnit = u"t"_s,
        .apertureMode = u"single"_s,
        .apertureStart = 1.5,
        .variantKey = u"métrique"_s,
        .mounts = QStringList(),
        .minimumFocusM = 0.45,
        .frontDiameterMm = 95,
        .weightKg = 1.2,
        .minimumAperture = 22,
        .lengthMm = 110,
        .irisBlades = 12.5,
        .filterThreadStatus = u"none"_s,
        .enrichmentSourceIds = QStringList{u"src-c"_s},
        .sourceIds = {u"src-a"_s, u"src-b"_s},
        .notes = u"Quiet iris."_s,
    };
    EXPECT_EQ(d, expected);
    EXPECT_EQ(a.definitions[1].mounts, std::nullopt);
    EXPECT_EQ(a.definitions[1].enrichmentSourceIds, std::nullopt);
    EXPECT_EQ(a.definitions[1].sourceIds, QStringList());

    // The date stays text, so a year and month without a day is kept as it is.
    const PublishedCatalogSource expectedSource{
        .stableKey = u"src-c"_s,
        .displayName = u"Review"_s,
        .sourceKind = u"review"_s,
        .sourceReference = u"Issue 12, page 40"_s,
        .retrievedAt = u"2023-06"_s,
    };
    EXPECT_EQ(a.sources[2], expectedSource);
}

TEST(PublishedOptariumArtifact, HandsOverEachDefinitionInDocumentOrder)
{
    const QByteArray json = TestPaths::readFixture(realistic);
    const PublishedOptariumArtifact whole = PublishedOptariumArtifact::decode(json);
    QList<PublishedCatalogDefinition> handed;
    // The definitions go to the callback and not into the result: the head keeps everything else
    // and the count says how many were passed on.
    auto [head, count] = PublishedOptariumArtifact::decode(
        json, [&](PublishedCatalogDefinition &&d) { handed.push_back(std::move(d)); });
    EXPECT_EQ(count, whole.definitions.size());
    EXPECT_EQ(handed, whole.definitions);
    EXPECT_TRUE(head.definitions.isEmpty());
    // With the handed records put back, equality shows that the two forms differ in nothing else.
    head.definitions = handed;
    EXPECT_EQ(head, whole);
}

TEST(PublishedOptariumArtifact, EmptyListsCountZero)
{
    // Empty lists are accepted, unlike the null one among the refusal cases.
    const PublishedOptariumArtifact a = PublishedOptariumArtifact::decode(
        R"({"registryKey":"global_optarium","schemaVersion":1,"version":1,)"
        R"("manufacturers":[],"series":[],"definitions":[],"sources":[]})");
    EXPECT_EQ(a.counts(), (CatalogCounts{0, 0, 0, 0}));
}

TEST(PublishedOptariumArtifact, AcceptanceConstants)
{
    const QSet<qint64> &versions = PublishedOptariumArtifact::supportedSchemaVersions();
    EXPECT_TRUE(versions.contains(1));
    EXPECT_TRUE(versions.contains(2));
    // The nearest numbers on either side of the accepted ones are refused.
    EXPECT_FALSE(versions.contains(0));
    EXPECT_FALSE(versions.contains(3));
    EXPECT_TRUE(u"global_optarium"_s == PublishedOptariumArtifact::expectedRegistryKey);
    EXPECT_FALSE(u"Global_Optarium"_s == PublishedOptariumArtifact::expectedRegistryKey);
}

} // namespace
