#include "Optarium/Kit/AccessibleGuard.h"
#include "tests/app/support/ReturnsWithin.h"

#include <gtest/gtest.h>

#include <QAccessible>
#include <QApplication>
#include <QIntValidator>
#include <QLineEdit>
#include <QTest>
#include <QTextBoundaryFinder>

#include <algorithm>
#include <array>
#include <climits>
#include <cstring>
#include <functional>
#include <iterator>
#include <limits>
#include <map>
#include <memory>
#include <optional>
#include <tuple>
#include <typeinfo>
#include <vector>

#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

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

constexpr int farBefore = std::numeric_limits<int>::min();
constexpr int farAfter = std::numeric_limits<int>::max();

struct TextCase
{
    const char *name;
    QString text;
    QLineEdit::EchoMode echo = QLineEdit::Normal;
};

void PrintTo(const TextCase &c, std::ostream *out)
{
    *out << c.name;
}

// One lookup as a reader sends it, with the caret where it stands then.
struct Ask
{
    int caret;
    int offset;
    QAccessible::TextBoundaryType boundary;
    Lookup lookup;
};

Answer call(QAccessibleTextInterface *text, const Ask &ask)
{
    Answer answer;
    switch (ask.lookup) {
    case Lookup::at:
        answer.text = text->textAtOffset(ask.offset, ask.boundary, &answer.start, &answer.end);
        break;
    case Lookup::before:
        answer.text = text->textBeforeOffset(ask.offset, ask.boundary, &answer.start, &answer.end);
        break;
    case Lookup::after:
        answer.text = text->textAfterOffset(ask.offset, ask.boundary, &answer.start, &answer.end);
        break;
    }
    return answer;
}

bool writeAll(int fd, const void *data, size_t size)
{
    const auto *bytes = static_cast<const char *>(data);
    while (size > 0) {
        const ssize_t written = ::write(fd, bytes, size);
        if (written <= 0)
            return false;
        bytes += written;
        size -= size_t(written);
    }
    return true;
}

// Qt 6.4's own answers to `asks`, from Qt's interface of `edit`, or nothing for those that
// have not returned within `limit`. Some never return and spin at full speed, so the lookups
// run in a child process, in order, each answer sent back as it comes; one that has not
// come in time kills the child, and a new child goes on with the next lookup. No thread of
// this process is left spinning.
std::vector<std::optional<Answer>> qtAnswers(QLineEdit *edit, const std::vector<Ask> &asks,
                                             std::chrono::milliseconds limit)
{
    std::vector<std::optional<Answer>> answers(asks.size());
    QAccessibleTextInterface *text = QAccessible::queryAccessibleInterface(edit)->textInterface();
    size_t next = 0;
    while (next < asks.size()) {
        int pipe[2];
        if (::pipe(pipe) != 0)
            return answers;
        const pid_t child = ::fork();
        if (child < 0)
            return answers;
        if (child == 0) {
            ::close(pipe[0]);
            for (size_t i = next; i < asks.size(); ++i) {
                edit->setCursorPosition(asks[i].caret);
                const Answer answer = call(text, asks[i]);
                const int header[] = {int(i), answer.start, answer.end, int(answer.text.size())};
                if (!writeAll(pipe[1], header, sizeof header) ||
                    !writeAll(pipe[1], answer.text.utf16(), answer.text.size() * sizeof(char16_t)))
                    break;
            }
            ::_exit(0);
        }
        ::close(pipe[1]);
        QByteArray received;
        bool hung = false;
        while (true) {
            pollfd ready{pipe[0], POLLIN, 0};
            if (::poll(&ready, 1, int(limit.count())) <= 0) {
                hung = true;
                break;
            }
            char chunk[4096];
            const ssize_t read = ::read(pipe[0], chunk, sizeof chunk);
            if (read <= 0)
                break;
            received.append(chunk, read);
            // Every whole answer received so far.
            while (received.size() >= qsizetype(4 * sizeof(int))) {
                int header[4];
                std::memcpy(header, received.constData(), sizeof header);
                const qsizetype size = sizeof header + header[3] * sizeof(char16_t);
                if (received.size() < size)
                    break;
                Answer answer{
                    QString(reinterpret_cast<const QChar *>(received.constData() + sizeof header),
                            header[3]),
                    header[1], header[2]};
                answers[size_t(header[0])] = answer;
                next = size_t(header[0]) + 1;
                received.remove(0, size);
            }
        }
        if (hung) {
            ::kill(child, SIGKILL);
            ++next; // the one that never returned
        }
        ::waitpid(child, nullptr, 0);
        ::close(pipe[0]);
        if (!hung)
            next = std::max(next, asks.size()); // the child ended: every answer is in
    }
    return answers;
}

