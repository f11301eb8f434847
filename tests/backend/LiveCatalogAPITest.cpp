/*
 * Runs catalog manifest reads and artifact downloads over real HTTP against a scripted loopback
 * server. A test gives LoopbackBackend a reply, builds a LiveCatalogAPI on its client and blocks
 * on the coroutine with waitFor; failureOf does the same where a BackendError is expected. The
 * broken-artifact table separates data that cannot be read as gzip from data that inflates past
 * the size limit. Two more tables call resolveArtifactURL and parseVersionHeader directly, with no
 * server, to pin down which paths and version texts are accepted.
 */
#include "backend/catalog/LiveCatalogAPI.h"

#include "backend/http/BackendError.h"
#include "tests/backend/Gzipped.h"
#include "tests/backend/LoopbackBackend.h"
#include "tests/support/QtPrinters.h"
#include "tests/support/TestNames.h"

#include <gtest/gtest.h>

#include <functional>

using namespace LensBackend;
using namespace Qt::Literals::StringLiterals;

namespace {

// Runs the task to its end and returns the BackendError it threw, so a test can compare errors
// with EXPECT_EQ. Only BackendError is caught; another exception type leaves this function and
// fails the test through GoogleTest.
template <typename T>
BackendError failureOf(QCoro::Task<T> task)
{
    try {
        TestAsync::waitFor(std::move(task));
    } catch (const BackendError &e) {
        return e;
    }
    // ADD_FAILURE marks the test failed but does not leave the function, so a value must still be
    // returned. Status -1 is no real HTTP status and so matches no expected error.
    ADD_FAILURE() << "no failure";
    return BackendError::http(-1);
}

const QByteArray manifestBody =
    R"({"registryKey":"global_optarium","version":7,"schemaVersion":2,"sha256":"ABC",)"
    R"("byteSize":10,"publishedAt":"2025-03-01T10:20:30Z","artifactPath":"/a.json.gz",)"
    R"("recordCounts":{"manufacturers":1,"series":2,"definitions":3,"sources":4}})";

TEST(LiveCatalogAPI, ManifestIsReadWithTheSessionToken)
{
    LoopbackBackend backend([](const LoopbackServer::Request &) {
        return LoopbackServer::Reply{200, {}, manifestBody};
    });
    LiveCatalogAPI api(backend.client);
    const LensAppCatalogManifest manifest = TestAsync::waitFor(api.manifest());
    EXPECT_EQ(manifest.sha256, u"ABC"_s);
    EXPECT_EQ(manifest.recordCounts, (LensCore::CatalogCounts{1, 2, 3, 4}));
    // The trailing Z makes the time UTC: 10:20:30 is 37,230 seconds after midnight, giving
    // 1740824430 seconds, or that times 1000 in milliseconds.
    EXPECT_EQ(manifest.publishedAt.toMSecsSinceEpoch(), 1740824430000);
    EXPECT_EQ(manifest.artifactPath, u"/a.json.gz"_s);
    // ASSERT rather than EXPECT, because the lines below index the first request and must not run
    // on an empty list.
    ASSERT_EQ(backend.server.requests().size(), 1);
    EXPECT_EQ(backend.server.requests()[0].target, "/api/lens-app/catalog/manifest");
    // access-1 is the access token that LoopbackBackend saves into the session when it is
    // constructed.
    EXPECT_EQ(backend.server.requests()[0].header("Authorization"), QByteArray("Bearer access-1"));
}

class LiveCatalogAPIManifest : public testing::TestWithParam<QByteArray>
{};

TEST_P(LiveCatalogAPIManifest, UndecodableBodyFailsAsManifest)
{
    LoopbackBackend backend([](const LoopbackServer::Request &) {
        return LoopbackServer::Reply{200, {}, GetParam()};
    });
    LiveCatalogAPI api(backend.client);
    EXPECT_EQ(failureOf(api.manifest()), BackendError::decoding(u"manifest"_s));
}

// Each body but the last breaks one thing in the valid manifest: a required field removed, a
// number sent as a string, a date without its time. The replacements work on a copy, as
// manifestBody is const and shared with the first test.
INSTANTIATE_TEST_SUITE_P(
    Bodies, LiveCatalogAPIManifest,
    testing::Values(
        QByteArray(manifestBody).replace(R"("publishedAt":"2025-03-01T10:20:30Z",)", ""),
        QByteArray(manifestBody).replace(R"("byteSize":10)", R"("byteSize":"10")"),
        QByteArray(manifestBody).replace("2025-03-01T10:20:30Z", "2025-03-01"),
        QByteArray("not json")),
    TestNames::readable);

// An HTTP error status has to reach the caller as it is, not turned into the manifest decoding
// error that the unreadable body "down" would give.
TEST(LiveCatalogAPI, ManifestKeepsTheBackendsError)
{
    LoopbackBackend backend([](const LoopbackServer::Request &) {
        return LoopbackServer::Reply{503, {}, "down"};
    });
    LiveCatalogAPI api(backend.client);
    EXPECT_EQ(failureOf(api.manifest()), BackendError::http(503));
}

TEST(LiveCatalogAPI, ConditionalDownloadAndHeaders)
{
    const QByteArray json = R"({"registryKey":"global_optarium"})";
    LoopbackBackend backend([&json](const LoopbackServer::Request &r) {
        // The handler picks its reply by the presence of If-None-Match alone, so one server plays
        // both the first download and the repeat.
        if (r.header("If-None-Match"))
            return LoopbackServer::Reply{304, {}, "ignored body"};
        return LoopbackServer::Reply{
            200,
            {{"x-optarium-sha256", "AbC"}, {"ETag", "W/\"abc\""}, {"X-Optarium-Version", "+12"}},
            gzipped(json)};
    });
    LiveCatalogAPI api(backend.client);

    // With no known value the request carries no If-None-Match. The result holds the unzipped
    // JSON, the hash and ETag exactly as sent, and the version header +12 read as 12.
    const CatalogDownload fresh = TestAsync::waitFor(api.downloadArtifact(u"/a.json.gz"_s, {}));
    EXPECT_EQ(fresh, CatalogDownload::artifact(json, u"AbC"_s, u"W/\"abc\""_s, 12));
    EXPECT_FALSE(backend.server.requests()[0].header("If-None-Match").has_value());
    EXPECT_EQ(backend.server.requests()[0].target, "/a.json.gz");

    // The bare abc passed here goes out as the weak tag W/"abc". The 304 gives notModified, and
    // the body sent along with it plays no part in the result.
    EXPECT_EQ(TestAsync::waitFor(api.downloadArtifact(u"/a.json.gz"_s, u"abc"_s)),
              CatalogDownload::notModified());
    EXPECT_EQ(backend.server.requests()[1].header("If-None-Match"), QByteArray("W/\"abc\""));
}

// A body that is not gzip is passed through as it came. Missing headers leave their fields unset,
// and an unreadable version such as 12a leaves the version unset without failing the download.
TEST(LiveCatalogAPI, PlainBodyIsTakenUnchanged)
{
    LoopbackBackend backend([](const LoopbackServer::Request &) {
        return LoopbackServer::Reply{200, {{"X-Optarium-Version", "12a"}}, "{\"plain\":1}"};
    });
    LiveCatalogAPI api(backend.client);
    EXPECT_EQ(TestAsync::waitFor(api.downloadArtifact(u"/a.json"_s, {})),
              CatalogDownload::artifact("{\"plain\":1}", {}, {}, {}));
}

TEST(LiveCatalogAPI, UnreadableGzipFailsAsGzip)
{
    // The first body is just the two bytes that mark a gzip stream. The second is a valid stream
    // without its eight-byte trailer and the last byte of compressed data.
    for (const QByteArray &body : {QByteArray("\x1F\x8B", 2), gzipped("{}").chopped(9)}) {
        LoopbackBackend backend([&body](const LoopbackServer::Request &) {
            return LoopbackServer::Reply{200, {}, body};
        });
        LiveCatalogAPI api(backend.client);
        EXPECT_EQ(failureOf(api.downloadArtifact(u"/a.json.gz"_s, {})),
                  BackendError::decoding(LiveCatalogAPI::gzipFailure));
    }
}

// A catalog-like artifact, gzip as the backend sends it.
QByteArray artifactJson()
{
    // Adds objects until the text reaches 150,000 bytes. The ids jump about (0, 7919, 15838, and
    // 2944 at i = 13), which keeps the text from compressing to almost nothing; the cut at 10,000
    // bytes must still fall inside the compressed data. An object takes at least 19 bytes, so i
    // stays below 8,000 and i * 7919 fits in an int.
    QByteArray out = "{\"definitions\":[";
    for (int i = 0; out.size() < 150'000; ++i)
        out += "{\"id\":" + QByteArray::number(i * 7919 % 100'003) +
               ",\"focal\":" + QByteArray::number(i % 300) + "},";
    // Drops the comma after the last object, which would make the JSON invalid.
    out.chop(1);
    return out + "]}";
}

// One damaged download and the error it must give. The body is a function, so the artifact is
// built when its test runs and not while the table is being set up.
struct BrokenArtifact
{
    const char *name;
    std::function<QByteArray()> body;
    QString expected; // the payload of the decoding error
};

// GoogleTest finds this overload by argument-dependent lookup and prints a case by its name.
void PrintTo(const BrokenArtifact &c, std::ostream *os)
{
    *os << c.name;
}

class LiveCatalogAPIBrokenArtifact : public testing::TestWithParam<BrokenArtifact>
{};

// The last four bytes of a cut member are not its size: only data that inflates past the
// limit makes an artifact too large.
TEST_P(LiveCatalogAPIBrokenArtifact, TooLargeOnlyWhenItsDataInflatesPastTheLimit)
{
    const QByteArray body = GetParam().body();
    LoopbackBackend backend([&body](const LoopbackServer::Request &) {
        return LoopbackServer::Reply{200, {}, body};
    });
    LiveCatalogAPI api(backend.client);
    EXPECT_EQ(failureOf(api.downloadArtifact(u"/a.json.gz"_s, {})),
              BackendError::decoding(GetParam().expected));
}

QByteArray wholeArtifact()
{
    return gzipped(artifactJson());
}

// The first `keep` bytes of the artifact; negative: all but that many.
QByteArray cutTo(qsizetype keep)
{
    // If the artifact had 20,000 bytes, cutTo(-6) would keep 19,994: the four size bytes and two
    // of the four CRC bytes are lost. A keep of 0 returns everything, and so does one beyond the
    // size, since left() stops at the end.
    const QByteArray whole = wholeArtifact();
    return whole.left(keep > 0 ? keep : whole.size() + keep);
}

// A megabyte more than the limit.
QByteArray oversized()
{
    // Built once and kept, because several cases use it and compressing that much data is slow.
    // Callers get their own QByteArray, so a case that edits its trailer leaves the kept one
    // unchanged.
    static const QByteArray body =
        gzipped(QByteArray(LiveCatalogAPI::maxArtifactBytes + 1024 * 1024, ' '));
    return body;
}

INSTANTIATE_TEST_SUITE_P(
    Bodies, LiveCatalogAPIBrokenArtifact,
    testing::Values(
        BrokenArtifact{"cutInHeader", [] { return cutTo(6); }, LiveCatalogAPI::gzipFailure},
        BrokenArtifact{"cutAfterHeader", [] { return cutTo(18); }, LiveCatalogAPI::gzipFailure},
        BrokenArtifact{"cutEarlyInData", [] { return cutTo(1'000); }, LiveCatalogAPI::gzipFailure},
        BrokenArtifact{"cutMidData", [] { return cutTo(10'000); }, LiveCatalogAPI::gzipFailure},
        BrokenArtifact{"cutLateInData", [] { return cutTo(-20); }, LiveCatalogAPI::gzipFailure},
        BrokenArtifact{"cutInCrc", [] { return cutTo(-6); }, LiveCatalogAPI::gzipFailure},
        BrokenArtifact{"cutInSize", [] { return cutTo(-1); }, LiveCatalogAPI::gzipFailure},
        BrokenArtifact{"corruptData",
                       [] {
                           // Overwrites the 40 bytes from 100 to 139, inside the compressed data,
                           // and leaves the header and trailer as they were.
                           QByteArray body = wholeArtifact();
                           for (qsizetype i = 100; i < 140; ++i)
                               body[i] = char(0xFF);
                           return body;
                       },
                       LiveCatalogAPI::gzipFailure},
        BrokenArtifact{"trailerAnnouncesTooMuch",
                       [] {
                           // The size field is little-endian, so these bytes announce
                           // 2,147,483,647. The data still inflates to only about 150,000 bytes,
                           // so the mismatch is a gzip failure and not an oversized artifact.
                           QByteArray body = wholeArtifact();
                           body.replace(body.size() - 4, 4, "\xff\xff\xff\x7f");
                           return body;
                       },
                       LiveCatalogAPI::gzipFailure},
        BrokenArtifact{"tooLarge", oversized, LiveCatalogAPI::tooLarge},
        BrokenArtifact{"tooLargeTrailerForged",
                       [] {
                           // The reverse case: the trailer announces 0 bytes while the data
                           // inflates past the limit, so a check that trusted the trailer would
                           // miss it.
                           QByteArray body = oversized();
                           body.replace(body.size() - 4, 4, QByteArray(4, '\0'));
                           return body;
                       },
                       LiveCatalogAPI::tooLarge},
        // What arrived already holds more than the limit, cut or not.
        BrokenArtifact{"tooLargeAndCut", [] { return oversized().chopped(12); },
                       LiveCatalogAPI::tooLarge}),
    TestNames::readable);

TEST(LiveCatalogAPI, RefusedPathSendsNothing)
{
    // No handler is needed, as the paths must be refused before a request is made. The check after
    // the loop covers all three at once.
    LoopbackBackend backend;
    LiveCatalogAPI api(backend.client);
    for (const QString &path : {u"//evil.example/a"_s, u"a.json"_s, u""_s}) {
        EXPECT_EQ(failureOf(api.downloadArtifact(path, {})),
                  BackendError::decoding(u"artifactPath"_s));
    }
    EXPECT_TRUE(backend.server.requests().isEmpty());
}

struct AddressCase
{
    const char *base;
    const char *path;
    const char *address; // empty: refused
};

class LiveCatalogAPIAddress : public testing::TestWithParam<AddressCase>
{};

TEST_P(LiveCatalogAPIAddress, StaysOnTheConfiguredHost)
{
    const BackendConfig config = BackendConfig::fromString(QString::fromLatin1(GetParam().base));
    EXPECT_EQ(
        LiveCatalogAPI::resolveArtifactURL(config, QString::fromLatin1(GetParam().path)).toString(),
        QString::fromLatin1(GetParam().address));
}

// Host case is normalised, while port, IPv6 brackets and query survive. A path starting with two
// slashes names its own host under URL rules, so resolving it would leave the configured one.
// Paths without a leading slash or with a raw space are refused too.
INSTANTIATE_TEST_SUITE_P(
    Paths, LiveCatalogAPIAddress,
    testing::Values(AddressCase{"https://api.example.com", "/v/a.json.gz",
                                "https://api.example.com/v/a.json.gz"},
                    AddressCase{"https://API.Example.com", "/a", "https://api.example.com/a"},
                    AddressCase{"http://localhost:8080", "/a?x=1", "http://localhost:8080/a?x=1"},
                    AddressCase{"http://[::1]:8080", "/a", "http://[::1]:8080/a"},
                    AddressCase{"https://api.example.com", "//evil.example/a", ""},
                    AddressCase{"https://api.example.com", "a", ""},
                    AddressCase{"https://api.example.com", "", ""},
                    AddressCase{"https://api.example.com", "/a b", ""}),
    TestNames::readable);

struct VersionCase
{
    const char *text;
    std::optional<qint64> version;
};

class LiveCatalogAPIVersion : public testing::TestWithParam<VersionCase>
{};

TEST_P(LiveCatalogAPIVersion, WholeDecimalOnly)
{
    EXPECT_EQ(LiveCatalogAPI::parseVersionHeader(GetParam().text), GetParam().version);
}

// One leading sign is allowed, but digits must follow it and fill the rest of the text. The
// largest 64-bit value is read; one more gives no version rather than a clamped or wrapped number.
INSTANTIATE_TEST_SUITE_P(
    Texts, LiveCatalogAPIVersion,
    testing::Values(VersionCase{"12", 12}, VersionCase{"+12", 12}, VersionCase{"-3", -3},
                    VersionCase{"9223372036854775807", INT64_MAX},
                    VersionCase{"9223372036854775808", std::nullopt},
                    VersionCase{"12a", std::nullopt}, VersionCase{"", std::nullopt},
                    VersionCase{"+", std::nullopt}, VersionCase{"+-1", std::nullopt},
                    VersionCase{" 12", std::nullopt}),
    TestNames::readable);

} // namespace
