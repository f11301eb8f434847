/*
 * Pins down what building a live session does and, above all, what it leaves undone. The fixture
 * turns an info map into composition inputs over one network manager and one installation, and its
 * tests pass them to makeLiveSessionCoordinator, then check the error thrown or the session
 * returned. The backend address decides both the notice key and the cache path, so the tests
 * compare these as exact text. The last test swaps in a monitor of its own to follow handlers from
 * registration to the call.
 */
#include "Optarium/Shell/CompositionRoot.h"
#include "Optarium/Shell/DeferredConnectivity.h"
#include "backend/coordinator/SessionCoordinator.h"
#include "backend/http/BackendConfig.h"
#include "backend/session/BackendClient.h"
#include "tests/app/shell/ShellTestSupport.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QNetworkAccessManager>

using namespace Optarium::Shell;
using namespace LensBackend;
using namespace Qt::Literals::StringLiterals;

namespace {

// A secure store that fails the test when anything touches it.
class UntouchableStore final : public SecureStore
{
public:
    QCoro::Task<std::optional<QByteArray>> read(QString) override
    {
        // ADD_FAILURE records the failure and goes on; an ASSERT macro would not compile here,
        // since it expands to a plain return, which a coroutine may not contain.
        ADD_FAILURE() << "keychain read";
        co_return std::nullopt;
    }
    QCoro::Task<> write(QByteArray, QString) override
    {
        ADD_FAILURE() << "keychain write";
        // The co_return is what makes this body a coroutine and so yields the Task.
        co_return;
    }
    QCoro::Task<> remove(QString) override
    {
        ADD_FAILURE() << "keychain remove";
        co_return;
    }
};

class CompositionRoot : public ::testing::Test
{
protected:
    // Sessions built in one test share the network manager and the data folder, so they differ
    // only through `info`. The folder is named here but not created, which gives the later
    // exists() checks their meaning.
    CompositionInputs inputs(const QVariantMap &info)
    {
        return CompositionInputs{info, &network, installation.defaults,
                                 std::make_shared<UntouchableStore>(),
                                 installation.folder.filePath(u"data"_s), {}};
    }

