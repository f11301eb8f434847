#include "Optarium/Kit/AccessibleText.h"

#include <QList>
#include <QTextBoundaryFinder>

#include <algorithm>
#include <iterator>
#include <optional>

namespace Optarium::Kit {

namespace {

struct Item
{
    int start = -1;
    int end = -1;
};

// Every offset in [0, length] where an item of `type` starts or ends, in order. The finder
// only moves forward and the walk stops at the first step that does not, so it ends after
// at most `length` steps whatever the finder answers.
QList<int> itemEdges(QTextBoundaryFinder::BoundaryType type, const QString &text)
{
    constexpr auto edge = QTextBoundaryFinder::StartOfItem | QTextBoundaryFinder::EndOfItem;
    const qsizetype length = text.size();
    QList<int> edges;
    QTextBoundaryFinder finder(type, text);
    if (!finder.isValid())
        return edges;
    if (finder.boundaryReasons() & edge)
        edges.append(0);
    for (qsizetype at = 0; at < length;) {
        const qsizetype next = finder.toNextBoundary();
        if (next <= at || next > length)
            break;
        if (finder.boundaryReasons() & edge)
            edges.append(int(next));
        at = next;
    }
    return edges;
}

// The last edge in (after, upTo], or 0 where there is none.
int lastEdge(const QList<int> &edges, int after, int upTo)
{
    const auto past = std::upper_bound(edges.begin(), edges.end(), upTo);
    if (past == edges.begin())
        return 0;
    const int edge = *std::prev(past);
    return edge > after ? edge : 0;
}

// The first edge in (after, length), or `length` where there is none.
int firstEdge(const QList<int> &edges, int after, int length)
{
    const auto next = std::upper_bound(edges.begin(), edges.end(), after);
    return next != edges.end() && *next < length ? *next : length;
}

std::optional<Item> boundedItem(const QString &text, QTextBoundaryFinder::BoundaryType type,
                                TextLookup lookup, int offset)
{
    const int length = int(text.size());
    const QList<int> edges = itemEdges(type, text);
    switch (lookup) {
    case TextLookup::at: {
        // From the last edge at or before the offset (the start of the text at the latest) to
        // the next one; at the end, the item that ends there.
        const int start = lastEdge(edges, -1, std::min(offset, length - 1));
        return Item{start, firstEdge(edges, start, length)};
    }
    case TextLookup::before: {
        // The item that ends at the last edge up to the offset; none when that is the start.
        const int end = lastEdge(edges, 0, offset);
        if (end == 0)
            return std::nullopt;
        return Item{lastEdge(edges, 0, end - 1), end};
    }
    case TextLookup::after: {
        // The item that starts at the first edge past the offset; none when that is the end.
        const int start = firstEdge(edges, offset, length);
        if (start == length)
            return std::nullopt;
        return Item{start, firstEdge(edges, start, length)};
    }
    }
    return std::nullopt;
}

// The line that holds `offset`, with the line feed that ends it.
Item lineAt(const QString &text, int offset)
{
    const int length = int(text.size());
    const int start = offset > 0 ? int(text.lastIndexOf(u'\n', offset - 1)) + 1 : 0;
    const int feed = int(text.indexOf(u'\n', std::min(offset, length - 1)));
    return Item{start, feed < 0 ? length : feed + 1};
}

std::optional<Item> line(const QString &text, TextLookup lookup, int offset)
{
    const int length = int(text.size());
    switch (lookup) {
    case TextLookup::at:
        return lineAt(text, offset);
    case TextLookup::before: {
        const int feed = int(text.lastIndexOf(u'\n', std::max(offset - 1, 0)));
        return feed < 0 ? std::nullopt : std::optional(lineAt(text, feed));
    }
    case TextLookup::after: {
        const int feed = int(text.indexOf(u'\n', std::min(offset, length - 1)));
        return feed < 0 ? std::nullopt : std::optional(lineAt(text, feed + 1));
    }
    }
    return std::nullopt;
}

std::optional<Item> item(const QString &text, TextLookup lookup, int offset,
                         QAccessible::TextBoundaryType boundary)
{
    const int length = int(text.size());
    // Offsets outside the text, and nothing before the start or after the end. A character
    // at the end is none; a word, sentence or line there is the last one.
    const bool outside = [&] {
        switch (lookup) {
        case TextLookup::at:
            return offset < 0 || offset > length ||
                   (offset == length && boundary == QAccessible::CharBoundary);
        case TextLookup::before:
            return offset <= 0 || offset > length;
        case TextLookup::after:
            return offset < 0 || offset >= length;
        }
        return true;
    }();
    if (length == 0 || outside)
        return std::nullopt;
    switch (boundary) {
    case QAccessible::CharBoundary:
        return boundedItem(text, QTextBoundaryFinder::Grapheme, lookup, offset);
    case QAccessible::WordBoundary:
        return boundedItem(text, QTextBoundaryFinder::Word, lookup, offset);
    case QAccessible::SentenceBoundary:
        return boundedItem(text, QTextBoundaryFinder::Sentence, lookup, offset);
    case QAccessible::LineBoundary:
    case QAccessible::ParagraphBoundary:
        return line(text, lookup, offset);
    case QAccessible::NoBoundary:
        // The whole text is the one item; nothing comes before or after it.
        return lookup == TextLookup::at ? std::optional(Item{0, length}) : std::nullopt;
    }
    return std::nullopt;
}

} // namespace

QString accessibleTextItem(const QString &text, int caret, TextLookup lookup, int offset,
                           QAccessible::TextBoundaryType boundary, int *startOffset, int *endOffset)
{
    if (offset == -2)
        offset = caret;
    else if (offset == -1)
        offset = int(text.size());
    const std::optional<Item> found = item(text, lookup, offset, boundary);
    const Item answer = found.value_or(Item{});
    *startOffset = answer.start;
    *endOffset = answer.end;
    return found ? text.mid(answer.start, answer.end - answer.start) : QString();
}

} // namespace Optarium::Kit
