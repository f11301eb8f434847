#pragma once

#include <QAbstractButton>

namespace Optarium {

namespace Kit {
class QVChipLabel;
}

// A toolbar chip: a plain button whose whole face is a chip label. The label draws the chip
// and tracks hover; the button takes the clicks and the keyboard focus.
class ChipButton : public QAbstractButton
{
    Q_OBJECT
public:
    ChipButton(const QString &text, bool chevron, const QString &icon, QWidget *parent = nullptr);

    Kit::QVChipLabel *label() const { return m_label; }
    // The chip's text; the accessible name follows it unless the help text names the chip.
    void setLabelText(const QString &text);
    QString labelText() const;
    void setActive(bool active);
    bool isActive() const;
    // Tooltip and accessible name.
    void setHelp(const QString &help);
    // The accessible name alone, for a chip without help text whose text changes (the chip's
    // text is then its description).
    void setSpokenName(const QString &name);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;

private:
    void updateAccessibleText();

    Kit::QVChipLabel *m_label;
    QString m_help;
    QString m_name;
};

} // namespace Optarium
