/*
 * Checks that an update notice survives being saved to a settings file and read back, with one
 * notice per backend address. A store pairs a settings object with a key; the tests save through
 * one, sync, and load through a second settings object opened on the same file. They also cover
 * values that cannot be read, clearing, and how the settings keep bytes, text and flags apart.
 */
#include "core/NoticeStore.h"
#include "core/UserDefaults.h"
#include "tests/support/QtPrinters.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace LensCore;
using namespace Qt::Literals::StringLiterals;

namespace {

class NoticeStoreTest : public ::testing::Test
{
protected:
    QString file() const { return m_dir.filePath(u"defaults.ini"_s); }
    std::shared_ptr<SettingsUserDefaults> reopen() const
    {
        return std::make_shared<SettingsUserDefaults>(file());
    }

    QTemporaryDir m_dir;
    // Uses the folder declared above it and is in turn used by the store below, so the order of
    // these members matters.
    std::shared_ptr<SettingsUserDefaults> m_defaults = reopen();
    NoticeStore m_store{m_defaults, NoticeStore::key(u"localhost:8080"_s)};
    const DataUpdateNotice m_notice{u"v7"_s, u"2024-05-01"_s, 1, 0, 2, 0, 0, {u"Brand"_s}, 40};
};

TEST_F(NoticeStoreTest, Keys)
{
    EXPECT_EQ(m_store.key(), u"qv.localhost:8080.dataUpdateNotice"_s);
    EXPECT_EQ(NoticeStore::watchKey(), u"qv.watch.dataUpdateNotice"_s);
}

TEST_F(NoticeStoreTest, SavedNoticeOutlivesTheProcessPerBackend)
{
    const DataUpdateNotice other{{}, {}, 0, 0, 0, 3, 0, {}, 0};
    m_store.save(m_notice);
    NoticeStore(m_defaults, NoticeStore::key(u"[::1]:9000"_s)).save(other);
    m_defaults->sync();

    const auto reopened = reopen();
    EXPECT_EQ(NoticeStore(reopened, NoticeStore::key(u"localhost:8080"_s)).load(), m_notice);
    EXPECT_EQ(NoticeStore(reopened, NoticeStore::key(u"[::1]:9000"_s)).load(), other);
    // The port is part of the key, so the bare host finds nothing.
    EXPECT_EQ(NoticeStore(reopened, NoticeStore::key(u"localhost"_s)).load(), std::nullopt);
}

TEST_F(NoticeStoreTest, SaveReplacesAndAbsentFieldsAreNotWritten)
{
    // Writes a version and a date first, so leftovers would show if the second save merged instead
    // of replacing.
    m_store.save(m_notice);
    const DataUpdateNotice bare{{}, {}, 0, 1, 0, 0, 0, {}, 5};
    m_store.save(bare);
    EXPECT_EQ(m_store.load(), bare);
    const QByteArray stored = m_defaults->data(m_store.key()).value_or(QByteArray());
    EXPECT_FALSE(stored.contains("version"));
    EXPECT_FALSE(stored.contains("date"));
}

TEST_F(NoticeStoreTest, UnreadableValueLoadsAsAbsentAndStays)
{
    // The second value is valid JSON without the notice's last field, which, unlike version and
    // date, may not be absent.
    const QVariant unreadable[] = {
        QVariant(QString::fromLatin1(m_notice.toJson())), // text, not data
        QVariant(QByteArray(R"({"lensesAdded":1,"lensesRemoved":0,"lensesChanged":0,)"
                            R"("seriesAdded":0,"seriesRemoved":0,"newBrands":[]})")),
        QVariant(QByteArray("not json")),
    };
    for (const QVariant &value : unreadable) {
        m_defaults->setValue(m_store.key(), value);
        m_defaults->sync();
        const NoticeStore reloaded(reopen(), m_store.key());
        EXPECT_EQ(reloaded.load(), std::nullopt) << value.toString().toStdString();
        // Loading must not delete or rewrite what it cannot read.
        EXPECT_EQ(reloaded.defaults()->value(m_store.key()), value);
    }
}

TEST_F(NoticeStoreTest, ClearRemovesOnlyThisNotice)
{
    m_store.clear(); // nothing stored: nothing happens
    EXPECT_EQ(m_store.load(), std::nullopt);

    const NoticeStore other(m_defaults, NoticeStore::key(u"example.org"_s));
    m_store.save(m_notice);
    other.save(m_notice);
    m_store.clear();
    EXPECT_EQ(m_store.load(), std::nullopt);
    EXPECT_EQ(other.load(), m_notice);
}

TEST_F(NoticeStoreTest, DefaultsKeepTheKindOfEachValue)
{
    m_defaults->setValue(u"data"_s, QByteArray("bytes"));
    m_defaults->setValue(u"text"_s, u"words"_s);
    m_defaults->setValue(u"flag"_s, true);
    m_defaults->sync();
    const auto reopened = reopen();
    EXPECT_EQ(reopened->data(u"data"_s), QByteArray("bytes"));
    // There is no conversion between kinds: bytes are not offered as text, nor text as bytes, and
    // text reads as a false flag.
    EXPECT_EQ(reopened->string(u"data"_s), std::nullopt);
    EXPECT_EQ(reopened->string(u"text"_s), u"words"_s);
    EXPECT_EQ(reopened->data(u"text"_s), std::nullopt);
    EXPECT_TRUE(reopened->boolValue(u"flag"_s));
    EXPECT_FALSE(reopened->boolValue(u"text"_s));
    EXPECT_FALSE(reopened->boolValue(u"missing"_s));
}

} // namespace
