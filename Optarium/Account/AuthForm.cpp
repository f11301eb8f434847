/*
 * Provides the building blocks of a form screen: a scrolling page with a centred column of limited
 * width, and the title, error line, captioned field and divider that can go into it. Widgets
 * handed to AuthForm::addWidget are stacked from the top down. Title and error line can change
 * later through their setters, which update the shown text, the spoken name and the visibility
 * together, so callers should not set these one by one.
 */
#include "Optarium/Account/AuthForm.h"

#include "Optarium/Account/AccountStyle.h"
#include "Optarium/Account/AccountText.h"
#include "Optarium/Account/DrawnTabOrder.h"
#include "Optarium/Kit/AccessibleRole.h"
#include "Optarium/Kit/Icons.h"
#include "Optarium/Kit/Palette.h"
#include "Optarium/Kit/Typography.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>
#include <QtMath>

namespace Optarium::Account {

ScreenBackground::ScreenBackground(QWidget *parent) : QWidget(parent) {}

void ScreenBackground::paintEvent(QPaintEvent *)
{
    QPainter(this).fillRect(rect(), Kit::color(Kit::Color::Bg));
}

// Centres a column on the screen in both directions and returns its layout for the caller to fill.
// A maximumWidth of 0 or less means no limit: the holder then gets no stretch and stays at the
// width its content asks for. The screen must not have a layout yet.
QVBoxLayout *centredColumn(QWidget *screen, int maximumWidth, int padding, int spacing)
{
    auto *outer = new QVBoxLayout(screen);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    auto *row = new QHBoxLayout;
    row->setSpacing(0);
    auto *holder = new QWidget(screen);
    if (maximumWidth > 0) {
        // The padding lies outside the column's width.
        holder->setMaximumWidth(maximumWidth + 2 * padding);
        holder->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    }
    auto *column = new QVBoxLayout(holder);
    column->setContentsMargins(padding, padding, padding, padding);
    column->setSpacing(spacing);
    row->addStretch(1);
    // Against 1 on either side, a stretch of 1000 gives the holder nearly the whole row until it
    // reaches its maximum; what is left over is then shared by the two sides.
    row->addWidget(holder, maximumWidth > 0 ? 1000 : 0);
    row->addStretch(1);
    outer->addStretch(1);
    outer->addLayout(row);
    outer->addStretch(1);
    return column;
}

AuthForm::AuthForm(QWidget *parent) : QScrollArea(parent)
{
    setFrameShape(QFrame::NoFrame);
    setWidgetResizable(true);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);

    auto *page = new ScreenBackground;
    auto *row = new QHBoxLayout(page);
    row->setContentsMargins(0, 0, 0, 0);
    auto *holder = new QWidget;
    holder->setMaximumWidth(maximumColumnWidth + 2 * padding);
    holder->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    m_column = new QVBoxLayout(holder);
    m_column->setContentsMargins(padding, padding, padding, padding);
    m_column->setSpacing(spacing);
    m_column->addStretch(1);
    row->addStretch(1);
    row->addWidget(holder, 1000);
    row->addStretch(1);
    // The scroll area takes ownership of the page and, being resizable, fits it to the viewport;
    // with the horizontal bar off, long texts have to wrap.
    setWidget(page);
    keepDrawnTabOrder(this);
}

void AuthForm::addWidget(QWidget *widget)
{
    // Before the closing stretch, so the column keeps to the top.
    m_column->insertWidget(m_column->count() - 1, widget);
}

AuthTitle::AuthTitle(const QString &title, const std::optional<LabelText> &subtitle,
                     QWidget *parent)
    : QWidget(parent), m_title(title)
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);
    QLabel *heading = makeLabel(title, Kit::monoFont(22, QFont::Bold), Kit::Color::Fg);
    heading->setWordWrap(true);
    Kit::setAccessibleRole(heading, QAccessible::Heading);
    layout->addWidget(heading);
    setSubtitle(subtitle);
}

