/*
 * Runs the secure store against a real keyring, not a fake, and skips itself where no private one
 * is available. Each test uses a fresh account name, so entries left by an earlier run cannot
 * affect it.
 */
#include "backend/session/KeychainSecureStore.h"
#include "tests/support/PrivateKeyring.h"
#include "tests/support/QtPrinters.h"
#include "tests/support/WaitFor.h"

#include <QUuid>

#include <gtest/gtest.h>

using namespace LensBackend;
using namespace Qt::Literals::StringLiterals;

namespace {

class LiveKeychain : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A skip in SetUp keeps the test body from running, so no entry is read or written outside
        // a private keyring.
        if (!privateKeyringAvailable())
            GTEST_SKIP() << "no private keyring; run through scripts/test";
    }

    KeychainSecureStore store{u"app.optarium.Optarium.tests"_s};
    const QString account = u"test-"_s + QUuid::createUuid().toString(QUuid::WithoutBraces);
};

TEST_F(LiveKeychain, WriteReadDeleteRoundTrip)
{
    TestAsync::waitFor(store.write("first", account));
    // Writes issued back to back land in order.
    auto second = store.write("second", account);
    // Started before the second write is awaited, so both are under way together. The explicit
    // length of 12 keeps the zero byte and the brace after it.
    auto third = store.write(QByteArray("{\"tokens\":\0}", 12), account);
    TestAsync::waitFor(std::move(second));
    TestAsync::waitFor(std::move(third));
    EXPECT_EQ(TestAsync::waitFor(store.read(account)), QByteArray("{\"tokens\":\0}", 12));
    TestAsync::waitFor(store.remove(account));
    EXPECT_EQ(TestAsync::waitFor(store.read(account)), std::nullopt);
}

TEST_F(LiveKeychain, MissingItemReadsAbsentAndDeletes)
{
    // An item that never existed is a normal result: reading gives nullopt and removing does not
    // throw.
    EXPECT_EQ(TestAsync::waitFor(store.read(account)), std::nullopt);
    EXPECT_NO_THROW(TestAsync::waitFor(store.remove(account)));
}

} // namespace
