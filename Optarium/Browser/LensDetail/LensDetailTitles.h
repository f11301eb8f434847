#pragma once

#include "Optarium/Browser/KitLabel.h"
#include "Optarium/Kit/Pill.h"
#include "Optarium/Kit/Typography.h"

#include "core/Lens.h"

#include <QWidget>

namespace Optarium {

// The detail pane's two titles: the large one at the top of the page and the compact header
// that slides in once the page is scrolled down. Apart from the pane, which only places them
// and tells them when the lens changes.

// The pane's title, whose text cross-fades when the lens changes inside the pane.
class FadingTitle final : public KitLabel
{
public:
    explicit FadingTitle(QWidget *parent);

    void setTitle(const QString &title, bool fade);

    void setFade(qreal progress, bool done);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_from;
    qreal m_fade = 1;
};

// The compact header shown once the page is scrolled down: series name, focal (or name) in
// a count box, aperture, and the optics pill at the trailing end, clear of the close button.
class StickyLensHeader final : public QWidget
{
public:
    explicit StickyLensHeader(QWidget *parent);

    static QFont seriesFont() { return Kit::monoFont(14, QFont::Bold); }
    static QFont apertureFont() { return Kit::monoFont(11.5); }

    void set(const LensCore::Lens &lens);
    void setOpacity(qreal opacity);

    QSize sizeHint() const override;

    // Where the focal-or-name box and the pill are drawn.
    QRectF focalBox() const { return arrange().box; }
    QRectF pillRect() const { return arrange().pill; }

protected:
    void paintEvent(QPaintEvent *) override;

private:
    struct Arrangement
    {
        QString series;
        QRectF box;
        QRectF pill;
    };
    // Where the series name, the box and the pill go: the name and the box give way, so
    // neither reaches the pill.
    Arrangement arrange() const;

    QString m_series;
    QString m_focal;
    QString m_aperture;
    QString m_pill;
    Kit::Pill::Kind m_kind = Kit::Pill::Kind::Sph;
    qreal m_opacity = 1;
};

} // namespace Optarium
