#include "backend/URLSessionTransport.h"
#include "tests/support/TestNames.h"

#include <gtest/gtest.h>

using namespace LensBackend;

namespace {

using E = QNetworkReply::NetworkError;
using C = URLError::Code;

struct ReplyCase
{
    const char *name;
    std::optional<int> status;
    E error;
    bool timedOut;
    std::optional<C> failure; // absent: the response stands
};

void PrintTo(const ReplyCase &c, std::ostream *os)
{
    *os << c.name;
}

class FinishedReply : public ::testing::TestWithParam<ReplyCase>
{};

TEST_P(FinishedReply, StatusDecidesUnlessTheTransferBroke)
{
    const std::optional<URLError> failure =
        URLSessionTransport::failure(GetParam().status, GetParam().error, GetParam().timedOut);
    EXPECT_EQ(failure ? std::optional<C>(failure->code) : std::nullopt, GetParam().failure);
}

INSTANTIATE_TEST_SUITE_P(
    Replies, FinishedReply,
    ::testing::Values(
        ReplyCase{"ok", 200, E::NoError, false, std::nullopt},
        ReplyCase{"unauthorized", 401, E::AuthenticationRequiredError, false, std::nullopt},
        ReplyCase{"forbidden", 403, E::ContentAccessDenied, false, std::nullopt},
        ReplyCase{"serverError", 500, E::InternalServerError, false, std::nullopt},
        ReplyCase{"refusedRedirect", 302, E::InsecureRedirectError, false, std::nullopt},
        ReplyCase{"proxyAuthStatus", 407, E::ProxyAuthenticationRequiredError, false, std::nullopt},
        ReplyCase{"ownTimeout", std::nullopt, E::OperationCanceledError, true, C::timedOut},
        ReplyCase{"ownTimeoutMidBody", 200, E::OperationCanceledError, true, C::timedOut},
        ReplyCase{"cancelled", std::nullopt, E::OperationCanceledError, false, C::cancelled},
        ReplyCase{"refused", std::nullopt, E::ConnectionRefusedError, false,
                  C::cannotConnectToHost},
        ReplyCase{"noHost", std::nullopt, E::HostNotFoundError, false, C::cannotFindHost},
        ReplyCase{"unreachable", std::nullopt, E::UnknownNetworkError, false,
                  C::notConnectedToInternet},
        ReplyCase{"closedMidBody", 200, E::RemoteHostClosedError, false, C::networkConnectionLost},
        ReplyCase{"tls", std::nullopt, E::SslHandshakeFailedError, false,
                  C::secureConnectionFailed},
        ReplyCase{"tooManyRedirects", 302, E::TooManyRedirectsError, false, C::unknown},
        ReplyCase{"brokenResponse", 200, E::ProtocolFailure, false, C::unknown},
        ReplyCase{"brokenContentEncoding", 200, E::UnknownContentError, false,
                  C::cannotDecodeContentData},
        ReplyCase{"unnamedClientStatus", 422, E::UnknownContentError, false, std::nullopt},
        ReplyCase{"unnamedServerStatus", 507, E::UnknownServerError, false, std::nullopt},
        ReplyCase{"notHttp", std::nullopt, E::NoError, false, C::badServerResponse}),
    TestNames::readable);

} // namespace
