/*
 * Drives the SuperTokens, tRPC and catalog clients over real HTTP against a local test backend,
 * checking what they return and, through the backend's request log, what they sent. Tests steer
 * the server with control operations that create the account, publish a catalog or plant a broken
 * answer. The catalog tests sign in, sync once from nothing and hand the resulting catalog to the
 * next sync, so later steps depend on earlier ones. The cache file in the temporary folder is read
 * through separate cache objects, which shows what reached the disk.
 */
#include "backend/account/AccountRecords.h"
#include "backend/account/SuperTokensClient.h"
#include "backend/catalog/CatalogRepository.h"
#include "backend/catalog/FileCatalogCache.h"
#include "backend/catalog/LiveCatalogAPI.h"
#include "backend/http/BackendError.h"
#include "backend/http/ISO8601Date.h"
#include "backend/session/TRPCClient.h"
#include "core/Sha256.h"
#include "core/UserDefaults.h"
#include "tests/backend/Gzipped.h"
#include "tests/e2e/LoopbackFixture.h"
#include "tests/support/QtPrinters.h"
#include "tests/support/TestNames.h"
#include "tests/support/WaitFor.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace LensBackend;
using namespace Qt::Literals::StringLiterals;
using LensCore::JsonReader;

namespace {

// The sign-in test spells this address and the password out again in its expected body, so a
// change here must be repeated there.
const QString email = u"catalog@optarium.test"_s;
const QString password = u"correct-horse-9"_s;

// The catalog, tRPC and SuperTokens clients against the local test backend.
class ClientsE2E : public LoopbackClient
{
protected:
    // Must stay above `notices`, which takes a path from it during construction. Members are
    // destroyed in reverse order, so the folder is removed after the store is gone.
    QTemporaryDir dir;
    SuperTokensClient superTokens{client};
    TRPCClient trpc{client};
    // Handed to the repository by openRepository(), so a test can load from here the notice that a
    // sync has saved.
    LensCore::NoticeStore notices{
        std::make_shared<LensCore::SettingsUserDefaults>(dir.filePath(u"defaults.ini"_s)),
        u"notice"_s};

    // Creates the account on the server only; a test that needs a session calls signIn() itself.
    void SetUp() override
    {
        backend.control(
            {{u"op"_s, u"createAccount"_s}, {u"email"_s, email}, {u"password"_s, password}});
    }

    // The log accumulates over a test, so callers take last() for the newest request. With nothing
    // logged, last() is undefined and its object empty, which makes a comparison with an expected
    // value fail rather than crash.
    QJsonArray requests(const QString &path)
    {
        return backend.control({{u"op"_s, u"requests"_s}, {u"path"_s, path}})
            .value(u"requests"_s)
            .toArray();
    }

    // The ASSERT macros need a void function and leave only this helper, not the test that called
    // it.
    void signIn()
    {
        const SuperTokensResponse answer =
            TestAsync::waitFor(superTokens.signIn(email, password, std::nullopt));
        ASSERT_EQ(answer.status, u"OK"_s);
        ASSERT_TRUE(TestAsync::waitFor(session->hasSession()));
    }

    // The catalog cache's folder of this installation.
    QString cacheFolder() const
    {
        return FileCatalogCache::directory(config.namespace_, dir.path());
    }

