#include "backend/http/Gzip.h"

#include <zlib.h>

#include <algorithm>
#include <limits>

namespace LensBackend::Gzip {

namespace {

constexpr unsigned char flagHcrc = 0x02;
constexpr unsigned char flagExtra = 0x04;
constexpr unsigned char flagName = 0x08;
constexpr unsigned char flagComment = 0x10;
constexpr qsizetype trailerSize = 8;

unsigned char byteAt(const QByteArray &data, qsizetype i)
{
    return static_cast<unsigned char>(data[i]);
}

// Moves past a zero-terminated header field; -1 when it has no terminator.
qsizetype skipZeroTerminated(const QByteArray &data, qsizetype pos)
{
    if (pos >= data.size())
        return -1;
    const qsizetype zero = data.indexOf('\0', pos);
    return zero < 0 ? -1 : zero + 1;
}

// zlib counts its input in 32 bits: hands the stream its next slice once it has used the last.
void feedInput(z_stream &z, const Bytef *&next, qsizetype &inLeft)
{
    if (z.avail_in != 0 || inLeft == 0)
        return;
    const qsizetype take = std::min<qsizetype>(inLeft, std::numeric_limits<uInt>::max());
    z.next_in = const_cast<Bytef *>(next);
    z.avail_in = static_cast<uInt>(take);
    next += take;
    inLeft -= take;
}

struct InflateStream
{
    z_stream z{};
    bool ready = false;
    // Raw DEFLATE unless told otherwise.
    explicit InflateStream(int windowBits = -MAX_WBITS)
    {
        ready = inflateInit2(&z, windowBits) == Z_OK;
    }
    ~InflateStream()
    {
        if (ready)
            inflateEnd(&z);
    }
    InflateStream(const InflateStream &) = delete;
    InflateStream &operator=(const InflateStream &) = delete;
};

// Makes room in `out` past the `produced` bytes, doubling it up to `capacity`; false when
// it is full at the capacity.
bool makeRoom(QByteArray &out, qsizetype produced, qsizetype capacity)
{
    if (produced < out.size())
        return true;
    if (out.size() >= capacity)
        return false;
    out.resize(std::min(out.size() * 2, capacity));
    return true;
}

// One inflate call into the room after `produced`, at most what zlib counts in 32 bits;
// `produced` grows by what it wrote.
int inflateInto(z_stream &z, QByteArray &out, qsizetype &produced)
{
    constexpr qsizetype chunk = std::numeric_limits<uInt>::max();
    const qsizetype room = std::min(out.size() - produced, chunk);
    z.next_out = reinterpret_cast<Bytef *>(out.data() + produced);
    z.avail_out = static_cast<uInt>(room);
    const int rc = inflate(&z, Z_NO_FLUSH);
    produced += room - static_cast<qsizetype>(z.avail_out);
    return rc;
}

// Inflates raw DEFLATE data into at most `limit` bytes. One byte of head-room
// beyond the limit tells a stream that would exceed it from one that fits.
QByteArray inflateBounded(const char *in, qsizetype inSize, qsizetype limit)
{
    InflateStream stream;
    if (!stream.ready)
        throw GzipError::inflateFailed;
    z_stream &z = stream.z;

    const qsizetype capacity = limit + 1;
    // Sized once: growing by doubling would copy, and hold old and new together. Pages
    // are taken as they are written, so a forged trailer costs address space, not memory.
    QByteArray out;
    out.resize(capacity);

    const auto *next = reinterpret_cast<const Bytef *>(in);
    qsizetype inLeft = inSize;
    qsizetype produced = 0;
    for (;;) {
        feedInput(z, next, inLeft);
        if (!makeRoom(out, produced, capacity))
            throw GzipError::inflateFailed; // would exceed the announced size
        const int rc = inflateInto(z, out, produced);
        if (rc == Z_STREAM_END)
            break;
        if (rc == Z_OK)
            continue;
        if (rc == Z_BUF_ERROR && z.avail_out == 0)
            continue;                   // out of room: grow above
        throw GzipError::inflateFailed; // corrupt data, or input ended before the end marker
    }
    if (produced > limit)
        throw GzipError::inflateFailed;
    out.truncate(produced);
    return out;
}

} // namespace

bool isGzip(const QByteArray &data)
{
    return data.size() >= 2 && byteAt(data, 0) == 0x1F && byteAt(data, 1) == 0x8B;
}

std::optional<std::uint32_t> inflatedSize(const QByteArray &data)
{
    if (!isGzip(data) || data.size() < 18)
        return std::nullopt;
    const qsizetype t = data.size() - 4;
    return std::uint32_t(byteAt(data, t)) | (std::uint32_t(byteAt(data, t + 1)) << 8) |
           (std::uint32_t(byteAt(data, t + 2)) << 16) | (std::uint32_t(byteAt(data, t + 3)) << 24);
}

namespace {

// Where the member's DEFLATE data starts; it ends where the 8-byte trailer begins.
qsizetype deflateStart(const QByteArray &data)
{
    if (!isGzip(data))
        throw GzipError::notGzip;
    if (data.size() < 18 || byteAt(data, 2) != 8)
        throw GzipError::malformedHeader;

    const unsigned char flags = byteAt(data, 3);
    qsizetype pos = 10;
    if (flags & flagExtra)
        pos = 12 + (qsizetype(byteAt(data, 10)) | (qsizetype(byteAt(data, 11)) << 8));
    if (flags & flagName) {
        pos = skipZeroTerminated(data, pos);
        if (pos < 0)
            throw GzipError::malformedHeader;
    }
    if (flags & flagComment) {
        pos = skipZeroTerminated(data, pos);
        if (pos < 0)
            throw GzipError::malformedHeader;
    }
    if (flags & flagHcrc)
        pos += 2;
    if (pos > data.size() - trailerSize)
        throw GzipError::malformedHeader;
    return pos;
}

} // namespace

QByteArray decompress(const QByteArray &data, std::uint32_t limit)
{
    const qsizetype pos = deflateStart(data);
    const qsizetype end = data.size() - trailerSize;
    const std::uint32_t isize = *inflatedSize(data);
    // ISIZE is the length modulo 2^32; below the ceiling that is the length itself.
    if (isize > std::min(limit, maxInflatedSize))
        throw GzipError::inflateFailed;

    QByteArray inflated = inflateBounded(data.constData() + pos, end - pos, qsizetype(isize));
    if (std::uint32_t(inflated.size()) != isize)
        throw GzipError::sizeMismatch;
    return inflated;
}

bool inflatesPast(const QByteArray &data, std::uint32_t limit)
{
    const qsizetype pos = deflateStart(data);
    InflateStream stream;
    if (!stream.ready)
        throw GzipError::inflateFailed;
    z_stream &z = stream.z;
    const auto *next = reinterpret_cast<const Bytef *>(data.constData() + pos);
    qsizetype inLeft = data.size() - trailerSize - pos;
    QByteArray scratch(64 * 1024, Qt::Uninitialized);
    qint64 produced = 0;
    for (;;) {
        feedInput(z, next, inLeft);
        z.next_out = reinterpret_cast<Bytef *>(scratch.data());
        z.avail_out = static_cast<uInt>(scratch.size());
        const int rc = inflate(&z, Z_NO_FLUSH);
        produced += scratch.size() - static_cast<qsizetype>(z.avail_out);
        if (produced > qint64(limit))
            return true;
        if (rc == Z_OK || (rc == Z_BUF_ERROR && z.avail_out == 0))
            continue;
        return false; // ended within the limit, broke, or ran out of data
    }
}

Content inflateContent(QList<QByteArray> pieces, qsizetype limit)
{
    using Status = Content::Status;
    // Told apart by their headers, as a client that announces both must.
    InflateStream stream(MAX_WBITS + 32);
    if (!stream.ready)
        return {Status::corrupt, {}};
    z_stream &z = stream.z;

    qsizetype arrived = 0;
    for (const QByteArray &piece : pieces)
        arrived += piece.size();
    const qsizetype capacity = limit + 1;
    QByteArray out;
    out.resize(std::min(capacity, std::max<qsizetype>(arrived * 4, 64 * 1024)));
    qsizetype produced = 0;
    bool ended = false;

    for (QByteArray &piece : pieces) {
        const auto *next = reinterpret_cast<const Bytef *>(piece.constData());
        qsizetype inLeft = piece.size();
        bool pending = false; // the output filled up, and the inflater may hold more
        for (;;) {
            feedInput(z, next, inLeft);
            if (z.avail_in == 0 && !pending)
                break;
            if (ended) {
                // More data after the end of a stream: the next gzip member.
                if (inflateReset(&z) != Z_OK)
                    return {Status::corrupt, {}};
                ended = false;
            }
            if (!makeRoom(out, produced, capacity))
                return {Status::tooLarge, {}};
            const int rc = inflateInto(z, out, produced);
            pending = z.avail_out == 0;
            if (rc == Z_STREAM_END) {
                ended = true;
                pending = false;
            } else if (rc != Z_OK && rc != Z_BUF_ERROR) {
                return {Status::corrupt, {}};
            }
        }
        piece = QByteArray(); // read through: its memory goes to what is inflated next
    }
    if (produced > limit)
        return {Status::tooLarge, {}};
    if (!ended)
        return {Status::corrupt, {}}; // cut short
    out.truncate(produced);
    return {Status::complete, std::move(out)};
}

} // namespace LensBackend::Gzip
