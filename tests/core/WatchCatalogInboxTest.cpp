/*
 * Checks how a received catalog file becomes the stored artifact and how each new context decides
 * what to show. accept() compares a file with its metadata and stores it; apply() then compares
 * the context's digest with the stored one and answers showCached, awaitFile or clearAll, updating
 * the saved notice on the way. The inbox and the notice store share one settings object, and all
 * files lie in one temporary directory.
 */
#include "core/WatchCatalogInbox.h"
#include "core/Sha256.h"
#include "tests/support/QtPrinters.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTimeZone>

#include <gtest/gtest.h>

using namespace LensCore;
using namespace Qt::Literals::StringLiterals;

namespace {

class WatchCatalogInboxTest : public ::testing::Test
{
protected:
    // Each call uses a new name, and the QFile closes on return, so the bytes are written out
    // before the caller uses the path.
    QString write(const QByteArray &bytes)
    {
        const QString path = m_dir.filePath(u"transfer-%1"_s.arg(++m_files));
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        return path;
    }
    WatchCatalogContext signedIn(std::optional<QString> sha,
                                 std::optional<DataUpdateNotice> notice = std::nullopt) const
    {
        return {true, std::move(sha), 4, std::move(notice), m_sentAt};
    }
    WatchSyncError acceptError(const QString &file, const WatchCatalogFileMetadata &metadata)
    {
        try {
            m_inbox.accept(file, metadata);
        } catch (const WatchSyncError &error) {
            return error;
        }
        // Reached only if nothing was thrown; the failure is recorded here and the value below
        // merely completes the function.
        ADD_FAILURE() << "accepted";
        return WatchSyncError::storage(u"none"_s);
    }
    void expectNothingStored() const
    {
        EXPECT_EQ(m_inbox.cachedArtifact(), std::nullopt);
        EXPECT_EQ(m_inbox.cachedSha256(), std::nullopt);
    }

    // The order of these members matters: the paths need m_dir, and the inbox needs the notices
    // and the defaults. Destruction runs backwards, so the directory is removed last.
    QTemporaryDir m_dir;
    int m_files = 0;
    const QDateTime m_sentAt = QDateTime::fromMSecsSinceEpoch(1714559415250, QTimeZone::utc());
    const QString m_inboxDir = m_dir.filePath(u"inbox/nested"_s);
    std::shared_ptr<SettingsUserDefaults> m_defaults =
        std::make_shared<SettingsUserDefaults>(m_dir.filePath(u"defaults.ini"_s));
    NoticeStore m_notices{m_defaults, NoticeStore::watchKey()};
    WatchCatalogInbox m_inbox{m_inboxDir, m_notices, m_defaults};
    const QByteArray m_bytes = R"({"version":4})";
    const QString m_sha = sha256Hex(m_bytes);
};

TEST_F(WatchCatalogInboxTest, AcceptsAMatchingFile)
{
    // A digest in upper case matches, but the stored one comes back in lower case, as sha256Hex
    // writes it.
    const QByteArray accepted =
        m_inbox.accept(write(m_bytes), {m_sha.toUpper(), 4, m_bytes.size()});
    EXPECT_EQ(accepted, m_bytes);
    EXPECT_EQ(m_inbox.cachedArtifact(), m_bytes);
    EXPECT_EQ(m_inbox.cachedSha256(), m_sha);
    EXPECT_TRUE(QFile::exists(m_inboxDir + u"/artifact.json"_s));
}

TEST_F(WatchCatalogInboxTest, AcceptReplacesALinkAtTheNameAndLeavesItsTarget)
{
    const QString userFile = write("mine");
    ASSERT_TRUE(QDir().mkpath(m_inboxDir));
    const QString artifact = m_inboxDir + u"/artifact.json"_s;
    ASSERT_TRUE(QFile::link(userFile, artifact));

    // Writing through the link would overwrite the user's file, so the link itself has to be
    // replaced.
    m_inbox.accept(write(m_bytes), {m_sha, 4, m_bytes.size()});

    EXPECT_FALSE(QFileInfo(artifact).isSymLink());
    EXPECT_EQ(m_inbox.cachedArtifact(), m_bytes);
    QFile untouched(userFile);
    ASSERT_TRUE(untouched.open(QIODevice::ReadOnly));
    EXPECT_EQ(untouched.readAll(), QByteArray("mine"));
}

TEST_F(WatchCatalogInboxTest, RefusesInOrderAndStoresNothing)
{
    const QString file = write(m_bytes);
    EXPECT_EQ(acceptError(m_dir.filePath(u"missing"_s), {m_sha, 4, m_bytes.size()}),
              WatchSyncError::malformed());
    // The digest is wrong here too, yet the size is reported, so the size is checked before the
    // checksum. The next call reuses the file, which a refusal must therefore leave in place.
    EXPECT_EQ(acceptError(file, {u"0"_s.repeated(64), 4, m_bytes.size() + 1}),
              WatchSyncError::sizeMismatch());
    EXPECT_EQ(acceptError(file, {u"0"_s.repeated(64), 4, m_bytes.size()}),
              WatchSyncError::checksumMismatch());
    expectNothingStored();
}

TEST_F(WatchCatalogInboxTest, UnwritableFolderIsAStorageFailure)
{
    // The inbox folder is inbox/nested, which cannot be created while inbox is a file. The
    // transfer itself matches its metadata, so the error comes from storing it.
    QFile blocker(m_dir.filePath(u"inbox"_s));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly)); // a file where the folder should be
    blocker.close();
    const WatchSyncError error = acceptError(write(m_bytes), {m_sha, 4, m_bytes.size()});
    EXPECT_EQ(error.kind, WatchSyncError::Kind::storage);
    EXPECT_FALSE(error.message.isEmpty());
    expectNothingStored();
}

