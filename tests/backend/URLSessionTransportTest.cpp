#include "backend/http/URLSessionTransport.h"
#include "tests/backend/Gzipped.h"
#include "tests/support/LoopbackServer.h"
#include "tests/support/RunningTask.h"
#include "tests/support/TestNames.h"
#include "tests/support/WaitFor.h"

#include <QNetworkAccessManager>
#include <QSemaphore>
#include <QThreadPool>
#include <QTimer>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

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

// The transport against a scripted server on loopback.
class TransportOnLoopback : public ::testing::Test
{
protected:
    QNetworkAccessManager nam;
    LoopbackServer server;
    URLSessionTransport transport{&nam};

    HTTPRequest get(std::optional<qint64> maxBodyBytes = std::nullopt)
    {
        HTTPRequest r;
        r.url = server.url(QStringLiteral("/body"));
        r.maxBodyBytes = maxBodyBytes;
        return r;
    }

    std::optional<C> failureOf(HTTPRequest request)
    {
        try {
            const HTTPResult result = TestAsync::waitFor(transport.send(std::move(request)));
            ADD_FAILURE() << "answered " << result.response.status << " with " << result.body.size()
                          << " bytes";
        } catch (const URLError &e) {
            return e.code;
        }
        return std::nullopt;
    }
};

