#pragma once

#include "Optarium/Browser/LensDetail/LensDetailContent.h"

#include <QList>
#include <QWidget>

namespace Optarium {

// The detail pane's stat tiles, whose figures roll to their new values while the pane moves
// to another lens of the series. A unit of its own: it lays itself out for any width and
// paints itself; the pane only hands it the tiles and the roll's progress.

// The characters of a stat value that roll while it changes from `from` to `to`: of two
// values as long as each other, each character that differs; otherwise all after their
// common beginning. The rest stays put.
struct RollRun
{
    // kept: of `to`, still; out: of `from`, rolling out; in: of `to`, rolling in.
    enum class Part { kept, out, in };
    Part part = Part::kept;
    qsizetype at = 0;
    qsizetype count = 0;
    bool operator==(const RollRun &) const = default;
};
QList<RollRun> rollRuns(const QString &from, const QString &to);

// The four stat tiles in adaptive columns of at least 150, 8 apart.
class StatTileGrid final : public QWidget
{
public:
    explicit StatTileGrid(QWidget *parent);

    // With `roll`, changed values roll from the old ones as setRoll() runs from 0 to 1.
    void set(const QList<LensDetailContent::Tile> &tiles, bool roll = false);
    const QList<LensDetailContent::Tile> &tiles() const { return m_tiles; }

    void setRoll(qreal progress, bool done);

    static int columns(int width) { return qMax(1, (width + 8) / (150 + 8)); }
    static qreal tileHeight();
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override { return QSize(320, heightForWidth(320)); }

protected:
    void paintEvent(QPaintEvent *) override;

private:
    QList<LensDetailContent::Tile> m_tiles;
    QList<LensDetailContent::Tile> m_from;
    qreal m_roll = 1;
};

} // namespace Optarium
