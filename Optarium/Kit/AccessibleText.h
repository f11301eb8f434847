#pragma once

#include <QAccessible>
#include <QString>

#include <algorithm>

namespace Optarium::Kit {

// What a reader asks of a text interface: the item at an offset, or the one before or after it.
enum class TextLookup { at, before, after };

// The character, word, sentence, line or paragraph at, before or after `offset` in `text`,
// for every text interface of ours instead of Qt 6.4's own lookups, which never return when
// an item neither starts nor ends at the first offset they reach (a word lookup at 0 of "-",
// " 50mm" or "日本", at the end of "search"). Each call walks the text's boundaries once,
// forward. Where Qt's lookups return, it answers as they do; the word or sentence at the
// end of the text is the last one, and a word at an offset inside a run of punctuation or
// space is that run. As Qt reads offsets, -1 stands for the end of the text and -2 for
// `caret`. Sets [*startOffset, *endOffset) and answers the text between; where there is no
// such item (an offset outside the text, nothing before the first item or after the last),
// answers nothing with -1 and -1.
QString accessibleTextItem(const QString &text, int caret, TextLookup lookup, int offset,
                           QAccessible::TextBoundaryType boundary, int *startOffset,
                           int *endOffset);

// An offset a client sends, within a text of `count` characters: [0, count].
inline int clampedOffset(int offset, int count)
{
    return std::clamp(offset, 0, std::max(count, 0));
}

} // namespace Optarium::Kit
