/*
 * Decides what the sending side does after a trigger, and leaves the doing to its caller. plan()
 * weighs the trigger against the context and the transfer state, and cancels() then answers for
 * one transfer at a time. The file helpers share a naming scheme: the digest before the first "-"
 * tells which catalog a file belongs to.
 */
#include "core/WatchOutboxPolicy.h"

#include <QFileInfo>
#include <QSet>

#include <algorithm>

using namespace Qt::Literals::StringLiterals;

namespace LensCore {

bool WatchOutboxPlan::cancels(const std::optional<QString> &transferSha256) const
{
    switch (cancellation.kind) {
    case Cancellation::Kind::none:
        return false;
    case Cancellation::Kind::all:
        return true;
    case Cancellation::Kind::allExcept:
        // A transfer without a digest cannot be matched to the kept one and is cancelled as well.
        return !transferSha256 || transferSha256->toLower() != cancellation.sha256;
    }
    return false;
}

namespace WatchOutboxPolicy {

WatchOutboxPlan plan(const WatchOutboxTrigger &trigger, const WatchCatalogContext &context,
                     const WatchOutboxState &state)
{
    using Kind = WatchOutboxTrigger::Kind;
    using Cancellation = WatchOutboxPlan::Cancellation;
    const bool contextTrigger =
        trigger.kind == Kind::contextChanged || trigger.kind == Kind::watchStateChanged;

    // Forgetting the last digest lets the same catalog be sent again after a new sign-in.
    if (!context.signedIn)
        return {contextTrigger, Cancellation::all(), true, false};
    if (!context.catalogSha256)
        return {contextTrigger, Cancellation::none(), false, false};

    const QString sha = context.catalogSha256->toLower();
    const bool paired = state.isPaired && state.isWatchAppInstalled;
    // Transfers of unknown digest do not count as running here.
    const bool running = std::any_of(
        state.outstandingTransferSha256s.cbegin(), state.outstandingTransferSha256s.cend(),
        [&](const std::optional<QString> &s) { return s && s->toLower() == sha; });

    switch (trigger.kind) {
    case Kind::watchRequest:
        // A retry also cancels a running transfer of the wanted catalog and starts afresh.
        if (trigger.request == WatchCatalogRequest::retry)
            return {false, Cancellation::all(), true, paired};
        return {false, Cancellation::allExcept(sha), !running, !running && paired};
    case Kind::watchStateChanged:
        return {true, Cancellation::allExcept(sha), !running, !running && paired};
    case Kind::contextChanged: {
        // Only here does the last sent digest count: with "AB12" sent and "ab12" in the context, a
        // change of the notice alone starts no transfer.
        const bool alreadySent =
            state.lastTransferredSha256 && state.lastTransferredSha256->toLower() == sha;
        return {true, Cancellation::allExcept(sha), false, !running && !alreadySent && paired};
    }
    }
    return {};
}

std::optional<QString> outboxFileName(const QString &sha256, const QUuid &id)
{
    const bool isDigest =
        sha256.size() == 64 && std::all_of(sha256.cbegin(), sha256.cend(), [](QChar c) {
            return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F');
        });
    if (!isDigest)
        return std::nullopt;
    return sha256 + u'-' + id.toString(QUuid::WithoutBraces).toUpper() + u".json"_s;
}

QStringList staleOutboxFiles(const QStringList &files, const std::optional<QString> &catalogSha256,
                             const QList<std::optional<QString>> &outstandingTransferSha256s)
{
    QSet<QString> kept;
    if (catalogSha256)
        kept.insert(catalogSha256->toLower());
    for (const std::optional<QString> &sha : outstandingTransferSha256s) {
        if (sha)
            kept.insert(sha->toLower());
    }
    QStringList stale;
    for (const QString &file : files) {
        const QString name = QFileInfo(file).fileName();
        // "ab12-X.json" yields "ab12"; a name without "-" is compared whole, extension included.
        if (!kept.contains(name.section(u'-', 0, 0).toLower()))
            stale.append(file);
    }
    return stale;
}

} // namespace WatchOutboxPolicy

} // namespace LensCore
