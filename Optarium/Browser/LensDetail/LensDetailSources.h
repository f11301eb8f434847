#pragma once

#include "Optarium/Browser/LensDetail/LensDetailContent.h"

#include <QAbstractButton>

namespace Optarium {

// The source cards at the foot of the detail pane: where a lens's data comes from, opened
// with a click when the source has a link. A unit of its own: a card is a button that paints
// itself and opens its own link.

class SourceCardButton final : public QAbstractButton
{
public:
    explicit SourceCardButton(QWidget *parent);

    void set(const QString &sourceId, const LensDetailContent::SourceCard &card);
    const LensDetailContent::SourceCard &card() const { return m_card; }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *) override;

private:
    LensDetailContent::SourceCard m_card;
};

} // namespace Optarium