class BoundaryLookup : public GuardedLineEdit, public ::testing::WithParamInterface<TextCase>
{};

// A reader asks for the character, word, sentence, line and paragraph at, before and after
// any offset: every offset of the text and a little past both ends, the far ends of an int,
// -1 for the end, and -2 for the caret wherever it stands. Every lookup returns, with an item
// within the text and its text (or -1 and -1 and nothing: no such item, or a hidden field);
// the item at an offset holds it. Wherever Qt's own lookup returns, the answer is Qt's, but
// for an item that Qt places before the start of the text ([-1, 0): nothing before), which is
// no item here either.
TEST_P(BoundaryLookup, EveryLookupReturnsAndAnswersAsQtWhereQtDoes)
{
    const QString text = GetParam().text;
    const bool hidden = GetParam().echo != QLineEdit::Normal;
    for (QLineEdit *edit : edits()) {
        edit->setEchoMode(GetParam().echo);
        edit->setText(text);
    }
    ASSERT_EQ(ours->text(), text);
    QAccessibleTextInterface *mine = node(ours.get())->textInterface();
    ASSERT_NE(mine, nullptr);
    const int count = mine->characterCount();
    ASSERT_EQ(count, int(text.size()));

    // Qt's line edit reads -1 as the end and -2 as the caret before it looks up, so those
    // are compared with the answers at the offsets they stand for, and Qt is asked at every
    // other offset (each of its lookups that never returns costs the time-out).
    const auto standsFor = [](const Ask &sent) { return sent.offset == -1 || sent.offset == -2; };
    std::vector<Ask> asks;
    for (const QAccessible::TextBoundaryType boundary : boundaries) {
        for (const Lookup lookup : {Lookup::at, Lookup::before, Lookup::after}) {
            for (const int offset : {farBefore, -3})
                asks.push_back({0, offset, boundary, lookup});
            for (int offset = 0; offset <= count + 2; ++offset)
                asks.push_back({0, offset, boundary, lookup});
            asks.push_back({0, farAfter, boundary, lookup});
            asks.push_back({0, -1, boundary, lookup});
            for (int caret = 0; caret <= count; ++caret)
                asks.push_back({caret, -2, boundary, lookup});
        }
    }
    std::vector<Ask> atOffsets;
    std::copy_if(asks.begin(), asks.end(), std::back_inserter(atOffsets),
                 [&](const Ask &sent) { return !standsFor(sent); });
    const std::vector<std::optional<Answer>> qts =
        qtAnswers(qtOwn, atOffsets, std::chrono::milliseconds(250));

    std::map<std::tuple<int, Lookup, int>, Answer> answered;
    size_t asked = 0;
    int qtReturned = 0;
    for (const Ask &sent : asks) {
        SCOPED_TRACE(::testing::Message()
                     << "boundary " << sent.boundary << ", lookup " << int(sent.lookup)
                     << ", offset " << sent.offset << ", caret " << sent.caret);
        ours->setCursorPosition(sent.caret);
        const std::optional<Answer> answer = ask(mine, sent.lookup, sent.offset, sent.boundary);
        ASSERT_TRUE(answer.has_value()) << "never returned";
        const Answer none{QString(), -1, -1};
        if (hidden) {
            EXPECT_EQ(answer, none);
        } else if (answer != none) {
            EXPECT_LE(0, answer->start);
            EXPECT_LE(answer->start, answer->end);
            EXPECT_LE(answer->end, count);
            EXPECT_EQ(answer->text, text.mid(answer->start, answer->end - answer->start));
        }
        // The item at an offset holds it; at the end, the last word, sentence or line ends
        // there.
        const int offset = sent.offset == -2 ? sent.caret : sent.offset == -1 ? count : sent.offset;
        if (!hidden && sent.lookup == Lookup::at && offset >= 0 && offset <= count && count > 0) {
            if (offset < count) {
                EXPECT_LE(answer->start, offset);
                EXPECT_LT(offset, answer->end);
            } else if (sent.boundary != QAccessible::CharBoundary) {
                EXPECT_EQ(answer->end, count);
                // A line after a last line feed is empty; a word or sentence never is.
                if (sent.boundary == QAccessible::WordBoundary ||
                    sent.boundary == QAccessible::SentenceBoundary) {
                    EXPECT_LT(answer->start, count);
                }
            }
        }
        const std::tuple key{int(sent.boundary), sent.lookup, offset};
        if (standsFor(sent)) {
            ASSERT_TRUE(answered.count(key));
            EXPECT_EQ(answer, answered.at(key)) << "the answer at " << offset;
            continue;
        }
        answered[key] = *answer;
        if (const std::optional<Answer> &qt = qts[asked++]) {
            ++qtReturned;
            const bool beforeTheStart = qt->start == -1 && qt->end == 0 && qt->text.isEmpty();
            EXPECT_EQ(answer, beforeTheStart ? none : *qt)
                << "Qt answers " << ::testing::PrintToString(*qt);
        }
    }
    // Qt answers most of them; the comparison above is not empty.
    EXPECT_GT(qtReturned, int(atOffsets.size()) / 2);
}

