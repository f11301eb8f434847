/*
 * Maps a decoded artifact to a catalog snapshot and checks record order, field values, repeated
 * and dangling keys, source texts and the as-of date. Most tests share one artifact and the
 * snapshot built from it; these are made once per suite and must stay unmodified, since the tests
 * rely on the same indexes. The as-of cases and the empty catalog build small artifacts of their
 * own.
 */
#include "core/CatalogMapper.h"
#include "core/PublishedOptariumArtifact.h"
#include "tests/support/QtPrinters.h"
#include "tests/support/TestPaths.h"

#include <gtest/gtest.h>

using namespace LensCore;
using namespace Qt::Literals::StringLiterals;

namespace {

// Handed to the mapper and expected back unchanged as the snapshot's sha256.
const QString digest = u"9f86d081884c7d659a2feaa0c55ad015a3bf4f1b2b0b822cd15d6c15b0f00a08"_s;

class CatalogMapperTest : public ::testing::Test
{
protected:
    // Runs once per suite, so the parameterized suite derived from this fixture builds its own
    // pair after an earlier suite has deleted its own. The artifact has to exist before the
    // snapshot is mapped from it.
    static void SetUpTestSuite()
    {
        artifact = new PublishedOptariumArtifact(PublishedOptariumArtifact::decode(
            TestPaths::readFixture(u"artifact-realistic.json"_s)));
        snapshot = new CatalogSnapshot(CatalogMapper::snapshot(*artifact, digest));
    }
    static void TearDownTestSuite()
    {
        delete snapshot;
        delete artifact;
    }

    // The reference points into the shared snapshot and is valid until the suite is torn down; the
    // index follows document order.
    static const RawDefinition &definition(qsizetype i) { return snapshot->lenses[i]->d(); }

