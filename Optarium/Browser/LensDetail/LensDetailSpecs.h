#pragma once

#include "Optarium/Browser/LensDetail/LensDetailContent.h"
#include "Optarium/Kit/Typography.h"

#include <QWidget>

#include <optional>

namespace Optarium {

// The rows of lens data in the detail pane and the card behind them. A unit of its own: each
// row measures its height for a width (the value wraps beside its label) and cross-fades a
// changed value by itself; the pane only hands it the row.

// One row of the lens data: the label, and the value (wrapping, right-aligned) or "Not
// published"; a divider under every row but the last.
class SpecRowWidget final : public QWidget
{
public:
    explicit SpecRowWidget(QWidget *parent);

    static QFont labelFont() { return Kit::font(14); }
    static QFont valueFont() { return Kit::monoFont(13); }
    static QFont missingFont();

    // With `fade`, a changed value cross-fades from the old one as setFade() runs to 1.
    void set(const LensDetailContent::SpecRow &row, bool last, bool fade = false);
    const LensDetailContent::SpecRow &row() const { return m_row; }

    void setFade(qreal progress, bool done);

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override { return QSize(300, heightForWidth(300)); }

protected:
    void paintEvent(QPaintEvent *) override;

private:
    void paintValue(QPainter &p, const LensDetailContent::SpecRow &row) const;

    static QRectF valueRect(const LensDetailContent::SpecRow &row, int width);

    LensDetailContent::SpecRow m_row;
    std::optional<LensDetailContent::SpecRow> m_from;
    qreal m_fade = 1;
    bool m_last = false;
};

// The rounded card behind the rows of lens data.
class SpecCard final : public QWidget
{
public:
    explicit SpecCard(QWidget *parent);

protected:
    void paintEvent(QPaintEvent *) override;
};

} // namespace Optarium
