/*
 * Turns free-form lens data into the fixed keys and labels that a catalog groups by. Coverage
 * takes two steps: covTagBits() joins the matches of the text patterns with one bit for the image
 * circle, and covTagList() turns the bits into a prebuilt list. Bit i must mean the same tag in
 * the pattern array, circleTag() and coverages(), so their orders go together. The tables are
 * static locals, built once even when threads race to the first call, while remembered pattern
 * results stay within their thread.
 */
#include "core/Catalog.h"

#include "core/Fmt.h"

#include <QRegularExpression>

#include <array>
#include <cmath>

using namespace Qt::Literals::StringLiterals;

namespace LensCore::Catalog {

namespace {

// Must equal the number of entries in coverages(), because tagLists() reads that list by index up
// to this count.
constexpr int tagCount = 5;

const std::array<QRegularExpression, tagCount> &coveragePatterns()
{
    static const std::array<QRegularExpression, tagCount> patterns = [] {
        // With Unicode properties, \s also accepts a no-break space, as in "65 mm" typed with one.
        const QRegularExpression::PatternOptions options =
            QRegularExpression::CaseInsensitiveOption |
            QRegularExpression::UseUnicodePropertiesOption;
        std::array<QRegularExpression, tagCount> built{
            QRegularExpression(u"super\\s*16|\\bS16\\b|\\b16\\s?mm\\b"_s, options),
            QRegularExpression(u"super\\s*35|\\bS35\\b|35\\s?mm"_s, options),
            QRegularExpression(u"full\\s*frame|\\bFF\\b|36\\s*x\\s*24"_s, options),
            QRegularExpression(
                u"large\\s*format|vista\\s*vision|\\bLF\\b|\\bVV\\b|GFX|medium format"_s, options),
            QRegularExpression(u"\\b65\\s?mm|alexa\\s*65|\\b65\\b|system\\s*65"_s, options),
        };
        // Compile now, inside the one-time initialisation, so that matching
        // from several threads later only reads.
        for (QRegularExpression &re : built)
            re.optimize();
        return built;
    }();
    return patterns;
}

// Every subset of the five tags as a ready list, so a lens shares one of 32
// lists instead of building its own.
const std::array<QStringList, 1 << tagCount> &tagLists()
{
    static const std::array<QStringList, 1 << tagCount> lists = [] {
        // Mask 5 has bits 0 and 2, so its list is S16, FF; mask 0 keeps an empty list. Counting i
        // upwards gives the order of coverages().
        std::array<QStringList, 1 << tagCount> built;
        for (int mask = 0; mask < (1 << tagCount); ++mask)
            for (int i = 0; i < tagCount; ++i)
                if (mask & (1 << i))
                    built[mask].append(coverages().at(i).tag);
        return built;
    }();
    return lists;
}

unsigned patternMask(const QString &coverage)
{
    // A catalog repeats a few hundred coverage texts over thousands of
    // lenses: remember each answer per thread, within a bound.
    thread_local QHash<QString, unsigned> memo;
    if (const auto it = memo.constFind(coverage); it != memo.constEnd())
        return *it;
    unsigned mask = 0;
    const auto &patterns = coveragePatterns();
    // One text can set several bits: "Super 35 / Full Frame" matches patterns 1 and 2, so the mask
    // is 2 + 4 = 6.
    for (int i = 0; i < tagCount; ++i)
        if (patterns[i].match(coverage).hasMatch())
            mask |= 1u << i;
    // Emptying the memo loses no result, since a forgotten text is simply matched again.
    if (memo.size() >= 4096)
        memo.clear();
    memo.insert(coverage, mask);
    return mask;
}

// Each limit belongs to the larger tag: exactly 20 gives 1 (S35), 43.3 gives 2 (FF) and 56 gives 4
// (65). Zero and negative sizes fall under 0.
int circleTag(double millimetres)
{
    if (millimetres < 20)
        return 0;
    if (millimetres < 36)
        return 1;
    if (millimetres < 46)
        return 2;
    if (millimetres < 56)
        return 3;
    return 4;
}

} // namespace

const QHash<QString, QString> &mountAlias()
{
    static const QHash<QString, QString> table{
        {u"Sony E"_s, u"E"_s},
        {u"Canon EF"_s, u"EF"_s},
        {u"Micro Four Thirds"_s, u"MFT"_s},
        {u"Nikon F"_s, u"F"_s},
        {u"Canon RF"_s, u"RF"_s},
        {u"Fujifilm X"_s, u"X"_s},
        {u"Leica L"_s, u"L"_s},
        {u"Nikon Z"_s, u"Z"_s},
        {u"Canon EF-M"_s, u"EF-M"_s},
        {u"Fujifilm G"_s, u"G"_s},
        {u"GFX"_s, u"G"_s},
        {u"Leica M"_s, u"M"_s},
        {u"PL LDS-1"_s, u"PL"_s},
        {u"PL LDS"_s, u"PL"_s},
        {u"PL UMS"_s, u"PL"_s},
        {u"Panavision 70"_s, u"PV70"_s},
    };
    return table;
}

// Not the reverse of mountAlias(): several names share one group there, and "Leica L" becomes L,
// which is labelled "L-Mount" here.
const QHash<QString, QString> &mountLabel()
{
    static const QHash<QString, QString> table{
        {u"E"_s, u"Sony E"_s},        {u"EF"_s, u"Canon EF"_s},   {u"RF"_s, u"Canon RF"_s},
        {u"EF-M"_s, u"Canon EF-M"_s}, {u"F"_s, u"Nikon F"_s},     {u"Z"_s, u"Nikon Z"_s},
        {u"L"_s, u"L-Mount"_s},       {u"X"_s, u"Fuji X"_s},      {u"G"_s, u"Fuji G"_s},
        {u"M"_s, u"Leica M"_s},       {u"PV"_s, u"Panavision"_s}, {u"PV70"_s, u"Panavision 70"_s},
    };
    return table;
}

const QList<Coverage> &coverages()
{
    static const QList<Coverage> list{
        {u"S16"_s, u"Super 16"_s}, {u"S35"_s, u"Super 35"_s}, {u"FF"_s, u"Full Frame"_s},
        {u"LF"_s, u"LF / VV"_s},   {u"65"_s, u"65 mm"_s},
    };
    return list;
}

QStringList covTags(const std::optional<QString> &coverage, std::optional<double> imageCircle)
{
    return covTagList(covTagBits(coverage, imageCircle));
}

unsigned covTagBits(const std::optional<QString> &coverage, std::optional<double> imageCircle)
{
    unsigned mask = 0;
    if (coverage && !coverage->isEmpty())
        mask = patternMask(*coverage);
    // The circle adds to the text's tags and never replaces them: "Full Frame" with 46.3 mm gives
    // 4 + 8 = 12, so FF and LF. NaN is kept out because it fails each comparison in circleTag()
    // and would land on the largest tag.
    if (imageCircle && !std::isnan(*imageCircle))
        mask |= 1u << circleTag(*imageCircle);
    return mask;
}

const QStringList &covTagList(unsigned bits)
{
    // Bits above the five tags are dropped, so every value is a valid index.
    return tagLists()[bits & ((1u << tagCount) - 1)];
}

QString squeezeKey(std::optional<double> squeeze)
{
    if (!squeeze)
        return u"1"_s;
    // Rounding to two decimals comes first, then nearby values are joined: 1.3 and 1.35 both
    // become "1.33", and 1.79 becomes "1.8". A factor of 2 matches neither and is formatted as a
    // number.
    const double r = std::round(*squeeze * 100) / 100;
    if (std::abs(r - 1.33) < 0.04)
        return u"1.33"_s;
    if (std::abs(r - 1.8) < 0.02)
        return u"1.8"_s;
    return Fmt::num(r, 2);
}

QString sourceKind(const std::optional<QString> &kind)
{
    static const QHash<QString, QString> exact{
        {u"official_web"_s, u"Product page"_s},     {u"official_archive"_s, u"Product page"_s},
        {u"official_pdf"_s, u"Document"_s},         {u"official_manual"_s, u"Document"_s},
        {u"licensed_dataset"_s, u"Dataset"_s},      {u"secondary_reference"_s, u"Article"_s},
        {u"manual_research"_s, u"Research note"_s},
    };
    struct Fragment
    {
        QLatin1StringView text;
        QLatin1StringView label;
    };
    static constexpr Fragment fragments[] = {
        {"pdf"_L1, "Document"_L1},          {"manual"_L1, "Document"_L1},
        {"brochure"_L1, "Document"_L1},     {"document"_L1, "Document"_L1},
        {"image"_L1, "Spec sheet"_L1},      {"drawing"_L1, "Spec sheet"_L1},
        {"rental"_L1, "Rental catalog"_L1}, {"dealer"_L1, "Dealer"_L1},
        {"store"_L1, "Dealer"_L1},          {"report"_L1, "Article"_L1},
        {"press"_L1, "Article"_L1},         {"article"_L1, "Article"_L1},
    };
    const QString code = kind.value_or(QString());
    // Exact codes go first because fragments would misfile some: "manual_research" contains
    // "manual" and would become a Document.
    if (const auto it = exact.constFind(code); it != exact.constEnd())
        return *it;
    // The first fragment found wins, so "dealer_pdf" is a Document. An absent or unknown kind
    // matches none and gets the default below.
    for (const Fragment &f : fragments)
        if (code.contains(f.text))
            return f.label;
    return u"Product page"_s;
}

} // namespace LensCore::Catalog
