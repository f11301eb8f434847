#pragma once

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace LensCore {

// The catalog's fixed tables and derivations. The tables and the coverage
// patterns are built once, on first use, and are read-only afterwards; every
// function may be called from any thread.
namespace Catalog {

struct Coverage
{
    QString tag;
    QString label;

    friend bool operator==(const Coverage &, const Coverage &) = default;
};

// Mount name (exact, letter case included) to mount group.
const QHash<QString, QString> &mountAlias();
// Mount group to display label; "PL" and "MFT" have none.
const QHash<QString, QString> &mountLabel();
// Coverage tags with their labels, in the order choices are listed.
const QList<Coverage> &coverages();

// Tags of the coverage text's patterns plus one tag by image circle (mm).
// Distinct, in the order of coverages(). A NaN circle counts as absent.
QStringList covTags(const std::optional<QString> &coverage, std::optional<double> imageCircle);
// The same tags as bits (bit i for coverages()[i]), and the one shared list of
// each set of bits: lenses keep the bits, not a list each.
unsigned covTagBits(const std::optional<QString> &coverage, std::optional<double> imageCircle);
const QStringList &covTagList(unsigned bits);
// Facet key of a squeeze factor: "1" when absent, 1.33 and 1.8 snapped.
QString squeezeKey(std::optional<double> squeeze);
// Label of a source kind code.
QString sourceKind(const std::optional<QString> &kind);

} // namespace Catalog
} // namespace LensCore
