#include "Optarium/Kit/AccessibleGuard.h"
#include "tests/app/support/ReturnsWithin.h"

#include <gtest/gtest.h>

#include <QAccessible>
#include <QApplication>
#include <QIntValidator>
#include <QLineEdit>
#include <QTest>

#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <typeinfo>

using namespace Qt::Literals::StringLiterals;

namespace {

// What one text lookup answers: the text and the offsets it sets.
struct Answer
{
    QString text;
    int start = -7;
    int end = -7;
    bool operator==(const Answer &) const = default;
};

void PrintTo(const Answer &answer, std::ostream *out)
{
    *out << '"' << answer.text.toStdString() << "\" [" << answer.start << ", " << answer.end << ')';
}

enum class Lookup { at, before, after };

// Asks as a reader does; nothing when the lookup has not returned in time.
std::optional<Answer> ask(QAccessibleTextInterface *text, Lookup lookup, int offset,
                          QAccessible::TextBoundaryType boundary)
{
    const auto answer = std::make_shared<Answer>();
    const bool returned = returnsWithin(std::chrono::seconds(10), [=] {
        switch (lookup) {
        case Lookup::at:
            answer->text = text->textAtOffset(offset, boundary, &answer->start, &answer->end);
            break;
        case Lookup::before:
            answer->text = text->textBeforeOffset(offset, boundary, &answer->start, &answer->end);
            break;
        case Lookup::after:
            answer->text = text->textAfterOffset(offset, boundary, &answer->start, &answer->end);
            break;
        }
    });
    return returned ? std::optional(*answer) : std::nullopt;
}

// Two line edits set up alike in windows at the same place: one read through Qt's own
// interface (made before the guard is installed), one through the kit's.
class GuardedLineEdit : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        static QLineEdit *const reference = [] {
            auto *edit = new QLineEdit;
            (void)QAccessible::queryAccessibleInterface(edit);
            return edit;
        }();
        qtOwn = reference;
        Optarium::Kit::installAccessibleGuard();
    }

    void SetUp() override
    {
        ours.reset(new QLineEdit);
        for (QLineEdit *edit : edits()) {
            edit->setText(QString());
            edit->setEchoMode(QLineEdit::Normal);
            edit->setReadOnly(false);
            edit->setEnabled(true);
            edit->setValidator(nullptr);
            edit->setPlaceholderText(QString());
            edit->setAccessibleName(QString());
            edit->setGeometry(40, 60, 240, 32);
            edit->show();
        }
        ASSERT_TRUE(QTest::qWaitForWindowExposed(ours.get()));
        ASSERT_TRUE(QTest::qWaitForWindowExposed(qtOwn));
    }
    void TearDown() override { qtOwn->hide(); }

    std::array<QLineEdit *, 2> edits() const { return {qtOwn, ours.get()}; }
    static QAccessibleInterface *node(QLineEdit *edit)
    {
        return QAccessible::queryAccessibleInterface(edit);
    }

    static inline QLineEdit *qtOwn = nullptr;
    std::unique_ptr<QLineEdit> ours;
};

// The kit's interface is not Qt's, so the readings below compare two implementations.
TEST_F(GuardedLineEdit, IsTheKitsOwnInterface)
{
    EXPECT_NE(typeid(*node(ours.get())), typeid(*node(qtOwn)));
}

constexpr QAccessible::TextBoundaryType boundaries[] = {
    QAccessible::CharBoundary,      QAccessible::WordBoundary, QAccessible::SentenceBoundary,
    QAccessible::ParagraphBoundary, QAccessible::LineBoundary, QAccessible::NoBoundary};

struct TextCase
{
    const char *name;
    QString text;
    QLineEdit::EchoMode echo = QLineEdit::Normal;
};

class BoundaryLookup : public GuardedLineEdit, public ::testing::WithParamInterface<TextCase>
{};

