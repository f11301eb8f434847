#pragma once

#include "backend/catalog/CatalogRepository.h"

#include <variant>

namespace LensBackend {

// Where the catalog stands while signed in.
struct CatalogState
{
    // A sync is running; `hasCache`: whether a catalog is held meanwhile.
    struct Downloading
    {
        bool hasCache = false;
        bool operator==(const Downloading &) const = default;
    };
    // The last sync failed and no catalog is held.
    struct Failed
    {
        CatalogSyncError error;
        bool operator==(const Failed &) const = default;
    };
    struct Empty
    {
        bool operator==(const Empty &) const = default;
    };
    // A usable catalog is held.
    struct Ready
    {
        bool operator==(const Ready &) const = default;
    };
    // The last sync failed offline and no catalog is held.
    struct NeedsConnection
    {
        bool operator==(const NeedsConnection &) const = default;
    };

    std::variant<Downloading, Failed, Empty, Ready, NeedsConnection> value = Empty{};

    static CatalogState downloading(bool hasCache) { return {Downloading{hasCache}}; }
    static CatalogState failed(CatalogSyncError error) { return {Failed{std::move(error)}}; }
    static CatalogState empty() { return {Empty{}}; }
    static CatalogState ready() { return {Ready{}}; }
    static CatalogState needsConnection() { return {NeedsConnection{}}; }

    // The same queries as the other coordinator states, on purpose not in a shared base: an
    // aggregate with a base takes an extra pair of braces in every `{Case{…}}` above.
    template <typename T>
    bool is() const
    {
        return std::holds_alternative<T>(value);
    }
    template <typename T>
    const T *getIf() const
    {
        return std::get_if<T>(&value);
    }
    bool operator==(const CatalogState &) const = default;
};

} // namespace LensBackend
