#pragma once

#include "Optarium/Kit/Palette.h"

#include <QColor>
#include <QFont>
#include <QWidget>

#include <functional>

namespace Optarium::Account {

// A symbol before a line of text, both in one colour: the requirement chips, the password
// match line, the bullets of the delete-account sheet. Optionally on a qvCard capsule.
// The text is plain and is the accessible name.
class SymbolLabel final : public QWidget
{
    Q_OBJECT

public:
    SymbolLabel(QWidget *parent = nullptr);

    void setSymbol(const QString &symbol);
    void setText(const QString &text);
    void setTextFont(const QFont &font) { m_font = font; updateGeometry(); update(); }
    void setSymbolSize(qreal px) { m_symbolSize = px; updateGeometry(); update(); }
    void setColor(std::function<QColor()> color) { m_color = std::move(color); update(); }
    void setTextColor(std::function<QColor()> color) { m_textColor = std::move(color); update(); }
    void setCapsule(bool capsule);
    void setWordWrap(bool wrap) { m_wrap = wrap; updateGeometry(); }

    const QString &symbol() const { return m_symbol; }
    const QString &text() const { return m_text; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return m_wrap; }
    int heightForWidth(int width) const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QRect textRect(int width) const;
    QMargins padding() const;

    QString m_symbol;
    QString m_text;
    QFont m_font;
    qreal m_symbolSize = 12;
    std::function<QColor()> m_color;
    std::function<QColor()> m_textColor;
    bool m_capsule = false;
    bool m_wrap = false;
    static constexpr int gap = 5;
};

} // namespace Optarium::Account