const TextCase lookupTexts[] = {{"Empty", QString()},
                                {"Hyphen", u"-"_s},
                                {"Space", u" "_s},
                                {"Parenthesis", u"("_s},
                                {"HashLetter", u"#a"_s},
                                {"AtSign", u"@"_s},
                                {"SpaceNumber", u" 50mm"_s},
                                {"Negative", u"-50"_s},
                                {"TwoLetters", u"a b"_s},
                                {"Kanji", u"日"_s},
                                {"TwoKanji", u"日本"_s},
                                {"Emoji", u"😀"_s},
                                {"EmojiBetween", u"a😀b"_s},
                                {"CombiningAccent", u"e\u0301"_s},
                                {"RightToLeft", u"שלום"_s},
                                {"ZeroWidthSpace", u"a\u200Bb"_s},
                                {"LongAddress", u"first.last-name@example-mail.co.uk"_s},
                                {"OneLetter", u"s"_s},
                                {"TwoWords", u"two words"_s},
                                {"TrailingSpace", u"search "_s},
                                {"Sentences", u"One lens. Two more!"_s},
                                {"LineFeed", u"two\nlines\n"_s},
                                {"Address", u"alex@example.test"_s},
                                {"Password", u"secret pass"_s, QLineEdit::Password},
                                {"PasswordHyphen", u"-"_s, QLineEdit::Password},
                                {"NoEchoKanji", u"日本"_s, QLineEdit::NoEcho}};

INSTANTIATE_TEST_SUITE_P(Texts, BoundaryLookup, ::testing::ValuesIn(lookupTexts),
                         [](const auto &info) { return std::string(info.param.name); });

// Where each character stands, as a magnifier follows it: in a field with text margins, taller
// than its line, in both directions, scrolled to its end or not. Each character's rectangle
// lies on its glyph (the field's own caret placing puts an edge of that glyph nearest to its
// centre, and it stands on the field's line), and the character at its centre is that one
// (the first of its glyph: an accent's letter, the first half of a pair). A glyph of no width
// has no point of its own.
class CharacterPlaces
    : public GuardedLineEdit,
      public ::testing::WithParamInterface<std::tuple<TextCase, Qt::LayoutDirection, bool>>
{};

