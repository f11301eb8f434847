#pragma once

#include "Optarium/Browser/LensDetail/LensDetailContent.h"

#include <QWidget>

class QScrollArea;

namespace Optarium {

class CatalogStore;
class SiblingChipKeys;

namespace Kit {
class ViewSettings;
}

// The detail pane: everything the catalog knows about one lens, read-only. A header, four
// stat tiles, the other lenses of the series as chips (a click shows that lens here without
// changing the window's selection), the fifteen rows of lens data and the source cards.
// A compact header slides in once the content is scrolled past 96. Re-renders at once when
// the catalog or a unit setting changes.
//
// Keys: the page is a Tab stop of its own, so arrows, Page Up/Down, Home and End scroll it
// whatever it holds; the sibling chips are one stop with arrows between them.
class LensDetailView final : public QWidget
{
    Q_OBJECT
public:
    static constexpr int stickyThreshold = 96;
    // The window lays the pane's close button over the page's top trailing corner, 22 wide
    // and as far from the edge as the page's own padding: the first line of the header stops
    // this much short of the page's padding.
    static constexpr int closeButtonRoom = 22 + 8;

    LensDetailView(CatalogStore *store, Kit::ViewSettings *settings, const QString &lensId,
                   QWidget *parent = nullptr);
    ~LensDetailView() override;

    const QString &currentId() const { return m_currentId; }
    // Shows another lens in place of this one, as a fresh pane: scrolled to the top, no
    // sticky header.
    void showLens(const QString &lensId);
    // The sibling chips' action: the pane's own lens changes, the scroll position stays;
    // the column springs to its new layout, the title fades and changed figures roll.
    void setCurrentId(const QString &lensId);

    bool isScrolled() const { return m_scrolled; }
    QScrollArea *scrollArea() const { return m_scroll; }
    // The scrolled page, the pane's first Tab stop.
    QWidget *page() const;
    SiblingChipKeys *siblingKeys() const;
    // The pane's Tab stops in the order Tab visits them: the page, the chips' one stop, the
    // sources.
    QList<QWidget *> tabStops() const;
    LensDetailContent::Units units() const;
    // "Series focal", the window's title while the pane shows a lens; empty when not found.
    QString navigationTitle() const { return m_title; }

Q_SIGNALS:
    void navigationTitleChanged(const QString &title);

protected:
    void resizeEvent(QResizeEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // `animated`: the pane's own change of lens, whose column springs to its new layout.
    void render(bool animated = false);
    void scheduleRender();
    void updateScrolled();
    void placeSticky();

    struct Private;
    std::unique_ptr<Private> d;
    CatalogStore *m_store;
    Kit::ViewSettings *m_settings;
    QString m_currentId;
    QString m_title;
    bool m_scrolled = false;
    QScrollArea *m_scroll;
};

} // namespace Optarium
