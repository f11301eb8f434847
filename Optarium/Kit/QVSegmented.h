#pragma once

#include "Optarium/Kit/Palette.h"

#include <QList>
#include <QPointer>
#include <QVariant>
#include <QWidget>

#include <functional>
#include <optional>

class QAbstractButton;

namespace Optarium::Kit {

class SpringAnimation;

// The application's segmented control: a rounded track with one segment per choice and a
// highlight that moves to a clicked segment at once, while the choice is written only after
// `commitDelay`, so a quick series of clicks ends in one write of the last one.
//
// The bound value lives with the caller: the control writes through selectionChanged (and
// the optional writer) and learns outside changes through setSelection. While a delayed
// write is pending, outside changes leave the highlight alone and the pending write wins.
// Values are compared with QVariant equality.
class QVSegmented final : public QWidget
{
    Q_OBJECT
    Q_PROPERTY(QVariant selection READ selection WRITE setSelection NOTIFY selectionChanged)
public:
    struct Item
    {
        QVariant value;
        QString title;
        QString icon;              // symbol image name, empty for none
        QString help;              // tooltip; falls back to the title
        std::optional<Color> tint; // colour of the selected label; qvFg when absent
    };

    using Writer = std::function<void(const QVariant &)>;

    QVSegmented(QList<Item> items, QVariant selection, int commitDelayMs, bool compact,
                QWidget *parent = nullptr);
    ~QVSegmented() override;

    // Where committed values go besides selectionChanged. A write that is pending when the
    // control goes away still happens: its timer belongs to `context` (the owner of the
    // value), not to the control, and dies with that instead.
    void setWriter(QObject *context, Writer writer);

    const QList<Item> &items() const { return m_items; }
    void setItems(QList<Item> items);
    int commitDelay() const { return m_commitDelayMs; }
    void setCommitDelay(int milliseconds) { m_commitDelayMs = qMax(0, milliseconds); }
    bool isCompact() const { return m_compact; }

    // The committed value as the control knows it.
    QVariant selection() const { return m_selection; }
    // An outside change of the bound value (adopted unless a write is pending).
    void setSelection(const QVariant &value);

    // What the user last chose or the last outside value adopted; none at first.
    std::optional<QVariant> shown() const { return m_shown; }
    // `shown` when set, else the selection; drives the highlight.
    QVariant currentValue() const;
    // Index of the highlighted segment, -1 when the current value matches no item.
    int selectedIndex() const;
    bool isCommitPending() const;

    // What a click on the segment with `value` does.
    void select(const QVariant &value);

    QAbstractButton *segmentButton(int index) const;
    // The highlight's current frame (moving during its animation); empty when none.
    QRectF highlightRect() const { return m_highlight; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

Q_SIGNALS:
    // Every write of the control, also of an unchanged value (a repeated click commits
    // again). Not emitted for setSelection.
    void selectionChanged(const QVariant &value);

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    class Segment;
    class CommitTask;
    friend class Segment;

    void rebuild();
    void refresh(bool animate);
    // The arrow keys on the segment at `from`: focus and choose its neighbour `by` away.
    void step(int from, int by);
    void relayout();
    QList<int> segmentWidths(int available) const;
    QRect trackRect() const;
    void commit(CommitTask *task, const QVariant &value);

    QList<Item> m_items;
    QList<Segment *> m_segments;
    QVariant m_selection;
    std::optional<QVariant> m_shown;
    int m_commitDelayMs;
    bool m_compact;
    QPointer<CommitTask> m_commitTask;
    QPointer<QObject> m_writerContext;
    Writer m_writer;
    SpringAnimation *m_highlightAnimation;
    QRectF m_highlight;
};

} // namespace Optarium::Kit
