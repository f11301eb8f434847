#include "backend/http/URLSessionTransport.h"
#include "backend/http/AbortSignal.h"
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

#if defined(__SANITIZE_ADDRESS__)
// The sanitizer's allocator, which stands in for malloc's: GCC ships no header for it.
extern "C" size_t __sanitizer_get_current_allocated_bytes();
#else
#include <malloc.h>
#endif

#include <algorithm>
#include <bit>
#include <limits>
#include <memory>
#include <string>
#include <vector>

using namespace LensBackend;
using namespace Qt::StringLiterals;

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

// `size` bytes of the alphabet over and over.
QByteArray letters(qsizetype size)
{
    QByteArray out(size, Qt::Uninitialized);
    for (qsizetype i = 0; i < out.size(); ++i)
        out[i] = char('a' + i % 26);
    return out;
}

// A manager that notes the most a reply holds when it signals readyRead, before the
// transport (connected after this) takes any of it, up to the signal at which the transport
// refuses the body for its size: what Qt gathers after that is never read.
class WatchingManager final : public QNetworkAccessManager
{
public:
    qint64 mostHeld = 0;
    qint64 limit = std::numeric_limits<qint64>::max();
    qint64 taken = 0; // kept up to date by the test

protected:
    QNetworkReply *createRequest(Operation op, const QNetworkRequest &request,
                                 QIODevice *data) override
    {
        QNetworkReply *reply = QNetworkAccessManager::createRequest(op, request, data);
        connect(reply, &QIODevice::readyRead, this, [this, reply] {
            if (taken > limit)
                return;
            mostHeld = std::max(mostHeld, reply->bytesAvailable());
            if (taken + reply->bytesAvailable() > limit)
                taken = limit + 1;
        });
        return reply;
    }
};

enum class Framing { length, chunked, close };

struct HeldCase
{
    const char *name;
    QByteArray method;
    QByteArray requestBody;
    Framing framing;
    qint64 maxBodyBytes;
    qsizetype answerBytes;
    std::optional<C> failure;    // absent: the body arrives whole
    int redirect = 0;            // when set, the answer comes behind a redirect of this status
    qsizetype redirectBytes = 0; // the redirect's own body, framed as the answer is
    int hops = 1;                // redirects in a row, when there is one
    std::chrono::milliseconds redirectDelay{0}; // before each redirect's header
};

// At the close that ends an answer without a length, Qt empties the socket into the reply
// whatever its read buffer size: there only the transport's own copies are bounded.
bool qtHoldsTheReadBuffer(const HeldCase &c)
{
    return c.framing != Framing::close;
}

void PrintTo(const HeldCase &c, std::ostream *os)
{
    *os << c.name;
}

constexpr qsizetype mebibyte = 1024 * 1024;
// What Qt takes from the socket in one go, beyond what it holds for the reader: all that the
// kernel has buffered, a few hundred KiB on loopback when the machine is slow.
constexpr qint64 oneNetworkRead = 1024 * 1024;

// However fast an answer comes, Qt holds no more than the transport's read buffer (and what
// it read from the socket last) before the transport takes it, and the transport copies no
// more than that at once: the main thread never copies a whole burst in one go, nor an
// answer it then refuses.
class HeldAtOnce : public ::testing::TestWithParam<HeldCase>
{
protected:
    WatchingManager nam;
    LoopbackServer server;
    URLSessionTransport transport{&nam};
};

TEST_P(HeldAtOnce, IsAtMostTheReadBuffer)
{
    const HeldCase &c = GetParam();
    const QByteArray answer = letters(c.answerBytes);
    // "/moved3" leads to "/moved2", and so on to "/body".
    server.setHandler([&](const LoopbackServer::Request &request) {
        LoopbackServer::Reply reply{200, {}, answer};
        if (request.path().startsWith("/moved")) {
            const int left = request.path().mid(6).toInt() - 1;
            reply = {c.redirect,
                     {{"Location", left > 0 ? "/moved" + QByteArray::number(left) : "/body"}},
                     letters(c.redirectBytes)};
            reply.delay = c.redirectDelay;
        }
        reply.chunkBytes = c.framing == Framing::chunked ? 16 * 1024 : 0;
        reply.unsized = c.framing == Framing::close;
        return reply;
    });
    HTTPRequest r;
    r.method = c.method;
    r.url = server.url(c.redirect ? u"/moved"_s + QString::number(c.hops) : u"/body"_s);
    r.body = c.requestBody;
    r.maxBodyBytes = c.maxBodyBytes;
    qsizetype largestPiece = 0;
    qsizetype taken = 0;
    nam.limit = c.maxBodyBytes;
    transport.onBodyTaken = [&](qsizetype bytes, qsizetype, qsizetype) {
        largestPiece = std::max(largestPiece, bytes - taken);
        taken = bytes;
        nam.taken = bytes;
    };
    std::optional<C> failure;
    try {
        const HTTPResult result = TestAsync::waitFor(transport.send(r));
        EXPECT_TRUE(result.body == answer)
            << result.body.size() << " bytes instead of " << answer.size();
    } catch (const URLError &e) {
        failure = e.code;
    }
    EXPECT_EQ(failure, c.failure);
    EXPECT_LE(largestPiece, URLSessionTransport::readBufferBytes);
    if (qtHoldsTheReadBuffer(c)) {
        EXPECT_LE(nam.mostHeld, URLSessionTransport::readBufferBytes + oneNetworkRead);
    }
    // A 302 is followed with a GET, a 307 with the same request.
    // Each hop once, in order. Qt itself sends a request again when its connection ends
    // before an answer's status, which on rare runs it does for one hop of a chain.
    QByteArrayList paths;
    for (const LoopbackServer::Request &request : server.requests()) {
        if (paths.isEmpty() || paths.last() != request.path())
            paths.append(request.path());
    }
    QByteArrayList chain;
    for (int left = c.redirect ? c.hops : 0; left > 0; --left)
        chain.append("/moved" + QByteArray::number(left));
    chain.append("/body");
    EXPECT_EQ(paths, chain);
    EXPECT_EQ(server.requests().last().body, c.redirect == 302 ? QByteArray() : c.requestBody);
}

