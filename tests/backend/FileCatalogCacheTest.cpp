/*
 * Checks the on-disk catalog cache against a real temporary folder: where the file lies, what
 * reading gives back, who may open it and what survives a failed write. The fixture derives the
 * cache folder from its own temporary root, so tests share no files. The parameterized part puts
 * different things at the file's name before writing and then checks that the name was replaced
 * and nothing outside the folder was touched. Failures are expected as CatalogCacheError, while a
 * missing file is a normal, empty result.
 */
#include "backend/catalog/FileCatalogCache.h"

#include "tests/support/FileSizeLimit.h"
#include "tests/support/QtPrinters.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <functional>

using namespace LensBackend;
using namespace Qt::Literals::StringLiterals;

namespace {

// Covers Qt's owner (0x7000), group (0x0070) and other (0x0007) bits. The user bits (0x0700) are
// left out because they describe the current user's access and would repeat the owner's.
constexpr QFileDevice::Permissions ownerGroupOther = QFileDevice::Permissions(0x7077);

class FileCatalogCacheTest : public testing::Test
{
protected:
    // The order of these three members matters: folder is computed from root and cache from
    // folder. Being first, root is also destroyed last, so the directory outlives the cache.
    QTemporaryDir root;
    QString folder = FileCatalogCache::directory(u"localhost:8080"_s, root.path());
    FileCatalogCache cache{folder};
};

TEST_F(FileCatalogCacheTest, FolderIsNamedAfterTheNamespace)
{
    // A colon becomes an underscore while brackets stay, so "[::1]:8080" turns into "[__1]_8080".
    EXPECT_EQ(folder, root.path() + u"/Optarium/localhost_8080"_s);
    EXPECT_EQ(FileCatalogCache::directory(u"[::1]:8080"_s, u"/data"_s),
              u"/data/Optarium/[__1]_8080"_s);
    EXPECT_EQ(cache.fileURL(), folder + u"/artifact.json"_s);
}

TEST_F(FileCatalogCacheTest, WritesReadsReplacesAndRemoves)
{
    EXPECT_EQ(cache.read(), std::nullopt);
    EXPECT_NO_THROW(cache.remove()); // no file is not an error

    cache.write("first");
    EXPECT_EQ(cache.read(), QByteArray("first"));
    cache.write("second");
    EXPECT_EQ(cache.read(), QByteArray("second"));
    // Hidden entries are listed too, so a temporary file left behind by either write would show up
    // here.
    EXPECT_EQ(QDir(folder).entryList(QDir::Files | QDir::Hidden), QStringList{u"artifact.json"_s});

    cache.remove();
    EXPECT_EQ(cache.read(), std::nullopt);
    EXPECT_TRUE(QFileInfo(folder).isDir()); // the folder stays
}

// withContents hands over what read() returns, with the zero a QByteArray keeps after its
// bytes; no file is no call.
TEST_F(FileCatalogCacheTest, WithContentsHandsOverTheFile)
{
    // With the three bytes appended below the file has 3,145,738 bytes, ten past a multiple of
    // 4096, so its end does not fall on a page boundary of that size.
    QByteArray large(3 * 1024 * 1024 + 7, Qt::Uninitialized);
    for (qsizetype i = 0; i < large.size(); ++i)
        large[i] = char('a' + i % 26);
    // The tail is a two-byte UTF-8 character and a brace, so a lost or altered end shows in the
    // comparison.
    large.append("\xc3\xa9}");
    const struct
    {
        const char *name;
        // Absent means no file at all; an empty QByteArray means a file of zero bytes, which must
        // still count as found and cause one call.
        std::optional<QByteArray> file;
    } cases[] = {{"no file", std::nullopt},
                 {"empty file", QByteArray()},
                 {"small file", QByteArray("{\"registryKey\":\"x\"}")},
                 {"large file", large}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Clears what the previous case wrote; the "no file" case depends on it if the table is
        // reordered.
        cache.remove();
        if (c.file)
            cache.write(*c.file);
        int calls = 0;
        QByteArray seen;
        bool zeroAfter = false;
        const bool found = cache.withContents([&](const QByteArray &bytes) {
            ++calls;
            seen =
                QByteArray(bytes.constData(), bytes.size()); // a copy: the view ends with the call
            // Goes through the raw pointer because index size() lies one past the bytes that
            // QByteArray's own accessors accept.
            zeroAfter = bytes.constData()[bytes.size()] == '\0';
        });
        EXPECT_EQ(found, c.file.has_value());
        EXPECT_EQ(calls, c.file ? 1 : 0);
        if (c.file) {
            EXPECT_EQ(seen, *c.file);
            EXPECT_TRUE(zeroAfter);
            EXPECT_EQ(cache.read(), *c.file); // the file is left as it was
        }
    }
}

TEST_F(FileCatalogCacheTest, UnreadableFileThrowsWithoutACall)
{
    // Something exists at the name but cannot be read as a file, so the cache must report an error
    // and not the nullopt of a missing file.
    ASSERT_TRUE(QDir().mkpath(*cache.fileURL())); // a folder where the file should be
    bool called = false;
    EXPECT_THROW(cache.withContents([&](const QByteArray &) { called = true; }), CatalogCacheError);
    EXPECT_THROW(cache.read(), CatalogCacheError);
    EXPECT_FALSE(called);
}

TEST_F(FileCatalogCacheTest, KeepsTheCatalogFromOtherUsers)
{
    cache.write("{}");
    // Equality after masking fails both for an extra group or other bit and for a missing owner
    // bit. The folder also needs the execute bit, without which its owner could not reach the file
    // inside.
    EXPECT_EQ(QFileInfo(folder).permissions() & ownerGroupOther,
              QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    EXPECT_EQ(QFileInfo(*cache.fileURL()).permissions() & ownerGroupOther,
              QFileDevice::ReadOwner | QFileDevice::WriteOwner);
}

TEST_F(FileCatalogCacheTest, FailedWriteThrowsAndKeepsTheOldFile)
{
    cache.write("old");
    {
        // The 4096 bytes written below exceed the limit of 16, so the write breaks off with an
        // error. The inner block ends the limit object before the checks that follow.
        const FileSizeLimit limit(16); // the disk "fills up" whoever we run as
        EXPECT_THROW(cache.write(QByteArray(4096, 'n')), CatalogCacheError);
    }
    EXPECT_EQ(cache.read(), QByteArray("old"));
    // No partly written file may remain beside the old one.
    EXPECT_EQ(QDir(folder).entryList(QDir::Files | QDir::Hidden), QStringList{u"artifact.json"_s});
}

// What stands at "artifact.json" before a write; the user's own file beside the
// folder must never change.
struct OccupantCase
{
    // Also becomes the end of the test's name, so it must be unique in the table and made of
    // letters and digits.
    const char *name;
    // Runs after the folder and the user's file exist and before the write under test.
    std::function<void(const QString &artifact, const QString &userFile)> place;
};

// GoogleTest finds this by the argument's type; without it a failure would print the struct as raw
// bytes.
void PrintTo(const OccupantCase &c, std::ostream *os)
{
    *os << c.name;
}

// Joins the existing fixture with a parameter, so these tests get the same root, folder and cache.
class FileCatalogCacheOccupant : public FileCatalogCacheTest,
                                 public testing::WithParamInterface<OccupantCase>
{};

TEST_P(FileCatalogCacheOccupant, WriteReplacesTheNameItself)
{
    const QString userFile = root.filePath(u"notes.txt"_s);
    QFile notes(userFile);
    ASSERT_TRUE(notes.open(QIODevice::WriteOnly));
    notes.write("mine");
    notes.close();
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString artifact = *cache.fileURL();
    GetParam().place(artifact, userFile);

    cache.write("catalog");

    // If the write had followed a link, the link would still be standing here.
    EXPECT_FALSE(QFileInfo(artifact).isSymLink());
    EXPECT_EQ(cache.read(), QByteArray("catalog"));
    EXPECT_EQ(QFileInfo(artifact).permissions() & ownerGroupOther,
              QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    // QDir lists links with a missing target only when System is given, so a leftover dangling
    // link would otherwise go unseen.
    EXPECT_EQ(QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System),
              QStringList{u"artifact.json"_s});
    ASSERT_TRUE(notes.open(QIODevice::ReadOnly));
    EXPECT_EQ(notes.readAll(), QByteArray("mine"));
    // The "danglingLink" case points at this path; the file would exist if the write had gone
    // through the link.
    EXPECT_FALSE(QFileInfo::exists(root.filePath(u"absent"_s)));
}

// Opening the name in place would pass the first two cases but fail the link cases: one link would
// lead the write into notes.txt, the other would create "absent".
INSTANTIATE_TEST_SUITE_P(
    AtTheName, FileCatalogCacheOccupant,
    testing::Values(OccupantCase{"nothing", [](const QString &, const QString &) {}},
                    OccupantCase{"olderCatalog",
                                 [](const QString &artifact, const QString &) {
                                     QFile old(artifact);
                                     // A failed ASSERT leaves only this lambda; the test body
                                     // carries on with its write.
                                     ASSERT_TRUE(old.open(QIODevice::WriteOnly));
                                     old.write("old");
                                 }},
                    OccupantCase{"linkToTheUsersFile",
                                 [](const QString &artifact, const QString &userFile) {
                                     ASSERT_TRUE(QFile::link(userFile, artifact));
                                 }},
                    OccupantCase{"danglingLink",
                                 [](const QString &artifact, const QString &userFile) {
                                     // Resolves to "absent" directly under root, the path the test
                                     // looks for at the end.
                                     ASSERT_TRUE(QFile::link(
                                         QFileInfo(userFile).dir().filePath(u"absent"_s),
                                         artifact));
                                 }}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(FileCatalogCacheTest, WriteUnderAFileFails)
{
    // A plain file takes the place of the cache folder's parent, so the folder cannot be created,
    // whatever rights the test runs with.
    QFile blocker(root.path() + u"/Optarium"_s);
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    EXPECT_THROW(cache.write("x"), CatalogCacheError);
}

} // namespace
