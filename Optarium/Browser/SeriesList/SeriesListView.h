#pragma once

#include <QAbstractScrollArea>
#include <QRect>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

namespace Optarium {

class CatalogStore;
class ListReveal;
class OnScreenBrands;
class SeriesListAccessible;
class SeriesRowAccessible;

namespace Kit {
class ViewSettings;
}

// The results column in the series view mode: the published lenses grouped by brand and
// series, share bars on top, a card under every open series with its focal ruler and lens
// lines. Rows are painted, not widgets: they are laid out from running sums of heights
// cached by row key and width, so a publication costs about one repaint at any catalog size.
//
// Reports the brands of the rows on screen to `onScreen` after every scroll, resize and
// relayout (and withdraws them while hidden or destroyed); reads the unit settings from
// `settings`.
// Clicking a series row opens or closes its card (through the store's expanded set) and
// scrolls the opened card into view; clicking a lens line or a ruler mark emits
// `lensChosen`, also when that lens is already the selection. Up and Down move through the
// series rows and lens lines, Return or Space acts on one; screen readers see the same rows.
class SeriesListView final : public QAbstractScrollArea
{
    Q_OBJECT

public:
    SeriesListView(CatalogStore *store, OnScreenBrands *onScreen, Kit::ViewSettings *settings,
                   QWidget *parent = nullptr);
    ~SeriesListView() override;

    ListReveal *reveal() const;

    // Row keys in layout order ("brand:<key>", series keys, "card:<series key>"; the share
    // bars are "bars", the large header "header:<key>", the empty text "empty").
    QStringList rowKeys() const;
    // Where a row is laid out, in document coordinates (y downwards); none for an unknown key.
    std::optional<QRect> rowRect(const QString &rowKey) const;
    // Viewport rectangle of a lens line or of a ruler mark of an open card, for clicks.
    std::optional<QRect> lensLineRect(const QString &lensId) const;
    std::optional<QRect> rulerMarkRect(const QString &lensId) const;

Q_SIGNALS:
    void lensChosen(const QString &lensId);

protected:
    bool event(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void scrollContentsBy(int dx, int dy) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    QSize sizeHint() const override;

private:
    friend class SeriesListAccessible;
    friend class SeriesRowAccessible;
    struct Private;
    std::unique_ptr<Private> d;
};

} // namespace Optarium
