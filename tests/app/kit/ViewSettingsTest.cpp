/*
 * Checks when a changed view setting becomes visible, when it is signalled, and when it reaches
 * the settings file. A plain write can be read back at once from the settings object and is passed
 * on to the defaults behind it, for which a caller can wait; a delayed write stays invisible until
 * it falls due. Destroying the settings object must carry out whatever is still outstanding, so
 * two tests end its scope and then read the file itself.
 */
#include "Optarium/Kit/ViewSettings.h"
#include "core/UserDefaults.h"

#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;
using Optarium::Kit::ViewSettings;

namespace {

// A file that cannot be opened gives empty text, so the caller's search for a key fails instead of
// crashing.
QByteArray fileText(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

TEST(ViewSettings, AChangeIsSeenAtOnceAndReachesTheDefaults)
{
    QTemporaryDir dir;
    auto defaults = std::make_shared<LensCore::SettingsUserDefaults>(dir.filePath(u"s.ini"_s));
    ViewSettings settings(defaults);
    QSignalSpy spy(&settings, &ViewSettings::changed);
    // The key is unset at first, so the first false counts as a change too, and the three writes
    // give three signals.
    for (const bool pinned : {false, true, false})
        settings.setValue(u"sidebarPinned"_s, pinned);
    EXPECT_FALSE(settings.boolean(u"sidebarPinned"_s, true));
    EXPECT_EQ(spy.count(), 3);

    // The defaults may lag behind the settings object, so they can be compared only after the
    // writes have been waited for.
    settings.waitForWrites();
    // The last of several writes of one key wins.
    EXPECT_FALSE(defaults->boolValue(u"sidebarPinned"_s));
    // Tells a stored false apart from a key that was never written.
    EXPECT_TRUE(defaults->value(u"sidebarPinned"_s).isValid());
}

TEST(ViewSettings, AValueSetRightBeforeTheEndIsInTheFile)
{
    QTemporaryDir dir;
    const QString file = dir.filePath(u"s.ini"_s);
    {
        auto defaults = std::make_shared<LensCore::SettingsUserDefaults>(file);
        // Destroyed at the closing brace before the local defaults pointer, and with no explicit
        // wait: its destructor has to finish the writes before the file is read.
        ViewSettings settings(defaults);
        settings.setValue(u"detailWidth"_s, 432);
        settings.setValue(u"viewMode"_s, u"lenses"_s);
    }
    const QByteArray text = fileText(file);
    EXPECT_TRUE(text.contains("detailWidth=432")) << text.constData();
    EXPECT_TRUE(text.contains("viewMode=lenses")) << text.constData();
}

TEST(ViewSettings, ADelayedWriteLandsOnceWithTheLastValue)
{
    QTemporaryDir dir;
    auto defaults = std::make_shared<LensCore::SettingsUserDefaults>(dir.filePath(u"s.ini"_s));
    ViewSettings settings(defaults);
    QSignalSpy spy(&settings, &ViewSettings::changed);
    settings.setValueAfter(u"viewMode"_s, u"lenses"_s, 50);
    // Replaces the value still waiting under the same key, so "lenses" is never signalled.
    settings.setValueAfter(u"viewMode"_s, u"other"_s, 50);
    EXPECT_TRUE(settings.isWritePending(u"viewMode"_s));
    // A pending value does not show in reads; the key is still unset, so the fallback comes back.
    EXPECT_EQ(settings.string(u"viewMode"_s, u"series"_s), u"series"_s) << "not yet";
    EXPECT_TRUE(spy.isEmpty());
    QTRY_COMPARE(spy.count(), 1);
    EXPECT_EQ(settings.string(u"viewMode"_s, u"series"_s), u"other"_s);
    EXPECT_FALSE(settings.isWritePending(u"viewMode"_s));
}

TEST(ViewSettings, ADelayedWriteStillDueAtTheEndIsInTheFile)
{
    QTemporaryDir dir;
    const QString file = dir.filePath(u"s.ini"_s);
    {
        auto defaults = std::make_shared<LensCore::SettingsUserDefaults>(file);
        ViewSettings settings(defaults);
        // The scope ends long before the 300 ms are over, so the value can reach the file only if
        // the destructor writes what is pending.
        settings.setValueAfter(u"viewMode"_s, u"lenses"_s, 300);
        settings.setValue(u"theme"_s, u"dark"_s);
        // Equal to the current value; it must not disturb what the plain write has stored.
        settings.setValueAfter(u"theme"_s, u"dark"_s, 300); // nothing new to write
    }
    const QByteArray text = fileText(file);
    EXPECT_TRUE(text.contains("viewMode=lenses")) << text.constData();
    EXPECT_TRUE(text.contains("theme=dark")) << text.constData();
}

} // namespace
