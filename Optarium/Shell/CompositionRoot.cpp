/*
 * Builds the object graph behind a signed-in session and hands it to Application as one
 * LiveSession. The configuration is loaded first, and its backend namespace then keys the notices
 * and the catalog cache folder. One transport, clock and session manager are shared by the parts
 * built on them, ending in the coordinator. A bad configuration leaves as an exception, which
 * Application::environment() catches and keeps, while a missing data folder only costs the catalog
 * its cache.
 */
#include "Optarium/Shell/CompositionRoot.h"

#include "Optarium/Shell/DeferredConnectivity.h"
#include "Optarium/Shell/InfoDictionary.h"
#include "backend/account/LiveAuthAPI.h"
#include "backend/catalog/CatalogRepository.h"
#include "backend/catalog/FileCatalogCache.h"
#include "backend/catalog/LiveCatalogAPI.h"
#include "backend/coordinator/SessionCoordinator.h"
#include "backend/http/BackendConfig.h"
#include "backend/http/Log.h"
#include "backend/http/NWPathMonitorConnectivity.h"
#include "backend/http/URLSessionTransport.h"
#include "backend/session/BackendClient.h"
#include "backend/session/KeychainSecureStore.h"
#include "backend/session/SessionManager.h"
#include "core/NoticeStore.h"

#include <QLoggingCategory>
#include <QStandardPaths>

using namespace Qt::Literals::StringLiterals;

namespace Optarium::Shell {

namespace {

Q_LOGGING_CATEGORY(lcShell, OPTARIUM_REVERSE_DNS ".shell")

// Stands in for the cache when the system names no data folder: the catalog then lives in
// memory only, and nothing is written to the working directory.
class NoCatalogCache final : public LensBackend::CatalogCacheStore
{
public:
    std::optional<QString> fileURL() const override { return std::nullopt; }
    std::optional<QByteArray> read() const override { return std::nullopt; }
    // Drops the bytes without an error; read() goes on answering nullopt.
    void write(const QByteArray &) override {}
    void remove() override {}
};

std::unique_ptr<LensBackend::CatalogCacheStore> makeCache(const std::optional<QString> &override,
                                                          const QString &backendNamespace)
{
    // An override that is set but empty does not fall back to the system location: it leaves root
    // empty and so selects the cache that stores nothing.
    const QString root =
        override ? *override
                 : QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    if (root.isEmpty()) {
        qCCritical(lcShell) << "no application data folder: the catalog will not be cached";
        return std::make_unique<NoCatalogCache>();
    }
    return std::make_unique<LensBackend::FileCatalogCache>(
        LensBackend::FileCatalogCache::directory(backendNamespace, root));
}

} // namespace

QString keychainService()
{
    return QStringLiteral(OPTARIUM_REVERSE_DNS ".session");
}

// Service and namespace are joined by a newline, so a namespace "a" gives the service name, a line
// break, then "a". With an unusable configuration the bare service name is returned instead of
// throwing.
QString sessionKeychainItem(const QVariantMap &info)
{
    try {
        return keychainService() + u'\n' + LensBackend::BackendConfig::load(info).namespace_;
    } catch (const LensBackend::BackendConfigError &) {
        return keychainService();
    }
}

LiveSession makeLiveSessionCoordinator(const CompositionInputs &inputs)
{
    using namespace LensBackend;
    // Throws before anything else is built.
    const BackendConfig config = BackendConfig::load(inputs.info);

    const LensCore::Clock clock = inputs.clock ? inputs.clock : LensCore::Clock(&LensCore::systemClock);
    auto transport = std::make_shared<URLSessionTransport>(inputs.network);
    const QString clientHeader =
        BackendClient::clientHeader(infoString(inputs.info, shortVersionKey, u"0"_s));

    // Only a null store brings in the keychain, so a store given by the caller is used as it is.
    std::shared_ptr<SecureStore> secureStore = inputs.secureStore;
    if (!secureStore)
        secureStore = std::make_shared<KeychainSecureStore>(keychainService());
    auto session =
        std::make_shared<SessionManager>(config, secureStore, transport, clientHeader, clock);
    // One transport object serves both roads: it holds nothing but the manager.
    const BackendClient client(config, transport, session, clientHeader);

    const LensCore::NoticeStore notices(inputs.defaults,
                                        LensCore::NoticeStore::key(config.namespace_));
    auto catalog = std::make_shared<CatalogRepository>(
        std::make_unique<LiveCatalogAPI>(client), makeCache(inputs.applicationSupport,
                                                            config.namespace_),
        notices);
    auto auth = std::make_shared<LiveAuthAPI>(client);

    // The lambda postpones making the network monitor; Application calls materialize() after the
    // first frame or its grace period.
    auto connectivity = std::make_shared<DeferredConnectivity>(
        [] { return std::make_shared<NWPathMonitorConnectivity>(); });

    // Filled by position, so the order here must follow the members of Dependencies.
    SessionCoordinator::Dependencies dependencies{
        config, session, auth, catalog, notices, connectivity, clock,
    };
    // The connectivity is returned beside the coordinator, which shares it, because Application
    // has to materialize it later.
    return LiveSession{std::make_unique<SessionCoordinator>(std::move(dependencies)),
                       connectivity};
}

} // namespace Optarium::Shell
