/*
 * Works on key sets and list positions alone. A click builds a set and hands it to apply(), which
 * stores it, with no value standing for every brand and an empty set for none. The stored
 * selection then decides, with the counts, which brands are listed and whether on-screen marks
 * show.
 */
#include "Optarium/Browser/Sidebar/BrandSidebar.h"

// The brand sidebar's rules without pixels: what a click chooses, which brands are listed and
// marked, and which marked row to follow. Apart from the widget so they read, and are tested,
// on their own.

namespace Optarium {

BrandSelection::OptionalKeySet BrandSelection::apply(const OptionalKeySet &s, bool keepAnchor,
                                                     const KeySet &catalogBrands)
{
    if (!keepAnchor)
        anchor.reset();
    // A set holding the whole catalog becomes no value, so ticking the last missing brand equals
    // having no selection.
    selection = s && *s != catalogBrands ? s : std::nullopt;
    return selection;
}

void BrandSelection::click(const QString &key, const QStringList &listedKeys,
                           Qt::KeyboardModifiers modifiers, const KeySet &catalogBrands)
{
    // The range is added to anchorBase, not to the current selection, so it can shrink again. In A
    // B C D, a click on B, then Shift on D gives B C D, and Shift on C then gives B C. If either
    // end is not listed, the click counts as an ordinary one.
    if (modifiers & Qt::ShiftModifier && anchor) {
        const qsizetype a = listedKeys.indexOf(*anchor);
        const qsizetype k = listedKeys.indexOf(key);
        if (a >= 0 && k >= 0) {
            KeySet range = anchorBase;
            for (qsizetype i = qMin(a, k); i <= qMax(a, k); ++i)
                range.insert(listedKeys.at(i));
            apply(range, true, catalogBrands);
            return;
        }
    }
    KeySet working;
    if (checkboxes) {
        // No selection shows every box ticked, so the first click unticks one brand. With Ctrl,
        // below, it starts from nothing and picks one.
        working = selection.value_or(catalogBrands);
        if (!working.remove(key))
            working.insert(key);
    } else if (modifiers & Qt::ControlModifier) {
        working = selection.value_or(KeySet());
        if (!working.remove(key))
            working.insert(key);
    } else {
        working = {key};
    }
    anchor = key;
    // Removing the last brand with Ctrl returns to all brands; with check boxes the empty set
    // stays, as nothing is ticked.
    const OptionalKeySet result =
        working.isEmpty() && !checkboxes ? OptionalKeySet() : OptionalKeySet(working);
    const OptionalKeySet applied = apply(result, true, catalogBrands);
    anchorBase = applied.value_or(KeySet());
}

QList<LensCore::RawManufacturer>
BrandSidebar::listedBrands(const QList<LensCore::RawManufacturer> &brandList,
                           const QHash<QString, qint64> &counts, const OptionalKeySet &selection)
{
    QList<LensCore::RawManufacturer> out;
    for (const auto &brand : brandList) {
        // Selected brands stay listed at a count of zero, so they can still be deselected.
        if ((!counts.isEmpty() && counts.value(brand.stableKey) > 0) ||
            (selection && selection->contains(brand.stableKey)))
            out.append(brand);
    }
    return out;
}

BrandSidebar::KeySet BrandSidebar::marks(bool showsOnScreen, const OptionalKeySet &selection,
                                         const KeySet &onScreen)
{
    // With one brand chosen, or none, there is nothing to tell apart.
    if (showsOnScreen && (!selection || selection->size() >= 2))
        return onScreen;
    return {};
}

std::optional<qsizetype> BrandSidebar::followIndex(const QStringList &listedKeys, const KeySet &now,
                                                   const KeySet &before)
{
    const auto span = [&](const KeySet &keys) -> std::optional<std::pair<qsizetype, qsizetype>> {
        std::optional<std::pair<qsizetype, qsizetype>> out;
        for (qsizetype i = 0; i < listedKeys.size(); ++i) {
            if (!keys.contains(listedKeys.at(i)))
                continue;
            out = out ? std::pair(out->first, i) : std::pair(i, i);
        }
        return out;
    };
    const auto n = span(now);
    if (!n)
        return std::nullopt;
    const auto p = span(before);
    // Follows the edge that advanced: from rows 2 to 5, a change to 3 to 6 gives 6, and to 1 to 4
    // gives 1. Without earlier marks it is the first.
    const bool movedDown = p && (p->second < n->second || p->first < n->first);
    return movedDown ? n->second : n->first;
}

} // namespace Optarium
