#include "Optarium/Kit/QVSegmented.h"

#include "Optarium/Kit/AccessibleRole.h"
#include "Optarium/Kit/Icons.h"
#include "Optarium/Kit/Painting.h"
#include "Optarium/Kit/Spring.h"
#include "Optarium/Kit/Typography.h"

#include <QAbstractButton>
#include <QAccessibleWidget>
#include <QEvent>
#include <QFontMetricsF>
#include <QKeyEvent>
#include <QPainter>
#include <QTimer>

#include <cmath>

namespace Optarium::Kit {

namespace {

constexpr int trackPadding = 3;
constexpr int segmentSpacing = 2;
constexpr int segmentHeight = 26;
constexpr int trackHeight = segmentHeight + 2 * trackPadding;
constexpr qreal trackRadius = 10;
constexpr qreal highlightRadius = 7;
constexpr qreal labelSpacing = 6;
constexpr qreal iconPointSize = 12;
constexpr Spring highlightSpring{0.42, 0.86};

QFont titleFont(bool selected)
{
    return font(13, selected ? QFont::DemiBold : QFont::Medium);
}

// Set on a segment, for the factory below.
constexpr char segmentProperty[] = "kitSegment";

// A segment as a reader sees it: a radio button, as Qt presents one, that also takes the focus
// when the reader asks. Tab stops at the chosen segment only, so the others refuse the focus
// to Tab and a click, and Qt's interface would offer no focus action for them.
class SegmentAccessible final : public QAccessibleWidget
{
public:
    explicit SegmentAccessible(QAbstractButton *segment)
        : QAccessibleWidget(segment, QAccessible::RadioButton)
    {}

    QAccessible::State state() const override
    {
        QAccessible::State st = QAccessibleWidget::state();
        st.checkable = true;
        st.checked = button()->isChecked();
        st.pressed = button()->isDown();
        st.focusable = true;
        return st;
    }
    QStringList actionNames() const override
    {
        return button()->isEnabled() ? QStringList{toggleAction(), setFocusAction()}
                                     : QStringList{};
    }
    void doAction(const QString &name) override
    {
        if (!button()->isEnabled())
            return;
        if (name == toggleAction())
            button()->toggle();
        else if (name == setFocusAction())
            giveFocusAsAsked(button());
    }

private:
    QAbstractButton *button() const { return static_cast<QAbstractButton *>(widget()); }
};

QAccessibleInterface *segmentFactory(const QString &, QObject *object)
{
    auto *segment = object && object->property(segmentProperty).toBool()
                        ? qobject_cast<QAbstractButton *>(object)
                        : nullptr;
    return segment ? new SegmentAccessible(segment) : nullptr;
}

} // namespace

// One segment: a chromeless button whose label is the item's symbol and title. The segments
// of a control are auto-exclusive, so a screen reader hears radio buttons. As in any radio
// group, Tab stops at the chosen segment only and the arrow keys move the choice with the
// focus.
class QVSegmented::Segment final : public QAbstractButton
{
public:
    Segment(QVSegmented *control, int index)
        : QAbstractButton(control), m_control(control), m_index(index)
    {
        setProperty(segmentProperty, true);
        setCheckable(true);
        setAutoExclusive(true);
        connect(this, &QAbstractButton::clicked, this,
                [this] { m_control->select(m_control->m_items.at(m_index).value); });
        const Item &item = m_control->m_items.at(index);
        setToolTip(!item.help.isEmpty() ? item.help : item.title);
        setAccessibleName(!item.title.isEmpty()  ? item.title
                          : !item.help.isEmpty() ? item.help
                                                 : item.icon);
    }

    QSize sizeHint() const override
    {
        const Item &item = m_control->m_items.at(m_index);
        const qreal pad = m_control->m_compact ? 9 : 12;
        qreal w = 0;
        if (!item.icon.isEmpty())
            w += symbolSide(iconPointSize);
        if (!item.title.isEmpty()) {
            if (w > 0)
                w += labelSpacing;
            // Measured semibold, so selecting a segment never changes its width.
            w += QFontMetricsF(titleFont(true)).horizontalAdvance(item.title);
        }
        return QSize(int(std::ceil(w + 2 * pad)), segmentHeight);
    }

