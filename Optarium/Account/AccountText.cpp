#include "Optarium/Account/AccountText.h"

#include <QTextBoundaryFinder>

namespace Optarium::Account {

namespace {

// Every space separator (no-break, ideographic, the typographic widths…) and the tab: what
// a paste brings along. Line breaks are not blanks.
bool isBlank(QChar c)
{
    return c == QLatin1Char('\t') || c.category() == QChar::Separator_Space;
}

// Punctuation and spaces that only serve to separate the weekday from the rest.
bool isSeparator(QChar c)
{
    return c.isSpace() || (c.isPunct() && c != QLatin1Char('\''));
}

} // namespace

QString trimmedEmail(const QString &email)
{
    qsizetype begin = 0;
    qsizetype end = email.size();
    while (begin < end && isBlank(email.at(begin)))
        ++begin;
    while (end > begin && isBlank(email.at(end - 1)))
        --end;
    return email.mid(begin, end - begin);
}

namespace {

constexpr QChar breakPoint = u'\u200B';

} // namespace

QString breakableAddress(const QString &address)
{
    QString shown;
    shown.reserve(address.size() + address.size() / 4);
    QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, address);
    qsizetype start = 0;
    qsizetype run = 0;
    for (qsizetype end = graphemes.toNextBoundary(); end > start;
         start = end, end = graphemes.toNextBoundary()) {
        const QStringView cluster = QStringView(address).mid(start, end - start);
        shown.append(cluster);
        ++run;
        // Nothing to break after the last character.
        if (end == address.size())
            break;
        const QChar first = cluster.front();
        if (first == QLatin1Char('@') || first == QLatin1Char('.') || run >= longestRun) {
            shown.append(breakPoint);
            run = 0;
        }
    }
    return shown;
}

QString withoutAddressBreaks(const QString &shown)
{
    return QString(shown).remove(breakPoint);
}

LabelText namingAddress(const QString &pattern, const QString &address)
{
    return {pattern.arg(breakableAddress(address)), pattern.arg(address)};
}

QString longDateFormatWithoutWeekday(const QLocale &locale)
{
    const QString format = locale.dateFormat(QLocale::LongFormat);
    // Find a run of three or more 'd' outside quoted literal text: the weekday name.
    bool quoted = false;
    qsizetype start = -1;
    qsizetype length = 0;
    for (qsizetype i = 0; i < format.size(); ++i) {
        const QChar c = format.at(i);
        if (c == QLatin1Char('\'')) {
            quoted = !quoted;
            continue;
        }
        if (quoted || c != QLatin1Char('d'))
            continue;
        qsizetype j = i;
        while (j < format.size() && format.at(j) == QLatin1Char('d'))
            ++j;
        if (j - i >= 3) {
            start = i;
            length = j - i;
            break;
        }
        i = j - 1;
    }
    if (start < 0)
        return format;

    qsizetype before = start;
    qsizetype after = start + length;
    if (before == 0) {
        // Leading weekday: drop the separators after it ("dddd, MMMM d, yyyy").
        while (after < format.size() && isSeparator(format.at(after)))
            ++after;
    } else {
        // Elsewhere: drop the separators before it ("d MMMM yyyy, dddd"), and those after
        // it when it stood between two parts.
        while (before > 0 && isSeparator(format.at(before - 1)))
            --before;
        if (after < format.size()) {
            while (after < format.size() && isSeparator(format.at(after)))
                ++after;
            if (before > 0 && after < format.size())
                return format.left(before) + QLatin1Char(' ') + format.mid(after);
        }
    }
    return (format.left(before) + format.mid(after)).trimmed();
}

QString longDateWithoutWeekday(const QDateTime &moment, const QLocale &locale)
{
    return locale.toString(moment.toLocalTime().date(), longDateFormatWithoutWeekday(locale));
}

QString buttonText(const QString &text)
{
    QString doubled = text;
    doubled.replace(QLatin1Char('&'), QStringLiteral("&&"));
    return doubled;
}

} // namespace Optarium::Account
