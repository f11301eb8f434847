/*
 * Shows one screen at a time under a bar with a back button and a title. Pages and titles are two
 * parallel lists, so push() and pop() change both together before refreshBar() reads their last
 * entries. The root is never popped, which keeps the lists from running empty. An event filter on
 * each screen carries later window title changes into the title list, also for screens that are
 * covered at the time.
 */
#include "Optarium/Account/NavigationStack.h"

#include "Optarium/Account/AccountStyle.h"
#include "Optarium/Kit/AccessibleRole.h"
#include "Optarium/Kit/Icons.h"
#include "Optarium/Kit/Keyboard.h"
#include "Optarium/Kit/Painting.h"
#include "Optarium/Kit/Palette.h"
#include "Optarium/Kit/PressFeedback.h"
#include "Optarium/Kit/Typography.h"

#include <QAbstractButton>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace Optarium::Account {

namespace {

constexpr int barHeight = 40;

// A chevron and "Back" in qvIndigo, flat.
class BackButton final : public QAbstractButton
{
public:
    explicit BackButton(QWidget *parent) : QAbstractButton(parent)
    {
        setText(NavigationStack::tr("Back"));
        setAccessibleName(text());
        setFont(Kit::font(13, QFont::Medium));
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::TabFocus);
        // Has to follow setText(), which replaces the button's shortcut with the one its text
        // defines, or with none.
        setShortcut(QKeySequence::Back);
        m_press = Kit::PressFeedback::forIconButton(this);
        m_focusRing = new Kit::FocusRing(this);
    }

    QSize sizeHint() const override
    {
        // The width is the 20 points in front of the text plus 6 behind it.
        return {QFontMetrics(font()).horizontalAdvance(text()) + 26, 28};
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        m_press->apply(painter, QRectF(rect()));
        const QColor tint = Kit::color(Kit::Color::Indigo);
        // The icon spans 2 to 16 across, which leaves a gap of 4 before the text at 20; at a
        // height of 28 it starts at 7 from the top.
        Kit::paintIcon(painter, QRectF(2, (height() - 14) / 2.0, 14, 14),
                       QStringLiteral("chevron.left"), tint, QFont::DemiBold);
        painter.setPen(tint);
        painter.drawText(rect().adjusted(20, 0, 0, 0), Qt::AlignVCenter | Qt::AlignLeft, text());
        if (m_focusRing->isVisible()) {
            painter.setPen(QPen(Kit::color(Kit::Color::Indigo, 0.6), 1.5));
            painter.setBrush(Qt::NoBrush);
            painter.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 5, 5);
        }
    }

private:
    Kit::PressFeedback *m_press;
    Kit::FocusRing *m_focusRing;
};

// The bar behind the back button: qvBg with a hairline at the bottom.
class Bar final : public QWidget
{
public:
    explicit Bar(QWidget *parent) : QWidget(parent) { setFixedHeight(barHeight); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.fillRect(rect(), Kit::color(Kit::Color::Bg));
        painter.fillRect(QRect(0, height() - 1, width(), 1), Kit::color(Kit::Color::Border));
    }
};

} // namespace

NavigationStack::NavigationStack(QWidget *root, QWidget *parent) : QWidget(parent)
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    m_bar = new Bar(this);
    auto *bar = new QHBoxLayout(m_bar);
    bar->setContentsMargins(12, 0, 12, 0);
    auto *back = new BackButton(m_bar);
    back->setObjectName(QStringLiteral("navigation.back"));
    connect(back, &QAbstractButton::clicked, this, &NavigationStack::pop);
    bar->addWidget(back);
    m_back = back;
    m_title = makeLabel(QString(), Kit::font(13, QFont::DemiBold), Kit::Color::Fg, m_bar);
    m_title->setObjectName(QStringLiteral("navigation.title"));
    m_title->setAlignment(Qt::AlignCenter);
    bar->addWidget(m_title, 1);
    // Balances the back button so the title stays centred, also while the button is hidden.
    auto *spacer = new QWidget(m_bar);
    // As wide as the back button on the other side, so the stretching title between them has equal
    // room on both sides.
    spacer->setFixedWidth(back->sizeHint().width());
    bar->addWidget(spacer);
    QSizePolicy keepRoom = back->sizePolicy();
    // A hidden widget normally gives up its place in a layout; this keeps it, so the spacer still
    // has its counterpart.
    keepRoom.setRetainSizeWhenHidden(true);
    back->setSizePolicy(keepRoom);
    layout->addWidget(m_bar);

    m_stack = new QStackedWidget(this);
    layout->addWidget(m_stack, 1);
    // The first widget added to a QStackedWidget becomes the current one, so the root needs no
    // setCurrentWidget().
    m_stack->addWidget(root);
    m_pages.append(root);
    m_titles.append(root->windowTitle());
    root->installEventFilter(this);
    refreshBar();
}

void NavigationStack::push(QWidget *screen, const QString &title)
{
    m_stack->addWidget(screen);
    m_pages.append(screen);
    // This title stands until the screen's window title next changes; a window title set before
    // the push is not read.
    m_titles.append(title);
    screen->installEventFilter(this);
    m_stack->setCurrentWidget(screen);
    Kit::focusFirstControlOnShow(screen);
    refreshBar();
    Q_EMIT depthChanged(depth());
}

void NavigationStack::pop()
{
    // The root stays, so a Back at depth 1 does nothing and emits nothing.
    if (m_pages.size() <= 1)
        return;
    // Taken as a QPointer because a screen may have been destroyed elsewhere; its entry is then
    // null and only the lists shrink.
    QPointer<QWidget> top = m_pages.takeLast();
    m_titles.removeLast();
    m_stack->setCurrentWidget(m_pages.last());
    Kit::focusFirstControlOnShow(m_pages.last());
    if (top) {
        // removeWidget() neither hides nor deletes the screen; it remains a child of the stack
        // until the lines below deal with it.
        m_stack->removeWidget(top);
        top->hide();
        // A step of that screen may still be under way; it holds its own state.
        top->deleteLater();
    }
    refreshBar();
    Q_EMIT depthChanged(depth());
}

QWidget *NavigationStack::top() const
{
    return m_pages.last();
}

QWidget *NavigationStack::screenAt(int index) const
{
    // Index 0 is the root and depth() - 1 the top; an index outside that range gives null.
    return index >= 0 && index < m_pages.size() ? m_pages.at(index).data() : nullptr;
}

QString NavigationStack::title() const
{
    return m_titles.last();
}

bool NavigationStack::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::WindowTitleChange) {
        for (qsizetype i = 0; i < m_pages.size(); ++i) {
            if (m_pages.at(i) == watched) {
                m_titles[i] = m_pages.at(i)->windowTitle();
                refreshBar();
                break;
            }
        }
    }
    // The event is only observed, so the screen still handles its own title change.
    return QWidget::eventFilter(watched, event);
}

void NavigationStack::refreshBar()
{
    const bool above = m_pages.size() > 1;
    m_back->setVisible(above);
    // Above the root the bar always shows, even with an empty title, since it carries the way
    // back; at the root it shows only for a title.
    m_bar->setVisible(above || !m_titles.last().isEmpty());
    m_title->setText(m_titles.last());
    Kit::setSpokenName(m_title, m_titles.last());
}

} // namespace Optarium::Account
