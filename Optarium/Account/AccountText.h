#pragma once

#include <QDateTime>
#include <QLocale>
#include <QString>

namespace Optarium::Account {

// An address as the account screens use it: leading and trailing spaces (every Unicode space
// separator) and tabs removed; line breaks stay, so a pasted address with one is refused by
// the backend, not rewritten.
QString trimmedEmail(const QString &email);

// An address as a word-wrapping label shows it. A label breaks lines only between words, so a
// long address would run past the column: this puts a zero-width space after every "@" and
// "." and, in a longer run without either, after every `longestRun` characters. For the
// label's text only; what a screen reader reads keeps the address as typed.
inline constexpr qsizetype longestRun = 20;
QString breakableAddress(const QString &address);
// The shown text with those break points taken out again.
QString withoutAddressBreaks(const QString &shown);

// "December 15, 2026" in US English: the locale's long date, without the weekday that Qt's
// long format adds, in local time.
QString longDateWithoutWeekday(const QDateTime &moment, const QLocale &locale = QLocale());
// The locale's long date format with its weekday token and the separators around it removed.
QString longDateFormatWithoutWeekday(const QLocale &locale);

// Text for a QAbstractButton label: every '&' doubled, so none becomes a mnemonic.
QString buttonText(const QString &text);

} // namespace Optarium::Account
