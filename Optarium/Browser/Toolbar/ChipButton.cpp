#include "Optarium/Browser/Toolbar/ChipButton.h"

#include "Optarium/Kit/AccessibleRole.h"
#include "Optarium/Kit/QVChipLabel.h"

#include <QBoxLayout>
#include <QFocusEvent>

namespace Optarium {

ChipButton::ChipButton(const QString &text, bool chevron, const QString &icon, QWidget *parent)
    : QAbstractButton(parent), m_label(new Kit::QVChipLabel(text, false, chevron, icon, this))
{
    setFocusPolicy(Qt::TabFocus);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_label);
    updateAccessibleText();
}

void ChipButton::setLabelText(const QString &text)
{
    if (text == m_label->text())
        return;
    m_label->setText(text);
    updateAccessibleText();
}

QString ChipButton::labelText() const
{
    return m_label->text();
}

void ChipButton::setActive(bool active)
{
    m_label->setActive(active);
}

bool ChipButton::isActive() const
{
    return m_label->isActive();
}

void ChipButton::setHelp(const QString &help)
{
    m_help = help;
    setToolTip(help);
    updateAccessibleText();
}

void ChipButton::setSpokenName(const QString &name)
{
    m_name = name;
    updateAccessibleText();
}

void ChipButton::updateAccessibleText()
{
    // The help text names the chip ("Type"); the chip's text is what it holds now ("Prime").
    const QString text = m_label->text();
    const QString name = !m_name.isEmpty() ? m_name : m_help;
    Kit::setSpokenName(this, !name.isEmpty() ? name : text);
    Kit::setSpokenDescription(this, !name.isEmpty() && text != name ? text : QString());
}

QSize ChipButton::sizeHint() const
{
    return m_label->sizeHint();
}

QSize ChipButton::minimumSizeHint() const
{
    return sizeHint();
}

void ChipButton::paintEvent(QPaintEvent *)
{
    // The label draws the whole chip.
}

void ChipButton::focusInEvent(QFocusEvent *event)
{
    // Keyboard focus shows as the hover look, also when a closing popover gives it back;
    // clicks do not take focus.
    if (event->reason() != Qt::MouseFocusReason)
        m_label->setHovering(true);
    QAbstractButton::focusInEvent(event);
}

void ChipButton::focusOutEvent(QFocusEvent *event)
{
    m_label->setHovering(m_label->underMouse());
    QAbstractButton::focusOutEvent(event);
}

} // namespace Optarium
