#pragma once

#include <QColor>
#include <QFont>
#include <QWidget>

class QPainter;

namespace Optarium::Kit {

// A small tag: text on a tinted, outlined rounded rectangle. Usable as a widget or painted
// straight from an item delegate through the static helpers (same look, same size).
class Pill final : public QWidget
{
    Q_OBJECT
    Q_PROPERTY(QString text READ text WRITE setText)
    Q_PROPERTY(bool mono READ mono WRITE setMono)
public:
    enum class Kind { Neutral, Sph, Ana };
    Q_ENUM(Kind)

    // The colours for a kind in the current appearance; `fill` is clear for a neutral tag.
    struct Look
    {
        QColor text;
        QColor fill;
        QColor border;
        bool operator==(const Look &) const = default;
    };
    static Look look(Kind kind);

    static QFont font(bool mono);
    // The tag's natural size for a text (rounded up to whole points).
    static QSize sizeFor(const QString &text, bool mono);
    // Draws the tag filling `rect` (its text elided if `rect` is narrower than natural).
    static void paint(QPainter &painter, const QRectF &rect, const QString &text, Kind kind,
                      bool mono);
    // Draws the tag at its natural size with its top-left corner at `topLeft`; returns its rect.
    static QRectF paint(QPainter &painter, const QPointF &topLeft, const QString &text, Kind kind,
                        bool mono);

    explicit Pill(QWidget *parent = nullptr);
    Pill(const QString &text, Kind kind, bool mono = false, QWidget *parent = nullptr);

    QString text() const { return m_text; }
    void setText(const QString &text);
    Kind kind() const { return m_kind; }
    void setKind(Kind kind);
    bool mono() const { return m_mono; }
    void setMono(bool mono);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    QString m_text;
    Kind m_kind = Kind::Neutral;
    bool m_mono = false;
};

} // namespace Optarium::Kit
