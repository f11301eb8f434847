#pragma once

#include "Optarium/Kit/Typography.h"

#include <QAbstractButton>

namespace Optarium {

// The chips of the detail pane's "In this series" section, one per lens of the series; the
// shown lens's chip is marked. A unit of its own: a chip is a button with a look that
// blends from one state to the other while the shown lens changes; the pane wires the click.

class SiblingChip final : public QAbstractButton
{
public:
    explicit SiblingChip(QWidget *parent);

    static QFont chipFont() { return Kit::monoFont(13, QFont::Medium); }

    // With `blend`, the current look follows setBlend() from the old state to the new one.
    void set(const QString &lensId, const QString &label, bool current, bool blend = false);
    const QString &lensId() const { return m_lensId; }
    const QString &label() const { return m_label; }
    bool isCurrent() const { return m_current; }

    void setBlend(qreal progress, bool done);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *) override;

private:
    QString m_lensId;
    QString m_label;
    bool m_current = false;
    bool m_wasCurrent = false;
    qreal m_blend = 1;
};

} // namespace Optarium
