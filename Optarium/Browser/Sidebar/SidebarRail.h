#pragma once

#include "Optarium/Kit/Palette.h"

#include "core/SeriesGroup.h"

#include <QList>
#include <QString>
#include <QWidget>

#include <memory>
#include <optional>

namespace Optarium {

class CatalogStore;
class CoalescedCall;

namespace Kit {
class SpringAnimation;
}

// A text run turned a quarter clockwise so it reads from top to bottom: the text in mono 16
// semibold, then each trailing part after three spaces in mono 13 medium, fading part by
// part (0.8, 0.62, 0.44, then 0.35). A new text cross-fades in over the old one on a spring
// (response 0.25 s, damping fraction 0.85); both runs start at the top.
class VerticalLabel final : public QWidget
{
    Q_OBJECT
public:
    struct Part
    {
        QString text;
        Kit::Color color;
        bool operator==(const Part &) const = default;
    };

    explicit VerticalLabel(QWidget *parent = nullptr);
    ~VerticalLabel() override;

    void setContent(const QString &text, Kit::Color color, const QList<Part> &trailing);
    QString text() const { return m_text; }
    Kit::Color color() const { return m_color; }
    const QList<Part> &trailing() const { return m_trailing; }
    // The run's natural width: the label's height once turned.
    qreal length() const;
    // The height the label paints: the longer of the old and new runs while a new text
    // fades in.
    qreal extent() const;
    // How far the current text has faded in: 1 when no change is under way.
    qreal fadeProgress() const { return m_fade; }

    static qreal partOpacity(qsizetype index);

    QSize sizeHint() const override;

Q_SIGNALS:
    void extentChanged();

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    struct Run
    {
        QString text;
        Kit::Color color = Kit::Color::Fg2;
        QList<Part> trailing;
    };
    static qreal runLength(const Run &run);
    static void paintRun(QPainter &p, const Run &run, qreal centreX);
    void setFade(qreal fade);

    QString m_text;
    Kit::Color m_color = Kit::Color::Fg2;
    QList<Part> m_trailing;
    std::optional<Run> m_previous;
    qreal m_fade = 1;
    Kit::SpringAnimation *m_fadeAnimation;
};

// The collapsed sidebar: the logo, a short rule and the brand filter read top to bottom,
// with the single chosen brand's series counts after it.
class SidebarRail final : public QWidget
{
    Q_OBJECT
public:
    explicit SidebarRail(CatalogStore *store, QWidget *parent = nullptr);
    ~SidebarRail() override;

    // The series, spherical and anamorphic counts of the chosen brand's filtered groups;
    // none when the brand has no group among them.
    static QList<VerticalLabel::Part> seriesCountsSummary(const QList<LensCore::BrandGroup> &groups,
                                                          const QString &brandKey);

    VerticalLabel *label() const { return m_label; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void refresh();

    CatalogStore *m_store;
    QWidget *m_logo;
    VerticalLabel *m_label;
    std::unique_ptr<CoalescedCall> m_refresh;
};

} // namespace Optarium
