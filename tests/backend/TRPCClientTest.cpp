/*
 * Checks how procedure calls become HTTP requests and how answers are unwrapped, without sending
 * anything. The request tests build a `TRPCClient` over `makeClient` and compare the requests it
 * returns. The decode tests give the static `decodeResult` a byte string and a reader, which
 * receives the `data` object and takes the output from it. Failures are compared by their decoding
 * text, either the path of the value at fault or a general name.
 */
#include "backend/session/TRPCClient.h"

#include "backend/account/AccountRecords.h"
#include "backend/http/ISO8601Date.h"
#include "backend/session/InMemorySecureStore.h"
#include "tests/support/QtPrinters.h"

#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonObject>

using namespace LensBackend;
using namespace Qt::Literals::StringLiterals;
using namespace std::chrono_literals;
using LensCore::JsonReader;

namespace {

BackendClient makeClient()
{
    const BackendConfig config = BackendConfig::fromString(u"http://localhost:8080"_s);
    auto session = std::make_shared<SessionManager>(config, std::make_shared<InMemorySecureStore>(),
                                                    nullptr, u"test"_s, LensCore::systemClock);
    return BackendClient(config, nullptr, session, u"test"_s);
}

TEST(TRPCClientRequest, MutationWithoutInputSendsTheFixedBody)
{
    const TRPCClient trpc(makeClient());
    // 45 is the length of the literal below: 13 bytes through the first comma and 32 from `"meta"`
    // to the last brace.
    EXPECT_EQ(TRPCClient::noInputBody().size(), 45);
    // `{}` gives an empty optional, not a JSON null, so both calls count as having no input.
    for (const HTTPRequest &r : {trpc.mutationRequest(u"auth.acceptInitialProviderLegal"_s, {}),
                                 trpc.mutationRequest(u"auth.x"_s, std::nullopt)}) {
        EXPECT_EQ(r.method, "POST");
        EXPECT_EQ(r.body, QByteArray(R"({"json":null,"meta":{"values":["undefined"]}})"));
        EXPECT_EQ(r.headers.value("content-type"), QByteArray("application/json"));
        EXPECT_EQ(r.timeout, 60s);
    }
    EXPECT_EQ(trpc.mutationRequest(u"auth.x"_s, {}).url,
              QUrl(u"http://localhost:8080/api/trpc/auth.x"_s));
}

TEST(TRPCClientRequest, MutationInputIsSortedCompactAndKeepsSlashes)
{
    const TRPCClient trpc(makeClient());
    // The keys go in as zeta, path, nested and come out sorted, inner object included. The null
    // member `a` is written, not dropped, and no `meta` is added.
    const QJsonObject input{{u"zeta"_s, 1},
                            {u"path"_s, u"a/b"_s},
                            {u"nested"_s, QJsonObject{{u"b"_s, true}, {u"a"_s, QJsonValue()}}}};
    EXPECT_EQ(trpc.mutationRequest(u"auth.x"_s, QJsonValue(input)).body,
              QByteArray(R"({"json":{"nested":{"a":null,"b":true},"path":"a/b","zeta":1}})"));
}

TEST(TRPCClientRequest, QueryCarriesTheInputOnlyWhenPresent)
{
    const TRPCClient trpc(makeClient());
    const HTTPRequest bare = trpc.queryRequest(u"auth.me"_s, std::nullopt);
    EXPECT_EQ(bare.method, "GET");
    EXPECT_EQ(bare.url.toEncoded(), QByteArray("http://localhost:8080/api/trpc/auth.me"));
    EXPECT_TRUE(bare.body.isEmpty());
    EXPECT_FALSE(bare.headers.contains("Content-Type"));
    EXPECT_EQ(bare.timeout, 60s);

    const HTTPRequest withInput =
        trpc.queryRequest(u"auth.me"_s, QJsonValue(QJsonObject{{u"id"_s, u"a/b"_s}}));
    // The input is wrapped in a `json` object and fully escaped, so the slash of `a/b` appears as
    // %2F.
    EXPECT_EQ(withInput.url.toEncoded(),
              QByteArray("http://localhost:8080/api/trpc/auth.me?input="
                         "%7B%22json%22%3A%7B%22id%22%3A%22a%2Fb%22%7D%7D"));
}

TEST(TRPCClientRequest, UnencodableInputFailsBeforeSending)
{
    const TRPCClient trpc(makeClient());
    // JSON has no NaN, and Qt's own writer would put null in its place, so the input has to be
    // refused explicitly.
    const QJsonValue nan(std::numeric_limits<double>::quiet_NaN());
    EXPECT_THROW(
        {
            try {
                trpc.mutationRequest(u"auth.x"_s, QJsonValue(QJsonObject{{u"n"_s, nan}}));
            } catch (const BackendError &e) {
                EXPECT_EQ(e, BackendError::decoding(u"trpc.input"_s));
                // Thrown again so that EXPECT_THROW sees it; the handler only checks which error
                // it is.
                throw;
            }
        },
        BackendError);
}

struct ResultCase
{
    const char *name;
    QByteArray body;
    QString error; // the decoding text; empty with `ok`
    // Not implied by an empty `error`: a top-level array fails with an empty path.
    bool ok = false;
};

struct Intent
{
    QString intentId;
    QDateTime expiresAt;
};

Intent readIntent(const JsonReader &data)
{
    return data.object(TRPCClient::outputKey, [](const JsonReader &r) {
        // Braces evaluate left to right, so `intentId` is read first. The `missingKey` case relies
        // on it: its `expiresAt` is bad as well, yet the id is what gets reported.
        return Intent{r.text("intentId"_L1), decodeISO8601Date(r, "expiresAt"_L1)};
    });
}

class TRPCClientDecode : public testing::TestWithParam<ResultCase>
{};

TEST_P(TRPCClientDecode, NamesWhatFailed)
{
    const ResultCase &c = GetParam();
    auto read = readIntent;
    try {
        const Intent intent = TRPCClient::decodeResult(c.body, read);
        EXPECT_TRUE(c.ok) << "decoded " << c.name;
        EXPECT_EQ(intent.intentId, u"i1"_s);
        // This is 2025-03-01T10:20:30.123Z in milliseconds since the epoch; the fraction must
        // survive.
        EXPECT_EQ(intent.expiresAt.toMSecsSinceEpoch(), 1740824430123);
    } catch (const BackendError &e) {
        EXPECT_FALSE(c.ok) << e.description().toStdString();
        EXPECT_EQ(e, BackendError::decoding(c.error));
    }
}

// A missing and a null output are reported at the same path. A wrong type names its key, but a
// string that is not a full date falls under the general `trpc.result`, like a body that is not
// JSON.
INSTANTIATE_TEST_SUITE_P(
    Bodies, TRPCClientDecode,
    testing::Values(
        ResultCase{
            "ok",
            R"({"result":{"data":{"json":{"intentId":"i1","expiresAt":"2025-03-01T10:20:30.123Z"},"meta":{"v":1}},"x":1}})",
            {},
            true},
        ResultCase{"wrongType", R"({"result":{"data":{"json":{"intentId":"i1","expiresAt":5}}}})",
                   u"result.data.json.expiresAt"_s},
        ResultCase{"missingKey", R"({"result":{"data":{"json":{"expiresAt":"x"}}}})",
                   u"result.data.json.intentId"_s},
        ResultCase{"nullOutput", R"({"result":{"data":{"json":null}}})", u"result.data.json"_s},
        ResultCase{"missingJson", R"({"result":{"data":{}}})", u"result.data.json"_s},
        ResultCase{"noResult", R"({"error":{}})", u"result"_s},
        ResultCase{"topLevelArray", R"([1,2])", QString()},
        ResultCase{"notJson", "<html>", u"trpc.result"_s},
        ResultCase{"emptyBody", "", u"trpc.result"_s},
        ResultCase{"dateOnly",
                   R"({"result":{"data":{"json":{"intentId":"i1","expiresAt":"2025-03-01"}}}})",
                   u"trpc.result"_s}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(TRPCClientDecode, OptionalOutputReadsNullAsAbsent)
{
    auto read = [](const JsonReader &data) {
        // The same null fails in the `nullOutput` case, which reads with `object`; here it means
        // no value.
        return data.optObject(TRPCClient::outputKey, MeResponse::read);
    };
    EXPECT_EQ(TRPCClient::decodeResult(QByteArray(R"({"result":{"data":{"json":null}}})"), read),
              std::nullopt);
    auto list = [](const JsonReader &data) {
        return data.objectList(TRPCClient::outputKey, SocialProvider::read);
    };
    try {
        TRPCClient::decodeResult(
            QByteArray(R"({"result":{"data":{"json":[{"id":"a","name":"A"},{"id":"b"}]}}})"), list);
        FAIL();
    } catch (const BackendError &e) {
        // List positions count from zero: the second item lacks its name, hence `1.name`.
        EXPECT_EQ(e, BackendError::decoding(u"result.data.json.1.name"_s));
    }
}

} // namespace
