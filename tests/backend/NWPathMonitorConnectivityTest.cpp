/*
 * Checks how path updates become an online flag and handler calls. The tests feed pathUpdate by
 * hand, and the fixture records which handlers ran; they must run only on a change from offline to
 * online. A separate test maps Qt's reachability values to online or offline.
 */
#include "backend/http/NWPathMonitorConnectivity.h"

#include <gtest/gtest.h>

using namespace LensBackend;

namespace {

class Connectivity : public ::testing::Test
{
protected:
    NWPathMonitorConnectivity monitor;
    // Numbers pushed by the handlers, so one comparison shows both how often and in what order
    // they ran.
    std::vector<int> calls;
    void SetUp() override
    {
        // Whatever the machine's network says, start from the documented initial state.
        monitor.pathUpdate(true);
    }
};

TEST_F(Connectivity, HandlersRunOnceInOrderOnReconnect)
{
    monitor.onBecameOnline([&] { calls.push_back(1); });
    monitor.onBecameOnline([&] { calls.push_back(2); });
    monitor.pathUpdate(false);
    EXPECT_FALSE(monitor.isOnline());
    EXPECT_TRUE(calls.empty());
    monitor.pathUpdate(true);
    // A repeated online update is no reconnect, so each handler still has just one call.
    monitor.pathUpdate(true);
    EXPECT_TRUE(monitor.isOnline());
    EXPECT_EQ(calls, (std::vector<int>{1, 2}));
}

TEST_F(Connectivity, RegisteringWhileOnlineCallsNothingUntilTheNextReconnect)
{
    monitor.onBecameOnline([&] { calls.push_back(1); });
    EXPECT_TRUE(calls.empty());
    monitor.pathUpdate(false);
    monitor.pathUpdate(false);
    monitor.pathUpdate(true);
    EXPECT_EQ(calls, std::vector<int>{1});
}

TEST_F(Connectivity, HandlerMayReadStateAndRegisterAnother)
{
    bool sawOnline = false;
    monitor.onBecameOnline([&] {
        sawOnline = monitor.isOnline();
        // Registers while handlers are being run. The new handler must wait for the next
        // reconnect, so calls stays empty below.
        monitor.onBecameOnline([&] { calls.push_back(2); });
    });
    monitor.pathUpdate(false);
    monitor.pathUpdate(true);
    EXPECT_TRUE(sawOnline);
    EXPECT_TRUE(calls.empty());
}

TEST(ConnectivityReachability, OnlyDisconnectedIsOffline)
{
    using R = QNetworkInformation::Reachability;
    EXPECT_TRUE(NWPathMonitorConnectivity::isSatisfied(R::Online));
    EXPECT_TRUE(NWPathMonitorConnectivity::isSatisfied(R::Site));
    EXPECT_TRUE(NWPathMonitorConnectivity::isSatisfied(R::Local));
    // Unknown counts as online, so a platform that cannot tell does not look offline.
    EXPECT_TRUE(NWPathMonitorConnectivity::isSatisfied(R::Unknown));
    EXPECT_FALSE(NWPathMonitorConnectivity::isSatisfied(R::Disconnected));
}

} // namespace