TEST_P(CharacterPlaces, EachRectangleLiesOnItsGlyphAndItsCentreReadsItBack)
{
    const auto &[shown, direction, scrolled] = GetParam();
    QString text = shown.text;
    ours->setLayoutDirection(direction);
    ours->setTextMargins(12, 3, 7, 2);
    ours->setGeometry(40, 60, 320, 44);
    // Long enough to scroll: the text again and again, wider than the field three times over.
    while (scrolled && !shown.text.isEmpty() &&
           ours->fontMetrics().horizontalAdvance(text) < 3 * ours->width())
        text += u' ' + shown.text;
    ours->setText(text);
    ours->setCursorPosition(scrolled ? int(text.size()) : 0);
    ours->repaint(); // the field scrolls as it paints
    QAccessibleTextInterface *reading = node(ours.get())->textInterface();
    ASSERT_NE(reading, nullptr);
    ASSERT_EQ(reading->characterCount(), int(text.size()));

    QTextBoundaryFinder glyphs(QTextBoundaryFinder::Grapheme, text);
    const QRect field(ours->mapToGlobal(QPoint(0, 0)), ours->size());
    const int middle = field.top() + 3 + (field.height() - 3 - 2) / 2;
    int outside = 0;
    int placed = 0;
    std::vector<std::pair<int, QRect>> glyphRects;
    for (int k = 0; k < text.size(); ++k) {
        SCOPED_TRACE(::testing::Message() << "character " << k << " of " << text.size());
        glyphs.setPosition(k);
        const int first = glyphs.isAtBoundary() ? k : int(glyphs.toPreviousBoundary());
        glyphs.setPosition(first);
        const int end = int(glyphs.toNextBoundary());
        const QRect rect = reading->characterRect(k);
        // As tall as the field's line: its own font's, or a taller fallback font's (a kanji
        // where a font for it is installed), within the field.
        EXPECT_GE(rect.height(), ours->fontMetrics().height());
        EXPECT_LE(rect.height(), field.height() - 3 - 2);
        EXPECT_LE(std::abs(rect.center().y() - middle), 2) << "centred in the field";
        if (k == first && text.at(k).isLetterOrNumber()) {
            EXPECT_GT(rect.width(), 0) << "a letter is drawn somewhere";
        }
        if (k == first && k + 1 == end && text.at(k).category() == QChar::Other_Format) {
            EXPECT_EQ(rect.width(), 0) << "a mark of no width";
        }
        if (rect.width() == 0)
            continue;
        ++placed;
        // No two glyphs share a pixel: a rectangle at a run's edge that missed its glyph would
        // lie on a neighbour's.
        if (k == first) {
            for (const auto &[other, otherRect] : glyphRects) {
                EXPECT_EQ(rect.intersected(otherRect).width(), 0)
                    << "on the glyph of character " << other;
            }
            glyphRects.emplace_back(k, rect);
        }
        if (!field.contains(rect.center()))
            ++outside;
        // A caret before glyphs of no width stands where they do.
        int caret = ours->cursorPositionAt(ours->mapFromGlobal(rect.center()));
        while (caret < first && reading->characterRect(caret).width() == 0)
            ++caret;
        if (field.contains(rect.center())) {
            EXPECT_TRUE(caret == first || caret == end) << "the field's caret goes to " << caret;
        }
        EXPECT_EQ(reading->offsetAtPoint(rect.center()), first);
    }
    if (!text.isEmpty()) {
        EXPECT_GT(placed, 0);
    }
    if (scrolled && !text.isEmpty()) {
        EXPECT_GT(outside, 0) << "the field did not scroll";
    } else {
        EXPECT_EQ(outside, 0);
    }
}

// A run whose direction differs from the field's, between runs of its own: its first
// character's glyph stands at the run's far edge, also when it is a mark of no width or a
// letter of a ligature (lam-alef), whose letters share its glyph.
const TextCase mixedDirectionTexts[] = {{"HebrewAmidLatin", u"Zeiss שלום 50mm"_s},
                                        {"ArabicAmidLatin", u"abc مرحبا def"_s},
                                        {"LatinAmidHebrew", u"עדשה Zeiss 50 מ״מ"_s},
                                        {"MarksAroundHebrew", u"50mm f/1.8 \u200Fעדשה\u200F 2x"_s},
                                        {"LigatureOpensArabic", u"abc لا def"_s},
                                        {"LigatureAmidArabic", u"abc لام def"_s}};