TEST_F(WatchCatalogInboxTest, ShowsTheCachedFileOnlyWhileItMatchesAndExists)
{
    EXPECT_EQ(m_inbox.apply(signedIn(m_sha)), WatchInboxAction::awaitFile); // nothing stored yet
    m_inbox.accept(write(m_bytes), {m_sha, 4, m_bytes.size()});
    EXPECT_EQ(m_inbox.apply(signedIn(m_sha.toUpper())), WatchInboxAction::showCached);
    EXPECT_EQ(m_inbox.apply(signedIn(u"0"_s.repeated(64))), WatchInboxAction::awaitFile);
    EXPECT_EQ(m_inbox.apply(signedIn(std::nullopt)), WatchInboxAction::awaitFile);
    // The file is still there after both awaitFile answers. Once it is gone, a digest that matched
    // before no longer gives showCached.
    ASSERT_TRUE(QFile::remove(m_inboxDir + u"/artifact.json"_s));
    EXPECT_EQ(m_inbox.apply(signedIn(m_sha)), WatchInboxAction::awaitFile);
}

TEST_F(WatchCatalogInboxTest, SavesANoticeOnlyWhenItChanges)
{
    const DataUpdateNotice first{u"v4"_s, {}, 2, 0, 0, 0, 0, {}, 9};
    const DataUpdateNotice second{u"v5"_s, {}, 1, 0, 0, 0, 0, {}, 10};

    m_inbox.apply(signedIn(m_sha, first));
    EXPECT_EQ(m_notices.load(), first);
    EXPECT_EQ(m_inbox.storedContext(), signedIn(m_sha, first));

    m_notices.clear(); // dismissed on the watch
    // The same notice arrives again and must not reappear, so what counts is a change from the
    // last context, not a difference from the notice store.
    m_inbox.apply(signedIn(m_sha, first));
    EXPECT_EQ(m_notices.load(), std::nullopt);

    m_inbox.apply(signedIn(m_sha, second));
    EXPECT_EQ(m_notices.load(), second);
    // A context without a notice clears the saved one.
    m_inbox.apply(signedIn(m_sha));
    EXPECT_EQ(m_notices.load(), std::nullopt);
}

TEST_F(WatchCatalogInboxTest, SignedOutClearsEverything)
{
    m_inbox.accept(write(m_bytes), {m_sha, 4, m_bytes.size()});
    m_inbox.apply(signedIn(m_sha, DataUpdateNotice{u"v4"_s, {}, 2, 0, 0, 0, 0, {}, 9}));

    EXPECT_EQ(m_inbox.apply(WatchCatalogContext::signedOut(m_sentAt)), WatchInboxAction::clearAll);
    expectNothingStored();
    EXPECT_EQ(m_inbox.storedContext(), std::nullopt);
    EXPECT_EQ(m_notices.load(), std::nullopt);
    // Signing out again gives the same answer, with nothing left to clear.
    EXPECT_EQ(m_inbox.apply(WatchCatalogContext::signedOut(m_sentAt)), WatchInboxAction::clearAll);
}

} // namespace
