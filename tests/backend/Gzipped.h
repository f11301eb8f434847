#pragma once

#include <QByteArray>

#include <zlib.h>

// DEFLATE of the bytes: raw with windowBits -15, a gzip member with 31.
inline QByteArray deflated(const QByteArray &data, int windowBits)
{
    z_stream z{};
    deflateInit2(&z, Z_BEST_SPEED, Z_DEFLATED, windowBits, 8, Z_DEFAULT_STRATEGY);
    QByteArray out(qsizetype(deflateBound(&z, uLong(data.size()))) + 32, '\0');
    z.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(data.constData()));
    z.avail_in = uInt(data.size());
    z.next_out = reinterpret_cast<Bytef *>(out.data());
    z.avail_out = uInt(out.size());
    deflate(&z, Z_FINISH);
    out.truncate(qsizetype(z.total_out));
    deflateEnd(&z);
    return out;
}

// A one-member gzip file of the bytes, as a web server would send it.
inline QByteArray gzipped(const QByteArray &data)
{
    return deflated(data, MAX_WBITS + 16);
}