    QNetworkAccessManager network;
    ShellInstallation installation;
};

TEST_F(CompositionRoot, MissingOrInvalidAddressFailsBeforeBuildingAnything)
{
    struct Case
    {
        QVariantMap info;
        BackendConfigError::Case kind;
    };
    const QList<Case> cases{
        {ShellInstallation::info({}), BackendConfigError::Case::missing},
        {{{u"QVBackendBaseURL"_s, 42}}, BackendConfigError::Case::missing},
        {ShellInstallation::info(u"ftp://example.com"_s), BackendConfigError::Case::invalidURL},
        {ShellInstallation::info(u"http://vantrel.example"_s),
         BackendConfigError::Case::insecureScheme},
        {ShellInstallation::info(u"https://vantrel.example/api"_s),
         BackendConfigError::Case::unexpectedPathOrQuery},
    };
    for (const Case &c : cases) {
        try {
            makeLiveSessionCoordinator(inputs(c.info));
            // Reached only if nothing was thrown; the loop still goes on to the remaining rows.
            ADD_FAILURE() << "no error for " << c.info.value(u"QVBackendBaseURL"_s).toString().toStdString();
        } catch (const BackendConfigError &error) {
            EXPECT_EQ(error.kind, c.kind);
        }
    }
    EXPECT_FALSE(QDir(installation.folder.filePath(u"data"_s)).exists());
}

TEST_F(CompositionRoot, BuildsAnIdleCoordinatorWithoutTouchingKeychainFoldersOrNetwork)
{
    LiveSession live = makeLiveSessionCoordinator(inputs(ShellInstallation::info(u"http://127.0.0.1:8787"_s)));
    ASSERT_NE(live.coordinator, nullptr);
    EXPECT_TRUE(live.coordinator->authState().is<AuthState::Launching>());
    EXPECT_EQ(live.coordinator->config().namespace_, u"127.0.0.1:8787"_s);
    EXPECT_FALSE(live.connectivity->isMaterialized()); // built after the first frame
    EXPECT_TRUE(live.connectivity->isOnline());
    EXPECT_FALSE(QDir(installation.folder.filePath(u"data"_s)).exists());
    // The colon before the port becomes an underscore in the folder name, while the namespace
    // above keeps it.
    EXPECT_EQ(live.coordinator->dependencies().catalog->cacheFileURL(),
              QDir(installation.folder.filePath(u"data"_s))
                  .filePath(u"Optarium/127.0.0.1_8787/artifact.json"_s));
}

TEST_F(CompositionRoot, BackendsOnOtherHostsOrPortsKeepTheirOwnNoticesAndCache)
{
    // `b` differs from `a` only in its port and `c` only in its host: localhost counts as another
    // backend even where it resolves to 127.0.0.1.
    const LiveSession a = makeLiveSessionCoordinator(inputs(ShellInstallation::info(u"http://127.0.0.1:8787"_s)));
    const LiveSession b = makeLiveSessionCoordinator(inputs(ShellInstallation::info(u"http://127.0.0.1:8788"_s)));
    const LiveSession c = makeLiveSessionCoordinator(inputs(ShellInstallation::info(u"http://localhost:8787"_s)));
    const auto key = [](const LiveSession &s) { return s.coordinator->dependencies().notices.key(); };
    const auto cache = [](const LiveSession &s) {
        // Two absent paths would both become empty strings and fail the inequality checks below.
        return s.coordinator->dependencies().catalog->cacheFileURL().value_or(QString());
    };
    EXPECT_EQ(key(a), u"qv.127.0.0.1:8787.dataUpdateNotice"_s);
    EXPECT_NE(key(a), key(b));
    EXPECT_NE(key(a), key(c));
    EXPECT_NE(cache(a), cache(b));
    EXPECT_NE(cache(a), cache(c));
}

TEST_F(CompositionRoot, NoDataFolderMeansNoCacheNotTheWorkingDirectory)
{
    CompositionInputs in = inputs(ShellInstallation::info(u"http://127.0.0.1:8787"_s));
    in.applicationSupport = QString();
    const LiveSession live = makeLiveSessionCoordinator(in);
    EXPECT_EQ(live.coordinator->dependencies().catalog->cacheFileURL(), std::nullopt);
}

TEST(ClientHeader, CarriesTheShortVersionOrZero)
{
    EXPECT_EQ(BackendClient::clientHeader(u"2.0"_s), u"vantrel-lenses/2.0 (macos)"_s);
    EXPECT_EQ(keychainService(), u"app.optarium.Optarium.session"_s);
}

TEST(DeferredConnectivity, HandsEarlyHandlersToTheMonitorOnceBuilt)
{
    struct Monitor final : ConnectivityMonitor
    {
        bool isOnline() const override { return online; }
        void onBecameOnline(std::function<void()> handler) override
        {
            handlers.push_back(std::move(handler));
        }
        // Starts offline, the opposite of what the deferred object reports before it is built, so
        // the answer shows who gave it.
        bool online = false;
        std::vector<std::function<void()>> handlers;
    };
    auto monitor = std::make_shared<Monitor>();
    int builds = 0;
    DeferredConnectivity deferred([&] {
        ++builds;
        return monitor;
    });
    int calls = 0;
    deferred.onBecameOnline([&] { ++calls; });
    EXPECT_TRUE(deferred.isOnline());
    deferred.materialize();
    // The repeat must neither build again nor hand over the early handler twice.
    deferred.materialize();
    EXPECT_EQ(builds, 1);
    EXPECT_FALSE(deferred.isOnline()); // the monitor's word now
    // Adding 10 rather than 1 tells the handlers apart: 1 + 10 = 11, while a lost one would leave
    // 1 or 10.
    deferred.onBecameOnline([&] { calls += 10; });
    ASSERT_EQ(monitor->handlers.size(), 2u);
    for (auto &handler : monitor->handlers)
        handler();
    EXPECT_EQ(calls, 11);
}

} // namespace
