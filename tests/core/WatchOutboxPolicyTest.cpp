/*
 * Checks the decisions about sending the catalog to the watch: which plan follows from a trigger,
 * a context and the transfer state, what a plan cancels, how outbox files are named and which of
 * them are stale. The policy functions get all they need as arguments, so the tests are plain
 * inputs and results with no device or real files. Digests match whatever their letter case, which
 * is why the data mix aa11 and AA11.
 */
#include "core/WatchOutboxPolicy.h"
#include "tests/support/QtPrinters.h"

#include <gtest/gtest.h>

using namespace LensCore;
using namespace Qt::Literals::StringLiterals;

namespace {

using Cancellation = WatchOutboxPlan::Cancellation;
using Trigger = WatchOutboxTrigger;

const QString kSha = u"aa11"_s;

struct PlanCase
{
    const char *name;
    Trigger trigger;
    std::optional<bool> signedInWithSha; // absent: signed out; false: signed in, no digest
    WatchOutboxState state;
    WatchOutboxPlan expected;
};

void PrintTo(const PlanCase &c, std::ostream *os)
{
    *os << c.name;
}

class PlanTest : public ::testing::TestWithParam<PlanCase>
{};

TEST_P(PlanTest, Plans)
{
    const PlanCase &c = GetParam();
    // has_value() gives the signed-in flag and value_or(false) decides on the digest, so one
    // optional covers three cases: signed out, signed in without a digest, and signed in with one.
    WatchCatalogContext context{c.signedInWithSha.has_value(), std::nullopt, 3, std::nullopt, {}};
    if (c.signedInWithSha.value_or(false))
        context.catalogSha256 = u"AA11"_s; // compared without regard to letter case
    EXPECT_EQ(WatchOutboxPolicy::plan(c.trigger, context, c.state), c.expected);
}

// kPaired and kNoApp differ only in the last flag. kRunning lists a transfer of the context's
// digest beside one without a digest; kSent holds that digest in its first field and lists a
// different one.
const WatchOutboxState kPaired{std::nullopt, {}, true, true};
const WatchOutboxState kNoApp{std::nullopt, {}, true, false};
const WatchOutboxState kRunning{std::nullopt, {std::nullopt, u"AA11"_s}, true, true};
const WatchOutboxState kSent{u"AA11"_s, {u"bb22"_s}, true, true};
const Trigger kAuto = Trigger::watchRequest(WatchCatalogRequest::automatic);
const Trigger kRetry = Trigger::watchRequest(WatchCatalogRequest::retry);

// Signed out cancels everything; signed in without a digest cancels nothing. With a digest, a
// retry cancels all, while the other triggers spare transfers of that digest. The plan's last flag
// is therefore true for a retry even with kRunning, but false there for the others; it is also
// false with kNoApp, and for kSent on a context change. The first flag is false for watch requests
// and true for the other triggers.
INSTANTIATE_TEST_SUITE_P(
    Triggers, PlanTest,
    ::testing::Values(
        PlanCase{"SignedOutRequest",
                 kRetry,
                 std::nullopt,
                 kPaired,
                 {false, Cancellation::all(), true, false}},
        PlanCase{"SignedOutContext",
                 Trigger::contextChanged(),
                 std::nullopt,
                 kRunning,
                 {true, Cancellation::all(), true, false}},
        PlanCase{"SignedOutWatchState",
                 Trigger::watchStateChanged(),
                 std::nullopt,
                 kPaired,
                 {true, Cancellation::all(), true, false}},
        PlanCase{
            "NoDigestRequest", kAuto, false, kPaired, {false, Cancellation::none(), false, false}},
        PlanCase{"NoDigestContext",
                 Trigger::contextChanged(),
                 false,
                 kPaired,
                 {true, Cancellation::none(), false, false}},
        PlanCase{"Retry", kRetry, true, kRunning, {false, Cancellation::all(), true, true}},
        PlanCase{"RetryUnpaired", kRetry, true, kNoApp, {false, Cancellation::all(), true, false}},
        PlanCase{
            "Automatic", kAuto, true, kPaired, {false, Cancellation::allExcept(kSha), true, true}},
        PlanCase{"AutomaticWhileRunning",
                 kAuto,
                 true,
                 kRunning,
                 {false, Cancellation::allExcept(kSha), false, false}},
        PlanCase{"AutomaticUnpaired",
                 kAuto,
                 true,
                 kNoApp,
                 {false, Cancellation::allExcept(kSha), true, false}},
        PlanCase{"WatchState",
                 Trigger::watchStateChanged(),
                 true,
                 kPaired,
                 {true, Cancellation::allExcept(kSha), true, true}},
        PlanCase{"WatchStateWhileRunning",
                 Trigger::watchStateChanged(),
                 true,
                 kRunning,
                 {true, Cancellation::allExcept(kSha), false, false}},
        PlanCase{"Context",
                 Trigger::contextChanged(),
                 true,
                 kPaired,
                 {true, Cancellation::allExcept(kSha), false, true}},
        PlanCase{"ContextWhileRunning",
                 Trigger::contextChanged(),
                 true,
                 kRunning,
                 {true, Cancellation::allExcept(kSha), false, false}},
        PlanCase{"ContextAlreadyTransferred",
                 Trigger::contextChanged(),
                 true,
                 kSent,
                 {true, Cancellation::allExcept(kSha), false, false}},
        PlanCase{"ContextUnpaired",
                 Trigger::contextChanged(),
                 true,
                 kNoApp,
                 {true, Cancellation::allExcept(kSha), false, false}}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(WatchOutboxPlan, Cancels)
{
    const auto plan = [](Cancellation c) { return WatchOutboxPlan{false, c, false, false}; };
    EXPECT_FALSE(plan(Cancellation::none()).cancels(u"x"_s));
    EXPECT_TRUE(plan(Cancellation::all()).cancels(std::nullopt));
    EXPECT_TRUE(plan(Cancellation::all()).cancels(kSha));
    EXPECT_FALSE(plan(Cancellation::allExcept(kSha)).cancels(u"AA11"_s));
    EXPECT_TRUE(plan(Cancellation::allExcept(kSha)).cancels(u"bb22"_s));
    // A transfer without a digest cannot match the one to keep, so allExcept cancels it too.
    EXPECT_TRUE(plan(Cancellation::allExcept(kSha)).cancels(std::nullopt));
}

TEST(WatchOutboxPolicy, OutboxFileNameOnlyForADigest)
{
    const QUuid id(u"{6f1c2d3e-4a5b-4c6d-8e9f-0a1b2c3d4e5f}"_s);
    const QString digest = u"ABCDEF0123456789abcdef0123456789ABCDEF0123456789abcdef0123456789"_s;
    // The digest keeps its letter case, while the id is written in upper case without braces.
    EXPECT_EQ(WatchOutboxPolicy::outboxFileName(digest, id),
              digest + u"-6F1C2D3E-4A5B-4C6D-8E9F-0A1B2C3D4E5F.json"_s);
    // Empty, 63 and 65 characters, then two of the right length, 64: one starts with ../, which
    // would lead out of the folder, and one ends in g, which is not a hex digit.
    for (const QString &bad : {QString(), digest.chopped(1), digest + u'0',
                               u"../"_s + digest.mid(3), digest.chopped(1) + u'g'}) {
        EXPECT_EQ(WatchOutboxPolicy::outboxFileName(bad, id), std::nullopt) << bad.toStdString();
    }
}

TEST(WatchOutboxPolicy, StaleOutboxFiles)
{
    const QStringList files{u"/out/AA11-6F1C2D3E-4A5B-4C6D-8E9F-0A1B2C3D4E5F.json"_s,
                            u"/out/catalog.json"_s, u"/out/bb22-1.json"_s, u"/out/cc33-2.json"_s,
                            u"/out/aa11"_s};
    // Files of aa11 and BB22 stay, matched by the start of the name in any letter case; /out/aa11
    // shows that neither a hyphen nor an extension is needed. That leaves catalog.json and
    // cc33-2.json as stale.
    EXPECT_EQ(WatchOutboxPolicy::staleOutboxFiles(files, kSha, {std::nullopt, u"BB22"_s}),
              (QStringList{u"/out/catalog.json"_s, u"/out/cc33-2.json"_s}));
    // With no digest to keep, every file is stale, in the given order.
    EXPECT_EQ(WatchOutboxPolicy::staleOutboxFiles(files, std::nullopt, {std::nullopt}), files);
}

} // namespace
