/*
 * Checks a cleanup that deletes two old catalog files and one stored notice, then sets a flag in
 * the settings so that later runs do nothing. Each test gets a fresh application folder and a
 * seeded notice, runs the cleanup on the fixture's own settings, and looks at what is left on disk
 * and in those settings. Files made outside the folder are listed as they are created, for
 * teardown to delete.
 */
#include "core/LegacyDataCleanup.h"
#include "core/UserDefaults.h"
#include "tests/support/QtPrinters.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace LensCore;
using namespace Qt::Literals::StringLiterals;

namespace {

// The test main points HOME and the XDG folders into a temporary folder, so
// everything below lives there.
class LegacyDataCleanupTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // On failure this returns from SetUp before the recursive removal below, and gtest skips
        // the test body.
        ASSERT_TRUE(m_data.startsWith(QDir::homePath()))
            << "not isolated: " << m_data.toStdString();
        QDir(m_folder).removeRecursively();
        ASSERT_TRUE(QDir().mkpath(m_folder + u"/Documents"_s));
        m_defaults.setValue(u"dataUpdateNotice"_s, QByteArray("{}"));
    }
    void TearDown() override
    {
        QDir(m_folder).removeRecursively();
        for (const QString &path : m_outside)
            QFile::remove(path);
    }

    // The assertion returns only from this helper, which must be void for it to compile; the
    // calling test goes on.
    static void touch(const QString &path)
    {
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
        file.write("x");
    }
    QString outside(const QString &relative)
    {
        // Listed before it is created, so teardown also covers a file whose writing went wrong.
        m_outside.append(QDir::homePath() + u'/' + relative);
        touch(m_outside.last());
        return m_outside.last();
    }

    const QString m_data = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    const QString m_folder = m_data + u"/Optarium"_s;
    QTemporaryDir m_settingsDir;
    // Members are built in this order and destroyed in reverse, so the settings folder exists for
    // as long as the settings object.
    SettingsUserDefaults m_defaults{m_settingsDir.filePath(u"defaults.ini"_s)};
    QStringList m_outside;
};

TEST_F(LegacyDataCleanupTest, RemovesTheTwoFilesInTheOwnFolderOnly)
{
    EXPECT_EQ(LegacyDataCleanup::applicationDataFolder(), m_folder);
    touch(m_folder + u"/catalog.enc"_s);
    touch(m_folder + u"/Documents/catalog.json"_s);
    touch(m_folder + u"/Documents/notes.txt"_s);
    // The same file names in places around the application folder: a cleanup that built its paths
    // from the wrong base would delete one of these.
    const QStringList untouched = {outside(u"Documents/catalog.json"_s),
                                   outside(u".local/share/catalog.enc"_s),
                                   outside(u"catalog.enc"_s)};

    LegacyDataCleanup::run(m_defaults);

    EXPECT_FALSE(QFile::exists(m_folder + u"/catalog.enc"_s));
    EXPECT_FALSE(QFile::exists(m_folder + u"/Documents/catalog.json"_s));
    EXPECT_TRUE(QFile::exists(m_folder + u"/Documents/notes.txt"_s));
    for (const QString &path : untouched)
        EXPECT_TRUE(QFile::exists(path)) << path.toStdString();
    EXPECT_FALSE(m_defaults.value(u"dataUpdateNotice"_s).isValid());
    EXPECT_TRUE(m_defaults.boolValue(u"qv.legacyCleanup.v1"_s));
}

TEST_F(LegacyDataCleanupTest, RunsOnceEvenWithNothingToRemove)
{
    LegacyDataCleanup::run(m_defaults);
    EXPECT_FALSE(m_defaults.value(u"dataUpdateNotice"_s).isValid());
    EXPECT_TRUE(m_defaults.boolValue(u"qv.legacyCleanup.v1"_s));

    // A file that reappears, and a notice stored again, stay after a second run.
    touch(m_folder + u"/Documents/catalog.json"_s);
    m_defaults.setValue(u"dataUpdateNotice"_s, QByteArray("{}"));
    LegacyDataCleanup::run(m_defaults);
    EXPECT_TRUE(QFile::exists(m_folder + u"/Documents/catalog.json"_s));
    EXPECT_TRUE(m_defaults.value(u"dataUpdateNotice"_s).isValid());
}

TEST_F(LegacyDataCleanupTest, NeverRemovesAFolderOrFollowsALinkOut)
{
    // "catalog.enc" as a folder is not removed; "Documents" as a link to a
    // folder outside is not entered.
    touch(m_folder + u"/catalog.enc/inside"_s);
    // The link below needs this name, and SetUp made a real folder there.
    ASSERT_TRUE(QDir(m_folder + u"/Documents"_s).removeRecursively());
    const QString target = outside(u"Elsewhere/catalog.json"_s);
    ASSERT_TRUE(QFile::link(QFileInfo(target).absolutePath(), m_folder + u"/Documents"_s));

    LegacyDataCleanup::run(m_defaults);

    EXPECT_TRUE(QFile::exists(m_folder + u"/catalog.enc/inside"_s));
    EXPECT_TRUE(QFile::exists(target));
    EXPECT_TRUE(m_defaults.boolValue(u"qv.legacyCleanup.v1"_s));
}

} // namespace
