/*
 * Ranks series by kind, words their titles and orders them by the first difference among four
 * fields, with names compared by a collator kept per thread.
 */
#include "core/SeriesOrder.h"

#include "core/CodePointOrder.h"

#include <QCollator>
#include <QLocale>

using namespace Qt::Literals::StringLiterals;

namespace LensCore {

namespace {

QCollator makeCollator(const QLocale &locale)
{
    QCollator collator(locale);
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    return collator;
}

// A collator initialises itself lazily on first compare, so each thread keeps
// its own rather than sharing one; it follows the current default locale.
const QCollator &nameCollator()
{
    thread_local QCollator collator = makeCollator(QLocale());
    if (const QLocale current; collator.locale() != current)
        collator = makeCollator(current);
    return collator;
}

} // namespace

qint64 SeriesOrder::rankOf(const RawSeries *series)
{
    if (!series || !series->lensType)
        return 2;
    if (*series->lensType == "prime"_L1)
        return 0;
    if (*series->lensType == "zoom"_L1)
        return 1;
    return 2;
}

QString SeriesOrder::titled(const QString &name, qint64 kindRank, QStringView separator)
{
    // A rank outside 0 and 1 adds no separator either.
    if (kindRank != 0 && kindRank != 1)
        return name;
    QString title = name;
    title += separator;
    title += kindRank == 0 ? "Prime"_L1 : "Zoom"_L1;
    return title;
}

bool operator<(const SeriesOrder &a, const SeriesOrder &b)
{
    // Zero does not mean identical text: "Alpha" and "ALPHA" collate equal, so a prime "ALPHA" (0)
    // comes before a zoom "Alpha" (1).
    if (const int c = nameCollator().compare(a.name, b.name); c != 0)
        return c < 0;
    if (a.kindRank != b.kindRank)
        return a.kindRank < b.kindRank;
    if (a.stableKey != b.stableKey)
        return codePointLess(a.stableKey, b.stableKey);
    // Keeps the order in step with ==: without it, names differing only in case would be unequal
    // yet neither less.
    if (a.name != b.name)
        return codePointLess(a.name, b.name);
    return false;
}

} // namespace LensCore
