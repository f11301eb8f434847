#pragma once

#include <QByteArray>
#include <QList>

#include <cstdint>
#include <optional>

namespace LensBackend {

enum class GzipError { notGzip, malformedHeader, inflateFailed, sizeMismatch };

// Reader of one gzip member (RFC 1952) over zlib's raw inflate. Pure; thread-safe.
namespace Gzip {

// Inflated output never grows past this, whatever the trailer announces.
inline constexpr std::uint32_t maxInflatedSize = 512u * 1024u * 1024u;

// True when the data begins with the gzip magic bytes 1F 8B.
bool isGzip(const QByteArray &data);

// The inflated length a gzip file announces in its trailer (ISIZE, the length modulo
// 2^32); absent when the data is not gzip or too short to hold a trailer.
std::optional<std::uint32_t> inflatedSize(const QByteArray &data);

// The inflated content of a one-member gzip file. Throws GzipError. Output is
// bounded by the trailer's ISIZE and by `limit`: a trailer announcing more than
// `limit`, a stream that would produce more than announced, or one that ends
// before its end marker fails with inflateFailed.
QByteArray decompress(const QByteArray &data, std::uint32_t limit = maxInflatedSize);

// True when the member's DEFLATE data inflates, without a fault, to more than `limit` bytes:
// its content is known to be that large, whatever the trailer says or whether the data
// goes on to its end. Output is counted, not kept. Throws GzipError for a broken header.
bool inflatesPast(const QByteArray &data, std::uint32_t limit);

// The body of an HTTP answer in the content coding "gzip" or "deflate": gzip members one
// after another, or one zlib stream, given in the pieces it arrived in.
struct Content
{
    enum class Status { complete, corrupt, tooLarge };
    Status status;
    QByteArray bytes; // only when complete
};
// Corrupt when the data is broken or ends before its stream does; too large when the
// content would pass `limit` bytes. Each piece is freed once it is read through.
Content inflateContent(QList<QByteArray> pieces, qsizetype limit);

} // namespace Gzip
} // namespace LensBackend
