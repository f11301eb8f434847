/*
 * Turns a catalog lens and the unit preferences into the texts of the detail pane, from its title
 * and tiles to its data rows and source cards. The functions keep no state: each builds its result
 * from its arguments, so they can be called in any order. A missing value becomes a dash in a tile
 * but an empty optional in a data row, which leaves the wording to the widget that shows it.
 */
#include "Optarium/Browser/LensDetail/LensDetailContent.h"

#include "core/Catalog.h"
#include "core/Fmt.h"

using namespace Qt::Literals::StringLiterals;

namespace Optarium::LensDetailContent {

using LensCore::Lens;
namespace Fmt = LensCore::Fmt;

QString focalOrName(const Lens &lens)
{
    return lens.f0() ? lens.focalText() : lens.d().displayName;
}

QString title(const Lens &lens)
{
    return lens.seriesName() + u' ' + focalOrName(lens);
}

QString siblingText(const Lens &lens)
{
    if (!lens.f0())
        return lens.d().displayName;
    // Works on a copy, so the lens keeps its own text: "25mm" becomes "25".
    QString text = lens.focalText();
    return text.remove(u"mm"_s);
}

QString siblingName(const Lens &lens)
{
    // A display name made of blanks counts as missing, and the title stands in for it.
    const QString own = lens.d().displayName.trimmed();
    QString name = own.isEmpty() ? title(lens) : own;
    // The comparison ignores case: "Prime 50 Macro" with the variant "macro" stays as it is, while
    // the variant "Mk II" makes it "Prime 50 Macro, Mk II".
    const QString variant = lens.d().variant.value_or(QString()).trimmed();
    if (!variant.isEmpty() && !name.contains(variant, Qt::CaseInsensitive))
        name += u", "_s + variant;
    return name;
}

QString pillText(const Lens &lens)
{
    if (!lens.isAnamorphic())
        return u"Sph"_s;
    if (const auto &squeeze = lens.squeeze())
        return u"Ana "_s + Fmt::num(*squeeze, 2) + u"\u00d7"_s;
    return u"Ana"_s;
}

QList<Tile> tiles(const Lens &lens, const Units &units)
{
    const QString dash(QChar(0x2014));
    const auto &d = lens.d();
    // A tile takes only the first part of a formatted distance or weight, where specRows() joins
    // the parts.
    return {
        {u"Focal"_s, lens.focalText()},
        {u"Aperture"_s, lens.apertureText().isEmpty() ? dash : lens.apertureText()},
        {u"Close focus"_s, d.minimumFocusM ? Fmt::dist(*d.minimumFocusM, units.dist).first : dash},
        {u"Weight"_s, d.weightKg ? Fmt::weight(*d.weightKg, units.weight).first : dash},
    };
}

QString capitalizeWords(const QString &text)
{
    QString out;
    out.reserve(text.size());
    bool start = true;
    for (const QChar c : text) {
        out.append(start ? c.toUpper() : c.toLower());
        // Letters, digits and apostrophes carry a word on; any other character starts a new one.
        // So "t-stop MODE" becomes "T-Stop Mode", and "maker's" becomes "Maker's" without a
        // capital after the apostrophe.
        start = !c.isLetterOrNumber() && c != u'\'';
    }
    return out;
}

QList<SpecRow> specRows(const Lens &lens, const Units &units)
{
    using Value = std::optional<QString>;
    const auto &d = lens.d();
    // Passes absence through, so a formatter is never called without a number.
    const auto withUnit = [](const std::optional<double> &v, auto format) -> Value {
        return v ? Value(Fmt::joined(format(*v))) : std::nullopt;
    };
    const auto dim = [&](double mm) { return Fmt::dim(mm, units.dim); };

    // A published size wins. The status is read only without one, and a status not listed here
    // leaves the row absent.
    Value filterThread;
    if (d.filterThreadMm)
        filterThread = u"M"_s + Fmt::num(*d.filterThreadMm, 1);
    else if (d.filterThreadStatus == u"explicit_none"_s || d.filterThreadStatus == u"none"_s)
        filterThread = u"None"_s;
    else if (d.filterThreadStatus == u"not_applicable"_s)
        filterThread = u"Not applicable"_s;

    // The stored word "unknown" counts as no value, so the row reads as unpublished like the
    // others.
    Value mode;
    if (d.apertureMode && *d.apertureMode != u"unknown"_s)
        mode = capitalizeWords(*d.apertureMode);

    // An absent value keeps its row, so a label has the same position for every lens.
    // SpecRowWidget::set() needs the label to stay the same to fade from one value to the next.
    return {
        {u"Focal length"_s, lens.f0() ? Value(lens.focalText()) : std::nullopt},
        {u"Max aperture"_s,
         lens.apertureText().isEmpty() ? std::nullopt : Value(lens.apertureText())},
        {u"Min aperture"_s, d.minimumAperture ? Value(d.apertureUnit.value_or(u"T"_s) +
                                                      Fmt::num(*d.minimumAperture, 2))
                                              : std::nullopt},
        {u"Aperture mode"_s, mode},
        {u"Optics"_s, (lens.isAnamorphic() ? u"Anamorphic "_s : u"Spherical "_s) + lens.type()},
        {u"Squeeze"_s,
         lens.squeeze() ? Value(Fmt::num(*lens.squeeze(), 2) + u"\u00d7"_s) : std::nullopt},
        // A blank text is as unpublished as a missing one; an empty row would look broken.
        {u"Coverage"_s, lens.coverage() && !lens.coverage()->trimmed().isEmpty()
                            ? Value(*lens.coverage())
                            : std::nullopt},
        {u"Image circle"_s, withUnit(lens.imageCircle(), dim)},
        {u"Close focus"_s,
         withUnit(d.minimumFocusM, [&](double m) { return Fmt::dist(m, units.dist); })},
        {u"Front diameter"_s, withUnit(d.frontDiameterMm, dim)},
        {u"Filter thread"_s, filterThread},
        {u"Weight"_s,
         withUnit(d.weightKg, [&](double kg) { return Fmt::weight(kg, units.weight); })},
        {u"Length"_s, withUnit(d.lengthMm, dim)},
        {u"Iris blades"_s, d.irisBlades ? Value(Fmt::num(*d.irisBlades, 0)) : std::nullopt},
        {u"Mount"_s, lens.mounts().isEmpty() ? std::nullopt : Value(lens.mounts().join(u", "_s))},
    };
}

QStringList sourceIds(const Lens &lens)
{
    // The order of the add() calls below is the order of the result: ids a, b from the definition
    // and b, c from the enrichment give a, b, c.
    QStringList out;
    const auto add = [&](const std::optional<QStringList> &ids) {
        if (!ids)
            return;
        for (const QString &id : *ids) {
            if (!out.contains(id))
                out.append(id);
        }
    };
    add(lens.d().sourceIds);
    add(lens.d().enrichmentSourceIds);
    if (lens.series())
        add(lens.series()->sourceIds);
    return out;
}

SourceCard sourceCard(const LensCore::RawSource &source)
{
    SourceCard card;
    const QString reference = source.urlOrReference.value_or(QString());
    if (reference.startsWith(u"http"_s)) {
        // StrictMode makes a malformed address invalid instead of repairing it, so it falls
        // through to a plain card.
        const QUrl url(reference, QUrl::StrictMode);
        const QString scheme = url.scheme().toLower();
        // FullyEncoded gives an international host name in its ASCII form, which is also what the
        // card shows.
        const QString host = url.host(QUrl::FullyEncoded);
        // Only a web address with a host opens; anything else is a plain card.
        if (url.isValid() && (scheme == u"http"_s || scheme == u"https"_s) && !host.isEmpty()) {
            card.url = url;
            card.host = host.startsWith(u"www."_s) ? host.mid(4) : host;
        }
    }
    const QString kind = LensCore::Catalog::sourceKind(source.type);
    card.document = kind == u"Document"_s || kind == u"Spec sheet"_s;
    card.subtitle = card.host ? kind + u" \u00b7 "_s + *card.host : kind;
    card.title = source.publisher ? *source.publisher : card.host.value_or(u"Source"_s);
    return card;
}

} // namespace Optarium::LensDetailContent