    // The tick follows the control's value; only a change from outside the control (a screen
    // reader's toggle action) is a choice.
    void showSelected(bool selected)
    {
        m_showing = true;
        if (!selected && isChecked()) {
            // An exclusive button refuses to be unticked while it is the group's tick.
            setAutoExclusive(false);
            setChecked(false);
            setAutoExclusive(true);
        } else {
            setChecked(selected);
        }
        m_showing = false;
    }

protected:
    void nextCheckState() override {}

    void keyPressEvent(QKeyEvent *event) override
    {
        int step = 0;
        switch (event->key()) {
        case Qt::Key_Left:
        case Qt::Key_Up:
            step = -1;
            break;
        case Qt::Key_Right:
        case Qt::Key_Down:
            step = 1;
            break;
        default:
            QAbstractButton::keyPressEvent(event);
            return;
        }
        if ((event->modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier) {
            QAbstractButton::keyPressEvent(event);
            return;
        }
        // The ends stay where they are, as Qt's own radio groups do.
        m_control->step(m_index, step);
    }

    void focusInEvent(QFocusEvent *event) override
    {
        // Not QAbstractButton's: it would make whichever segment took the focus the group's
        // Tab stop, where the chosen one is.
        QWidget::focusInEvent(event);
    }

    void checkStateSet() override
    {
        QAbstractButton::checkStateSet();
        if (!m_showing && isChecked() && m_control->selectedIndex() != m_index)
            m_control->select(m_control->m_items.at(m_index).value);
    }

    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const Item &item = m_control->m_items.at(m_index);
        const bool selected = m_control->selectedIndex() == m_index;
        const QColor c = selected ? color(item.tint.value_or(Color::Fg)) : color(Color::Fg3);
        if (m_focusRing->isVisible())
            paintFocusRing(p, QRectF(rect()), highlightRadius);

        const QFont f = titleFont(selected);
        const QFontMetricsF fm(f);
        const qreal iconSide = item.icon.isEmpty() ? 0 : symbolSide(iconPointSize);
        const qreal titleWidth = item.title.isEmpty() ? 0 : fm.horizontalAdvance(item.title);
        const qreal gap = iconSide > 0 && titleWidth > 0 ? labelSpacing : 0;
        const qreal pad = m_control->m_compact ? 9 : 12;
        const qreal room = width() - 2 * pad;
        const qreal content = qMin(room, iconSide + gap + titleWidth);
        qreal x = (width() - content) / 2;
        if (iconSide > 0) {
            paintIcon(p, QRectF(x, (height() - iconSide) / 2, iconSide, iconSide), item.icon, c,
                      QFont::Medium);
            x += iconSide + gap;
        }
        if (titleWidth > 0) {
            const qreal w = content - (x - (width() - content) / 2);
            p.setFont(f);
            p.setPen(c);
            p.drawText(QRectF(x, 0, w + 0.5, height()),
                       Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                       fm.elidedText(item.title, Qt::ElideRight, w + 0.5));
        }
    }

private:
    QVSegmented *m_control;
    int m_index;
    bool m_showing = false;
    FocusRing *m_focusRing = new FocusRing(this);
};

// A delayed write. It belongs to the owner of the value when there is a writer, so a write
// that is due still happens after the control is gone.
class QVSegmented::CommitTask final : public QObject
{
public:
    CommitTask(QVSegmented *control, QObject *owner, QVariant value, Writer writer, int delayMs)
        : QObject(owner), m_control(control), m_value(std::move(value)), m_writer(std::move(writer))
    {
        m_timer.setSingleShot(true);
        m_timer.setTimerType(Qt::PreciseTimer);
        connect(&m_timer, &QTimer::timeout, this, &CommitTask::fire);
        m_timer.start(delayMs);
    }

    void cancel()
    {
        m_timer.stop();
        deleteLater();
    }

private:
    void fire()
    {
        deleteLater();
        const QVariant value = m_value;
        const Writer writer = m_writer;
        if (m_control)
            m_control->commit(this, value);
        if (writer)
            writer(value);
    }

