/*
 * Checks the gzip reader against files built byte by byte. Member assembles a header, optional
 * fields, DEFLATE data and trailer, and its fields let a case damage exactly one part. The table
 * feeds the results to Gzip::decompress and expects either the default payload or one particular
 * GzipError. Separate tests cover recognition of the magic bytes, a small file that inflates to
 * far more than it announces, and content of several megabytes.
 */
#include "backend/http/Gzip.h"

#include "tests/backend/Gzipped.h"

#include <gtest/gtest.h>

#include <zlib.h>

#include <QByteArray>

#include <optional>

using namespace LensBackend;

namespace {

// Writes the lowest byte first, as the gzip trailer requires: 1024 (0x400) becomes 00 04 00 00.
void appendLE32(QByteArray &out, quint32 v)
{
    for (int i = 0; i < 4; ++i)
        out.append(char((v >> (8 * i)) & 0xFF));
}

// The defaults give a valid file without optional fields; a test changes only what its case is
// about and then calls build().
struct Member
{
    QByteArray payload = "{\"registryKey\":\"global_optarium\"}";
    // Chooses the optional fields that build() writes: 0x02 header checksum, 0x04 extra, 0x08
    // name, 0x10 comment. 0x01 only marks text and adds no bytes.
    unsigned char flags = 0;
    // 8 is DEFLATE, the method the data is really packed with; another value changes only the
    // header byte.
    unsigned char method = 8;
    QByteArray extra = "ab";
    QByteArray name = "artifact.json";
    QByteArray comment = "catalog";
    std::optional<quint32> isize; // the real length when absent
    qsizetype cutDeflate = 0;     // bytes dropped from the end of the DEFLATE data
    bool badCrc = false;
    bool terminateName = true;

