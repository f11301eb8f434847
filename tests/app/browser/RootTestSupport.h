/*
 * Gives tests a catalog store, view settings kept in a temporary file, and a snapshot decoded from
 * a fixture. Env::load() hands a snapshot to the store and runs the pending publication itself, so
 * results can be read straight afterwards.
 */
#pragma once

#include "Optarium/Kit/ViewSettings.h"
#include "Optarium/Store/CatalogStore.h"

#include "core/CatalogMapper.h"
#include "core/PublishedOptariumArtifact.h"
#include "core/UserDefaults.h"
#include "tests/app/store/StoreCatalog.h"
#include "tests/support/TestPaths.h"

#include <QCoreApplication>
#include <QTemporaryDir>

#include <memory>

namespace RootTest {

using namespace Qt::Literals::StringLiterals;

// A store with no publication delay, and view settings in a throw-away file.
struct Env
{
    Env() : store(std::chrono::milliseconds(0))
    {
        settings = std::make_unique<Optarium::Kit::ViewSettings>(
            std::make_shared<LensCore::SettingsUserDefaults>(dir.filePath(u"settings.ini"_s)));
    }

    void load(const LensCore::CatalogSnapshot &snapshot)
    {
        store.load(snapshot);
        StoreTest::runPendingPublication(store);
    }

    // Declared before the settings: members are destroyed in reverse order, so the settings go
    // before the directory that holds their file.
    QTemporaryDir dir;
    Optarium::CatalogStore store;
    std::unique_ptr<Optarium::Kit::ViewSettings> settings;
};

inline LensCore::CatalogSnapshot realisticCatalog()
{
    const auto artifact = LensCore::PublishedOptariumArtifact::decode(
        TestPaths::readFixture(u"artifact-realistic.json"_s));
    return LensCore::CatalogMapper::snapshot(artifact, QString());
}

} // namespace RootTest