INSTANTIATE_TEST_SUITE_P(
    Answers, HeldAtOnce,
    ::testing::Values(
        HeldCase{
            "getChunked", "GET", {}, Framing::chunked, 16 * mebibyte, 8 * mebibyte, std::nullopt},
        HeldCase{"getSized", "GET", {}, Framing::length, 16 * mebibyte, 8 * mebibyte, std::nullopt},
        HeldCase{"getCloseDelimited",
                 "GET",
                 {},
                 Framing::close,
                 16 * mebibyte,
                 8 * mebibyte,
                 std::nullopt},
        HeldCase{"postChunked", "POST", "{\"a\":1}", Framing::chunked, 16 * mebibyte, 8 * mebibyte,
                 std::nullopt},
        HeldCase{"postChunkedOverLimit", "POST", "{\"a\":1}", Framing::chunked, 8 * mebibyte,
                 8 * mebibyte + 1, C::dataLengthExceedsMaximum},
        HeldCase{"postCloseDelimitedOverLimit", "POST", "{\"a\":1}", Framing::close, 8 * mebibyte,
                 8 * mebibyte + 1, C::dataLengthExceedsMaximum},
        // Each hop is a request of its own, which must get the read buffer size too.
        HeldCase{"getSizedBehind302",
                 "GET",
                 {},
                 Framing::length,
                 16 * mebibyte,
                 8 * mebibyte,
                 std::nullopt,
                 302},
        HeldCase{"getChunkedBehind302",
                 "GET",
                 {},
                 Framing::chunked,
                 16 * mebibyte,
                 8 * mebibyte,
                 std::nullopt,
                 302},
        HeldCase{"getSizedBehind307",
                 "GET",
                 {},
                 Framing::length,
                 16 * mebibyte,
                 8 * mebibyte,
                 std::nullopt,
                 307},
        HeldCase{"postChunkedBehind307", "POST", "{\"a\":1}", Framing::chunked, 16 * mebibyte,
                 8 * mebibyte, std::nullopt, 307},
        HeldCase{"postChunkedOverLimitBehind302", "POST", "{\"a\":1}", Framing::chunked,
                 8 * mebibyte, 8 * mebibyte + 1, C::dataLengthExceedsMaximum, 302},
        // A redirect's own body is never read: the limit, that of the answer, is not its.
        HeldCase{"getSizedBehind302WithABody",
                 "GET",
                 {},
                 Framing::length,
                 16 * mebibyte,
                 8 * mebibyte,
                 std::nullopt,
                 302,
                 3 * mebibyte},
        HeldCase{"getChunkedBehind301WithABody",
                 "GET",
                 {},
                 Framing::chunked,
                 16 * mebibyte,
                 8 * mebibyte,
                 std::nullopt,
                 301,
                 3 * mebibyte},
        HeldCase{"postChunkedBehind307WithABody", "POST", "{\"a\":1}", Framing::chunked,
                 16 * mebibyte, 8 * mebibyte, std::nullopt, 307, 3 * mebibyte},
        HeldCase{"getSmallBehind303WithABodyOverTheLimit",
                 "GET",
                 {},
                 Framing::length,
                 mebibyte,
                 1000,
                 std::nullopt,
                 303,
                 3 * mebibyte},
        HeldCase{"getSizedOverLimitBehind302WithABody",
                 "GET",
                 {},
                 Framing::length,
                 8 * mebibyte,
                 8 * mebibyte + 1,
                 C::dataLengthExceedsMaximum,
                 302,
                 3 * mebibyte},
        HeldCase{"postChunkedOverLimitBehind307WithABody", "POST", "{\"a\":1}", Framing::chunked,
                 8 * mebibyte, 8 * mebibyte + 1, C::dataLengthExceedsMaximum, 307, 3 * mebibyte},
        // Each hop's header comes late, after its request has been sent a while.
        HeldCase{"getSizedBehindFiveLate302sWithBodies",
                 "GET",
                 {},
                 Framing::length,
                 16 * mebibyte,
                 8 * mebibyte,
                 std::nullopt,
                 302,
                 3 * mebibyte,
                 5,
                 std::chrono::milliseconds(100)},
        HeldCase{"postChunkedBehindFiveLate307sWithBodies", "POST", "{\"a\":1}", Framing::chunked,
                 16 * mebibyte, 8 * mebibyte, std::nullopt, 307, 3 * mebibyte, 5,
                 std::chrono::milliseconds(100)},
        HeldCase{"getCloseDelimitedBehindFive301sWithBodies",
                 "GET",
                 {},
                 Framing::close,
                 16 * mebibyte,
                 8 * mebibyte,
                 std::nullopt,
                 301,
                 3 * mebibyte,
                 5}),
    TestNames::readable);