    QByteArray build() const
    {
        // The lengths given with such literals matter, since a QByteArray built from a bare
        // pointer stops at the first zero byte.
        QByteArray out("\x1F\x8B", 2);
        out.append(char(method)).append(char(flags));
        out.append(QByteArray(4, '\0')).append('\0').append(char(3)); // MTIME, XFL, OS
        // The format fixes the order extra, name, comment, header checksum, which is not the order
        // of the flag bits.
        if (flags & 0x04) {
            // The extra field has no terminator but a two-byte length, low byte first: 200 bytes
            // are announced as C8 00.
            out.append(char(extra.size() & 0xFF)).append(char(extra.size() >> 8));
            out.append(extra);
        }
        if (flags & 0x08) {
            out.append(name);
            if (terminateName)
                out.append('\0');
        }
        if (flags & 0x10)
            out.append(comment).append('\0');
        // A fixed pair of bytes and not a computed checksum; the "fhcrc" case still expects
        // success.
        if (flags & 0x02)
            out.append("\x12\x34", 2);
        // Negative window bits give bare DEFLATE data, as the header and trailer are written here
        // by hand.
        QByteArray raw = deflated(payload, -MAX_WBITS);
        // Cut before the trailer is added, so a shortened file still ends in a complete checksum
        // and length.
        raw.chop(cutDeflate);
        out.append(raw);
        // Taken over the uncompressed bytes, as is the length after it.
        const quint32 crc = quint32(
            crc32(0, reinterpret_cast<const Bytef *>(payload.constData()), uInt(payload.size())));
        appendLE32(out, badCrc ? ~crc : crc);
        appendLE32(out, isize.value_or(quint32(payload.size())));
        return out;
    }
};

struct GzipCase
{
    const char *name;
    QByteArray input;
    std::optional<GzipError> error; // success with the member's payload when absent
};

// Success cases are compared with this value, so a table row that expects success must keep the
// default payload.
const QByteArray payload = Member{}.payload;

// Applies one change to a default Member and returns it, so a table row shows only what differs
// from a valid file.
Member with(auto change)
{
    Member m;
    change(m);
    return m;
}

class GzipDecompress : public testing::TestWithParam<GzipCase>
{};

TEST_P(GzipDecompress, ReadsOneMemberOrRefusesIt)
{
    const GzipCase &c = GetParam();
    if (c.error) {
        try {
            Gzip::decompress(c.input);
            // FAIL() records the failure and returns from the test; it throws nothing that the
            // handler below could catch.
            FAIL() << "decompressed " << c.name;
        } catch (GzipError e) {
            EXPECT_EQ(e, *c.error);
        }
    } else {
        EXPECT_EQ(Gzip::decompress(c.input), payload);
    }
}

// A bare header and trailer take 10 + 8 = 18 bytes, so "seventeenBytes" is one short.
// "garbageDeflate" has 22 bytes, and its first 0xFF announces a block type that DEFLATE reserves.
// The default payload is 33 bytes long: announcing 34 ends in sizeMismatch after inflating, while
// announcing 32 leaves too little room and ends in inflateFailed.
INSTANTIATE_TEST_SUITE_P(
    Members, GzipDecompress,
    testing::Values(
        GzipCase{"plain", Member{}.build(), {}},
        GzipCase{"fextra", with([](Member &m) { m.flags = 0x04; }).build(), {}},
        GzipCase{"fname", with([](Member &m) { m.flags = 0x08; }).build(), {}},
        GzipCase{"fcomment", with([](Member &m) { m.flags = 0x10; }).build(), {}},
        GzipCase{"fhcrc", with([](Member &m) { m.flags = 0x02; }).build(), {}},
        GzipCase{"allFlags", with([](Member &m) { m.flags = 0x1F; }).build(), {}},
        GzipCase{"wrongCrcIsNotChecked", with([](Member &m) { m.badCrc = true; }).build(), {}},
        GzipCase{"notGzip", QByteArray("{\"a\":1}"), GzipError::notGzip},
        GzipCase{"oneByte", QByteArray("\x1F", 1), GzipError::notGzip},
        GzipCase{"magicOnly", QByteArray("\x1F\x8B", 2), GzipError::malformedHeader},
        GzipCase{"seventeenBytes", Member{}.build().left(17), GzipError::malformedHeader},
        GzipCase{"notDeflate", with([](Member &m) { m.method = 7; }).build(),
                 GzipError::malformedHeader},
        GzipCase{"nameWithoutTerminator",
                 with([](Member &m) {
                     // left(10) below keeps just the fixed header with this flag set. Ten letters
                     // follow, so the file has 20 bytes, more than the minimum of 18, and no zero
                     // to end the name.
                     m.flags = 0x08;
                     m.payload.clear();
                     m.terminateName = false;
                 })
                         .build()
                         .left(10) +
                     QByteArray("abcdefghij"),
                 GzipError::malformedHeader},
        GzipCase{"extraPastTheEnd",
                 with([](Member &m) {
                     // After the cut to 40 bytes, 10 for the header and 2 for the length leave 28
                     // of the 200 announced bytes.
                     m.flags = 0x04;
                     m.extra = QByteArray(200, 'x');
                 })
                     .build()
                     .left(40),
                 GzipError::malformedHeader},
        GzipCase{"truncatedDeflate", with([](Member &m) { m.cutDeflate = 6; }).build(),
                 GzipError::inflateFailed},
        GzipCase{"garbageDeflate",
                 QByteArray("\x1F\x8B\x08\x00\0\0\0\0\0\x03", 10) + QByteArray(12, '\xFF'),
                 GzipError::inflateFailed},
        GzipCase{"sizeAnnouncedLarger",
                 with([](Member &m) { m.isize = quint32(m.payload.size() + 1); }).build(),
                 GzipError::sizeMismatch},
        GzipCase{"moreThanAnnounced",
                 with([](Member &m) { m.isize = quint32(m.payload.size() - 1); }).build(),
                 GzipError::inflateFailed},
        GzipCase{"announcedPastCeiling",
                 with([](Member &m) { m.isize = Gzip::maxInflatedSize + 1; }).build(),
                 GzipError::inflateFailed}),
    [](const testing::TestParamInfo<GzipCase> &info) { return std::string(info.param.name); });

TEST(Gzip, IsGzipNeedsBothMagicBytes)
{
    // Two bytes are enough to be recognized, though "magicOnly" above shows that they are not
    // enough to decompress.
    EXPECT_TRUE(Gzip::isGzip(QByteArray("\x1F\x8B", 2)));
    EXPECT_FALSE(Gzip::isGzip(QByteArray("\x1F", 1)));
    EXPECT_FALSE(Gzip::isGzip(QByteArray("\x8B\x1F", 2)));
    EXPECT_FALSE(Gzip::isGzip(QByteArray()));
}

TEST(Gzip, BombStopsAtTheAnnouncedSize)
{
    // 64 MiB of zeros squeezed into ~64 KiB, claiming to be 1 KiB.
    Member m;
    m.payload = QByteArray(64 << 20, '\0');
    m.isize = 1024;
    EXPECT_THROW(Gzip::decompress(m.build()), GzipError);
}

TEST(Gzip, InflatesLargeContentThatGrowsPastTheFirstBuffer)
{
    Member m;
    // 3,145,728 equal bytes and a distinct ending: the comparison fails if output is lost or
    // reordered while the buffer grows.
    m.payload = QByteArray(3 << 20, 'x') + QByteArray("end");
    EXPECT_EQ(Gzip::decompress(m.build()), m.payload);
}

} // namespace
