#pragma once

#include <QDateTime>
#include <QLocale>
#include <QString>

#include <utility>

namespace Optarium::Account {

// An address as the account screens use it: leading and trailing spaces (every Unicode space
// separator) and tabs removed; line breaks stay, so a pasted address with one is refused by
// the backend, not rewritten.
QString trimmedEmail(const QString &email);

// An address as a word-wrapping label shows it. A label breaks lines only between words, so a
// long address would run past the column: this puts a zero-width space after every "@" and
// "." and, in a longer run without either, after every `longestRun` characters. Break points
// fall only between user-perceived characters (grapheme clusters), never between a letter
// and its combining accent. For the label's text only; what a screen reader reads is the
// address as typed (see LabelText).
inline constexpr qsizetype longestRun = 20;
QString breakableAddress(const QString &address);
// The shown text with every zero-width space taken out, for finding a label by the address
// it names. An address typed with one loses it too, so this is never what a reader hears.
QString withoutAddressBreaks(const QString &shown);

// A label's text and what a screen reader reads for it: the same unless the text names an
// address, which the label shows with break points and the reader gets as typed.
struct LabelText
{
    // Plain text, shown and read alike.
    LabelText(const QString &text) : shown(text), spoken(text) {} // NOLINT: implicit on purpose
    LabelText(QString shownText, QString spokenText)
        : shown(std::move(shownText)), spoken(std::move(spokenText))
    {}

    QString shown;
    QString spoken;
};
// `pattern` with its %1 replaced by `address`: breakable where it is shown, as typed where it
// is read.
LabelText namingAddress(const QString &pattern, const QString &address);

// "December 15, 2026" in US English: the locale's long date, without the weekday that Qt's
// long format adds, in local time.
QString longDateWithoutWeekday(const QDateTime &moment, const QLocale &locale = QLocale());
// The locale's long date format with its weekday token and the separators around it removed.
QString longDateFormatWithoutWeekday(const QLocale &locale);

// Text for a QAbstractButton label: every '&' doubled, so none becomes a mnemonic.
QString buttonText(const QString &text);

} // namespace Optarium::Account