// The heap in use by every thread of the process, in bytes.
qint64 heapInUse()
{
#if defined(__SANITIZE_ADDRESS__)
    return qint64(__sanitizer_get_current_allocated_bytes());
#else
    const struct mallinfo2 info = mallinfo2();
    return qint64(info.uordblks + info.hblkhd);
#endif
}

struct TinyCase
{
    const char *name;
    int redirect; // when set, the answer comes behind a redirect of this status
    qsizetype answerBytes;
    qsizetype oneByOne; // bytes sent one at a time, each once the transport has the last
};

void PrintTo(const TinyCase &c, std::ostream *os)
{
    *os << c.name;
}

class TinyChunks : public TransportOnLoopback, public ::testing::WithParamInterface<TinyCase>
{};

// A server that sends a chunk per byte, each on its own at first, then the rest at once:
// what the transport keeps follows the bytes, not the number of pieces they came in. Qt
// holds each chunk apart, some hundred bytes of the process's heap apiece; it must not
// read the rest of the answer ahead of the transport, so that it holds only the chunks of
// what it read from the socket last.
TEST_P(TinyChunks, CostAboutTheirBytes)
{
    const TinyCase &c = GetParam();
    const QByteArray answer = letters(c.answerBytes);
    const auto chunk = [&](qsizetype at) { return "1\r\n" + answer.mid(at, 1) + "\r\n"; };
    server.setHandler([&](const LoopbackServer::Request &request) {
        if (request.path() == "/moved")
            return LoopbackServer::Reply{c.redirect, {{"Location", "/body"}}, {}};
        LoopbackServer::Reply reply{200, {{"Transfer-Encoding", "chunked"}}, chunk(0)};
        reply.unsized = true;
        reply.held = true;
        return reply;
    });
    qsizetype mostMemory = 0;
    qsizetype pieces = 0;
    // The heap once the server has handed the rest to its socket, and the most in use while
    // the transport takes the rest.
    qint64 heapBefore = 0;
    qint64 mostHeap = 0;
    transport.onBodyTaken = [&](qsizetype bytes, qsizetype memory, qsizetype) {
        mostMemory = std::max(mostMemory, memory);
        ++pieces;
        if (bytes < c.oneByOne) {
            server.write(chunk(bytes));
        } else if (bytes == c.oneByOne) {
            QByteArray rest;
            for (qsizetype at = bytes; at < answer.size(); ++at)
                rest += chunk(at);
            server.write(rest + "0\r\n\r\n");
            server.finish();
            rest = QByteArray();
            heapBefore = mostHeap = heapInUse();
        } else if (pieces % 256 == 0) {
            mostHeap = std::max(mostHeap, heapInUse());
        }
    };
    HTTPRequest r = get(2 * answer.size());
    // A chunk a byte takes Qt a while: the whole answer may take longer than the deadline
    // of the usual idle time-out on a busy machine.
    r.timeout = std::chrono::seconds(100);
    if (c.redirect)
        r.url = server.url(QStringLiteral("/moved"));
    const HTTPResult result = TestAsync::waitFor(transport.send(r));
    EXPECT_TRUE(result.body == answer) << result.body.size() << " bytes";
    EXPECT_GE(pieces, c.oneByOne);
    EXPECT_LE(mostMemory, 2 * answer.size()) << "in " << pieces << " pieces";
    // Holding a chunk for each byte of the answer takes some 75 times its bytes; what Qt
    // reads from the socket at once, some 20 to 35.
    EXPECT_LE(mostHeap - heapBefore, 48 * answer.size()) << "in " << pieces << " pieces";
}

INSTANTIATE_TEST_SUITE_P(Answers, TinyChunks,
                         ::testing::Values(TinyCase{"direct", 0, mebibyte, 32 * 1024},
                                           // A redirect is followed with a request of its own.
                                           TinyCase{"behind302", 302, mebibyte, 1},
                                           TinyCase{"behind307", 307, mebibyte, 1}),
                         TestNames::readable);

