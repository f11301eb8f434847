#pragma once

#include "core/DataUpdateNotice.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QVariantMap>

#include <optional>

namespace LensCore {

// The failures of the watch side of the catalog sync; thrown by value.
struct WatchSyncError
{
    enum class Kind { storage, malformed, checksumMismatch, sizeMismatch };
    Kind kind;
    QString message; // only for `storage`: the system's description

    static WatchSyncError storage(QString message) { return {Kind::storage, std::move(message)}; }
    static WatchSyncError malformed() { return {Kind::malformed, {}}; }
    static WatchSyncError checksumMismatch() { return {Kind::checksumMismatch, {}}; }
    static WatchSyncError sizeMismatch() { return {Kind::sizeMismatch, {}}; }

    bool operator==(const WatchSyncError &) const = default;
};

// What the sending side publishes to the watch. Dictionaries are QVariantMaps
// whose data values are QByteArrays.
struct WatchCatalogContext
{
    bool signedIn = false;
    std::optional<QString> catalogSha256; // lower-case hexadecimal
    std::optional<qint64> catalogVersion;
    std::optional<DataUpdateNotice> notice;
    QDateTime sentAt; // kept to the millisecond

    bool operator==(const WatchCatalogContext &) const = default;

    // The application-context key and the context's user-defaults key.
    static QString key();

    static WatchCatalogContext signedOut(const QDateTime &at);

    // JSON with the keys in field order; "sentAt" is seconds since
    // 2001-01-01T00:00:00Z. Reading is strict and throws `malformed`.
    QByteArray toJson() const;
    static WatchCatalogContext fromJson(const QByteArray &json);

    // {key(): the JSON as data}.
    QVariantMap applicationContext() const;
    // Throws `malformed` when the entry is missing, not data, or unreadable.
    static WatchCatalogContext fromApplicationContext(const QVariantMap &context);
};

// Accompanies a transferred catalog file.
struct WatchCatalogFileMetadata
{
    QString sha256;
    qint64 version = 0;
    qint64 byteSize = 0;

    bool operator==(const WatchCatalogFileMetadata &) const = default;

    QVariantMap dictionary() const;
    // "sha256" must be a string, "version" and "byteSize" integers; throws
    // `malformed` otherwise. Other entries are ignored.
    static WatchCatalogFileMetadata fromDictionary(const QVariantMap &dictionary);

    // JSON with the same three keys, in field order; all three are required when read,
    // as for the dictionary, and a failure throws `malformed`.
    QByteArray toJson() const;
    static WatchCatalogFileMetadata fromJson(const QByteArray &json);
};

enum class WatchCatalogRequest { automatic, retry };

// The watch's request for a catalog.
namespace WatchMessage {

inline constexpr QLatin1StringView requestKey("qv.watch.request");
inline constexpr QLatin1StringView requestSyncValue("sync.v1");
inline constexpr QLatin1StringView forceKey("qv.watch.force");

QVariantMap requestSync();
QVariantMap retrySync();
// The request a received message carries, or absent.
std::optional<WatchCatalogRequest> catalogRequest(const QVariantMap &message);

} // namespace WatchMessage

} // namespace LensCore
