/*
 * Plays the catalog server for tests: each override drops any arguments and returns the task of
 * its HeldCall, which finishes once the test supplies an answer.
 */
#pragma once

#include "backend/catalog/CatalogAPI.h"
#include "tests/backend/HeldCall.h"

#include <QList>

namespace BackendTest {

// The two catalog requests as a script the test answers.
class FakeCatalogAPI final : public LensBackend::CatalogAPI
{
public:
    // The suffix keeps the member's name apart from the method manifest() below.
    HeldCall<LensBackend::LensAppCatalogManifest> manifestCalls;
    HeldCall<LensBackend::CatalogDownload> downloadCalls;

    QCoro::Task<LensBackend::LensAppCatalogManifest> manifest() override
    {
        return manifestCalls.call();
    }
    QCoro::Task<LensBackend::CatalogDownload> downloadArtifact(QString,
                                                               std::optional<QString>) override
    {
        return downloadCalls.call();
    }
};

} // namespace BackendTest