    QTimer m_timer;
    QPointer<QVSegmented> m_control;
    QVariant m_value;
    Writer m_writer;
};

QVSegmented::QVSegmented(QList<Item> items, QVariant selection, int commitDelayMs, bool compact,
                         QWidget *parent)
    : QWidget(parent), m_items(std::move(items)), m_selection(std::move(selection)),
      m_commitDelayMs(qMax(0, commitDelayMs)), m_compact(compact),
      m_highlightAnimation(new SpringAnimation(highlightSpring, this))
{
    // A group named for the control (the owner's accessible name) around its radio buttons.
    setAccessibleRole(this, QAccessible::Grouping);
    static const bool segmentsKnown = [] {
        QAccessible::installFactory(segmentFactory);
        return true;
    }();
    Q_UNUSED(segmentsKnown);
    setSizePolicy(compact ? QSizePolicy::Fixed : QSizePolicy::Preferred, QSizePolicy::Fixed);
    connect(m_highlightAnimation, &QVariantAnimation::valueChanged, this,
            [this](const QVariant &v) {
                m_highlight = v.toRectF();
                update();
            });
    rebuild();
}

QVSegmented::~QVSegmented() = default;

void QVSegmented::setWriter(QObject *context, Writer writer)
{
    m_writerContext = context;
    m_writer = std::move(writer);
}

void QVSegmented::setItems(QList<Item> items)
{
    m_items = std::move(items);
    rebuild();
}

void QVSegmented::rebuild()
{
    qDeleteAll(m_segments);
    m_segments.clear();
    for (int i = 0; i < m_items.size(); ++i) {
        auto *segment = new Segment(this, i);
        m_segments.append(segment);
        segment->show();
    }
    updateGeometry();
    relayout();
    refresh(false);
}

QVariant QVSegmented::currentValue() const
{
    return m_shown ? *m_shown : m_selection;
}

int QVSegmented::selectedIndex() const
{
    const QVariant current = currentValue();
    for (int i = 0; i < m_items.size(); ++i) {
        if (m_items.at(i).value == current)
            return i;
    }
    return -1;
}

bool QVSegmented::isCommitPending() const
{
    return !m_commitTask.isNull();
}

QAbstractButton *QVSegmented::segmentButton(int index) const
{
    return index >= 0 && index < m_segments.size() ? m_segments.at(index) : nullptr;
}

void QVSegmented::select(const QVariant &value)
{
    m_shown = value;
    refresh(true);
    if (m_commitTask) {
        m_commitTask->cancel();
        m_commitTask = nullptr;
    }
    if (m_commitDelayMs == 0) {
        commit(nullptr, value);
        if (m_writer)
            m_writer(value);
        return;
    }
    QObject *owner = m_writer && m_writerContext ? m_writerContext.data() : this;
    m_commitTask = new CommitTask(this, owner, value, m_writer, m_commitDelayMs);
}

void QVSegmented::step(int from, int by)
{
    const int to = from + by;
    if (to < 0 || to >= m_segments.size())
        return;
    // Focus first, as Tab would move it, so the choice finds it on its segment.
    m_segments.at(to)->setFocus(by < 0 ? Qt::BacktabFocusReason : Qt::TabFocusReason);
    select(m_items.at(to).value);
}

void QVSegmented::commit(CommitTask *task, const QVariant &value)
{
    if (task && m_commitTask == task)
        m_commitTask = nullptr;
    m_selection = value;
    // The control's own write is an outside change like any other; with `shown` already on
    // the value it changes nothing.
    if (!m_commitTask && m_shown != value) {
        m_shown = value;
        refresh(true);
    }
    Q_EMIT selectionChanged(value);
}

void QVSegmented::setSelection(const QVariant &value)
{
    if (value == m_selection)
        return;
    m_selection = value;
    if (m_commitTask)
        return;
    if (!m_shown || *m_shown != value) {
        m_shown = value;
        refresh(true);
    }
}

void QVSegmented::refresh(bool animate)
{
    const int index = selectedIndex();
    for (int i = 0; i < m_segments.size(); ++i) {
        if (i != index)
            m_segments.at(i)->showSelected(false);
    }
    if (index >= 0)
        m_segments.at(index)->showSelected(true);
    // One Tab stop: the chosen segment, or the first while none is. Focus inside the group
    // goes along with a choice made otherwise (a click, another window, a screen reader).
    const int stop = index >= 0 ? index : 0;
    const QWidget *focus = window()->focusWidget();
    bool focused = false;
    for (int i = 0; i < m_segments.size(); ++i) {
        m_segments.at(i)->setFocusPolicy(i == stop ? Qt::TabFocus : Qt::NoFocus);
        focused = focused || m_segments.at(i) == focus;
    }
    if (focused && m_segments.at(stop) != focus)
        m_segments.at(stop)->setFocus(Qt::OtherFocusReason);
    const QRectF target = index >= 0 ? QRectF(m_segments.at(index)->geometry()) : QRectF();
    if (target.isEmpty() || m_highlight.isEmpty() || !animate || !isVisible())
        m_highlightAnimation->jumpTo(target);
    else
        m_highlightAnimation->animateTo(target);
    update();
    for (Segment *s : m_segments)
        s->update();
}

QList<int> QVSegmented::segmentWidths(int available) const
{
    QList<int> natural;
    for (Segment *s : m_segments)
        natural.append(s->sizeHint().width());
    if (m_compact || natural.isEmpty())
        return natural;
    // Flexible segments share the width equally; one whose label needs more keeps its
    // natural width and the others share the rest.
    QList<int> widths(natural.size(), -1);
    int remaining = available;
    int flexible = int(natural.size());
    bool changed = true;
    while (changed && flexible > 0) {
        changed = false;
        const qreal share = qreal(remaining) / flexible;
        for (int i = 0; i < natural.size(); ++i) {
            if (widths.at(i) < 0 && natural.at(i) > share) {
                widths[i] = natural.at(i);
                remaining -= natural.at(i);
                --flexible;
                changed = true;
            }
        }
    }
    // Hand out whole pixels so the segments fill the track exactly.
    int given = 0;
    int k = 0;
    for (int i = 0; i < widths.size(); ++i) {
        if (widths.at(i) >= 0)
            continue;
        const int next = int(std::lround(qreal(qMax(0, remaining)) * (k + 1) / flexible));
        widths[i] = next - given;
        given = next;
        ++k;
    }
    return widths;
}

QRect QVSegmented::trackRect() const
{
    const int top = (height() - trackHeight) / 2;
    const int w = m_compact ? qMin(width(), sizeHint().width()) : width();
    return QRect(0, top, w, trackHeight);
}

void QVSegmented::relayout()
{
    const QRect track = trackRect();
    const int available =
        track.width() - 2 * trackPadding - segmentSpacing * qMax(0, int(m_segments.size()) - 1);
    const QList<int> widths = segmentWidths(available);
    int x = track.left() + trackPadding;
    for (int i = 0; i < m_segments.size(); ++i) {
        m_segments.at(i)->setGeometry(x, track.top() + trackPadding, widths.at(i), segmentHeight);
        x += widths.at(i) + segmentSpacing;
    }
    const int index = selectedIndex();
    const QRectF target = index >= 0 ? QRectF(m_segments.at(index)->geometry()) : QRectF();
    // A resize during the slide lets it finish at the new place instead of cutting it short.
    if (m_highlightAnimation->state() == QAbstractAnimation::Running && !target.isEmpty())
        m_highlightAnimation->animateTo(target);
    else
        m_highlightAnimation->jumpTo(target);
}

QSize QVSegmented::sizeHint() const
{
    int w = 2 * trackPadding + segmentSpacing * qMax(0, int(m_segments.size()) - 1);
    for (Segment *s : m_segments)
        w += s->sizeHint().width();
    return QSize(w, trackHeight);
}

QSize QVSegmented::minimumSizeHint() const
{
    return sizeHint();
}

void QVSegmented::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    paintRoundedBox(p, QRectF(trackRect()), trackRadius, color(Color::Card),
                    color(Color::Border, 0.8));
    if (!m_highlight.isEmpty())
        paintRoundedBox(p, m_highlight, highlightRadius, color(Color::Bg),
                        color(Color::Border, 0.9));
}

void QVSegmented::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    relayout();
}

void QVSegmented::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::PaletteChange)
        update();
    QWidget::changeEvent(event);
}

} // namespace Optarium::Kit
