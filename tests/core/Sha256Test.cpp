/*
 * Checks sha256Hex against known SHA-256 digests, expected as lowercase hex text.
 */
#include "core/Sha256.h"
#include "tests/support/QtPrinters.h"
#include "tests/support/TestNames.h"

#include <gtest/gtest.h>

using namespace LensCore;

struct DigestCase
{
    QByteArray input;
    const char *expected;
};

class Sha256HexTest : public ::testing::TestWithParam<DigestCase>
{};

TEST_P(Sha256HexTest, KnownVectors)
{
    EXPECT_EQ(sha256Hex(GetParam().input), QString::fromLatin1(GetParam().expected));
}

// The inputs differ in padding: the empty message still fills one block, 56 bytes leave no room in
// a 64-byte block for the end mark and the 8-byte length, so a second block follows, and the
// million bytes span many blocks.
INSTANTIATE_TEST_SUITE_P(
    Fips180, Sha256HexTest,
    ::testing::Values(
        DigestCase{QByteArray(),
                   "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
        DigestCase{QByteArray("abc"),
                   "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
        DigestCase{QByteArray("abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq"),
                   "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
        DigestCase{QByteArray(1000000, 'a'),
                   "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"}),
    TestNames::readable);
