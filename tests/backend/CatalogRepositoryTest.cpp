/*
 * Runs CatalogRepository against a loopback HTTP server, with its cache file and settings in a
 * temporary folder. A test edits `published`, calls sync() and then checks three things: the
 * returned result, the file on disk and the stored notice. A sync asks for the manifest first and
 * for the artifact only if the manifest names another digest than the catalog in hand. The server
 * computes its replies from `published` at the moment of each request, so edits between two syncs
 * act as a new publication. The error mapping and the ETag clean-up are tested apart, as plain
 * functions from tables.
 */
#include "backend/catalog/CatalogRepository.h"

#include "backend/catalog/FileCatalogCache.h"
#include "backend/catalog/LiveCatalogAPI.h"
#include "backend/http/BackendError.h"
#include "core/JsonReader.h"
#include "core/PublishedOptariumArtifact.h"
#include "core/Sha256.h"
#include "core/UserDefaults.h"
#include "tests/backend/Gzipped.h"
#include "tests/backend/LoopbackBackend.h"
#include "tests/support/FileSizeLimit.h"
#include "tests/support/QtPrinters.h"
#include "tests/support/TestNames.h"
#include "tests/support/TestPaths.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTimer>

namespace LensBackend {

// Names the case and the text payloads, so a failed expectation says what happened.
void PrintTo(const CatalogSyncError &error, std::ostream *os)
{
    *os << "CatalogSyncError#" << error.value.index();
    // The alternatives of the variant have different members. Inside this generic lambda each
    // requires test is evaluated per alternative, so a missing member skips the branch instead of
    // breaking the build. An `expected` without size(), such as a number, is skipped too and
    // leaves just the index.
    std::visit(
        [os](const auto &v) {
            if constexpr (requires { v.what; })
                *os << '(' << v.what.toStdString() << ')';
            if constexpr (requires { v.description; })
                *os << '(' << v.description.toStdString() << ')';
            if constexpr (requires { v.expected.size(); })
                *os << '(' << v.expected.toStdString() << " vs " << v.actual.toStdString() << ')';
        },
        error.value);
}

// Prints the kind as a number and adds the error when there is one, which is what the
// PrintToString messages in the tests below show.
void PrintTo(const CatalogSyncResult &result, std::ostream *os)
{
    *os << "CatalogSyncResult#" << int(result.kind);
    if (result.error)
        PrintTo(*result.error, os);
}

} // namespace LensBackend

using namespace LensBackend;
using namespace Qt::Literals::StringLiterals;
using namespace std::chrono_literals;
using LensCore::DataUpdateNotice;
using Error = CatalogSyncError;

namespace {

// Has to stay above bodyDigest, which hashes it: namespace-scope variables of one file are
// initialized in the order of their definitions.
const QByteArray baseArtifact = TestPaths::readFixture(u"artifact-realistic.json"_s);

// The fixture with its version raised and one lens added.
QByteArray nextVersion(const QByteArray &artifact)
{
    QJsonObject root = QJsonDocument::fromJson(artifact).object();
    root[u"version"_s] = root[u"version"_s].toInteger() + 1;
    QJsonArray definitions = root[u"definitions"_s].toArray();
    // toObject() returns a copy, so the first definition stays as it was. The copy differs only in
    // its stableKey, which is enough to count as one added lens. The fixture must hold at least
    // one definition for this index to be valid.
    QJsonObject added = definitions[0].toObject();
    added[u"stableKey"_s] = u"def-added"_s;
    definitions.append(added);
    root[u"definitions"_s] = definitions;
    return QJsonDocument(root).toJson(QJsonDocument::Compact);
}

// Sets or replaces one top-level key. The result has another digest than the input, but
// manifestBody() hashes whatever is in `bytes`, so the manifest still agrees with it and a test
// reaches the check it is about.
QByteArray withField(const QByteArray &artifact, const QString &key, const QJsonValue &value)
{
    QJsonObject root = QJsonDocument::fromJson(artifact).object();
    root[key] = value;
    return QJsonDocument(root).toJson(QJsonDocument::Compact);
}

// What the test backend publishes; each test adjusts the parts it is about.
struct Published
{
    QByteArray bytes;     // the inflated artifact
    QByteArray body;      // as served; `bytes` when empty
    QJsonObject manifest; // overrides of the manifest computed from `bytes`
    // Sent only with a full artifact reply, not with the manifest or a 304.
    QList<LoopbackServer::Header> headers;
    int manifestStatus = 200;
    // Holds back the artifact reply alone, which leaves a window in which a test can act during
    // the download.
    std::chrono::milliseconds artifactDelay{0};

