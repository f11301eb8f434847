/*
 * Exercises the file-backed settings store on a real file in a temporary directory: reads right
 * after a write, saving without an explicit sync, saving on destruction, and writes from several
 * threads at once. The fixture gives each test its own directory, so no test sees the keys of
 * another.
 */
#include "core/UserDefaults.h"
#include "tests/support/QtPrinters.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

using namespace LensCore;
using namespace Qt::Literals::StringLiterals;

namespace {

class SettingsUserDefaultsTest : public ::testing::Test
{
protected:
    QString file() const { return m_dir.filePath(u"defaults.ini"_s); }
    // What is on disk, read past QSettings (whose instances in one process share their data).
    QByteArray onDisk() const
    {
        QFile f(file());
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    // Polls every 5 ms for up to 10 s, because the write happens at a time the test does not
    // control. The last read decides, so text that lands just as the deadline passes still counts.
    bool waitForDisk(const QByteArray &text) const
    {
        const QDeadlineTimer deadline(10000);
        while (!onDisk().contains(text) && !deadline.hasExpired())
            QThread::msleep(5);
        return onDisk().contains(text);
    }

    QTemporaryDir m_dir;
};

TEST_F(SettingsUserDefaultsTest, AChangeIsReadAtOnceAndWrittenWithoutASync)
{
    SettingsUserDefaults defaults(file());
    defaults.setValue(u"sidebarPinned"_s, false);
    defaults.setValue(u"viewMode"_s, u"lenses"_s);
    EXPECT_FALSE(defaults.boolValue(u"sidebarPinned"_s));
    EXPECT_EQ(defaults.string(u"viewMode"_s), u"lenses"_s);
    EXPECT_TRUE(waitForDisk("viewMode=lenses"));
    EXPECT_TRUE(onDisk().contains("sidebarPinned=false"));
}

TEST_F(SettingsUserDefaultsTest, ChangesRightBeforeDestructionAreInTheFile)
{
    {
        SettingsUserDefaults defaults(file());
        // Synced before the removal so that the key has reached the file; remove() must then
        // delete it from disk and not merely drop an unsaved change.
        defaults.setValue(u"gone"_s, 1);
        defaults.sync();
        defaults.setValue(u"detailWidth"_s, 420);
        defaults.remove(u"gone"_s);
    }
    const QByteArray text = onDisk();
    EXPECT_TRUE(text.contains("detailWidth=420")) << text.constData();
    EXPECT_FALSE(text.contains("gone")) << text.constData();
    EXPECT_EQ(SettingsUserDefaults(file()).value(u"detailWidth"_s).toInt(), 420);
}

TEST_F(SettingsUserDefaultsTest, ThreadsWritingAtOnceLoseNothing)
{
    constexpr int threads = 4;
    constexpr int perThread = 50;
    {
        SettingsUserDefaults defaults(file());
        std::vector<std::unique_ptr<QThread>> writers;
        for (int t = 0; t < threads; ++t) {
            writers.emplace_back(QThread::create([&defaults, t] {
                for (int i = 0; i < perThread; ++i)
                    defaults.setValue(u"k%1_%2"_s.arg(t).arg(i), i);
            }));
            writers.back()->start();
        }
        for (int i = 0; i < perThread; ++i)
            defaults.value(u"k0_%1"_s.arg(i));
        // The writers hold a reference to defaults, so they must finish before the scope ends and
        // destroys it. A QThread must also not be destroyed while it runs.
        for (const auto &w : writers)
            w->wait();
    }
    SettingsUserDefaults reopened(file());
    for (int t = 0; t < threads; ++t) {
        for (int i = 0; i < perThread; ++i)
            EXPECT_EQ(reopened.value(u"k%1_%2"_s.arg(t).arg(i)).toInt(), i);
    }
}

} // namespace
