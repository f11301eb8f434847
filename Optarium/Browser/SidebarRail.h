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

// A text run turned a quarter clockwise so it reads from top to bottom: the text in mono 16
// semibold, then each trailing part after three spaces in mono 13 medium, fading part by
// part (0.8, 0.62, 0.44, then 0.35).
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

    void setContent(const QString &text, Kit::Color color, const QList<Part> &trailing);
    QString text() const { return m_text; }
    Kit::Color color() const { return m_color; }
    const QList<Part> &trailing() const { return m_trailing; }
    // The run's natural width: the label's height once turned.
    qreal length() const;

    static qreal partOpacity(qsizetype index);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_text;
    Kit::Color m_color = Kit::Color::Fg2;
    QList<Part> m_trailing;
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
    VerticalLabel *m_label;
    std::unique_ptr<CoalescedCall> m_refresh;
};

} // namespace Optarium
