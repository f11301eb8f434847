#pragma once

#include "core/WatchCatalogContext.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QUuid>

#include <optional>
#include <variant>

namespace LensCore {

// Why the sending side reconsiders what to send.
struct WatchOutboxTrigger
{
    enum class Kind { watchRequest, contextChanged, watchStateChanged };
    Kind kind;
    WatchCatalogRequest request = WatchCatalogRequest::automatic; // for watchRequest

    static WatchOutboxTrigger watchRequest(WatchCatalogRequest r)
    {
        return {Kind::watchRequest, r};
    }
    static WatchOutboxTrigger contextChanged() { return {Kind::contextChanged}; }
    static WatchOutboxTrigger watchStateChanged() { return {Kind::watchStateChanged}; }

    bool operator==(const WatchOutboxTrigger &) const = default;
};

struct WatchOutboxState
{
    std::optional<QString> lastTransferredSha256;
    QList<std::optional<QString>> outstandingTransferSha256s; // of the transfers still running
    bool isPaired = false;
    bool isWatchAppInstalled = false;

    bool operator==(const WatchOutboxState &) const = default;
};

struct WatchOutboxPlan
{
    struct Cancellation
    {
        enum class Kind { allExcept, none, all };
        Kind kind = Kind::none;
        QString sha256; // for allExcept, lower case

        static Cancellation allExcept(QString sha256)
        {
            return {Kind::allExcept, std::move(sha256)};
        }
        static Cancellation none() { return {Kind::none, {}}; }
        static Cancellation all() { return {Kind::all, {}}; }

        bool operator==(const Cancellation &) const = default;
    };

    bool sendsContext = false;
    Cancellation cancellation;
    bool forgetsLastTransferred = false;
    bool startsTransfer = false;

    bool operator==(const WatchOutboxPlan &) const = default;

    // Whether the plan cancels a running transfer of the given digest.
    bool cancels(const std::optional<QString> &transferSha256) const;
};

// The sending side's decisions; pure functions.
namespace WatchOutboxPolicy {

WatchOutboxPlan plan(const WatchOutboxTrigger &trigger, const WatchCatalogContext &context,
                     const WatchOutboxState &state);

// "<digest>-<UUID in capitals>.json"; absent unless the digest is 64
// hexadecimal characters, so that outside text never shapes a path.
std::optional<QString> outboxFileName(const QString &sha256, const QUuid &id);

// The files, in input order, whose name does not start with a kept digest
// (the catalog's or a running transfer's) followed by "-" or the end.
QStringList staleOutboxFiles(const QStringList &files, const std::optional<QString> &catalogSha256,
                             const QList<std::optional<QString>> &outstandingTransferSha256s);

} // namespace WatchOutboxPolicy

} // namespace LensCore
