#pragma once

#include <QColor>
#include <QWidget>

namespace Optarium::Kit {

class EaseAnimation;

// The label of a filter chip: an optional leading symbol, the text and an optional trailing
// chevron on a rounded, outlined surface, with an active look (tinted) and a hover look.
// It has no action: the owner places it in a button or a menu button. Clicks pass through
// to the parent; the chip tracks the pointer over its rounded shape itself.
class QVChipLabel final : public QWidget
{
    Q_OBJECT
    Q_PROPERTY(QString text READ text WRITE setText)
    Q_PROPERTY(bool active READ isActive WRITE setActive)
    Q_PROPERTY(bool chevron READ hasChevron WRITE setChevron)
    Q_PROPERTY(QString icon READ icon WRITE setIcon)
public:
    struct Look
    {
        QColor foreground;
        QColor fill;
        QColor border;
        bool operator==(const Look &) const = default;
    };
    // The resting look in the current appearance.
    static Look look(bool active, bool hovering);
    static QSize sizeFor(const QString &text, const QString &icon, bool chevron, bool active);

    explicit QVChipLabel(QWidget *parent = nullptr);
    QVChipLabel(const QString &text, bool active, bool chevron, const QString &icon = {},
                QWidget *parent = nullptr);

    QString text() const { return m_text; }
    void setText(const QString &text);
    bool isActive() const { return m_active; }
    void setActive(bool active);
    bool hasChevron() const { return m_chevron; }
    void setChevron(bool chevron);
    QString icon() const { return m_icon; }
    void setIcon(const QString &name);

    bool isHovering() const { return m_hovering; }
    // Normally driven by the pointer; an owner that tracks hover itself may set it.
    void setHovering(bool hovering);

    // The look being drawn now (between two resting looks while a change animates).
    Look currentLook() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void changeEvent(QEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;

private:
    void contentChanged();
    bool shapeContains(const QPointF &point) const;

    QString m_text;
    QString m_icon;
    bool m_active = false;
    bool m_chevron = false;
    bool m_hovering = false;
    EaseAnimation *m_hoverAnimation;
    EaseAnimation *m_activeAnimation;
    qreal m_hoverProgress = 0;
    qreal m_activeProgress = 0;
};

} // namespace Optarium::Kit
