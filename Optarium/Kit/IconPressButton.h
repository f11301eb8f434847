#pragma once

#include "Optarium/Kit/Palette.h"

#include <QAbstractButton>
#include <QFont>

namespace Optarium::Kit {

class FocusRing;
class PressFeedback;

// A chromeless icon button with the icon buttons' press feedback: while pressed its label
// is drawn at 0.92 scale and opacity 0.8. At rest it adds nothing; subclasses draw their
// own frame, fill and hover look in paintLabel(), which the feedback scales as a whole.
// By default the label is the symbol image alone, centred. It shows no text, so its owner
// gives it an accessible name (and usually a tooltip).
class IconPressButton : public QAbstractButton
{
    Q_OBJECT
public:
    explicit IconPressButton(QWidget *parent = nullptr);
    IconPressButton(const QString &symbol, qreal symbolPointSize, QWidget *parent = nullptr);

    QString symbol() const { return m_symbol; }
    void setSymbol(const QString &name);
    qreal symbolPointSize() const { return m_symbolPointSize; }
    void setSymbolPointSize(qreal pointSize);
    QFont::Weight symbolWeight() const { return m_symbolWeight; }
    void setSymbolWeight(QFont::Weight weight);
    Color symbolColor() const { return m_symbolColor; }
    void setSymbolColor(Color color);
    // The button's size; 28 by 28 unless set.
    QSize frameSize() const { return m_frameSize; }
    void setFrameSize(const QSize &size);

    PressFeedback *pressFeedback() const { return m_press; }

    QSize sizeHint() const override;

protected:
    // Draws the label into `rect` (the whole button); called with the press feedback applied.
    virtual void paintLabel(QPainter &painter, const QRectF &rect);
    // The symbol centred in `rect`, with the given colour, at symbolPointSize().
    void paintSymbol(QPainter &painter, const QRectF &rect, const QColor &color) const;

    void paintEvent(QPaintEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    PressFeedback *m_press;
    FocusRing *m_focusRing;
    QString m_symbol;
    qreal m_symbolPointSize = 13;
    QFont::Weight m_symbolWeight = QFont::Medium;
    Color m_symbolColor = Color::Fg2;
    QSize m_frameSize{28, 28};
};

} // namespace Optarium::Kit
