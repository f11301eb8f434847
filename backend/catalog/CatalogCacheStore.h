#pragma once

#include <QByteArray>
#include <QString>

#include <functional>
#include <optional>

namespace LensBackend {

// A failed file operation of the catalog cache, with the system's description.
struct CatalogCacheError
{
    QString description;

    bool operator==(const CatalogCacheError &) const = default;
};

// The one cache file of the catalog. Operations throw CatalogCacheError.
class CatalogCacheStore
{
public:
    virtual ~CatalogCacheStore() = default;

    // Where the file lives; fixed for the life of the store, safe from any thread.
    virtual std::optional<QString> fileURL() const = 0;
    // The file's bytes, absent when there is no file.
    virtual std::optional<QByteArray> read() const = 0;
    // Hands the file's bytes to `use` for the length of the call; false when there is no
    // file. A store may read them into memory that goes back to the system as soon as the
    // call returns, so that reading a whole catalog leaves no catalog-sized hole in the heap.
    virtual bool withContents(const std::function<void(const QByteArray &)> &use) const
    {
        const std::optional<QByteArray> bytes = read();
        if (bytes)
            use(*bytes);
        return bytes.has_value();
    }
    virtual void write(const QByteArray &data) = 0;
    // Deletes the file; no file is not an error.
    virtual void remove() = 0;
};

} // namespace LensBackend
