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
    server.setHandler([&](const LoopbackServer::Request &request) {
        LoopbackServer::Reply reply{200, {}, answer};
        if (request.path() == "/moved")
            reply = {c.redirect, {{"Location", "/body"}}, letters(c.redirectBytes)};
        reply.chunkBytes = c.framing == Framing::chunked ? 16 * 1024 : 0;
        reply.unsized = c.framing == Framing::close;
        return reply;
    });
    HTTPRequest r;
    r.method = c.method;
    r.url = server.url(c.redirect ? QStringLiteral("/moved") : QStringLiteral("/body"));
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
    // Qt follows a 302 with a GET, a 307 with the same request.
    ASSERT_EQ(server.requests().size(), c.redirect ? 2 : 1);
    EXPECT_EQ(server.requests().last().path(), "/body");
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
        // Qt follows a redirect with a request of its own, which starts without the read
        // buffer size of the first.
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
        // Qt drops a redirect's own body unread by this side, so the read buffer must not
        // hold for it; nor does the limit, which is that of the answer.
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
                 8 * mebibyte, 8 * mebibyte + 1, C::dataLengthExceedsMaximum, 307, 3 * mebibyte}),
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
                                           // Qt follows a redirect with a request of its own.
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

struct HeadCase
{
    const char *name;
    qint64 contentLength; // announced, of a body a HEAD answer never carries
    bool keptOpen;        // the server keeps the connection after the answer
};

void PrintTo(const HeadCase &c, std::ostream *os)
{
    *os << c.name;
}

class HeadRequest : public TransportOnLoopback, public ::testing::WithParamInterface<HeadCase>
{};

// The answer to a HEAD ends with its header: its Content-Length tells the size of what a GET
// would get, and no body follows, whether the server keeps the connection or not.
TEST_P(HeadRequest, EndsWithItsHeader)
{
    const HeadCase &c = GetParam();
    server.setHandler([&](const LoopbackServer::Request &) {
        LoopbackServer::Reply reply{
            200, {{"Content-Length", QByteArray::number(c.contentLength)}, {"ETag", "\"v7\""}}, {}};
        reply.unsized = true; // the length above is the only one
        reply.held = c.keptOpen;
        return reply;
    });
    HTTPRequest r = get();
    r.method = "HEAD";
    r.timeout = std::chrono::seconds(5);
    std::optional<HTTPResult> result;
    try {
        result = TestAsync::waitFor(transport.send(r));
    } catch (const URLError &e) {
        FAIL() << "failed with " << int(e.code);
    }
    EXPECT_EQ(result->response.status, 200);
    EXPECT_EQ(result->response.headers.value("Content-Length"),
              QByteArray::number(c.contentLength));
    EXPECT_EQ(result->response.headers.value("ETag"), "\"v7\"");
    EXPECT_TRUE(result->body.isEmpty());
    ASSERT_EQ(server.requests().size(), 1);
    EXPECT_EQ(server.requests()[0].method, "HEAD");
    server.finish();
}

INSTANTIATE_TEST_SUITE_P(
    Answers, HeadRequest,
    ::testing::Values(HeadCase{"keptOpen", 1234, true}, HeadCase{"closed", 1234, false},
                      // The size of a body that is not sent is no reason to refuse it.
                      HeadCase{"lengthOverTheLimit", URLSessionTransport::defaultMaxBodyBytes * 64,
                               true}),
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
