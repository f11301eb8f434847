#include "backend/Gzip.h"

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

struct InflateStream
{
    z_stream z{};
    bool ready = false;
    InflateStream() { ready = inflateInit2(&z, -MAX_WBITS) == Z_OK; }
    ~InflateStream()
    {
        if (ready)
            inflateEnd(&z);
    }
    InflateStream(const InflateStream &) = delete;
    InflateStream &operator=(const InflateStream &) = delete;
};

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

    constexpr qsizetype chunk = std::numeric_limits<uInt>::max();
    const auto *next = reinterpret_cast<const Bytef *>(in);
    qsizetype inLeft = inSize;
    qsizetype produced = 0;
    for (;;) {
        if (z.avail_in == 0 && inLeft > 0) {
            const qsizetype take = std::min(inLeft, chunk);
            z.next_in = const_cast<Bytef *>(next);
            z.avail_in = static_cast<uInt>(take);
            next += take;
            inLeft -= take;
        }
        if (produced == out.size()) {
            if (out.size() >= capacity)
                throw GzipError::inflateFailed; // would exceed the announced size
            out.resize(std::min(out.size() * 2, capacity));
        }
        const qsizetype room = std::min(out.size() - produced, chunk);
        z.next_out = reinterpret_cast<Bytef *>(out.data() + produced);
        z.avail_out = static_cast<uInt>(room);
        const int rc = inflate(&z, Z_NO_FLUSH);
        produced += room - static_cast<qsizetype>(z.avail_out);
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

QByteArray decompress(const QByteArray &data, std::uint32_t limit)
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
    const qsizetype end = data.size() - trailerSize;
    if (pos > end)
        throw GzipError::malformedHeader;

    const std::uint32_t isize = *inflatedSize(data);
    // ISIZE is the length modulo 2^32; below the ceiling that is the length itself.
    if (isize > std::min(limit, maxInflatedSize))
        throw GzipError::inflateFailed;

    QByteArray inflated = inflateBounded(data.constData() + pos, end - pos, qsizetype(isize));
    if (std::uint32_t(inflated.size()) != isize)
        throw GzipError::sizeMismatch;
    return inflated;
}

} // namespace LensBackend::Gzip
