#pragma once

#include "core/RawDefinition.h"
#include "core/RawManufacturer.h"
#include "core/RawSeries.h"
#include "core/SeriesOrder.h"

#include <QHashFunctions>
#include <QString>
#include <QStringList>

#include <cmath>
#include <memory>
#include <optional>

namespace LensCore {

class Lens;
class TextPool;

// Lenses are shared between the snapshot, the store's tables and the visible
// lists; they never change after construction, so any thread may read them.
using LensPtr = std::shared_ptr<const Lens>;

// One lens definition with its series and brand, plus every value that
// filtering, searching, sorting and display read, all computed once here.
// Identity and equality by id. Lengths in millimetres.
class Lens final
{
public:
    // The series is shared, not copied, by every lens of that series; the
    // manufacturer is only read. Either may be null (a dangling reference).
    // With a pool, the derived texts that many lenses repeat are kept once per pool.
    Lens(RawDefinition def, std::shared_ptr<const RawSeries> series, const RawManufacturer *brand,
         TextPool *pool = nullptr);

    static LensPtr make(RawDefinition def, std::shared_ptr<const RawSeries> series,
                        const RawManufacturer *brand, TextPool *pool = nullptr)
    {
        return std::make_shared<const Lens>(std::move(def), std::move(series), brand, pool);
    }

    const QString &id() const { return m_d.stableKey; }
    const RawDefinition &d() const { return m_d; }
    // Null when the definition's series key matched no series.
    const RawSeries *series() const { return m_series.get(); }
    const std::shared_ptr<const RawSeries> &sharedSeries() const { return m_series; }
    const QString &brandKey() const { return m_d.manufacturerKey; }
    const QString &brandName() const { return m_brandName; }
    const QString &seriesName() const { return m_seriesOrder.name; }
    const QString &seriesTitle() const { return m_seriesTitle; }
    const SeriesOrder &seriesOrder() const { return m_seriesOrder; }
    // The values below that fall back from the definition to its series are
    // read from whichever holds them rather than copied into every lens.
    // The definition's mounts, or the series' when the definition has none.
    const QStringList &mounts() const;
    // Distinct mount groups, in the order their mounts appear.
    const QStringList &mountGroups() const { return m_mountGroups; }
    const std::optional<double> &imageCircle() const;
    const std::optional<QString> &coverage() const;
    const std::optional<double> &squeeze() const;
    // Short (or only) and long (or only) focal length; present only when
    // finite and above zero.
    std::optional<double> f0() const { return present(m_f0); }
    std::optional<double> f1() const { return present(m_f1); }
    bool isAnamorphic() const { return m_isAnamorphic; }
    const QString &type() const;
    const std::optional<double> &tStop() const { return m_d.apertureStart; }
    // Distinct coverage tags, in the order of Catalog::coverages().
    const QStringList &covTags() const;
    // Lower-case, NFC-normalised search text.
    const QString &hay() const { return m_hay; }
    const QString &focalText() const { return m_focalText; }
    const QString &apertureText() const { return m_apertureText; }
    const QString &squeezeKey() const { return m_squeezeKey; }

    QString spokenSeriesTitle() const;
    QString shortTitle() const;

    // Order of the lenses of a series: by short focal length (none last), long
    // focal length, then widest aperture (none counts as 9). Strict weak order.
    static bool byFocal(const Lens &a, const Lens &b);
    static bool byFocal(const LensPtr &a, const LensPtr &b) { return byFocal(*a, *b); }

    friend bool operator==(const Lens &a, const Lens &b) { return a.id() == b.id(); }

private:
    // A focal length is never NaN when present, so NaN stands for absent.
    static std::optional<double> present(double mm)
    {
        return std::isnan(mm) ? std::nullopt : std::optional(mm);
    }

    RawDefinition m_d;
    std::shared_ptr<const RawSeries> m_series;
    QString m_brandName;
    QString m_seriesTitle;
    SeriesOrder m_seriesOrder;
    QStringList m_mountGroups;
    double m_f0;
    double m_f1;
    quint8 m_covTagBits = 0;
    bool m_isAnamorphic = false;
    QString m_hay;
    QString m_focalText;
    QString m_apertureText;
    QString m_squeezeKey;
};

inline size_t qHash(const Lens &lens, size_t seed = 0) noexcept
{
    return qHash(lens.id(), seed);
}

} // namespace LensCore
