#include "Optarium/Browser/Sidebar/SearchField.h"
#include "tests/app/browser/RootTestSupport.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>

using namespace Qt::Literals::StringLiterals;
using namespace Optarium;

namespace {

TEST(SearchField, ScopeChipRule)
{
    EXPECT_FALSE(SearchField::showsScopeChip(u""_s, true));
    EXPECT_FALSE(SearchField::showsScopeChip(u" \t "_s, true));
    EXPECT_TRUE(SearchField::showsScopeChip(u" a "_s, true));
    EXPECT_TRUE(SearchField::showsScopeChip(u"\n"_s, true)) << "a line break is content";
    EXPECT_FALSE(SearchField::showsScopeChip(u"cooke"_s, false));
}

class SearchFieldTest : public ::testing::Test
{
protected:
    SearchFieldTest()
    {
        env.load(StoreTest::sampleCatalog());
        field = std::make_unique<SearchField>(&env.store);
        field->resize(212, 80);
        field->show();
        QCoreApplication::processEvents();
    }

    QAbstractButton *button(const QString &name) const
    {
        return field->findChild<QAbstractButton *>(name);
    }

    RootTest::Env env;
    std::unique_ptr<SearchField> field;
};

TEST_F(SearchFieldTest, TypingPushesOnceAfterThePause)
{
    QSignalSpy queries(&env.store, &CatalogStore::queryChanged);
    QElapsedTimer clock;
    clock.start();
    QTest::keyClicks(field->editor(), u"cooke"_s);
    EXPECT_EQ(env.store.query(), QString()) << "nothing before the pause";
    EXPECT_TRUE(button(u"searchClearButton"_s)->isVisible());
    QTRY_COMPARE_WITH_TIMEOUT(env.store.query(), u"cooke"_s, 2000);
    EXPECT_GE(clock.elapsed(), 170);
    QTest::qWait(250);
    EXPECT_EQ(queries.count(), 1) << "one push per pause";
}

TEST_F(SearchFieldTest, ReturnPushesAtOnceAndThePendingPushStaysQuiet)
{
    QTest::keyClicks(field->editor(), u"zoom"_s);
    QTest::keyClick(field->editor(), Qt::Key_Return);
    EXPECT_EQ(env.store.query(), u"zoom"_s);
    const qint64 revision = env.store.revision();
    QTest::qWait(250);
    EXPECT_EQ(env.store.revision(), revision);
}

TEST_F(SearchFieldTest, ClearEmptiesFieldAndQueryAtOnce)
{
    env.store.setTypes({u"prime"_s});
    QTest::keyClicks(field->editor(), u"a"_s);
    QTest::keyClick(field->editor(), Qt::Key_Return);
    auto *chip = button(u"searchScopeChip"_s);
    ASSERT_TRUE(chip->isVisible());
    EXPECT_EQ(chip->accessibleName(), u"Searching within filters"_s);
    QTest::mouseClick(chip, Qt::LeftButton);
    EXPECT_TRUE(env.store.searchEverywhere());
    EXPECT_EQ(chip->accessibleName(), u"Searching everywhere"_s);
    EXPECT_EQ(chip->text(), u"Everywhere"_s);

    QTest::mouseClick(button(u"searchClearButton"_s), Qt::LeftButton);
    EXPECT_EQ(field->draft(), QString());
    EXPECT_EQ(env.store.query(), QString());
    EXPECT_FALSE(env.store.searchEverywhere());
    EXPECT_FALSE(chip->isVisible());
    EXPECT_FALSE(button(u"searchClearButton"_s)->isVisible());
}

TEST_F(SearchFieldTest, QueryChangedElsewhereShowsWithoutWritingBack)
{
    env.store.setQuery(u"arri"_s);
    EXPECT_EQ(field->draft(), u"arri"_s);
    const qint64 revision = env.store.revision();
    QTest::qWait(250);
    EXPECT_EQ(env.store.revision(), revision);
    EXPECT_EQ(env.store.query(), u"arri"_s);
}

TEST_F(SearchFieldTest, SpacesArePushedButShowNoChip)
{
    env.store.setTypes({u"prime"_s});
    QTest::keyClicks(field->editor(), u"  "_s);
    EXPECT_TRUE(button(u"searchClearButton"_s)->isVisible());
    EXPECT_FALSE(button(u"searchScopeChip"_s)->isVisible());
    QTRY_COMPARE_WITH_TIMEOUT(env.store.query(), u"  "_s, 2000);
}

TEST_F(SearchFieldTest, DestroyedFieldPushesNothing)
{
    QTest::keyClicks(field->editor(), u"ze"_s);
    field.reset();
    QTest::qWait(250);
    EXPECT_EQ(env.store.query(), QString());
}

} // namespace