    // Builds the manifest from `bytes` on every call, so replacing the artifact needs no further
    // edits to keep digest, size and counts consistent.
    QByteArray manifestBody() const
    {
        QJsonObject counts{
            {u"manufacturers"_s, 0}, {u"series"_s, 0}, {u"definitions"_s, 0}, {u"sources"_s, 0}};
        // Bytes that are no artifact keep the zero counts. The server must still answer in that
        // case, so that the failure comes from the client's own decoding.
        try {
            counts = LensCore::PublishedOptariumArtifact::decode(bytes).counts().toJson();
        } catch (const LensCore::JsonDecodeError &) {
        }
        QJsonObject m{{u"registryKey"_s, u"global_optarium"_s},
                      {u"version"_s, 8},
                      {u"schemaVersion"_s, 2},
                      {u"sha256"_s, LensCore::sha256Hex(bytes)},
                      {u"byteSize"_s, bytes.size()},
                      {u"publishedAt"_s, u"2025-03-01T10:20:30.5Z"_s},
                      {u"recordCounts"_s, counts},
                      {u"artifactPath"_s, u"/api/lens-app/catalog/artifact"_s}};
        // Applied last, so an override wins over the computed value of the same key.
        for (auto it = manifest.begin(); it != manifest.end(); ++it)
            m[it.key()] = it.value();
        return QJsonDocument(m).toJson(QJsonDocument::Compact);
    }
};

class CatalogRepositoryTest : public testing::Test
{
protected:
    CatalogRepositoryTest() { published.bytes = baseArtifact; }

    // Each call gives a new repository over the same folder, backend and notice store, which lets
    // a test imitate a restart of the application.
    std::unique_ptr<CatalogRepository> makeRepository()
    {
        return std::make_unique<CatalogRepository>(std::make_unique<LiveCatalogAPI>(backend.client),
                                                   std::make_unique<FileCatalogCache>(folder),
                                                   notices);
    }

    // `current` is the catalog the caller already holds; without one the artifact request carries
    // no If-None-Match.
    CatalogSyncResult sync(std::optional<CachedCatalog> current = std::nullopt)
    {
        return TestAsync::waitFor(repository->sync(std::move(current)));
    }

    // Reads through a separate cache object, so the answer is what lies on disk and not something
    // the repository remembers.
    std::optional<QByteArray> cacheFile() const { return FileCatalogCache(folder).read(); }

    qsizetype artifactRequests() const
    {
        return backend.server.count("/api/lens-app/catalog/artifact");
    }

    // Plays the backend: the manifest path gets the manifest, and any other path is answered as
    // the artifact. The tag is taken from the inflated `bytes`, even when `body` is gzipped, so it
    // names the same digest as the manifest does by default.
    LoopbackServer::Reply serve(const LoopbackServer::Request &request)
    {
        if (request.path() == "/api/lens-app/catalog/manifest")
            return {published.manifestStatus, {}, published.manifestBody()};
        const QByteArray tag = "W/\"" + LensCore::sha256Hex(published.bytes).toLatin1() + '"';
        // The comparison is exact, including the W/ prefix and lower-case digits; a client sending
        // the tag in another form would get the whole artifact again.
        if (request.header("If-None-Match") == tag)
            return {304, {}, {}};
        const QByteArray body = published.body.isEmpty() ? published.bytes : published.body;
        return {200, published.headers, body, published.artifactDelay};
    }