// A reader asks for the word, sentence and line at the caret, and before and after it, with
// the caret anywhere, also at the very end: every lookup returns. Where Qt's own returns,
// the answer is Qt's; the word or sentence at the very end is the last one.
TEST_P(BoundaryLookup, ReturnsEverywhereAndAnswersAsQt)
{
    for (QLineEdit *edit : edits()) {
        edit->setEchoMode(GetParam().echo);
        edit->setText(GetParam().text);
    }
    QAccessibleTextInterface *mine = node(ours.get())->textInterface();
    QAccessibleTextInterface *qts = node(qtOwn)->textInterface();
    ASSERT_NE(mine, nullptr);
    ASSERT_NE(qts, nullptr);
    const int count = mine->characterCount();
    ASSERT_EQ(count, qts->characterCount());
    for (const QAccessible::TextBoundaryType boundary : boundaries) {
        for (int offset = -2; offset <= count + 1; ++offset) {
            for (const Lookup lookup : {Lookup::at, Lookup::before, Lookup::after}) {
                SCOPED_TRACE(::testing::Message() << "boundary " << boundary << ", offset "
                                                  << offset << ", lookup " << int(lookup));
                ours->setCursorPosition(offset == -2 ? count : 0);
                qtOwn->setCursorPosition(offset == -2 ? count : 0);
                const std::optional<Answer> answer = ask(mine, lookup, offset, boundary);
                ASSERT_TRUE(answer.has_value()) << "never returned";
                // Qt's own lookup of a word or sentence at the end never returns.
                // (-1 stands for the end, -2 for the caret, here at the end too.)
                const bool atEnd = (offset == count || (offset < 0 && count > 0)) &&
                                   lookup == Lookup::at &&
                                   (boundary == QAccessible::WordBoundary ||
                                    boundary == QAccessible::SentenceBoundary);
                if (atEnd && count > 0) {
                    EXPECT_EQ(answer, ask(qts, lookup, count - 1, boundary));
                    if (GetParam().echo == QLineEdit::Normal) {
                        EXPECT_EQ(answer->end, count);
                    }
                } else {
                    EXPECT_EQ(answer, ask(qts, lookup, offset, boundary));
                }
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Texts, BoundaryLookup,
    ::testing::Values(TextCase{"OneLetter", u"s"_s}, TextCase{"Empty", QString()},
                      TextCase{"TwoWords", u"two words"_s}, TextCase{"TrailingSpace", u"search "_s},
                      TextCase{"Sentences", u"One lens. Two more!"_s},
                      TextCase{"Address", u"alex@example.test"_s},
                      TextCase{"Password", u"secret pass"_s, QLineEdit::Password}),
    [](const auto &info) { return std::string(info.param.name); });

// Everything else a reader or a tool reads or does reads and does as with Qt's own interface:
// role, texts, state (focus, read-only, password), caret, selection, where each character
// stands, the actions, and editing through the interface.
struct Setup
{
    const char *name;
    std::function<void(QLineEdit *)> apply;
};

class SameAsQt : public GuardedLineEdit, public ::testing::WithParamInterface<Setup>
{
protected:
    // All that is read, as lines, with places relative to the field.
    static std::string reading(QLineEdit *edit) { return lines(edit).join(u'\n').toStdString(); }
    static QStringList lines(QLineEdit *edit)
    {
        QStringList lines;
        QAccessibleInterface *node = GuardedLineEdit::node(edit);
        const QPoint origin = edit->mapToGlobal(QPoint(0, 0));
        const auto rect = [&](QRect r) { return r.isValid() ? r.translated(-origin) : r; };
        const auto show = [](QRect r) {
            return u"%1,%2 %3x%4"_s.arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height());
        };
        lines << u"role %1"_s.arg(node->role());
        for (const QAccessible::Text t :
             {QAccessible::Name, QAccessible::Description, QAccessible::Value, QAccessible::Help,
              QAccessible::Accelerator})
            lines << u"text %1: %2"_s.arg(t).arg(node->text(t));
        const QAccessible::State state = node->state();
        lines << u"state %1 %2 %3 %4 %5 %6 %7 %8"_s.arg(state.focused)
                     .arg(state.focusable)
                     .arg(state.readOnly)
                     .arg(state.editable)
                     .arg(state.passwordEdit)
                     .arg(state.selectableText)
                     .arg(state.invisible)
                     .arg(state.disabled);
        lines << u"rect "_s + show(rect(node->rect()));
        lines << u"relations %1"_s.arg(node->relations().size());
        lines << u"interfaces %1 %2 %3 %4"_s.arg(node->textInterface() != nullptr)
                     .arg(node->editableTextInterface() != nullptr)
                     .arg(node->actionInterface() != nullptr)
                     .arg(node->valueInterface() != nullptr);
        if (QAccessibleActionInterface *actions = node->actionInterface())
            lines << u"actions "_s + actions->actionNames().join(u',');
        QAccessibleTextInterface *text = node->textInterface();
        if (!text)
            return lines;
        const int count = text->characterCount();
        lines << u"count %1, caret %2, selections %3"_s.arg(count)
                     .arg(text->cursorPosition())
                     .arg(text->selectionCount());
        for (int i = -1; i <= 1; ++i) {
            int start = -7;
            int end = -7;
            text->selection(i, &start, &end);
            lines << u"selection %1: %2-%3"_s.arg(i).arg(start).arg(end);
        }
        lines << u"text "_s + text->text(0, count) + u" | "_s + text->text(1, count) + u" | "_s +
                     text->text(2, 1);
        for (int i = -1; i <= count; ++i) {
            int start = -7;
            int end = -7;
            const QString attributes = text->attributes(i, &start, &end);
            lines << u"at %1: attributes %2 %3-%4, rect %5"_s.arg(i)
                         .arg(attributes)
                         .arg(start)
                         .arg(end)
                         .arg(show(rect(text->characterRect(i))));
        }
        for (const QPoint point : {QPoint(0, 10), QPoint(30, 16), QPoint(120, 16)})
            lines << u"point %1"_s.arg(text->offsetAtPoint(origin + point));
        return lines;
    }
};

TEST_P(SameAsQt, ReadsAndEditsAsQt)
{
    for (QLineEdit *edit : edits()) {
        edit->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(edit));
        edit->setFocus();
        GetParam().apply(edit);
    }
    // Read each in its active window, with the focus on it and without.
    const auto read = [](QLineEdit *edit, bool focused) {
        edit->activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(edit));
        if (!focused)
            edit->clearFocus();
        return reading(edit);
    };
    EXPECT_EQ(read(ours.get(), true), read(qtOwn, true));
    EXPECT_EQ(read(ours.get(), false), read(qtOwn, false)) << "without the focus";

    // Edited and moved through the interface.
    using Edit = std::function<void(QAccessibleInterface *)>;
    const Edit edits[] = {
        [](QAccessibleInterface *n) { n->editableTextInterface()->insertText(1, u"ab cd"_s); },
        [](QAccessibleInterface *n) { n->editableTextInterface()->deleteText(0, 2); },
        [](QAccessibleInterface *n) { n->editableTextInterface()->replaceText(1, 3, u"Z"_s); },
        [](QAccessibleInterface *n) { n->setText(QAccessible::Value, u"42"_s); },
        [](QAccessibleInterface *n) { n->setText(QAccessible::Value, u"not a number"_s); },
        [](QAccessibleInterface *n) { n->setText(QAccessible::Name, u"Renamed"_s); },
        [](QAccessibleInterface *n) { n->textInterface()->setSelection(0, 1, 3); },
        [](QAccessibleInterface *n) { n->textInterface()->addSelection(0, 2); },
        [](QAccessibleInterface *n) { n->textInterface()->setSelection(1, 0, 1); },
        [](QAccessibleInterface *n) { n->textInterface()->removeSelection(1); },
        [](QAccessibleInterface *n) { n->textInterface()->removeSelection(0); },
        [](QAccessibleInterface *n) { n->textInterface()->setCursorPosition(1); },
        [](QAccessibleInterface *n) { n->textInterface()->scrollToSubstring(0, 2); },
    };
    for (size_t i = 0; i < std::size(edits); ++i) {
        edits[i](node(ours.get()));
        edits[i](node(qtOwn));
        EXPECT_EQ(ours->text(), qtOwn->text()) << "edit " << i;
        EXPECT_EQ(reading(ours.get()), reading(qtOwn)) << "edit " << i;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Setups, SameAsQt,
    ::testing::Values(Setup{"Empty", [](QLineEdit *) {}},
                      Setup{"Text", [](QLineEdit *e) { e->setText(u"Summilux 50"_s); }},
                      Setup{"Placeholder",
                            [](QLineEdit *e) {
                                e->setPlaceholderText(u"Search lenses"_s);
                                e->setAccessibleName(u"Search"_s);
                            }},
                      Setup{"Selected",
                            [](QLineEdit *e) {
                                e->setText(u"alex@example.test"_s);
                                e->setSelection(2, 5);
                            }},
                      Setup{"Password",
                            [](QLineEdit *e) {
                                e->setEchoMode(QLineEdit::Password);
                                e->setText(u"secret"_s);
                            }},
                      Setup{"NoEcho",
                            [](QLineEdit *e) {
                                e->setEchoMode(QLineEdit::NoEcho);
                                e->setText(u"secret"_s);
                            }},
                      Setup{"ReadOnly",
                            [](QLineEdit *e) {
                                e->setReadOnly(true);
                                e->setText(u"read only"_s);
                            }},
                      Setup{"Validated",
                            [](QLineEdit *e) {
                                e->setValidator(new QIntValidator(0, 99, e));
                                e->setText(u"7"_s);
                            }},
                      Setup{"Disabled",
                            [](QLineEdit *e) {
                                e->setText(u"off"_s);
                                e->setEnabled(false);
                            }}),
    [](const auto &info) { return std::string(info.param.name); });

} // namespace
