#pragma once

#include <QColor>
#include <QFont>
#include <QWidget>

class QPainter;

namespace Optarium::Kit {

// A count badge: monospaced text in an outlined, unfilled rounded rectangle at least 22 by
// 20. Usable as a widget or painted from an item delegate through the static helpers.
class CountBox final : public QWidget
{
    Q_OBJECT
    Q_PROPERTY(QString text READ text WRITE setText)
public:
    struct Look
    {
        QColor text;
        QColor border;
        bool operator==(const Look &) const = default;
    };
    static Look look();

    static QFont font();
    static QSize sizeFor(const QString &text);
    static void paint(QPainter &painter, const QRectF &rect, const QString &text);
    static QRectF paint(QPainter &painter, const QPointF &topLeft, const QString &text);

    explicit CountBox(QWidget *parent = nullptr);
    explicit CountBox(const QString &text, QWidget *parent = nullptr);

    QString text() const { return m_text; }
    void setText(const QString &text);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    QString m_text;
};

} // namespace Optarium::Kit