std::vector<TextCase> shownTexts()
{
    std::vector<TextCase> shown;
    std::copy_if(std::begin(lookupTexts), std::end(lookupTexts), std::back_inserter(shown),
                 [](const TextCase &c) { return c.echo == QLineEdit::Normal; });
    shown.insert(shown.end(), std::begin(mixedDirectionTexts), std::end(mixedDirectionTexts));
    return shown;
}

INSTANTIATE_TEST_SUITE_P(Texts, CharacterPlaces,
                         ::testing::Combine(::testing::ValuesIn(shownTexts()),
                                            ::testing::Values(Qt::LeftToRight, Qt::RightToLeft),
                                            ::testing::Bool()),
                         [](const auto &info) {
                             return std::string(std::get<0>(info.param).name) +
                                    (std::get<1>(info.param) == Qt::LeftToRight ? "_LeftToRight"
                                                                                : "_RightToLeft") +
                                    (std::get<2>(info.param) ? "_Scrolled" : "");
                         });

// Every other method that takes an offset, sent the far ends of an int, -2, -1 and just past
// the end: each keeps it within the text (an edit or a selection there acts at the nearest end,
// a character there has no place), and none computes past an int (the sanitized build stops
// at an overflow).
class ExtremeOffsets : public GuardedLineEdit, public ::testing::WithParamInterface<TextCase>
{};

