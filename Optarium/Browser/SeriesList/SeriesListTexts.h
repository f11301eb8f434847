#pragma once

#include "Optarium/Kit/Pill.h"

#include <QFont>
#include <QHash>
#include <QPixmap>
#include <QStaticText>
#include <QString>
#include <QTextLayout>

#include <array>
#include <memory>
#include <optional>

class QPainter;
class QPointF;
class QWidget;

namespace Optarium {

// Fonts of the series list and the line heights derived from them; rebuilt when the fonts
// change.
struct SeriesListMetrics
{
    SeriesListMetrics();

    QFont title, brand, brandLarge, lensCount, span, mounts, bars, lineTitle, lineAperture;
    QFont strip, stripBold, tick, empty;

    int titleLine = 0;
    int spanLine = 0;
    int mountsLine = 0;
    int barsLine = 0;
    int lineTitleLine = 0;
    int stripLine = 0;
    int pillHeight = 0;
    int countHeight = 0;
    int brandLine = 0;
    int brandLargeLine = 0;
};

// `text` with its `formats` laid out in lines of `width` from the top, `lineHeight` apart,
// breaking between words (inside one only when it is wider than a line). At most `maxLines`:
// when the text needs more, the last line ends in "…" where it is cut.
std::shared_ptr<QTextLayout> layoutClamped(const QString &text,
                                           const QList<QTextLayout::FormatRange> &formats,
                                           const QFont &font, qreal width, int maxLines,
                                           qreal lineHeight);

// The faces whose shaped texts are kept, one cache each.
enum class SeriesListFace {
    Title,
    Brand,
    BrandLarge,
    LensCount,
    Span,
    Mounts,
    Bars,
    LineTitle,
    LineAperture,
    Tick,
    Count
};

// The series list's text and badge caches. A publication repaints thousands of rows that
// mostly show texts painted before, so each text is shaped once per face and each count
// badge or pill drawn once per appearance, then blitted. Plain text always, so a catalog
// name such as "<b>" shows as typed. Kept apart from the rows so that what a frame costs in
// shaping is read in one place. Main thread.
class SeriesListTexts
{
public:
    // Badges are drawn for the pixel ratio of `device` (the list's viewport).
    explicit SeriesListTexts(const QWidget *device) : m_device(device) {}

    const SeriesListMetrics &metrics();
    const QFont &fontOf(SeriesListFace face);
    qreal widthOf(SeriesListFace face, const QString &text);
    // Draws one line of text from `x`, centred in the line [top, top + lineH); returns its width.
    qreal drawLine(QPainter &p, SeriesListFace face, qreal x, qreal top, qreal lineH,
                   const QString &text);
    // The same, cut at the right end to `room` when wider.
    qreal drawElided(QPainter &p, SeriesListFace face, qreal x, qreal top, qreal lineH,
                     const QString &text, qreal room);

    // Draw a count badge or a pill with its top-left corner at `at`; return its width.
    qreal drawCount(QPainter &p, const QPointF &at, const QString &text);
    qreal drawPill(QPainter &p, const QPointF &at, const QString &text, Kit::Pill::Kind kind);
    QSizeF badgeSize(const QString &text, std::optional<Kit::Pill::Kind> pill);
    // Width of a count badge of `length` characters.
    int countBoxWidth(qsizetype length);
    // Width of `title` in the title face from cached advances of its characters; -1 when a
    // character needs shaping or another font (surrogates, marks, controls, characters the
    // title font lacks).
    qreal estimateAdvance(const QString &title);

    // After a palette or style change: the badges take the new colours.
    void clearColours() { m_badges.clear(); }
    // After a font change: everything.
    void clearFonts();

private:
    // One face's texts, shaped once and kept.
    class Shaped
    {
    public:
        struct Entry
        {
            QStaticText text;
            qreal width = 0;
        };
        const Entry &get(const QFont &font, const QString &s);
        // The text cut at the right end to fit `room`, kept per text and room.
        const Entry &elided(const QFont &font, const QString &s, qreal room);
        void clear();

    private:
        QHash<QString, Entry> m_entries;
        QHash<QString, QString> m_elided;
    };

    const QPixmap &badge(const QString &text, std::optional<Kit::Pill::Kind> pill);
    qreal drawShaped(QPainter &p, SeriesListFace face, qreal x, qreal top, qreal lineH,
                     const Shaped::Entry &e);

    const QWidget *m_device;
    std::optional<SeriesListMetrics> m_metrics;
    std::array<Shaped, size_t(SeriesListFace::Count)> m_shaped;
    // Pills and count badges of the current appearance, by kind and text.
    QHash<QString, QPixmap> m_badges;
    qreal m_badgeRatio = 0;
    QHash<char16_t, qreal> m_charAdvance; // negative: not estimated from the title font alone
    QHash<int, int> m_countWidth;         // by text length
};

} // namespace Optarium
