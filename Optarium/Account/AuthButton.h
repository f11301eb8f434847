#pragma once

#include <QPushButton>

namespace Optarium::Kit {
class FocusRing;
class PressFeedback;
} // namespace Optarium::Kit

namespace Optarium::Account {

class BusySpinner;

// The full-width button of the account screens. Primary: a qvPrimary fill (system red when
// destructive) at opacity 0.4 while disabled, semibold label. Secondary: a qvCard fill with a
// qvBorder hairline, drawn alike whether enabled or not. Pressed, it shrinks to 0.98.
// While running the title gives way to a small spinner and keeps its room.
class AuthButton final : public QPushButton
{
    Q_OBJECT

public:
    enum class Style { primary, secondary };

    AuthButton(const QString &title, Style style, QWidget *parent = nullptr);

    void setDestructive(bool destructive);
    void setTitle(const QString &title);
    const QString &title() const { return m_title; }
    void setRunning(bool running);
    bool isRunning() const { return m_running; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    QString m_title;
    Style m_style;
    bool m_destructive = false;
    bool m_running = false;
    BusySpinner *m_spinner = nullptr;
    Kit::PressFeedback *m_press = nullptr;
    Kit::FocusRing *m_focusRing = nullptr;
};

} // namespace Optarium::Account
