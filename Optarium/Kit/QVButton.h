#pragma once

#include <QPushButton>

namespace Optarium::Kit {

class FocusRing;
class PressFeedback;

// The bordered text button: 14-point medium label on a card-coloured rounded rectangle with
// a hairline border (indigo when `active`), at its natural width; scaled to 0.96 while
// pressed. The label follows QPushButton's rules (a single "&" marks a mnemonic, "&&" shows
// one ampersand).
class QVButton final : public QPushButton
{
    Q_OBJECT
    Q_PROPERTY(bool active READ isActive WRITE setActive)
public:
    explicit QVButton(QWidget *parent = nullptr);
    explicit QVButton(const QString &text, QWidget *parent = nullptr);

    bool isActive() const { return m_active; }
    void setActive(bool active);

    static QFont labelFont();
    // Border colour in the current appearance for the `active` flag.
    static QColor borderColor(bool active);
    static QSize sizeFor(const QString &text);

    PressFeedback *pressFeedback() const { return m_press; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    PressFeedback *m_press;
    FocusRing *m_focusRing;
    bool m_active = false;
};

} // namespace Optarium::Kit
