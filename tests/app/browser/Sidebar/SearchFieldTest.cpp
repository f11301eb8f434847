/*
 * Checks the search field against a real store: when typed text becomes the store's query, and
 * when the clear button and the scope chip show. Typed text waits for a pause before it is pushed,
 * while Return and the clear button push at once, and a query set on the store appears in the
 * field without being pushed back. The tests type with simulated keys, then read the field's
 * draft, its buttons and the store. Several of them wait longer than the pause to show that
 * nothing more arrives.
 */
#include "Optarium/Browser/Sidebar/SearchField.h"
#include "tests/app/browser/RootTestSupport.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>
#include <QWindow>

using namespace Qt::Literals::StringLiterals;
using namespace Optarium;

namespace {

// The chip needs both text that counts as content and the flag in the second argument; without the
// flag, even "cooke" shows none.
TEST(SearchField, ScopeChipRule)
{
    EXPECT_FALSE(SearchField::showsScopeChip(u""_s, true));
    EXPECT_FALSE(SearchField::showsScopeChip(u" \t "_s, true));
    EXPECT_TRUE(SearchField::showsScopeChip(u" a "_s, true));
    // QString::trimmed() would strip the line break too, so the rule can't be a plain test for
    // text that is empty once trimmed.
    EXPECT_TRUE(SearchField::showsScopeChip(u"\n"_s, true)) << "a line break is content";
    EXPECT_FALSE(SearchField::showsScopeChip(u"cooke"_s, false));
}

class SearchFieldTest : public ::testing::Test
{
protected:
    // Loads the store first, then shows the field, as isVisible() on its buttons is true only
    // inside a shown window.
    SearchFieldTest()
    {
        env.load(StoreTest::sampleCatalog());
        field = std::make_unique<SearchField>(&env.store);
        field->resize(212, 80);
        field->show();
        QCoreApplication::processEvents();
    }

    // Looks a button up by object name; null when no button has that name.
    QAbstractButton *button(const QString &name) const
    {
        return field->findChild<QAbstractButton *>(name);
    }

