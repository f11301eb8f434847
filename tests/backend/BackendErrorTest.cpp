/*
 * Checks how a failed backend call becomes a BackendError. An exception from the transport goes
 * through BackendError::transport; a reply that did arrive goes through BackendClient::validate,
 * which returns it or throws. Both are driven by tables whose rows pair an input with the error it
 * must give, compared by BackendError's own equality. Two plain tests cover the description text
 * and the connectivity flag. The inputs are built by hand, so no server is involved.
 */
#include "backend/http/BackendError.h"
#include "backend/http/HTTPTransport.h"
#include "backend/session/BackendClient.h"
#include "tests/backend/BackendTestSupport.h"
#include "tests/support/TestNames.h"

#include <gtest/gtest.h>

#include <stdexcept>

using namespace LensBackend;
using namespace Qt::Literals::StringLiterals;

namespace {

struct TransportCase
{
    const char *name;
    std::exception_ptr error;
    BackendError expected;
};

// GoogleTest finds this overload by argument-dependent lookup when it prints a parameter; without
// it the struct, which has no stream operator, would show as raw bytes.
void PrintTo(const TransportCase &c, std::ostream *os)
{
    *os << c.name;
}

class BackendErrorTransport : public ::testing::TestWithParam<TransportCase>
{};

TEST_P(BackendErrorTransport, MapsToTypedError)
{
    EXPECT_EQ(BackendError::transport(GetParam().error), GetParam().expected);
}

std::exception_ptr urlError(URLError::Code code)
{
    // Packs the error without throwing it, so a table row can hold the same kind of pointer that
    // std::current_exception() gives inside a catch block.
    return std::make_exception_ptr(URLError{code});
}

using C = URLError::Code;
// A timeout keeps its own error, while missing network, failed lookup, unreachable host and
// disallowed data or roaming become offline. Cancellation, a bad reply, a TLS failure and a
// foreign exception such as runtime_error share http(0). A BackendError already in the pointer
// must come back unchanged, not flattened to http(0).
INSTANTIATE_TEST_SUITE_P(
    Errors, BackendErrorTransport,
    ::testing::Values(
        TransportCase{"timedOut", urlError(C::timedOut), BackendError::timeout()},
        TransportCase{"notConnected", urlError(C::notConnectedToInternet), BackendError::offline()},
        TransportCase{"connectionLost", urlError(C::networkConnectionLost),
                      BackendError::offline()},
        TransportCase{"cannotFindHost", urlError(C::cannotFindHost), BackendError::offline()},
        TransportCase{"cannotConnect", urlError(C::cannotConnectToHost), BackendError::offline()},
        TransportCase{"dnsFailed", urlError(C::dnsLookupFailed), BackendError::offline()},
        TransportCase{"dataNotAllowed", urlError(C::dataNotAllowed), BackendError::offline()},
        TransportCase{"roamingOff", urlError(C::internationalRoamingOff), BackendError::offline()},
        TransportCase{"cancelled", urlError(C::cancelled), BackendError::http(0)},
        TransportCase{"badServerResponse", urlError(C::badServerResponse), BackendError::http(0)},
        TransportCase{"tls", urlError(C::secureConnectionFailed), BackendError::http(0)},
        TransportCase{"otherError", std::make_exception_ptr(std::runtime_error("x")),
                      BackendError::http(0)},
        TransportCase{"backendError", std::make_exception_ptr(BackendError::unauthenticated()),
                      BackendError::unauthenticated()}),
    TestNames::readable);

TEST(BackendError, DescriptionKeepsServerTextAsItIs)
{
    // Server text may contain QString place markers. With chained arg() calls a later argument
    // would replace the %1 inside "50%1 off"; the description has to keep it.
    EXPECT_EQ(BackendError::lensApp({LensAppErrorCode::rateLimited, u"50%1 off"_s, {}}, 429)
                  .description(),
              u"lensApp(RATE_LIMITED, 50%1 off, 429)"_s);
    EXPECT_EQ(BackendError::trpc(u"FORBIDDEN"_s, u"%1 denied"_s, 403).description(),
              u"trpc(FORBIDDEN, %1 denied, 403)"_s);
    // 4294967699 is 2^32 + 403, so a status squeezed into 32 bits would print as 403.
    EXPECT_EQ(BackendError::trpc(u"FORBIDDEN"_s, u"m"_s, 4294967699).description(),
              u"trpc(FORBIDDEN, m, 4294967699)"_s);
}

TEST(BackendError, ConnectivityIsOfflineOrTimeout)
{
    EXPECT_TRUE(BackendError::offline().isConnectivity());
    EXPECT_TRUE(BackendError::timeout().isConnectivity());
    // A cancelled request also maps to http(0), so this value must not count as lost connectivity.
    EXPECT_FALSE(BackendError::http(0).isConnectivity());
    EXPECT_FALSE(BackendError::unauthenticated().isConnectivity());
}

struct ValidateCase
{
    const char *name;
    int status;
    QByteArray body;
    std::optional<BackendError> expected; // absent: the response passes
};

void PrintTo(const ValidateCase &c, std::ostream *os)
{
    *os << c.name;
}

class ResponseValidation : public ::testing::TestWithParam<ValidateCase>
{};

TEST_P(ResponseValidation, StatusAndBodyDecide)
{
    HTTPResult result;
    result.response.status = GetParam().status;
    result.body = GetParam().body;
    try {
        const HTTPResult passed = BackendClient::validate(result);
        EXPECT_FALSE(GetParam().expected) << "passed";
        EXPECT_EQ(passed.body, GetParam().body);
    } catch (const BackendError &error) {
        // ASSERT leaves the test when no error was expected, before the next line would read the
        // empty optional.
        ASSERT_TRUE(GetParam().expected) << error.description().toStdString();
        EXPECT_EQ(error, *GetParam().expected);
    }
}

const LensAppError rateLimited{LensAppErrorCode::rateLimited, u"Slow down"_s, 30};

// The rows fix the order in which a failing body is read. A flat object with a known code wins;
// otherwise the error.json envelope is tried; after that the HTTP status decides, with 401 giving
// unauthenticated. The envelope's httpStatus replaces the reply's, so a 500 carrying 429 gives
// 429; without one the reply's 400 stays. An envelope without data falls back to http(400).
INSTANTIATE_TEST_SUITE_P(
    Bodies, ResponseValidation,
    ::testing::Values(
        ValidateCase{"ok", 200, "{}", std::nullopt},
        ValidateCase{"noContent", 204, "", std::nullopt},
        ValidateCase{"notModified", 304, "", std::nullopt},
        ValidateCase{
            "trpcEnvelopeOn200IsNotRead", 200,
            R"({"error":{"json":{"message":"m","data":{"code":"FORBIDDEN","httpStatus":403}}}})",
            std::nullopt},
        ValidateCase{"lensAppWithRetry", 429,
                     R"({"code":"RATE_LIMITED","message":"Slow down","retryAfterSeconds":30})",
                     BackendError::lensApp(rateLimited, 429)},
        ValidateCase{"lensAppRetryNull", 429,
                     R"({"code":"RATE_LIMITED","message":"m","retryAfterSeconds":null,"x":1})",
                     BackendError::lensApp({LensAppErrorCode::rateLimited, u"m"_s, {}}, 429)},
        ValidateCase{"lensApp403", 403, R"({"code":"ACCOUNT_BLOCKED","message":"m"})",
                     BackendError::lensApp({LensAppErrorCode::accountBlocked, u"m"_s, {}}, 403)},
        ValidateCase{"lensApp401", 401, R"({"code":"UNAUTHORIZED","message":"m"})",
                     BackendError::lensApp({LensAppErrorCode::unauthorized, u"m"_s, {}}, 401)},
        ValidateCase{"unknownCodeFallsToStatus", 400, R"({"code":"NOPE","message":"m"})",
                     BackendError::http(400)},
        ValidateCase{
            "unknownCodeThenTrpc", 400,
            R"({"code":"NOPE","message":"m","error":{"json":{"message":"t","data":{"code":"BAD_REQUEST"}}}})",
            BackendError::trpc(u"BAD_REQUEST"_s, u"t"_s, 400)},
        ValidateCase{
            "trpcOwnStatus", 500,
            R"({"error":{"json":{"message":"Too many","data":{"code":"TOO_MANY_REQUESTS","httpStatus":429}}}})",
            BackendError::trpc(u"TOO_MANY_REQUESTS"_s, u"Too many"_s, 429)},
        ValidateCase{
            "trpcStatusBeyond32Bits", 403,
            R"({"error":{"json":{"message":"m","data":{"code":"FORBIDDEN","httpStatus":4294967699}}}})",
            BackendError::trpc(u"FORBIDDEN"_s, u"m"_s, 4294967699)},
        ValidateCase{
            "trpcStatusLargest", 403,
            R"({"error":{"json":{"message":"m","data":{"code":"FORBIDDEN","httpStatus":9223372036854775807}}}})",
            BackendError::trpc(u"FORBIDDEN"_s, u"m"_s, 9223372036854775807)},
        ValidateCase{"trpcWithoutData", 400, R"({"error":{"json":{"message":"m"}}})",
                     BackendError::http(400)},
        ValidateCase{"emptyBody401", 401, "", BackendError::unauthenticated()},
        ValidateCase{"html500", 500, "<html>oops</html>", BackendError::http(500)},
        ValidateCase{"arrayBody", 502, "[1]", BackendError::http(502)}),
    TestNames::readable);

} // namespace
