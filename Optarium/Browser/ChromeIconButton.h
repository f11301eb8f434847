#pragma once

#include "Optarium/Kit/IconPressButton.h"
#include "Optarium/Kit/Spring.h"

namespace Optarium {

// The square icon buttons that frame the browser window: a symbol on a filled, outlined
// rounded square that lightens on hover (a spring). Subclasses set the symbol, size and
// texts; the hover effect on the symbol (the gear's turn) is a hook.
class ChromeIconButton : public Kit::IconPressButton
{
    Q_OBJECT
public:
    ChromeIconButton(const QString &symbol, qreal symbolPointSize, QSize frame, qreal radius,
                     qreal hoverResponse, QWidget *parent = nullptr);

    // 0 at rest, 1 while hovered (follows the spring).
    qreal hoverProgress() const { return m_hover; }

protected:
    void paintLabel(QPainter &painter, const QRectF &rect) override;
    // Draws the symbol; the default draws it upright and centred.
    virtual void paintHoverSymbol(QPainter &painter, const QRectF &rect, const QColor &color);
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;

private:
    qreal m_radius;
    qreal m_hover = 0;
    Kit::SpringAnimation *m_hoverAnimation;
};

// The gear in the sidebar's header: opens the settings window (the owner connects
// clicked()). Hovering turns the gear by 30°.
class SettingsGearButton final : public ChromeIconButton
{
    Q_OBJECT
public:
    explicit SettingsGearButton(QWidget *parent = nullptr);

protected:
    void paintHoverSymbol(QPainter &painter, const QRectF &rect, const QColor &color) override;
};

// The detail pane's close button.
class DetailCloseButton final : public ChromeIconButton
{
    Q_OBJECT
public:
    explicit DetailCloseButton(QWidget *parent = nullptr);
};

} // namespace Optarium