// A server whose Content-Length is less than the body it sends (in chunks, whose framing
// Qt follows): once the body has outgrown the length, it is not moved again with every
// piece, each move a copy of all of it on the main thread; at the end it holds no room to
// spare.
TEST_F(TransportOnLoopback, BodyBeyondItsAnnouncedLengthMovesRarely)
{
    constexpr qsizetype announced = 100'000;
    constexpr qsizetype piece = 16 * 1024;
    const QByteArray answer = letters(4 * mebibyte);
    const auto chunk = [&](qsizetype at) {
        return QByteArray::number(piece, 16) + "\r\n" + answer.mid(at, piece) + "\r\n";
    };
    server.setHandler([&](const LoopbackServer::Request &) {
        LoopbackServer::Reply reply{
            200,
            {{"Transfer-Encoding", "chunked"}, {"Content-Length", QByteArray::number(announced)}},
            chunk(0)};
        reply.unsized = true;
        reply.held = true;
        return reply;
    });
    // A piece at a time, the next once the transport has taken the last.
    qsizetype pieces = 0;
    qsizetype moves = 0;
    qsizetype lastRoom = 0;
    transport.onBodyTaken = [&](qsizetype bytes, qsizetype, qsizetype room) {
        if (bytes > announced) {
            ++pieces;
            moves += room != lastRoom;
        }
        lastRoom = room;
        if (bytes % piece != 0)
            return;
        if (bytes < answer.size()) {
            server.write(chunk(bytes));
        } else {
            server.write("0\r\n\r\n");
            server.finish();
        }
    };
    const HTTPResult result = TestAsync::waitFor(transport.send(get(8 * mebibyte)));
    EXPECT_TRUE(result.body == answer) << result.body.size() << " bytes";
    EXPECT_EQ(result.body.capacity(), result.body.size());
    ASSERT_GE(pieces, (answer.size() - announced) / piece);
    // Room that at least doubles each time moves the body a few times at most.
    EXPECT_LE(moves, std::bit_width(quint64(pieces))) << "in " << pieces << " pieces";
}

struct LengthCase
{
    const char *name;
    QList<HTTPHeaders::Field> headers;
    std::optional<qint64> length;
};

void PrintTo(const LengthCase &c, std::ostream *os)
{
    *os << c.name;
}

class AnnouncedLength : public ::testing::TestWithParam<LengthCase>
{};

// A Transfer-Encoding decides where the body ends, whatever Content-Length says beside it.
TEST_P(AnnouncedLength, IsContentLengthWithoutTransferEncoding)
{
    EXPECT_EQ(URLSessionTransport::announcedLength(HTTPHeaders(GetParam().headers)),
              GetParam().length);
}

INSTANTIATE_TEST_SUITE_P(
    Headers, AnnouncedLength,
    ::testing::Values(LengthCase{"length", {{"Content-Length", "1234"}}, 1234},
                      LengthCase{"chunkedAfter",
                                 {{"Content-Length", "33000000"}, {"Transfer-Encoding", "chunked"}},
                                 std::nullopt},
                      LengthCase{"chunkedBefore",
                                 {{"transfer-encoding", "chunked"}, {"Content-Length", "100"}},
                                 std::nullopt},
                      LengthCase{
                          "codedThenChunked",
                          {{"Transfer-Encoding", "gzip, chunked"}, {"Content-Length", "100"}},
                          std::nullopt},
                      // Any coding, chunked or not, overrides the length.
                      LengthCase{"notChunked",
                                 {{"Transfer-Encoding", "identity"}, {"Content-Length", "100"}},
                                 std::nullopt},
                      LengthCase{"notANumber", {{"Content-Length", "12ab"}}, std::nullopt}),
    TestNames::readable);

struct LieCase
{
    const char *name;
    qint64 contentLength; // beside chunked framing, of a body of 4 MiB
};

void PrintTo(const LieCase &c, std::ostream *os)
{
    *os << c.name;
}

class ChunkedWithContentLength : public TransportOnLoopback,
                                 public ::testing::WithParamInterface<LieCase>
{};

// The chunks frame the body, so its Content-Length neither refuses it nor sizes its room:
// once past the small size, the body gets room for its limit, as one without a length does.
TEST_P(ChunkedWithContentLength, IsReadByItsChunks)
{
    constexpr qint64 limit = 8 * mebibyte;
    const QByteArray answer = letters(4 * mebibyte);
    server.setHandler([&](const LoopbackServer::Request &) {
        LoopbackServer::Reply reply{
            200, {{"Content-Length", QByteArray::number(GetParam().contentLength)}}, answer};
        reply.chunkBytes = 16 * 1024;
        return reply;
    });
    qsizetype leastRoom = std::numeric_limits<qsizetype>::max();
    transport.onBodyTaken = [&](qsizetype bytes, qsizetype, qsizetype room) {
        if (bytes > URLSessionTransport::smallBodyBytes)
            leastRoom = std::min(leastRoom, room);
    };
    std::optional<HTTPResult> result;
    try {
        result = TestAsync::waitFor(transport.send(get(limit)));
    } catch (const URLError &e) {
        FAIL() << "failed with " << int(e.code);
    }
    EXPECT_TRUE(result->body == answer) << result->body.size() << " bytes";
    EXPECT_GE(leastRoom, limit);
}

INSTANTIATE_TEST_SUITE_P(Lengths, ChunkedWithContentLength,
                         ::testing::Values(LieCase{"betweenBodyAndLimit", 6 * mebibyte},
                                           LieCase{"aboveTheLimit", 33'000'000}),
                         TestNames::readable);