// 200,000 bytes that compress about as well as a catalog does.
QByteArray content()
{
    QByteArray out;
    for (int i = 0; out.size() < 200'000; ++i)
        out += "{\"id\":" + QByteArray::number(i * 7919 % 100'003) +
               ",\"focal\":" + QByteArray::number(i % 300) + "},";
    return out.left(200'000);
}

QByteArray encoded(const QByteArray &coding, const QByteArray &data)
{
    return coding == "deflate" ? deflated(data, MAX_WBITS) : gzipped(data);
}

struct CutCase
{
    std::string name;
    QByteArray coding;
    qsizetype keep; // bytes of the encoded body sent; negative: that many short of the whole
    bool sized;     // Content-Length of what is sent; else the connection's close ends it
};

void PrintTo(const CutCase &c, std::ostream *os)
{
    *os << c.name;
}

class CutContent : public TransportOnLoopback, public ::testing::WithParamInterface<CutCase>
{};

TEST_P(CutContent, FailsAsUndecodable)
{
    const CutCase &c = GetParam();
    const QByteArray whole = encoded(c.coding, content());
    server.setHandler([&](const LoopbackServer::Request &) {
        LoopbackServer::Reply reply{200,
                                    {{"Content-Encoding", c.coding}},
                                    whole.left(c.keep >= 0 ? c.keep : whole.size() + c.keep)};
        reply.unsized = !c.sized;
        return reply;
    });
    EXPECT_EQ(failureOf(get()), C::cannotDecodeContentData);
}

std::vector<CutCase> cutCases()
{
    const std::pair<const char *, qsizetype> cuts[] = {
        {"inHeader", 5},   {"inData", 20'000}, {"beforeTrailer", -8},
        {"inTrailer", -3}, {"lastByte", -1},
    };
    std::vector<CutCase> out;
    for (const QByteArray &coding : {QByteArray("gzip"), QByteArray("deflate")}) {
        for (const auto &[where, keep] : cuts) {
            for (const bool sized : {true, false})
                out.push_back({coding.toStdString() + "_" + where + (sized ? "_sized" : "_unsized"),
                               coding, keep, sized});
        }
    }
    return out;
}

INSTANTIATE_TEST_SUITE_P(Cuts, CutContent, ::testing::ValuesIn(cutCases()), TestNames::readable);

struct WholeCase
{
    const char *name;
    QByteArray coding;
    QByteArray body; // as sent
    QByteArray expected;
};

void PrintTo(const WholeCase &c, std::ostream *os)
{
    *os << c.name;
}

class WholeContent : public TransportOnLoopback, public ::testing::WithParamInterface<WholeCase>
{};

TEST_P(WholeContent, ArrivesExactlyAsSent)
{
    server.setHandler([](const LoopbackServer::Request &) {
        LoopbackServer::Reply reply{200, {}, GetParam().body};
        if (!GetParam().coding.isEmpty())
            reply.headers.append({"Content-Encoding", GetParam().coding});
        return reply;
    });
    const HTTPResult result = TestAsync::waitFor(transport.send(get(8 * 1024 * 1024)));
    EXPECT_TRUE(result.body == GetParam().expected)
        << result.body.size() << " bytes instead of " << GetParam().expected.size();
    ASSERT_EQ(server.requests().size(), 1);
    EXPECT_EQ(server.requests()[0].header("Accept-Encoding"),
              QByteArray(URLSessionTransport::acceptEncoding));
}

// Several megabytes arrive in many pieces.
const QByteArray large = content().repeated(20);

INSTANTIATE_TEST_SUITE_P(
    Bodies, WholeContent,
    ::testing::Values(WholeCase{"gzip", "gzip", gzipped(large), large},
                      WholeCase{"deflate", "deflate", deflated(large, MAX_WBITS), large},
                      WholeCase{"upperCaseName", "GZip", gzipped(large), large},
                      WholeCase{"twoGzipMembers", "gzip", gzipped("{\"a\":") + gzipped("1}"),
                                "{\"a\":1}"},
                      WholeCase{"plain", "", large, large},
                      WholeCase{"emptyEncoded", "gzip", "", ""},
                      // Qt too passes a coding it does not know through untouched.
                      WholeCase{"unknownCoding", "br", "\x0b\x02\x80{}\x03", "\x0b\x02\x80{}\x03"}),
    TestNames::readable);

TEST_F(TransportOnLoopback, InflatedContentCountsAgainstTheLimit)
{
    const QByteArray zeros(4096, '\0');
    server.setHandler([&](const LoopbackServer::Request &) {
        return LoopbackServer::Reply{200, {{"Content-Encoding", "gzip"}}, gzipped(zeros)};
    });
    EXPECT_EQ(failureOf(get(4095)), C::dataLengthExceedsMaximum);
    EXPECT_EQ(TestAsync::waitFor(transport.send(get(4096))).body, zeros);
}

TEST_F(TransportOnLoopback, CorruptContentFailsAsUndecodable)
{
    QByteArray body = gzipped(content());
    body[body.size() / 2] = char(~body[body.size() / 2]);
    server.setHandler([&](const LoopbackServer::Request &) {
        return LoopbackServer::Reply{200, {{"Content-Encoding", "gzip"}}, body};
    });
    EXPECT_EQ(failureOf(get()), C::cannotDecodeContentData);
}

// Waits for the send's end, which must be a failure as cancelled.
void expectCancelled(Running &running)
{
    std::exception_ptr error;
    ASSERT_TRUE(running.wait(error));
    ASSERT_TRUE(error);
    try {
        std::rethrow_exception(error);
    } catch (const URLError &failure) {
        EXPECT_EQ(failure.code, C::cancelled);
    } catch (...) {
        ADD_FAILURE() << "the send did not fail as cancelled";
    }
}

Running sending(URLSessionTransport &transport, const LoopbackServer &server)
{
    HTTPRequest request;
    request.url = server.url(QStringLiteral("/body"));
    request.maxBodyBytes = 8 * 1024 * 1024;
    return Running([](URLSessionTransport &t, HTTPRequest r) -> QCoro::Task<> {
        co_await t.send(std::move(r));
    }(transport, request));
}

// A manager that goes away deletes its replies without `finished`; a send waiting on one
// must still end (as cancelled), or it and every caller awaiting it stay suspended for good.
TEST(TransportManager, GoingAwayEndsAWaitingSendAsCancelled)
{
    LoopbackServer server([](const LoopbackServer::Request &) {
        LoopbackServer::Reply reply;
        reply.silent = true;
        return reply;
    });
    auto manager = std::make_unique<QNetworkAccessManager>();
    URLSessionTransport transport(manager.get());
    Running running = sending(transport, server);
    ASSERT_TRUE(RunningTask::waitUntil([&] { return server.count("/body") == 1; }));
    ASSERT_FALSE(running.done());

    manager.reset();
    expectCancelled(running);
}

// The same while the finished reply's body is decoded on a worker: the reply is gone when
// the worker is done, and nothing of it may be read.
TEST(TransportManager, GoingAwayWhileTheBodyIsDecodedEndsTheSendAsCancelled)
{
    LoopbackServer server([](const LoopbackServer::Request &) {
        return LoopbackServer::Reply{200, {{"Content-Encoding", "gzip"}}, gzipped(large)};
    });
    // The decoding waits behind this task until the manager is gone.
    QThreadPool &pool = *QThreadPool::globalInstance();
    const int threads = pool.maxThreadCount();
    pool.setMaxThreadCount(1);
    QSemaphore gate;
    pool.start([&gate] { gate.acquire(); });

    auto manager = std::make_unique<QNetworkAccessManager>();
    // Posted twice: the send resumes after `finished` in an event already queued, and the
    // manager goes once it has handed the body to the worker.
    QObject::connect(manager.get(), &QNetworkAccessManager::finished, manager.get(), [&] {
        QTimer::singleShot(0, [&] {
            QTimer::singleShot(0, [&] {
                manager.reset();
                gate.release();
            });
        });
    });
    URLSessionTransport transport(manager.get());
    Running running = sending(transport, server);
    expectCancelled(running);
    if (manager) {
        ADD_FAILURE() << "the manager was not reset";
        gate.release();
    }
    pool.waitForDone();
    pool.setMaxThreadCount(threads);
}

} // namespace