    static inline PublishedOptariumArtifact *artifact = nullptr;
    static inline CatalogSnapshot *snapshot = nullptr;
};

TEST_F(CatalogMapperTest, KeepsEveryRecordInDocumentOrder)
{
    const CatalogSnapshot &s = *snapshot;
    EXPECT_EQ(s.sha256, digest);
    EXPECT_EQ(s.version, 7);
    EXPECT_EQ(s.catalogVersion, u"v7"_s);
    EXPECT_EQ(s.counts, artifact->counts());
    EXPECT_EQ(s.counts, (CatalogCounts{3, 3, 7, 4}));
    // Sizes are asserted, not just expected, because the lines below index into these lists.
    ASSERT_EQ(s.manufacturers.size(), 3);
    ASSERT_EQ(s.series.size(), 3);
    ASSERT_EQ(s.sources.size(), 4);
    ASSERT_EQ(s.lenses.size(), 7);
    const QList<RawDefinition> definitions = s.definitions();
    ASSERT_EQ(definitions.size(), 7);
    for (qsizetype i = 0; i < 7; ++i) {
        EXPECT_EQ(s.lenses[i]->id(), artifact->definitions[i].stableKey);
        EXPECT_EQ(definitions[i], definition(i));
    }
    // Repeated keys stay: two manufacturers, two series, two lenses.
    EXPECT_EQ(s.manufacturers[2].displayName, u"Sørvik (second listing)"_s);
    EXPECT_EQ(s.series[2].displayName, u"Éclat (second listing)"_s);
    EXPECT_EQ(s.lenses[6]->id(), s.lenses[0]->id());
}

TEST_F(CatalogMapperTest, DefinitionsHandedOverOneByOneMapTheSame)
{
    // The same artifact with its definitions taken out; they reach the mapper through the callback
    // instead, which returns nothing once all have been handed over. The number of definitions is
    // passed separately.
    PublishedOptariumArtifact head = *artifact;
    head.definitions.clear();
    qsizetype next = 0;
    const CatalogSnapshot s = CatalogMapper::snapshot(
        head, artifact->definitions.size(),
        [&]() -> std::optional<PublishedCatalogDefinition> {
            if (next == artifact->definitions.size())
                return std::nullopt;
            return artifact->definitions[next++];
        },
        digest);
    // The definition count must still be seven, although the list in the head is empty.
    EXPECT_EQ(s.counts, snapshot->counts);
    EXPECT_EQ(s.catalogVersion, snapshot->catalogVersion);
    EXPECT_EQ(s.asOf, snapshot->asOf);
    EXPECT_EQ(s.focalBounds, snapshot->focalBounds);
    EXPECT_EQ(s.manufacturers, snapshot->manufacturers);
    EXPECT_EQ(s.series, snapshot->series);
    EXPECT_EQ(s.sources, snapshot->sources);
    EXPECT_EQ(s.definitions(), snapshot->definitions());
    ASSERT_EQ(s.lenses.size(), snapshot->lenses.size());
    // These texts belong to the lens and not to its raw record, so the comparison of definitions
    // above does not cover them.
    for (qsizetype i = 0; i < s.lenses.size(); ++i) {
        EXPECT_EQ(s.lenses[i]->hay(), snapshot->lenses[i]->hay());
        EXPECT_EQ(s.lenses[i]->seriesTitle(), snapshot->lenses[i]->seriesTitle());
        EXPECT_EQ(s.lenses[i]->brandName(), snapshot->lenses[i]->brandName());
    }
}

TEST_F(CatalogMapperTest, MapsRecordsFieldByField)
{
    // Members not named in these expected records keep their defaults, so a value that turns up
    // unexpectedly in one of them breaks the equality too.
    const RawManufacturer sorvik{.stableKey = u"mfr-sorvik"_s,
                                 .displayName = u"Sørvik Optik"_s,
                                 .aliases = QStringList{u"Sorvik"_s, u"ソルヴィク"_s}};
    EXPECT_EQ(snapshot->manufacturers[0], sorvik);
    EXPECT_EQ(snapshot->manufacturers[1].aliases, QStringList());

    const RawSeries eclat{
        .stableKey = u"ser-eclat"_s,
        .manufacturerKey = u"mfr-sorvik"_s,
        .displayName = u"Éclat"_s,
        .aliases = QStringList{u"Eclat"_s},
        .lensType = u"prime"_s,
        .opticalFormat = u"spherical"_s,
        .mounts = QStringList{u"PL LDS"_s, u"Sony E"_s},
        .coverage = u"Full Frame"_s,
        .imageCircleMm = 46.3,
        .sourceIds = QStringList{u"src-a"_s},
    };
    EXPECT_EQ(snapshot->series[0], eclat);

    // The raw record keeps its own empty mount list; the fallback to the series' mounts happens in
    // the lens, not here. The fractional blade count of 12.5 must also come through unrounded.
    const RawDefinition eclat50{
        .stableKey = u"def-eclat-50"_s,
        .manufacturerKey = u"mfr-sorvik"_s,
        .seriesKey = u"ser-eclat"_s,
        .displayName = u"Éclat 50 mm T1.5"_s,
        .variant = u"métrique"_s,
        .lensType = u"prime"_s,
        .opticalFormat = u"spherical"_s,
        .focalLengthMm = 50,
        .apertureUnit = u"T"_s,
        .apertureMode = u"single"_s,
        .apertureStart = 1.5,
        .mounts = QStringList(),
        .minimumFocusM = 0.45,
        .minimumAperture = 22,
        .frontDiameterMm = 95,
        .filterThreadStatus = u"none"_s,
        .weightKg = 1.2,
        .lengthMm = 110,
        .irisBlades = 12.5,
        .sourceIds = QStringList{u"src-a"_s, u"src-b"_s},
        .enrichmentSourceIds = QStringList{u"src-c"_s},
    };
    EXPECT_EQ(definition(0), eclat50);
}

// The per-definition rules, one row per definition of the fixture.
struct DefinitionCase
{
    qsizetype index;
    // An absent value means that the mapper must leave the field out, whether the document lacks
    // it or holds an unusable one.
    std::optional<double> focalLengthMm, focalFromMm, focalToMm;
    std::optional<QString> apertureUnit, apertureMode;
};

// GoogleTest finds this by argument lookup and uses it to describe the parameter in failure
// messages.
void PrintTo(const DefinitionCase &c, std::ostream *os)
{
    *os << "definition " << c.index;
}

// The shared fixture already derives from the GoogleTest base class, so only the parameter
// interface is added; TestWithParam would bring in a second copy of that base.
class MappedDefinition : public CatalogMapperTest,
                         public ::testing::WithParamInterface<DefinitionCase>
{};

TEST_P(MappedDefinition, KeepsOnlyUsableFocalLengthsAndKnownApertureCodes)
{
    const DefinitionCase &c = GetParam();
    const RawDefinition &d = definition(c.index);
    EXPECT_EQ(d.focalLengthMm, c.focalLengthMm);
    EXPECT_EQ(d.focalFromMm, c.focalFromMm);
    EXPECT_EQ(d.focalToMm, c.focalToMm);
    EXPECT_EQ(d.apertureUnit, c.apertureUnit);
    EXPECT_EQ(d.apertureMode, c.apertureMode);
}

// The values after the index are focal length, zoom start, zoom end, aperture unit and aperture
// mode. The zoom ends are judged separately: definition 3 keeps its start of 24 although its end
// is dropped. Unit codes are matched by exact case, so "t" becomes "T" while "T" itself is
// dropped.
INSTANTIATE_TEST_SUITE_P(Fixture, MappedDefinition,
                         ::testing::Values(
                             // "t" → "T"; focal 50 kept.
                             DefinitionCase{0, 50, {}, {}, u"T"_s, u"single"_s},
                             // focal 0 dropped; "f" → "F"; "unspecified" dropped.
                             DefinitionCase{1, {}, {}, {}, u"F"_s, {}},
                             // negative focal dropped; "T" is no code; "Unspecified" stays.
                             DefinitionCase{2, {}, {}, {}, {}, u"Unspecified"_s},
                             // zoom end 0 dropped; "F" is no code; the empty mode stays.
                             DefinitionCase{3, {}, 24, {}, {}, u""_s},
                             // a longer text is no code.
                             DefinitionCase{4, {}, 30, 72, {}, u"range"_s},
                             // the empty text is no code.
                             DefinitionCase{5, 35, {}, {}, {}, u"single"_s}),
                         [](const auto &info) {
                             return "definition_" + std::to_string(info.param.index);
                         });

TEST_F(CatalogMapperTest, LensesTakeTheFirstRecordOfARepeatedKey)
{
    const Lens &eclat50 = *snapshot->lenses[0];
    // Asserted because the next line dereferences the pointer.
    ASSERT_NE(eclat50.series(), nullptr);
    EXPECT_EQ(*eclat50.series(), snapshot->series[0]);
    EXPECT_EQ(eclat50.brandName(), u"Sørvik Optik"_s);
    EXPECT_TRUE(eclat50.hay().contains(u"ソルヴィク"_s));
    EXPECT_FALSE(eclat50.hay().contains(u"dup"_s));
    // The definition's empty mount list gives way to the series' mounts.
    EXPECT_EQ(eclat50.mounts(), (QStringList{u"PL LDS"_s, u"Sony E"_s}));

    const Lens &aurora = *snapshot->lenses[3];
    ASSERT_NE(aurora.series(), nullptr);
    EXPECT_EQ(aurora.series()->stableKey, u"ser-aurora"_s);
    EXPECT_EQ(aurora.brandName(), u"Kestrel Cine"_s);
}

TEST_F(CatalogMapperTest, DanglingReferencesStillMakeALens)
{
    // Neither the manufacturer nor the series key of this lens resolves. The keys then stand in
    // for the names, the series pointer is null, and the unknown source id stays in the raw
    // record.
    const Lens &ghost = *snapshot->lenses[5];
    EXPECT_EQ(ghost.series(), nullptr);
    EXPECT_EQ(ghost.brandKey(), u"mfr-ghost"_s);
    EXPECT_EQ(ghost.brandName(), u"mfr-ghost"_s);
    EXPECT_EQ(ghost.seriesName(), u"ser-ghost"_s);
    EXPECT_EQ(ghost.d().sourceIds, QStringList{u"src-missing"_s});
}

TEST_F(CatalogMapperTest, SourcesPreferTheAddressEvenWhenEmpty)
{
    const QList<RawSource> &s = snapshot->sources;
    EXPECT_EQ(s[0], (RawSource{.sourceId = u"src-a"_s,
                               .name = u"Sørvik data sheet"_s,
                               .publisher = u"Sørvik Optik"_s,
                               .type = u"manufacturer"_s,
                               .urlOrReference = u"https://data.example.org/sorvik/eclat"_s}));
    // A text that is present but empty, in contrast to the last source, where there is no value.
    EXPECT_EQ(s[1].urlOrReference, u""_s);
    EXPECT_EQ(s[2].urlOrReference, u"Issue 12, page 40"_s);
    EXPECT_EQ(s[2].publisher, std::nullopt);
    EXPECT_EQ(s[3].urlOrReference, std::nullopt);
}

TEST_F(CatalogMapperTest, AsOfIsTheNewestRetrievalDay)
{
    // 2024-03-01T12:00:00Z, 2024-11-30, 2023-06, 2024-11-29T23:59:59Z
    EXPECT_EQ(snapshot->asOf, u"2024-11-30"_s);
    ASSERT_TRUE(snapshot->focalBounds.has_value());
}

// The retrieval texts of the sources and the date the catalog then shows.
struct AsOfCase
{
    // Becomes part of the test name, so it may hold just letters, digits and underscores.
    const char *name;
    QStringList retrievedAt;
    QString asOf;
};

void PrintTo(const AsOfCase &c, std::ostream *os)
{
    *os << c.name;
}

class CatalogAsOf : public ::testing::TestWithParam<AsOfCase>
{};

TEST_P(CatalogAsOf, IsTheGreatestOfTheFirstTenCharacters)
{
    PublishedOptariumArtifact artifact;
    // The sources differ in nothing but the retrieval text, so the result can depend on that text
    // alone.
    for (const QString &text : GetParam().retrievedAt)
        artifact.sources.push_back({.stableKey = u"src"_s,
                                    .displayName = u"Source"_s,
                                    .sourceKind = u"official_web"_s,
                                    .retrievedAt = text});
    EXPECT_EQ(CatalogMapper::snapshot(artifact, u"x"_s).asOf, GetParam().asOf);
}

// The cut counts whole characters. In the surrogate pair case nine characters precede the emoji,
// which is the tenth and stays, while the x is dropped. An accent belongs to the letter before it,
// so it survives even after the tenth character. In the last two cases U+1F600 starts with the
// unit D83D, which is below FF21, so comparing UTF-16 units would pick the wrong text; both orders
// are tried so that position cannot decide.
INSTANTIATE_TEST_SUITE_P(
    Sources, CatalogAsOf,
    ::testing::Values(
        AsOfCase{"no_sources", {}, u"\u2014"_s},
        AsOfCase{
            "timestamp_and_day", {u"2024-03-01T12:00:00Z"_s, u"2024-11-30"_s}, u"2024-11-30"_s},
        AsOfCase{"shorter_text_whole", {u"2023-06"_s, u""_s}, u"2023-06"_s},
        // A character beyond one UTF-16 unit is never cut in half.
        AsOfCase{
            "surrogate_pair_kept_whole", {u"2024-11-3\U0001F600x"_s}, u"2024-11-3\U0001F600"_s},
        // A letter and its combining accent are one character.
        AsOfCase{"combined_letters_count_once",
                 {u"e\u0301e\u0301e\u0301e\u0301e\u0301e\u0301e\u0301e\u0301e\u0301e\u0301e"_s},
                 u"e\u0301e\u0301e\u0301e\u0301e\u0301e\u0301e\u0301e\u0301e\u0301e\u0301"_s},
        AsOfCase{"accent_after_the_cut", {u"2024-11-30\u0301Z"_s}, u"2024-11-30\u0301"_s},
        // Code points, not UTF-16 units: U+1F600 is greater than U+FF21.
        AsOfCase{"beyond_the_basic_plane_last", {u"\U0001F600"_s, u"\uFF21"_s}, u"\U0001F600"_s},
        AsOfCase{"beyond_the_basic_plane_first", {u"\uFF21"_s, u"\U0001F600"_s}, u"\U0001F600"_s}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(CatalogMapper, EmptyCatalogAndNegativeVersion)
{
    const CatalogSnapshot s = CatalogMapper::snapshot(
        PublishedOptariumArtifact::decode(
            R"({"registryKey":"global_optarium","schemaVersion":1,"version":-1,)"
            R"("manufacturers":[],"series":[],"definitions":[],"sources":[]})"),
        u"x"_s);
    // The number follows the "v" with its sign.
    EXPECT_EQ(s.catalogVersion, u"v-1"_s);
    EXPECT_EQ(s.asOf, u"\u2014"_s);
    EXPECT_TRUE(s.lenses.isEmpty());
    EXPECT_EQ(s.focalBounds, std::nullopt);
    EXPECT_EQ(s.counts, (CatalogCounts{0, 0, 0, 0}));
}

} // namespace
