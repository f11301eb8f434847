#pragma once

#include "Optarium/Browser/HoverRow.h"

#include <QString>

#include <utility>

namespace Optarium::Kit {
class SpringAnimation;
}

namespace Optarium {

// One row of the brand sidebar: optional checkbox symbol, name, count, and the on-screen mark
// at its leading edge. "All brands" is one too. Apart from the sidebar because a row paints
// and animates itself (the mark springs, the check box slides in, the row fades while the
// list moves); the sidebar only tells it what it shows.
class BrandRow final : public HoverRow
{
public:
    BrandRow(const QString &key, QWidget *parent);

    static int rowHeight();

    const QString &key() const { return m_key; }

    void set(const QString &name, qint64 count, bool chosen, bool checkboxes, bool checked,
             bool marked);

    qint64 count() const { return m_count; }
    bool marked() const { return m_marked; }
    bool checked() const { return m_checked; }

    // How far the row has come in (1) or gone (0) while the list changes.
    void setPresence(qreal presence);
    // How far the check boxes have slid in while checkbox mode turns on or off.
    void setCheckReveal(qreal reveal);

protected:
    void paintContent(QPainter &p, const QRectF &rect) override;

private:
    void animateMark(qreal target);

    QString m_key;
    QString m_name;
    qint64 m_count = -1;
    QString m_countText;
    qreal m_countWidth = 0;
    QString m_elided;
    std::pair<qreal, int> m_elidedFor{-1, 0};
    bool m_checkboxes = false;
    bool m_checked = false;
    bool m_marked = false;
    Kit::SpringAnimation *m_mark = nullptr;
    qreal m_markValue = 0;
    qreal m_presence = 1;
    qreal m_checkReveal = 0;
};

} // namespace Optarium