// Qt keeps the connection after the answer to a HEAD, even when the request asks to close
// it, and reads a body sent after that answer as the answer to the next request on it: a
// HEAD fails without going out.
TEST_F(TransportOnLoopback, HeadIsNotSent)
{
    HTTPRequest r = get();
    r.method = "HEAD";
    EXPECT_EQ(failureOf(r), C::unknown);
    EXPECT_TRUE(server.requests().isEmpty());
}

struct EndlessCase
{
    const char *name;
    QByteArray location;      // empty: none; "elsewhere": another origin's; else a path here
    bool cancel;              // the caller cancels once the next hop is under way
    std::optional<C> failure; // absent: an answer stands
    int status = 0;           // of that answer
};

void PrintTo(const EndlessCase &c, std::ostream *os)
{
    *os << c.name;
}

class EndlessRedirectBody : public TransportOnLoopback,
                            public ::testing::WithParamInterface<EndlessCase>
{};

// A redirect whose own body never ends: however the request ends (at its time-out, at a
// cancel, or once the redirect is known), nothing of that body goes on arriving after it.
// The server sees the connection end, having sent what the buffers on the way hold at most.
TEST_P(EndlessRedirectBody, EndsWithItsRequest)
{
    const EndlessCase &c = GetParam();
    LoopbackServer elsewhere([](const LoopbackServer::Request &) {
        return LoopbackServer::Reply{200, {}, "elsewhere"};
    });
    server.setHandler([&](const LoopbackServer::Request &request) {
        LoopbackServer::Reply reply;
        if (request.path() == "/silent") {
            reply.silent = true;
            return reply;
        }
        if (request.path() == "/page")
            return LoopbackServer::Reply{200, {}, "the page"};
        reply = {302, {}, letters(64 * 1024)};
        if (c.location == "elsewhere")
            reply.headers.append({"Location", elsewhere.url(u"/body"_s).toEncoded()});
        else if (!c.location.isEmpty())
            reply.headers.append({"Location", c.location});
        reply.endless = true;
        return reply;
    });
    AbortSignal abort;
    HTTPRequest r = get();
    r.url = server.url(u"/moved"_s);
    r.timeout = std::chrono::seconds(1);
    r.abort = &abort;
    std::optional<HTTPResult> result;
    Running running(
        [](URLSessionTransport &t, HTTPRequest r, std::optional<HTTPResult> &out) -> QCoro::Task<> {
            out = co_await t.send(std::move(r));
        }(transport, r, result));
    if (c.cancel) {
        ASSERT_TRUE(RunningTask::waitUntil([&] { return server.count("/silent") == 1; }));
        abort.abort();
    }
    std::exception_ptr error;
    ASSERT_TRUE(running.wait(error));
    std::optional<C> failure;
    try {
        if (error)
            std::rethrow_exception(error);
    } catch (const URLError &e) {
        failure = e.code;
    }
    EXPECT_EQ(failure, c.failure);
    if (!c.failure) {
        ASSERT_TRUE(result);
        EXPECT_EQ(result->response.status, c.status);
        // Nothing of a redirect's own body.
        EXPECT_EQ(result->body, c.status == 200 ? QByteArray("the page") : QByteArray());
    }
    ASSERT_EQ(server.count("/moved"), 1);
    EXPECT_TRUE(RunningTask::waitUntil([&] { return server.endlessGoing() == 0; }, 20'000))
        << server.endlessBytes() << " bytes sent so far";
    // The server's send buffer, this side's receive buffer and Qt's read buffer.
    EXPECT_LE(server.endlessBytes(), 64 * mebibyte);
    EXPECT_EQ(elsewhere.requests().size(), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Redirects, EndlessRedirectBody,
    ::testing::Values(EndlessCase{"toAPage", "/page", false, std::nullopt, 200},
                      EndlessCase{"toASilentPage", "/silent", false, C::timedOut},
                      EndlessCase{"toASilentPageCancelled", "/silent", true, C::cancelled},
                      EndlessCase{"withoutLocation", "", false, C::unknown},
                      EndlessCase{"toAnotherOrigin", "elsewhere", false, std::nullopt, 302}),
    TestNames::readable);

struct DripCase
{
    const char *name;
    int redirect; // when set, the slow body is that of a redirect of this status to the answer
    QByteArray method;
    QByteArray requestBody;
};

void PrintTo(const DripCase &c, std::ostream *os)
{
    *os << c.name;
}

class DrippedBody : public TransportOnLoopback, public ::testing::WithParamInterface<DripCase>
{};

// A body whose bytes come well within the idle time-out of each other, yet take longer than
// it in all (and less than the deadline): an answer arrives whole, and a redirect's own body
// fails nothing, as none of it is waited for.
TEST_P(DrippedBody, FailsNoRequest)
{
    const DripCase &c = GetParam();
    const QByteArray slow = letters(12);
    server.setHandler([&](const LoopbackServer::Request &request) {
        LoopbackServer::Reply reply{200, {}, slow};
        if (request.path() == "/moved")
            reply = {c.redirect, {{"Location", "/body"}}, slow};
        else if (c.redirect)
            return LoopbackServer::Reply{200, {}, "the answer"};
        reply.drip = std::chrono::milliseconds(250);
        return reply;
    });
    HTTPRequest r = get();
    r.method = c.method;
    r.body = c.requestBody;
    r.url = server.url(c.redirect ? u"/moved"_s : u"/body"_s);
    r.timeout = std::chrono::seconds(2);
    std::optional<HTTPResult> result;
    try {
        result = TestAsync::waitFor(transport.send(r));
    } catch (const URLError &e) {
        FAIL() << "failed with " << int(e.code);
    }
    EXPECT_EQ(result->body, c.redirect ? QByteArray("the answer") : slow);
    EXPECT_EQ(server.requests().last().method, c.method);
    EXPECT_EQ(server.requests().last().body, c.requestBody);
}

INSTANTIATE_TEST_SUITE_P(Bodies, DrippedBody,
                         ::testing::Values(DripCase{"answer", 0, "GET", {}},
                                           DripCase{"behind302", 302, "GET", {}},
                                           DripCase{"behind307", 307, "POST", "{\"a\":1}"}),
                         TestNames::readable);

// Follows itself: the request fails once it has followed as many redirects as allowed.
TEST_F(TransportOnLoopback, RedirectsEndAtTheLimit)
{
    server.setHandler([](const LoopbackServer::Request &) {
        return LoopbackServer::Reply{302, {{"Location", "/body"}}, "again"};
    });
    EXPECT_EQ(failureOf(get()), C::unknown);
    EXPECT_EQ(server.requests().size(), URLSessionTransport::redirectLimit + 1);
}

struct RedirectCase
{
    const char *name;
    QByteArray method;
    int status;
    std::optional<QByteArray> location;
    URLSessionTransport::Redirect::Step step;
    QUrl next = {};             // when followed
    QByteArray nextMethod = {}; // when followed
    bool keepsBody = false;     // when followed
};

void PrintTo(const RedirectCase &c, std::ostream *os)
{
    *os << c.name;
}

class RedirectStep : public ::testing::TestWithParam<RedirectCase>
{};

// A redirect is followed on its own origin only; 307 and 308 repeat the request, the others
// go on with a GET without content; every other field goes along.
TEST_P(RedirectStep, FollowsTheSameOriginOnly)
{
    const RedirectCase &c = GetParam();
    HTTPRequest from;
    from.method = c.method;
    from.url = QUrl(u"http://api.example:8080/v1/lenses?page=2"_s);
    from.headers = HTTPHeaders(QList<HTTPHeaders::Field>{{"Authorization", "Bearer t"},
                                                         {"Content-Type", "application/json"},
                                                         {"Content-Length", "7"}});
    from.body = "{\"a\":1}";
    from.timeout = std::chrono::seconds(7);
    const URLSessionTransport::Redirect redirect =
        URLSessionTransport::redirect(from, c.status, c.location);
    ASSERT_EQ(redirect.step, c.step);
    if (c.step != URLSessionTransport::Redirect::Step::follow)
        return;
    EXPECT_EQ(redirect.request.url, c.next);
    EXPECT_EQ(redirect.request.method, c.nextMethod);
    EXPECT_EQ(redirect.request.headers.value("Authorization"), "Bearer t");
    EXPECT_EQ(redirect.request.timeout, from.timeout);
    if (c.keepsBody) {
        EXPECT_EQ(redirect.request.body, from.body);
        EXPECT_EQ(redirect.request.headers, from.headers);
    } else {
        EXPECT_TRUE(redirect.request.body.isEmpty());
        EXPECT_EQ(redirect.request.headers,
                  HTTPHeaders(QList<HTTPHeaders::Field>{{"Authorization", "Bearer t"}}));
    }
}

using Step = URLSessionTransport::Redirect::Step;

INSTANTIATE_TEST_SUITE_P(
    Redirects, RedirectStep,
    ::testing::Values(
        RedirectCase{"relativePath", "POST", 302, "/v2/lenses", Step::follow,
                     QUrl(u"http://api.example:8080/v2/lenses"_s), "GET"},
        RedirectCase{"relativeToTheRequest", "GET", 301, "all?x=1", Step::follow,
                     QUrl(u"http://api.example:8080/v1/all?x=1"_s), "GET"},
        RedirectCase{"absoluteSameOrigin", "DELETE", 303, "http://API.example:8080/gone",
                     Step::follow, QUrl(u"http://api.example:8080/gone"_s), "GET"},
        RedirectCase{"keptBy307", "POST", 307, "/v2", Step::follow,
                     QUrl(u"http://api.example:8080/v2"_s), "POST", true},
        RedirectCase{"keptBy308", "PUT", 308, "/v2", Step::follow,
                     QUrl(u"http://api.example:8080/v2"_s), "PUT", true},
        RedirectCase{"otherHost", "GET", 302, "http://other.example:8080/", Step::stand},
        RedirectCase{"otherPort", "GET", 302, "http://api.example:8081/", Step::stand},
        RedirectCase{"otherScheme", "GET", 302, "https://api.example:8080/", Step::stand},
        RedirectCase{"schemeRelativeElsewhere", "GET", 302, "//other.example/", Step::stand},
        RedirectCase{"noLocation", "GET", 302, std::nullopt, Step::fail},
        RedirectCase{"emptyLocation", "GET", 302, "", Step::fail},
        RedirectCase{"notHttp", "GET", 302, "ftp://api.example:8080/", Step::fail}),
    TestNames::readable);

struct LocationCase
{
    const char *name;
    QByteArray location;
    std::optional<C> failure; // absent: followed
    QByteArray target = {};   // of the request that follows, as the server reads it
};

void PrintTo(const LocationCase &c, std::ostream *os)
{
    *os << c.name;
}

class LocationForm : public TransportOnLoopback, public ::testing::WithParamInterface<LocationCase>
{};

// A Location that is no reference to a host fails the request as a bad server response rather
// than standing as the answer; raw bytes go on percent-encoded as they came.
TEST_P(LocationForm, IsFollowedAsSentOrFails)
{
    const LocationCase &c = GetParam();
    server.setHandler([&](const LoopbackServer::Request &request) {
        if (request.path() == "/moved")
            return LoopbackServer::Reply{302, {{"Location", c.location}}, {}};
        return LoopbackServer::Reply{200, {}, "the page"};
    });
    HTTPRequest r = get();
    r.url = server.url(u"/moved"_s);
    if (c.failure) {
        EXPECT_EQ(failureOf(r), c.failure);
        EXPECT_EQ(server.requests().size(), 1);
        return;
    }
    try {
        EXPECT_EQ(TestAsync::waitFor(transport.send(r)).body, "the page");
    } catch (const URLError &e) {
        FAIL() << "failed with " << int(e.code);
    }
    EXPECT_EQ(server.requests().last().target, c.target);
}

INSTANTIATE_TEST_SUITE_P(
    Locations, LocationForm,
    ::testing::Values(LocationCase{"schemeWithoutSlashes", "http:somehost", C::badServerResponse},
                      LocationCase{"slashesAlone", "//", C::badServerResponse},
                      LocationCase{"unparsable", "http://[::1/", C::badServerResponse},
                      LocationCase{"rawBytes", "/caf\xE9?q=\xFF", std::nullopt, "/caf%E9?q=%FF"},
                      LocationCase{"rawUtf8", "/caf\xC3\xA9", std::nullopt, "/caf%C3%A9"},
                      LocationCase{"encoded", "/a%20b?q=%E9", std::nullopt, "/a%20b?q=%E9"}),
    TestNames::readable);

struct LengthsCase
{
    const char *name;
    QList<LoopbackServer::Header> headers;
    bool chunked;
    std::optional<C> failure; // absent: the body arrives whole
};

void PrintTo(const LengthsCase &c, std::ostream *os)
{
    *os << c.name;
}

class TwoLengths : public TransportOnLoopback, public ::testing::WithParamInterface<LengthsCase>
{};

// Content-Length values that differ leave the body without a sure end, and so does a length
// beside transfer codings that do not end in chunked, which Qt frames by the first length:
// such an answer is refused, whichever length comes first. Repeats of one length, or chunks
// to frame the body, leave it whole.
TEST_P(TwoLengths, DifferingOnesAreRefusedUnlessChunked)
{
    const LengthsCase &c = GetParam();
    const QByteArray answer = letters(1000);
    server.setHandler([&](const LoopbackServer::Request &) {
        LoopbackServer::Reply reply{200, c.headers, answer};
        reply.unsized = true;
        reply.chunkBytes = c.chunked ? 100 : 0;
        return reply;
    });
    std::optional<C> failure;
    try {
        const HTTPResult result = TestAsync::waitFor(transport.send(get()));
        EXPECT_EQ(result.body, answer);
    } catch (const URLError &e) {
        failure = e.code;
    }
    EXPECT_EQ(failure, c.failure);
}

INSTANTIATE_TEST_SUITE_P(
    Headers, TwoLengths,
    ::testing::Values(
        LengthsCase{"shortFirst",
                    {{"Content-Length", "5"}, {"Content-Length", "1000"}},
                    false,
                    C::badServerResponse},
        LengthsCase{"wholeFirst",
                    {{"Content-Length", "1000"}, {"Content-Length", "5"}},
                    false,
                    C::badServerResponse},
        LengthsCase{"inOneField", {{"Content-Length", "5, 1000"}}, false, C::badServerResponse},
        LengthsCase{"sameTwice",
                    {{"Content-Length", "1000"}, {"content-length", "1000"}},
                    false,
                    std::nullopt},
        LengthsCase{
            "chunked", {{"Content-Length", "5"}, {"Content-Length", "1000"}}, true, std::nullopt},
        // The server adds "Transfer-Encoding: chunked" after these: one list, chunked last.
        LengthsCase{"codedThenChunked",
                    {{"Transfer-Encoding", "identity"},
                     {"Content-Length", "5"},
                     {"Content-Length", "1000"}},
                    true,
                    std::nullopt},
        LengthsCase{"besideIdentity",
                    {{"Transfer-Encoding", "identity"},
                     {"Content-Length", "5"},
                     {"Content-Length", "1000"}},
                    false,
                    C::badServerResponse},
        LengthsCase{
            "besideGzip",
            {{"Content-Length", "5"}, {"Content-Length", "1000"}, {"Transfer-Encoding", "gzip"}},
            false,
            C::badServerResponse},
        LengthsCase{"chunkedNotLast",
                    {{"Transfer-Encoding", "chunked, identity"},
                     {"Content-Length", "5"},
                     {"Content-Length", "1000"}},
                    false,
                    C::badServerResponse},
        LengthsCase{"oneBesideIdentity",
                    {{"Transfer-Encoding", "identity"}, {"Content-Length", "5"}},
                    false,
                    C::badServerResponse}),
    TestNames::readable);

struct RefusedCase
{
    const char *name;
    QList<LoopbackServer::Header> headers; // beside a first part of 5 bytes
};

void PrintTo(const RefusedCase &c, std::ostream *os)
{
    *os << c.name;
}

class RefusedConnection : public TransportOnLoopback,
                          public ::testing::WithParamInterface<RefusedCase>
{};

// Qt deems an answer framed by its first length whole at that length and keeps its
// connection, where the rest, coming once the answer is refused, would stand as the answer
// to the next request: here the rest is an answer of its own. The requests after a refusal
// go on other connections and get their own answers; a connection the transport opened for
// itself is closed with its refusal.
TEST_P(RefusedConnection, IsNotUsedAgain)
{
    // The 44 bytes after the first 5 of the answer that announces 49.
    const QByteArray forged = "HTTP/1.1 200 OK\r\nContent-Length: 6\r\n\r\nforged";
    server.setHandler([&](const LoopbackServer::Request &request) {
        LoopbackServer::Reply reply{200, {}, request.method + " " + request.body};
        reply.keepAlive = true;
        if (request.path() == "/refused") {
            reply = {200, GetParam().headers, "first"};
            reply.keepAlive = reply.held = reply.unsized = true;
        }
        return reply;
    });
    HTTPRequest refused = get();
    refused.url = server.url(u"/refused"_s);
    HTTPRequest post = get();
    post.method = "POST";
    post.body = "{\"a\":1}";
    // Twice: first on the given manager, then on one of the transport's own.
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        EXPECT_EQ(failureOf(refused), C::badServerResponse);
        const int refusedOn = server.requests().last().connection;
        server.write(forged);
        for (const HTTPRequest &next : {get(), post}) {
            try {
                const HTTPResult result = TestAsync::waitFor(transport.send(next));
                EXPECT_EQ(result.body,
                          (next.method.isEmpty() ? "GET" : next.method) + " " + next.body);
            } catch (const URLError &e) {
                ADD_FAILURE() << "failed with " << int(e.code);
            }
            EXPECT_NE(server.requests().last().connection, refusedOn);
        }
        if (round == 1) {
            EXPECT_TRUE(RunningTask::waitUntil([&] { return !server.isOpen(refusedOn); }, 20'000));
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Answers, RefusedConnection,
    ::testing::Values(RefusedCase{"twoLengths",
                                  {{"Content-Length", "5"}, {"Content-Length", "49"}}},
                      RefusedCase{"lengthBesideIdentity",
                                  {{"Transfer-Encoding", "identity"}, {"Content-Length", "5"}}}),
    TestNames::readable);

// A request without a body goes without one; one whose method carries content still
// announces it, empty or not.
struct SentCase
{
    const char *name;
    QByteArray method;
    QByteArray body;
    std::optional<QByteArray> contentLength;
};

void PrintTo(const SentCase &c, std::ostream *os)
{
    *os << c.name;
}

class SentRequest : public TransportOnLoopback, public ::testing::WithParamInterface<SentCase>
{};

TEST_P(SentRequest, CarriesItsBodyAndLength)
{
    HTTPRequest r = get();
    r.method = GetParam().method;
    r.body = GetParam().body;
    EXPECT_EQ(TestAsync::waitFor(transport.send(r)).response.status, 200);
    ASSERT_EQ(server.requests().size(), 1);
    EXPECT_EQ(server.requests()[0].method, GetParam().method.isEmpty() ? "GET" : GetParam().method);
    EXPECT_EQ(server.requests()[0].header("Content-Length"), GetParam().contentLength);
    EXPECT_EQ(server.requests()[0].body, GetParam().body);
}

INSTANTIATE_TEST_SUITE_P(Requests, SentRequest,
                         ::testing::Values(SentCase{"get", "GET", {}, std::nullopt},
                                           SentCase{"noMethod", {}, {}, std::nullopt},
                                           SentCase{"emptyPost", "POST", {}, "0"},
                                           SentCase{"emptyPut", "PUT", {}, "0"},
                                           SentCase{"post", "POST", "{\"a\":1}", "7"},
                                           SentCase{"deleteWithBody", "DELETE", "{}", "2"}),
                         TestNames::readable);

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