// The label is made when a subtitle first arrives and is kept from then on. Without a subtitle it
// is emptied and hidden, so it takes no room in the layout.
void AuthTitle::setSubtitle(const std::optional<LabelText> &subtitle)
{
    if (subtitle && !m_subtitle) {
        m_subtitle = makeLabel(QString(), Kit::font(14), Kit::Color::Fg2);
        m_subtitle->setWordWrap(true);
        layout()->addWidget(m_subtitle);
    }
    if (m_subtitle) {
        m_subtitle->setText(subtitle ? subtitle->shown : QString());
        Kit::setSpokenName(m_subtitle, subtitle ? subtitle->spoken : QString());
        m_subtitle->setVisible(subtitle.has_value());
    }
    // The whole title is named as one text, such as "Sign in, Welcome back". It uses the spoken
    // form of the subtitle, so no break points get into it.
    Kit::setSpokenName(this,
                       subtitle ? m_title + QStringLiteral(", ") + subtitle->spoken : m_title);
}

namespace {

// The circled exclamation mark in front of an error message, in the text's colour.
class ErrorMark final : public QWidget
{
public:
    explicit ErrorMark(QWidget *parent) : QWidget(parent)
    {
        // Rounded up, so that a fractional symbol size is not cut off at the edge.
        const int side = qCeil(Kit::symbolSide(13));
        setFixedSize(side, side);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        // The colour is asked for at each paint, so the mark needs no tint of its own.
        Kit::paintIcon(painter, QRectF(rect()), QStringLiteral("exclamationmark.circle"),
                       systemRed());
    }
};

} // namespace

AuthErrorText::AuthErrorText(const QString &identifier, QWidget *parent) : QWidget(parent)
{
    setObjectName(identifier);
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);
    auto *mark = new ErrorMark(this);
    layout->addWidget(mark, 0, Qt::AlignTop);
    m_label = new QLabel(this);
    m_label->setTextFormat(Qt::PlainText);
    m_label->setWordWrap(true);
    m_label->setFont(Kit::font(13));
    m_label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    layout->addWidget(m_label, 1);
    tint(m_label, QPalette::WindowText, &systemRed);
    hide();
}

// No message hides the whole line, mark included. An empty string still counts as a message and
// shows the mark alone.
void AuthErrorText::setMessage(const std::optional<QString> &message)
{
    m_label->setText(message.value_or(QString()));
    Kit::setSpokenName(this, message.value_or(QString()));
    setVisible(message.has_value());
}

QString AuthErrorText::text() const
{
    // Asks whether the line is hidden relative to its parent, not whether it is on screen, so a
    // message set before the window opens is returned as well.
    return isVisibleTo(parentWidget()) ? m_label->text() : QString();
}

// The layout makes the field a child of this widget, which from then on owns it.
LabeledField::LabeledField(const QString &label, QWidget *field, QWidget *parent) : QWidget(parent)
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);
    QLabel *caption = makeLabel(label, Kit::font(13, QFont::Medium), Kit::Color::Fg2);
    caption->setBuddy(field);
    layout->addWidget(caption);
    layout->addWidget(field);
    // A name the caller gave the field beforehand wins over the caption.
    if (field->accessibleName().isEmpty())
        field->setAccessibleName(label);
}

OrDivider::OrDivider(QWidget *parent) : QWidget(parent)
{
    setFont(Kit::font(12));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

QSize OrDivider::sizeHint() const
{
    return {120, QFontMetrics(font()).height()};
}

void OrDivider::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    const QString text = tr("or");
    const QFontMetrics metrics(font());
    const int textWidth = metrics.horizontalAdvance(text);
    // The room left beside the text and a gap of 10 on each side, halved. At a width of 200 with
    // text 14 wide, each line is (200 - 14 - 20) / 2 = 83 long, and the right one starts at 117.
    // In a very narrow widget the result is negative, and qMax then leaves the lines out.
    const int line = (width() - textWidth - 2 * 10) / 2;
    const int y = height() / 2;
    painter.fillRect(QRect(0, y, qMax(0, line), 1), Kit::color(Kit::Color::Border));
    painter.fillRect(QRect(width() - qMax(0, line), y, qMax(0, line), 1),
                     Kit::color(Kit::Color::Border));
    painter.setPen(Kit::color(Kit::Color::Fg3));
    painter.drawText(rect(), Qt::AlignCenter, text);
}

} // namespace Optarium::Account