TEST_P(ExtremeOffsets, EveryMethodKeepsOffsetsWithinTheText)
{
    const QString text = GetParam().text;
    const bool hidden = GetParam().echo != QLineEdit::Normal;
    ours->setEchoMode(GetParam().echo);
    ours->setText(text);
    QAccessibleInterface *field = node(ours.get());
    QAccessibleTextInterface *reading = field->textInterface();
    QAccessibleEditableTextInterface *editing = field->editableTextInterface();
    ASSERT_NE(reading, nullptr);
    ASSERT_NE(editing, nullptr);
    const int count = int(text.size());
    const std::vector<int> offsets = {farBefore, -2, -1, 0, 1, count, count + 1, farAfter};
    const auto within = [&](int offset) { return std::clamp(offset, 0, count); };

    for (const int offset : offsets) {
        SCOPED_TRACE(::testing::Message() << "offset " << offset);
        const bool inside = offset >= 0 && offset < count;
        if (!inside || hidden) {
            EXPECT_EQ(reading->characterRect(offset), QRect());
        } else {
            EXPECT_TRUE(reading->characterRect(offset).isValid());
        }
        int start = -7;
        int end = -7;
        EXPECT_EQ(reading->attributes(offset, &start, &end), QString());
        const int place = offset >= 0 && offset <= count ? offset : -1;
        EXPECT_EQ(std::pair(start, end), std::pair(place, place));

        reading->setCursorPosition(offset);
        EXPECT_EQ(reading->cursorPosition(), within(offset));

        editing->insertText(offset, u"+"_s);
        EXPECT_EQ(ours->text(), QString(text).insert(within(offset), u'+'));
        ours->setText(text);

        for (const int other : offsets) {
            SCOPED_TRACE(::testing::Message() << "to " << other);
            const int from = within(offset);
            const int to = within(other);
            EXPECT_EQ(reading->text(offset, other),
                      hidden || offset > other ? QString() : text.mid(from, to - from));

            const auto selected = [&] {
                if (reading->selectionCount() == 0)
                    return std::pair(0, 0);
                reading->selection(0, &start, &end);
                return std::pair(start, end);
            };
            const auto expected =
                from == to ? std::pair(0, 0) : std::pair(std::min(from, to), std::max(from, to));
            reading->setSelection(0, offset, other);
            EXPECT_EQ(selected(), expected);
            reading->removeSelection(0);
            reading->addSelection(offset, other);
            EXPECT_EQ(selected(), expected);
            reading->removeSelection(0);

            reading->scrollToSubstring(offset, other);
            EXPECT_EQ(reading->cursorPosition(), from);

            editing->deleteText(offset, other);
            EXPECT_EQ(ours->text(), QString(text).remove(from, std::max(to - from, 0)));
            ours->setText(text);
            editing->replaceText(offset, other, u"+"_s);
            EXPECT_EQ(ours->text(), QString(text).replace(from, std::max(to - from, 0), u"+"_s));
            ours->setText(text);
        }
    }
    // A place anywhere on or off the screen is an offset within the text.
    for (const QPoint point :
         {QPoint(farBefore, farBefore), QPoint(farAfter, farAfter), QPoint(farBefore, farAfter),
          QPoint(0, 0), ours->mapToGlobal(ours->rect().center())}) {
        const int offset = reading->offsetAtPoint(point);
        EXPECT_LE(0, offset);
        EXPECT_LE(offset, count);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Texts, ExtremeOffsets,
    ::testing::Values(TextCase{"Empty", QString()}, TextCase{"Hyphen", u"-"_s},
                      TextCase{"Emoji", u"a😀b"_s},
                      TextCase{"LongAddress", u"first.last-name@example-mail.co.uk"_s},
                      TextCase{"Password", u"secret pass"_s, QLineEdit::Password}),
    [](const auto &info) { return std::string(info.param.name); });

// What a client inserts or puts in place of a stretch through Qt's bridge, which pads a text to
// the length the client gives with what memory holds (NULs, past the text): the field takes
// what a user could have typed of it, as much as it has room for, and keeps its own text.
struct Insertion
{
    const char *name;
    QString field;
    int maxLength;
    int start;
    int end; // of the stretch replaced; -1 inserts at `start`
    QString sent;
    QString result;
};

void PrintTo(const Insertion &c, std::ostream *out)
{
    *out << c.name;
}

class InsertedText : public GuardedLineEdit, public ::testing::WithParamInterface<Insertion>
{};

TEST_P(InsertedText, HoldsWhatAUserCouldTypeAndCutsNothingOfTheField)
{
    const Insertion &c = GetParam();
    ours->setMaxLength(c.maxLength);
    ours->setText(c.field);
    QAccessibleEditableTextInterface *editing = node(ours.get())->editableTextInterface();
    ASSERT_NE(editing, nullptr);
    if (c.end < 0)
        editing->insertText(c.start, c.sent);
    else
        editing->replaceText(c.start, c.end, c.sent);
    EXPECT_EQ(ours->text(), c.result);
}

// The text a client sent, padded by the bridge to `length`.
QString padded(const QString &sent, qsizetype length)
{
    QString text = sent;
    text.resize(length, QChar(0));
    return text;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, InsertedText,
    ::testing::Values(
        Insertion{"PaddedWithNuls", u"hello"_s, 32767, 0, -1, padded(u"xy"_s, 100000),
                  u"xyhello"_s},
        Insertion{"ControlCharacters", u"ab"_s, 32767, 1, -1, u"1\t2\n3\r4\u00075\u007F6\u00857"_s,
                  u"a1234567b"_s},
        Insertion{"MoreThanThereIsRoomFor", u"hello"_s, 10, 2, -1, u"0123456789"_s,
                  u"he01234llo"_s},
        Insertion{"FullField", u"hello"_s, 5, 5, -1, u"x"_s, u"hello"_s},
        Insertion{"PairWithoutRoom", u"hell"_s, 5, 4, -1, u"😀"_s, u"hell"_s},
        Insertion{"HalfAPair", u"ab"_s, 32767, 1, -1, u"x"_s + QChar(0xD83D) + u"y"_s, u"axyb"_s},
        Insertion{"ReplacementWithoutRoom", u"hello"_s, 6, 1, 2, u"ABC"_s, u"hABllo"_s},
        Insertion{"ReplacementPadded", u"hello"_s, 32767, 0, 5, padded(u"new"_s, 100000),
                  u"new"_s}),
    [](const auto &info) { return std::string(info.param.name); });

// Everything else a reader or a tool reads or does reads and does as with Qt's own interface:
// role, texts, state (focus, read-only, password), caret, selection, the actions, and editing
// through the interface. Where each character stands is not Qt's: Qt leaves out the field's
// margins, centring and scroll (CharacterPlaces).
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
            lines << u"at %1: attributes %2 %3-%4"_s.arg(i).arg(attributes).arg(start).arg(end);
        }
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
        // Within the text: past its end, Qt's own pads it with spaces, which ours does not.
        [](QAccessibleInterface *n) {
            n->editableTextInterface()->insertText(
                std::min(1, n->textInterface()->characterCount()), u"ab cd"_s);
        },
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