    RootTest::Env env;
    // Declared after the store, so it is destroyed before it.
    std::unique_ptr<SearchField> field;
};

TEST_F(SearchFieldTest, TypingPushesOnceAfterThePause)
{
    QSignalSpy queries(&env.store, &CatalogStore::queryChanged);
    // Started before the first key, so the time measured includes the typing and a slow machine
    // can only make it longer. That keeps the lower limit below reliable.
    QElapsedTimer clock;
    clock.start();
    QTest::keyClicks(field->editor(), u"cooke"_s);
    EXPECT_EQ(env.store.query(), QString()) << "nothing before the pause";
    EXPECT_TRUE(button(u"searchClearButton"_s)->isVisible());
    QTRY_COMPARE_WITH_TIMEOUT(env.store.query(), u"cooke"_s, 2000);
    EXPECT_GE(clock.elapsed(), 170);
    // Leaves time for a second push, which the count of one would then reveal.
    QTest::qWait(250);
    EXPECT_EQ(queries.count(), 1) << "one push per pause";
}

TEST_F(SearchFieldTest, ReturnPushesAtOnceAndThePendingPushStaysQuiet)
{
    QTest::keyClicks(field->editor(), u"zoom"_s);
    QTest::keyClick(field->editor(), Qt::Key_Return);
    EXPECT_EQ(env.store.query(), u"zoom"_s);
    // Pushing the same text again would leave the query looking the same, so the revision is
    // compared instead.
    const qint64 revision = env.store.revision();
    QTest::qWait(250);
    EXPECT_EQ(env.store.revision(), revision);
}

TEST_F(SearchFieldTest, ClearEmptiesFieldAndQueryAtOnce)
{
    // The chip shows only while a filter is set as well.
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

    // Clearing also takes the search back from everywhere to the filters. All the checks after it
    // run without a wait, so none of this may depend on the typing pause.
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
    // Long enough for a push to arrive if setting the text had been taken for typing.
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
    // The two spaces reach the store as typed, not trimmed.
    QTRY_COMPARE_WITH_TIMEOUT(env.store.query(), u"  "_s, 2000);
}

// The clear icon shows exactly while the field holds text, however the text changed: keys
// on a selection, cut, undo and redo included.
struct EditCase
{
    const char *name;
    QList<QKeyCombination> keys;
    // The text expected in the field after the keys, and in the end in the store's query too.
    QString left;
};

void PrintTo(const EditCase &c, std::ostream *os)
{
    *os << c.name;
}

// The fixture already derives from ::testing::Test, so the parameter comes from
// WithParamInterface; TestWithParam would bring in that base a second time.
class SearchFieldEditTest : public SearchFieldTest, public ::testing::WithParamInterface<EditCase>
{};

TEST_P(SearchFieldEditTest, ClearIconFollowsTheText)
{
    QLineEdit *editor = field->editor();
    QApplication::setActiveWindow(field.get());
    // Keys sent to the window reach the editor only while the window is active and the editor has
    // the focus.
    ASSERT_TRUE(QTest::qWaitForWindowActive(field.get()));
    editor->setFocus(Qt::OtherFocusReason);
    // Through the window, as a real key comes: shortcuts and input methods see it first.
    QWindow *window = field->windowHandle();
    for (const char c : std::string_view("cooke"))
        QTest::keyClick(window, c);
    QAbstractButton *clear = button(u"searchClearButton"_s);
    ASSERT_EQ(field->draft(), u"cooke"_s);
    ASSERT_TRUE(clear->isVisible());
    for (const QKeyCombination key : GetParam().keys)
        QTest::keyClick(window, key.key(), key.keyboardModifiers());
    QCoreApplication::processEvents();
    ASSERT_EQ(field->draft(), GetParam().left);
    EXPECT_EQ(clear->isVisible(), !GetParam().left.isEmpty());
    // What shows: the box as painted holds no icon where the button was.
    if (GetParam().left.isEmpty()) {
        // Takes the picture from the painted box, since a hidden button could still leave its icon
        // behind. Button and image coordinates agree as long as the box is the button's parent and
        // a pixel is one unit wide.
        const QImage box = field->findChild<QWidget *>(u"searchBox"_s)->grab().toImage();
        const QRect where = clear->geometry();
        // The background colour, taken two pixels left of the button at half height; the whole
        // width of the button must match it on that line.
        const QRgb fill = box.pixel(where.left() - 2, box.height() / 2);
        for (int x = where.left(); x <= where.right(); ++x)
            EXPECT_EQ(box.pixel(x, box.height() / 2), fill) << "x " << x;
    }
    QTRY_COMPARE_WITH_TIMEOUT(env.store.query(), GetParam().left, 2000);
}

// Each case starts from "cooke". The five typed letters undo as one step, so a single Ctrl+Z
// empties the field, and redo brings the whole word back.
INSTANTIATE_TEST_SUITE_P(
    SearchField, SearchFieldEditTest,
    ::testing::Values(
        EditCase{"SelectAllBackspace",
                 {Qt::CTRL | Qt::Key_A, QKeyCombination(Qt::Key_Backspace)},
                 QString()},
        EditCase{
            "SelectAllDelete", {Qt::CTRL | Qt::Key_A, QKeyCombination(Qt::Key_Delete)}, QString()},
        EditCase{"SelectAllCut", {Qt::CTRL | Qt::Key_A, Qt::CTRL | Qt::Key_X}, QString()},
        EditCase{"SelectAllTypeOver", {Qt::CTRL | Qt::Key_A, QKeyCombination(Qt::Key_Z)}, u"z"_s},
        EditCase{"Undo", {Qt::CTRL | Qt::Key_Z}, QString()},
        EditCase{"UndoRedo", {Qt::CTRL | Qt::Key_Z, Qt::CTRL | Qt::SHIFT | Qt::Key_Z}, u"cooke"_s},
        EditCase{"WordBackspace", {Qt::CTRL | Qt::Key_Backspace}, QString()}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(SearchFieldTest, DestroyedFieldPushesNothing)
{
    QTest::keyClicks(field->editor(), u"ze"_s);
    // Destroyed within the pause, with "ze" still waiting: the pending push must end with the
    // field, and the destructor must not send it.
    field.reset();
    QTest::qWait(250);
    EXPECT_EQ(env.store.query(), QString());
}

} // namespace