    // The order of these members matters. `folder` needs `root`, `notices` needs `defaults`, and
    // makeRepository() uses `backend`, `folder` and `notices`, so `repository` comes last.
    // Destruction runs the other way round: the server goes before the `published` data its
    // handler reads.
    Published published;
    QTemporaryDir root;
    QString folder = FileCatalogCache::directory(u"127.0.0.1:1"_s, root.path());
    std::shared_ptr<LensCore::SettingsUserDefaults> defaults =
        std::make_shared<LensCore::SettingsUserDefaults>(root.filePath(u"defaults.ini"_s));
    LensCore::NoticeStore notices{defaults, LensCore::NoticeStore::key(u"127.0.0.1:1"_s)};
    LoopbackBackend backend{[this](const LoopbackServer::Request &r) { return serve(r); }};
    std::unique_ptr<CatalogRepository> repository = makeRepository();
};

TEST_F(CatalogRepositoryTest, SyncInstallsTheCatalogAndStartReloadsIt)
{
    const CatalogSyncResult result = sync();
    // ASSERT, because the lines below dereference the catalog, which a failed sync would not
    // provide.
    ASSERT_EQ(result.kind, CatalogSyncResult::Kind::updated) << testing::PrintToString(result);
    const QString digest = LensCore::sha256Hex(baseArtifact);
    EXPECT_EQ(result.catalog->sha256, digest);
    EXPECT_EQ(result.catalog->snapshot.sha256, digest);
    EXPECT_EQ(result.notice, std::nullopt); // nothing to compare with
    EXPECT_EQ(cacheFile(), baseArtifact);
    // The last request is the one for the artifact. With no catalog in hand there is no digest to
    // offer.
    EXPECT_FALSE(backend.server.requests().last().header("If-None-Match").has_value());

    // The temporary repository lives until the end of this full expression, and waitFor returns
    // only once the task is done, so the task does not outlive it. Being new, it can get the
    // catalog only from the file.
    const std::optional<CachedCatalog> cached = TestAsync::waitFor(makeRepository()->loadCached());
    ASSERT_TRUE(cached.has_value());
    EXPECT_EQ(cached->sha256, digest);
    EXPECT_EQ(cached->snapshot.lenses.size(), result.catalog->snapshot.lenses.size());
}

TEST_F(CatalogRepositoryTest, ManifestNamingTheCatalogInHandIsUpToDateInAnyCase)
{
    const CachedCatalog current = *sync().catalog;
    // The same digest in capitals must still match. The artifact count stays at 1, the download of
    // the first sync, which shows that the manifest alone settled the question.
    published.manifest[u"sha256"_s] = current.sha256.toUpper();
    EXPECT_EQ(sync(current).kind, CatalogSyncResult::Kind::upToDate);
    EXPECT_EQ(artifactRequests(), 1);
}

TEST_F(CatalogRepositoryTest, NewVersionBringsItsNoticeThen304IsUpToDate)
{
    const CachedCatalog first = *sync().catalog;
    published.bytes = nextVersion(baseArtifact);

    const CatalogSyncResult second = sync(first);
    ASSERT_EQ(second.kind, CatalogSyncResult::Kind::updated);
    // The tag names the catalog in hand. The server now holds other bytes, so it does not match
    // and the new artifact is sent in full.
    EXPECT_EQ(backend.server.requests().last().header("If-None-Match"),
              "W/\"" + first.sha256.toLatin1() + '"');
    ASSERT_TRUE(second.notice.has_value());
    EXPECT_EQ(second.notice->lensesAdded, 1);
    EXPECT_EQ(notices.load(), second.notice);
    EXPECT_EQ(cacheFile(), published.bytes);

    // The backend still publishes what we hold but the manifest names something else.
    published.manifest[u"sha256"_s] = QString(64, u'0');
    // The zero digest differs from the one in hand, so the artifact is requested; its tag matches
    // and the server answers 304. That must leave both the file and the notice as they were.
    EXPECT_EQ(sync(*second.catalog).kind, CatalogSyncResult::Kind::upToDate);
    EXPECT_EQ(cacheFile(), published.bytes);
    EXPECT_EQ(notices.load(), second.notice);
}

TEST_F(CatalogRepositoryTest, SyncWithoutCountedChangeKeepsTheOlderNotice)
{
    const DataUpdateNotice older{u"v6"_s, u"2024-01-01"_s, 1, 0, 0, 0, 0, {}, 3};
    sync();
    // Saved after the first sync, so the second one is the only step that could overwrite it.
    notices.save(older);
    published.bytes = withField(baseArtifact, u"extra"_s, 1); // same records, new bytes
    const CatalogSyncResult result = sync();
    ASSERT_EQ(result.kind, CatalogSyncResult::Kind::updated);
    EXPECT_EQ(result.notice, std::nullopt);
    EXPECT_EQ(notices.load(), older);
}

struct VerifyCase
{
    const char *name;
    // Edits the fixture's data before the sync starts.
    std::function<void(Published &)> publish;
    std::optional<Error> error; // absent: the catalog installs
};

const QString bodyDigest = LensCore::sha256Hex(baseArtifact);
const QString otherDigest = QString(64, u'e');

// Uses WithParamInterface because the fixture already derives from testing::Test; TestWithParam
// would bring in that base a second time and make it ambiguous.
class CatalogRepositoryVerify : public CatalogRepositoryTest,
                                public testing::WithParamInterface<VerifyCase>
{};

TEST_P(CatalogRepositoryVerify, ChecksInOrder)
{
    GetParam().publish(published);
    const CatalogSyncResult result = sync();
    if (!GetParam().error) {
        EXPECT_EQ(result.kind, CatalogSyncResult::Kind::updated);
        // Compared with `bytes` and not with `body`: after a gzipped download the cache holds the
        // inflated artifact.
        EXPECT_EQ(cacheFile(), published.bytes);
        return;
    }
    ASSERT_EQ(result.kind, CatalogSyncResult::Kind::failed);
    EXPECT_EQ(result.error, GetParam().error);
    // The cache was empty before, so a file here would mean that a rejected artifact had been
    // written.
    EXPECT_EQ(cacheFile(), std::nullopt);
}

QByteArray header(const QString &text)
{
    return text.toLatin1();
}

// Most rows break one thing and leave the rest consistent, so the error shows which check stopped
// the sync. In "schemaThree" the digest follows the altered bytes, the checksum passes and the
// artifact's own version 3 is refused, though the manifest says 2. The last four rows fail on the
// manifest, before an artifact is fetched. An artifactPath starting with two slashes would resolve
// to another host, hence the refusal.
INSTANTIATE_TEST_SUITE_P(
    Downloads, CatalogRepositoryVerify,
    testing::Values(
        VerifyCase{"manifestOnly", [](Published &) {}, std::nullopt},
        VerifyCase{"gzipBody", [](Published &p) { p.body = gzipped(p.bytes); }, std::nullopt},
        VerifyCase{"weakTagInCapitals",
                   [](Published &p) {
                       // The weak prefix and the capitals are removed before the comparison, as
                       // the ETag table at the end shows.
                       p.headers = {{"ETag", "W/\"" + header(bodyDigest.toUpper()) + '"'}};
                   },
                   std::nullopt},
        VerifyCase{"headerAndTagDisagree",
                   [](Published &p) {
                       // When both are present the checksum header outranks the ETag. The body
                       // matches the tag, yet the expected error names the header's digest.
                       p.headers = {{"X-Optarium-Sha256", header(otherDigest)},
                                    {"ETag", '"' + header(bodyDigest) + '"'}};
                   },
                   Error{Error::ChecksumMismatch{otherDigest, bodyDigest}}},
        VerifyCase{"headerVouchesInsteadOfManifest",
                   [](Published &p) {
                       // Once a header vouches for the body, the manifest's digest, size and
                       // counts are not compared: here all three are wrong and the catalog still
                       // installs.
                       p.headers = {{"X-Optarium-Sha256", header(bodyDigest.toUpper())}};
                       p.manifest[u"sha256"_s] = otherDigest;
                       p.manifest[u"byteSize"_s] = 1;
                       p.manifest[u"recordCounts"_s] = QJsonObject{{u"manufacturers"_s, 0},
                                                                   {u"series"_s, 0},
                                                                   {u"definitions"_s, 0},
                                                                   {u"sources"_s, 0}};
                   },
                   std::nullopt},
        VerifyCase{"bodyDiffersFromManifest",
                   [](Published &p) { p.manifest[u"sha256"_s] = otherDigest; },
                   Error{Error::ChecksumMismatch{otherDigest, bodyDigest}}},
        VerifyCase{"sizeDiffers", [](Published &p) { p.manifest[u"byteSize"_s] = 12; },
                   Error{Error::SizeMismatch{12, baseArtifact.size()}}},
        VerifyCase{"schemaThree",
                   [](Published &p) { p.bytes = withField(p.bytes, u"schemaVersion"_s, 3); },
                   Error{Error::UnsupportedSchemaVersion{3}}},
        VerifyCase{"wrongRegistryKey",
                   [](Published &p) { p.bytes = withField(p.bytes, u"registryKey"_s, u"other"_s); },
                   Error{Error::WrongRegistryKey{u"other"_s}}},
        VerifyCase{"notAnArtifact", [](Published &p) { p.bytes = "{\"registryKey\":1}"; },
                   Error{Error::Decoding{u"artifact"_s}}},
        VerifyCase{"brokenGzip",
                   [](Published &p) {
                       p.body = gzipped(p.bytes);
                       p.body[p.body.size() - 20] = char(~p.body[p.body.size() - 20]);
                       // Cuts off the gzip trailer, which is the last 8 bytes, and the end of the
                       // compressed data, so inflating cannot finish.
                       p.body.chop(30);
                   },
                   Error{Error::Decompression{}}},
        VerifyCase{"manifestUnavailable", [](Published &p) { p.manifestStatus = 503; },
                   Error{Error::Unavailable{}}},
        VerifyCase{"manifestNotFound", [](Published &p) { p.manifestStatus = 404; },
                   Error{Error::Decoding{u"http 404"_s}}},
        VerifyCase{"manifestUnreadable",
                   [](Published &p) { p.manifest[u"publishedAt"_s] = u"yesterday"_s; },
                   Error{Error::Decoding{u"manifest"_s}}},
        VerifyCase{"artifactPathElsewhere",
                   [](Published &p) { p.manifest[u"artifactPath"_s] = u"//evil.example/a"_s; },
                   Error{Error::Decoding{u"artifactPath"_s}}}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(CatalogRepositoryTest, CountsAreComparedWhenTheManifestVouches)
{
    const LensCore::CatalogCounts wrong{3, 3, 3, 9};
    // No checksum header or ETag is served here, so the manifest is the only voucher. Digest and
    // size agree with the body, which leaves the counts as the one difference.
    published.manifest[u"recordCounts"_s] = wrong.toJson();
    const CatalogSyncResult result = sync();
    ASSERT_EQ(result.kind, CatalogSyncResult::Kind::failed);
    EXPECT_EQ(result.error,
              (Error{Error::CountsMismatch{
                  wrong, LensCore::PublishedOptariumArtifact::decode(baseArtifact).counts()}}));
}

TEST_F(CatalogRepositoryTest, FailedWriteKeepsTheOldFileAndNotice)
{
    const CachedCatalog first = *sync().catalog;
    const DataUpdateNotice stored{u"v6"_s, u"2024-01-01"_s, 1, 0, 0, 0, 0, {}, 3};
    // Stored by hand so that it can be told apart from any notice the second sync might save.
    notices.save(stored);
    published.bytes = nextVersion(baseArtifact);
    CatalogSyncResult result;
    {
        // The inner block ends the limit before the checks below run.
        const FileSizeLimit diskFull(1024);
        result = sync(first);
    }
    ASSERT_EQ(result.kind, CatalogSyncResult::Kind::failed);
    // Only the kind of error is compared, not what it carries.
    EXPECT_TRUE(result.error->is<Error::Storage>());
    // The whole old file must still be there: a failed write may neither cut it short nor leave
    // part of the new one.
    EXPECT_EQ(cacheFile(), baseArtifact);
    EXPECT_EQ(notices.load(), stored);
}

// The fixture with one more key whose list of zeros takes it to `size` bytes: little to
// send, a great deal to decode.
QByteArray paddedTo(const QByteArray &artifact, qsizetype size)
{
    // Trimming first makes sure that the byte dropped is the closing brace and not a trailing
    // newline. `size` has to leave room for the artifact, this opening and the tail.
    QByteArray out = artifact.trimmed().chopped(1) + R"(,"padding":[0)";
    const QByteArray tail = "]}";
    while (out.size() + 2 + tail.size() <= size)
        out += ",0";
    // The loop stops with 0 or 1 byte to spare, and a space, legal before the bracket, fills it.
    // For size 105 and 100 bytes so far: one ",0" gives 102, one space 103, and the tail brings it
    // to 105.
    out += QByteArray(size - out.size() - tail.size(), ' ');
    return out + tail;
}

struct OversizedCase
{
    const char *name;
    bool gzip;
};

class CatalogRepositoryOversized : public CatalogRepositoryTest,
                                   public testing::WithParamInterface<OversizedCase>
{};

TEST_P(CatalogRepositoryOversized, IsRefusedAndTheOldCatalogStays)
{
    const CachedCatalog first = *sync().catalog;
    const DataUpdateNotice stored{u"v6"_s, u"2024-01-01"_s, 1, 0, 0, 0, 0, {}, 3};
    notices.save(stored);

    // One byte over the limit, the smallest size that must be refused.
    const QByteArray big = paddedTo(baseArtifact, LiveCatalogAPI::maxArtifactBytes + 1);
    const QString digest = LensCore::sha256Hex(big);
    published.bytes = big;
    published.body = GetParam().gzip ? gzipped(big) : big;
    // The digest is right and vouches for the body, so the checksum gives no reason to fail and
    // the size has to be the cause.
    published.headers = {{"X-Optarium-Sha256", digest.toLatin1()}};

    const CatalogSyncResult result = sync(first);
    ASSERT_EQ(result.kind, CatalogSyncResult::Kind::failed) << testing::PrintToString(result);
    // The gzipped body is small on the wire and must be stopped while inflating, with this exact
    // text. For the plain body only the failure itself is checked.
    if (GetParam().gzip) {
        EXPECT_EQ(result.error, (Error{Error::Decoding{LiveCatalogAPI::tooLarge}}));
    }
    EXPECT_EQ(cacheFile(), baseArtifact);
    EXPECT_EQ(notices.load(), stored);
}

INSTANTIATE_TEST_SUITE_P(Bodies, CatalogRepositoryOversized,
                         testing::Values(OversizedCase{"gzip", true},
                                         OversizedCase{"plain", false}),
                         TestNames::readable);

// Together with the oversized test this fixes the limit as inclusive: maxArtifactBytes passes, one
// byte more does not. The limit applies to the inflated size.
TEST_F(CatalogRepositoryTest, ArtifactAtTheLimitInstalls)
{
    const QByteArray atLimit = paddedTo(baseArtifact, LiveCatalogAPI::maxArtifactBytes);
    published.bytes = atLimit;
    published.body = gzipped(atLimit);
    const CatalogSyncResult result = sync();
    ASSERT_EQ(result.kind, CatalogSyncResult::Kind::updated) << testing::PrintToString(result);
    EXPECT_EQ(cacheFile()->size(), LiveCatalogAPI::maxArtifactBytes);
}

class CatalogRepositoryClear : public CatalogRepositoryTest,
                               public testing::WithParamInterface<VerifyCase>
{};

// The artifact's own checks come first; a wipe meanwhile decides only a sound artifact.
TEST_P(CatalogRepositoryClear, DuringTheDownload)
{
    GetParam().publish(published);
    notices.save({u"v6"_s, {}, 1, 0, 0, 0, 0, {}, 3});
    published.artifactDelay = 300ms;
    // waitFor runs the event loop, so the timer fires at 100 ms, while the artifact reply is held
    // back for 300 ms. The manifest has no delay, and the wipe is meant to fall between the
    // artifact request and its reply. With the repository as context, the timer is dropped if the
    // repository goes away first.
    QTimer::singleShot(100ms, repository.get(), [this] { repository->clear(); });
    const CatalogSyncResult result = sync();
    ASSERT_EQ(result.kind, CatalogSyncResult::Kind::failed);
    // A sound artifact ends as Superseded, while a wrong digest is reported as ChecksumMismatch
    // even though the wipe happened too.
    EXPECT_EQ(result.error, GetParam().error);
    EXPECT_EQ(artifactRequests(), 1);
    // Writing the finished download now would bring back data that had just been cleared.
    EXPECT_EQ(cacheFile(), std::nullopt);
    EXPECT_EQ(notices.load(), std::nullopt);
    // The single clear() has moved the generation to 1.
    EXPECT_EQ(repository->generation(), 1u);
}

INSTANTIATE_TEST_SUITE_P(
    Downloads, CatalogRepositoryClear,
    testing::Values(VerifyCase{"soundArtifact", [](Published &) {}, Error{Error::Superseded{}}},
                    VerifyCase{"bodyDiffersFromManifest",
                               [](Published &p) { p.manifest[u"sha256"_s] = otherDigest; },
                               Error{Error::ChecksumMismatch{otherDigest, bodyDigest}}}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(CatalogRepositoryTest, ClearRemovesTheFileAndTheNotice)
{
    sync();
    notices.save({u"v6"_s, {}, 1, 0, 0, 0, 0, {}, 3});
    repository->clear();
    EXPECT_EQ(cacheFile(), std::nullopt);
    EXPECT_EQ(notices.load(), std::nullopt);
    // Asks the same repository, so this also shows that no copy from the earlier sync is handed
    // out.
    EXPECT_EQ(TestAsync::waitFor(repository->loadCached()), std::nullopt);
}

class CatalogRepositoryLoad : public CatalogRepositoryTest,
                              public testing::WithParamInterface<QByteArray>
{};

TEST_P(CatalogRepositoryLoad, UnacceptableCacheFileIsRemovedAtStart)
{
    // Written straight through the cache, past the checks of sync(). The three files are a wrong
    // schema version, a wrong registry key and text that is not JSON; each must be deleted, or the
    // next start would meet it again.
    FileCatalogCache(folder).write(GetParam());
    EXPECT_EQ(TestAsync::waitFor(repository->loadCached()), std::nullopt);
    EXPECT_EQ(cacheFile(), std::nullopt);
}

INSTANTIATE_TEST_SUITE_P(Files, CatalogRepositoryLoad,
                         testing::Values(withField(baseArtifact, u"schemaVersion"_s, 3),
                                         withField(baseArtifact, u"registryKey"_s, u"x"_s),
                                         QByteArray("not json")),
                         TestNames::readable);

struct MapCase
{
    const char *name;
    BackendError from;
    Error to;
};

class CatalogRepositoryMapError : public testing::TestWithParam<MapCase>
{};

TEST_P(CatalogRepositoryMapError, Maps)
{
    EXPECT_EQ(CatalogRepository::mapError(GetParam().from), GetParam().to);
}

// The status is 403 for every code, so the rows built with this show that the code decides the
// mapping and not the status.
BackendError lensApp(LensAppErrorCode code, std::optional<qint64> retry = std::nullopt)
{
    return BackendError::lensApp({code, u"Blocked by support"_s, retry}, 403);
}

// Of the app errors only AccountBlocked keeps the server's message, and RateLimited keeps its
// delay, present or not. Statuses 500 and 599 mean Unavailable, while 404 and 0 become Decoding
// with the status as text. The decoding text "gzip" is singled out as Decompression. Offline and
// timeout both end as Offline.
INSTANTIATE_TEST_SUITE_P(
    Errors, CatalogRepositoryMapError,
    testing::Values(
        MapCase{
            "unauthorized", lensApp(LensAppErrorCode::unauthorized), {Error::Unauthenticated{}}},
        MapCase{"consent",
                lensApp(LensAppErrorCode::initialProviderLegalConsentRequired),
                {Error::ProviderConsentRequired{}}},
        MapCase{"blocked",
                lensApp(LensAppErrorCode::accountBlocked),
                {Error::AccountBlocked{u"Blocked by support"_s}}},
        MapCase{
            "rateLimited", lensApp(LensAppErrorCode::rateLimited, 30), {Error::RateLimited{30}}},
        MapCase{"rateLimitedNoRetry",
                lensApp(LensAppErrorCode::rateLimited),
                {Error::RateLimited{std::nullopt}}},
        MapCase{"catalogUnavailable",
                lensApp(LensAppErrorCode::catalogUnavailable),
                {Error::Unavailable{}}},
        MapCase{"notConfigured", lensApp(LensAppErrorCode::notConfigured), {Error::Unavailable{}}},
        MapCase{"invalidRequest",
                lensApp(LensAppErrorCode::invalidRequest),
                {Error::Decoding{u"INVALID_REQUEST"_s}}},
        MapCase{"trpc",
                BackendError::trpc(u"FORBIDDEN"_s, u"m"_s, 403),
                {Error::Decoding{u"FORBIDDEN"_s}}},
        MapCase{"http500", BackendError::http(500), {Error::Unavailable{}}},
        MapCase{"http599", BackendError::http(599), {Error::Unavailable{}}},
        MapCase{"http404", BackendError::http(404), {Error::Decoding{u"http 404"_s}}},
        MapCase{"http0", BackendError::http(0), {Error::Decoding{u"http 0"_s}}},
        MapCase{"gzip", BackendError::decoding(u"gzip"_s), {Error::Decompression{}}},
        MapCase{
            "decoding", BackendError::decoding(u"manifest"_s), {Error::Decoding{u"manifest"_s}}},
        MapCase{"offline", BackendError::offline(), {Error::Offline{}}},
        MapCase{"timeout", BackendError::timeout(), {Error::Offline{}}},
        MapCase{"unauthenticated", BackendError::unauthenticated(), {Error::Unauthenticated{}}}),
    [](const auto &info) { return std::string(info.param.name); });

struct ETagCase
{
    QString tag;
    QString digest;
};

class CatalogRepositoryETag : public testing::TestWithParam<ETagCase>
{};

TEST_P(CatalogRepositoryETag, Normalizes)
{
    EXPECT_EQ(CatalogRepository::normalizeETag(GetParam().tag), GetParam().digest);
}

// The rows imply these steps: trim spaces, tabs and no-break spaces, drop a leading "W/", strip
// all quotes at both ends, then lower the case. The prefix is matched in capitals only, so w/"abc"
// loses just its last quote. A newline is not trimmed and shields the quote before it. A tag of
// nothing but quotes gives an empty digest.
INSTANTIATE_TEST_SUITE_P(
    Tags, CatalogRepositoryETag,
    testing::Values(ETagCase{u"W/\"ABC\""_s, u"abc"_s}, ETagCase{u" \t\"abc\"\u00A0"_s, u"abc"_s},
                    ETagCase{u"\"\"ABC\"\""_s, u"abc"_s}, ETagCase{u"w/\"abc\""_s, u"w/\"abc"_s},
                    ETagCase{u" W/abc"_s, u"abc"_s}, ETagCase{u"\"abc\"\n"_s, u"abc\"\n"_s},
                    ETagCase{u"\"\"\""_s, u""_s}),
    TestNames::readable);

} // namespace