    // A repository over the live catalog service and that folder.
    std::unique_ptr<CatalogRepository> openRepository()
    {
        return std::make_unique<CatalogRepository>(
            std::make_unique<LiveCatalogAPI>(client),
            std::make_unique<FileCatalogCache>(cacheFolder()), notices);
    }
};

TEST_F(ClientsE2E, SignInSendsTheFormFieldsInOrderAndNoEmptyTurnstileHeader)
{
    // A wrong password arrives as a status in a normal answer, not as an exception.
    const SuperTokensResponse wrong =
        TestAsync::waitFor(superTokens.signIn(email, u"wrong"_s, std::nullopt));
    EXPECT_EQ(wrong.status, u"WRONG_CREDENTIALS_ERROR"_s);
    signIn();

    // The path has two logged requests by now, the wrong password and then the right one; last()
    // picks the second.
    const QJsonObject sent = requests(u"/api/auth/signin"_s).last().toObject();
    // The hash covers the raw bytes, so the field order and the lack of spaces matter: the same
    // JSON with the password first would fail.
    const QByteArray expected = R"({"formFields":[{"id":"email","value":"catalog@optarium.test"},)"
                                R"({"id":"password","value":"correct-horse-9"}]})";
    EXPECT_EQ(sent[u"bodySha256"_s].toString(), LensCore::sha256Hex(expected));
    const QJsonObject headers = sent[u"headers"_s].toObject();
    EXPECT_EQ(headers[u"rid"_s].toString(), u"emailpassword"_s);
    EXPECT_FALSE(headers.contains(u"x-turnstile-token"_s));

    const SuperTokensResponse verified = TestAsync::waitFor(superTokens.isEmailVerified());
    EXPECT_EQ(verified.status, u"OK"_s);
    EXPECT_EQ(verified.isVerified, true);
    // Signing out must also drop the local session, which is what hasSession() reports.
    TestAsync::waitFor(superTokens.signOut());
    EXPECT_FALSE(TestAsync::waitFor(session->hasSession()));
}

TEST_F(ClientsE2E, TRPCEnvelopesThroughTheRealServer)
{
    // Shared by the call without a session and the one with it, so the two differ only in their
    // authorization mode.
    const auto me = [](const JsonReader &data) {
        return data.object(TRPCClient::outputKey, MeResponse::read);
    };
    try {
        // Expected to throw. If it returns instead, FAIL() ends the test at once.
        TestAsync::waitFor(trpc.query(u"auth.me"_s, AuthorizationMode::none, me));
        FAIL() << "auth.me answered without a session";
    } catch (const BackendError &e) {
        // The error value is a variant; holding the Trpc alternative shows that the server's error
        // envelope was read, not just that the request failed.
        const auto *error = std::get_if<BackendError::Trpc>(&e.value);
        ASSERT_NE(error, nullptr) << e.description().toStdString();
        EXPECT_EQ(error->code, u"UNAUTHORIZED"_s);
        EXPECT_EQ(error->httpStatus, 401);
    }

    signIn();
    const MeResponse account =
        TestAsync::waitFor(trpc.query(u"auth.me"_s, AuthorizationMode::session, me));
    EXPECT_EQ(account.email, email);

    const RegistrationLegal legal = TestAsync::waitFor(
        trpc.query(u"auth.registrationLegal"_s, AuthorizationMode::none, [](const JsonReader &d) {
            return d.object(TRPCClient::outputKey, RegistrationLegal::read);
        }));
    EXPECT_FALSE(legal.terms.slug.isEmpty());

    const EmailPasswordRegistrationState state = TestAsync::waitFor(
        trpc.mutation(u"auth.emailPasswordRegistrationState"_s, AuthorizationMode::session,
                      [](const JsonReader &d) {
                          return d.object(TRPCClient::outputKey, [](const JsonReader &r) {
                              return readEmailPasswordRegistrationState(r, "status"_L1);
                          });
                      }));
    EXPECT_EQ(state, EmailPasswordRegistrationState::ready);
    const QJsonObject sent =
        requests(u"/api/trpc/auth.emailPasswordRegistrationState"_s).last().toObject();
    // A mutation without input still sends a body, and it must be exactly the one noInputBody()
    // builds.
    EXPECT_EQ(sent[u"bodySha256"_s].toString(), LensCore::sha256Hex(TRPCClient::noInputBody()));

    // A date read by the backend's ISO-8601 rule, through a real tRPC answer.
    const QDateTime scheduled = TestAsync::waitFor(trpc.mutation(
        u"accountDeletion.requestDeletion"_s, AuthorizationMode::session, [](const JsonReader &d) {
            return d.object(TRPCClient::outputKey, [](const JsonReader &r) {
                return decodeISO8601Date(r, "scheduledFor"_L1);
            });
        }));
    // A lower bound leaves room for time passing: a date 30 days after the request is slightly
    // less than 30 days from now, yet above 29. The request stands last because the backend ends
    // the session with it.
    EXPECT_GT(scheduled, QDateTime::currentDateTimeUtc().addDays(29));
}

TEST_F(ClientsE2E, CatalogSyncThenNewVersionThen304)
{
    signIn();
    const QString folder = cacheFolder();
    const std::unique_ptr<CatalogRepository> repository = openRepository();

    // Without a catalog in hand there is nothing to compare with, so the result is an update
    // without a notice.
    const CatalogSyncResult first = TestAsync::waitFor(repository->sync(std::nullopt));
    ASSERT_EQ(first.kind, CatalogSyncResult::Kind::updated);
    EXPECT_EQ(first.notice, std::nullopt);
    EXPECT_EQ(TestAsync::waitFor(repository->sync(first.catalog)).kind,
              CatalogSyncResult::Kind::upToDate);

    backend.control({{u"op"_s, u"publishCatalog"_s}});
    // Passes the first catalog again, so the notice describes the step from that version to the
    // newly published one.
    const CatalogSyncResult second = TestAsync::waitFor(repository->sync(first.catalog));
    ASSERT_EQ(second.kind, CatalogSyncResult::Kind::updated);
    ASSERT_TRUE(second.notice.has_value());
    EXPECT_TRUE(second.notice->hasChanges());
    EXPECT_EQ(notices.load(), second.notice);
    EXPECT_EQ(second.catalog->snapshot.version, first.catalog->snapshot.version + 1);

    // The manifest names another digest, but the artifact is still the one in hand.
    const std::optional<QByteArray> held = FileCatalogCache(folder).read();
    // These bytes go back to the server as the artifact text below and are compared with the file
    // again at the end.
    ASSERT_TRUE(held.has_value());
    backend.control({{u"op"_s, u"publishCatalog"_s},
                     {u"artifactText"_s, QString::fromUtf8(*held)},
                     {u"manifest"_s, QJsonObject{{u"sha256"_s, QString(64, u'0')}}}});
    // The manifest's digest differs from the held one, but the conditional artifact request finds
    // nothing new, so the sync ends as up to date.
    EXPECT_EQ(TestAsync::waitFor(repository->sync(second.catalog)).kind,
              CatalogSyncResult::Kind::upToDate);
    const QJsonObject conditional = requests(backend.control({{u"op"_s, u"catalog"_s}})
                                                 .value(u"manifest"_s)
                                                 .toObject()
                                                 .value(u"artifactPath"_s)
                                                 .toString())
                                        .last()
                                        .toObject();
    // The weak tag carries the digest of the catalog in hand, not the one the manifest names.
    EXPECT_EQ(conditional[u"headers"_s].toObject()[u"if-none-match"_s].toString(),
              u"W/\""_s + second.catalog->sha256 + u"\""_s);
    EXPECT_EQ(FileCatalogCache(folder).read(), held);
}

// A catalog answer that breaks off, from the real server: a cut artifact is a failed
// decompression whatever its last bytes read as, and a cut content coding fails the transfer.
struct CutAnswer
{
    const char *name;
    bool manifest;       // else the artifact
    bool contentEncoded; // sent with Content-Encoding: gzip
    qsizetype chop;      // bytes cut off the end
    CatalogSyncError expected;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// CutAnswer; without it a failing case would be printed as raw bytes.
void PrintTo(const CutAnswer &c, std::ostream *os)
{
    *os << c.name;
}

class CutCatalogAnswer : public ClientsE2E, public ::testing::WithParamInterface<CutAnswer>
{};

TEST_P(CutCatalogAnswer, FailsTheSyncAndKeepsTheCatalog)
{
    signIn();
    const QString folder = cacheFolder();
    const std::unique_ptr<CatalogRepository> repository = openRepository();
    const CatalogSyncResult first = TestAsync::waitFor(repository->sync(std::nullopt));
    ASSERT_EQ(first.kind, CatalogSyncResult::Kind::updated);
    const std::optional<QByteArray> held = FileCatalogCache(folder).read();

    // A new version gives the next sync an artifact to fetch, and the returned manifest names the
    // path where the fault is planted.
    const QJsonObject published = backend.control({{u"op"_s, u"publishCatalog"_s}});
    const QJsonObject manifest = published.value(u"manifest"_s).toObject();
    const CutAnswer &c = GetParam();
    // The artifact as the backend sends it is a gzip file; a content coding wraps the
    // manifest's JSON or the artifact's the same way.
    QByteArray body =
        gzipped(c.manifest ? QJsonDocument(manifest).toJson(QJsonDocument::Compact) : *held);
    // Cut after compression. A gzip file ends in an 8-byte trailer, so a chop of 3 leaves the
    // compressed data whole, while 4,000 reaches into it. chop() empties a shorter array, so the
    // artifact has to compress to more than that.
    body.chop(c.chop);
    QJsonObject headers;
    // With this header the gzip layer belongs to the transfer and is undone there; without it the
    // gzip file is the payload, which the catalog code unpacks itself.
    if (c.contentEncoded)
        headers.insert(u"Content-Encoding"_s, u"gzip"_s);
    backend.control({{u"op"_s, u"fault"_s},
                     {u"path"_s, c.manifest ? u"/api/lens-app/catalog/manifest"_s
                                            : manifest.value(u"artifactPath"_s).toString()},
                     {u"status"_s, 200},
                     {u"bodyBase64"_s, QString::fromLatin1(body.toBase64())},
                     {u"contentType"_s, c.manifest ? u"application/json"_s : u"application/gzip"_s},
                     {u"headers"_s, headers}});

    // The planted status is 200, so the failure can come only from the body, and it is returned as
    // a result instead of thrown.
    const CatalogSyncResult second = TestAsync::waitFor(repository->sync(first.catalog));
    EXPECT_EQ(second.kind, CatalogSyncResult::Kind::failed);
    EXPECT_EQ(second.error, c.expected);
    EXPECT_EQ(FileCatalogCache(folder).read(), held);
}

const CatalogSyncError cutArtifact{CatalogSyncError::Decompression{}};
// A broken transfer is reported with status 0 in its text, although the planted answer says 200.
const CatalogSyncError failedTransfer{CatalogSyncError::Decoding{u"http 0"_s}};

INSTANTIATE_TEST_SUITE_P(
    Answers, CutCatalogAnswer,
    ::testing::Values(CutAnswer{"artifactInData", false, false, 4'000, cutArtifact},
                      CutAnswer{"artifactInTrailer", false, false, 3, cutArtifact},
                      CutAnswer{"encodedArtifact", false, true, 5, failedTransfer},
                      CutAnswer{"encodedManifest", true, true, 5, failedTransfer}),
    TestNames::readable);

} // namespace
