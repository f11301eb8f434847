#pragma once

#include "Optarium/Kit/ArrowKeyGroup.h"
#include "Optarium/Kit/Typography.h"

#include <QAbstractButton>

namespace Optarium {

// The chips of the detail pane's "In this series" section, one per lens of the series; the
// shown lens's chip is marked. A unit of its own: a chip is a button with a look that
// blends from one state to the other while the shown lens changes; the pane wires the click.
// The chips are one Tab stop, entered on the shown lens's chip; arrows move between them.

class SiblingChip final : public QAbstractButton
{
    Q_OBJECT
public:
    explicit SiblingChip(QWidget *parent);

    static QFont chipFont() { return Kit::monoFont(13, QFont::Medium); }

    // `name` tells a reader this lens from a sibling of the same focal length. With `blend`,
    // the current look follows setBlend() from the old state to the new one.
    void set(const QString &lensId, const QString &label, const QString &name, bool current,
             bool blend = false);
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

class SiblingChipKeys final : public Kit::ArrowKeyGroup
{
    Q_OBJECT
public:
    explicit SiblingChipKeys(QWidget *chips);

    bool isMember(const QWidget *widget) const override;

protected:
    QWidget *preferredStop(const QList<QWidget *> &listed) const override;

private:
    QWidget *m_chips;
};

} // namespace Optarium
