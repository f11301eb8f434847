#include "Optarium/Browser/SeriesListView.h"

#include "Optarium/Browser/ListReveal.h"
#include "Optarium/Browser/OnScreenBrands.h"
#include "Optarium/Kit/ViewSettings.h"
#include "Optarium/Store/CatalogStore.h"

#include <QPointer>

namespace Optarium {

struct SeriesListView::Private
{
    QPointer<CatalogStore> store;
    QPointer<OnScreenBrands> onScreen;
    QPointer<Kit::ViewSettings> settings;
    ListReveal *reveal = nullptr;
};

SeriesListView::SeriesListView(CatalogStore *store, OnScreenBrands *onScreen,
                               Kit::ViewSettings *settings, QWidget *parent)
    : QAbstractScrollArea(parent)
    , d(std::make_unique<Private>())
{
    d->store = store;
    d->onScreen = onScreen;
    d->settings = settings;
    d->reveal = new ListReveal(this, [this](const QString &key) { return rowRect(key); }, this);
}

SeriesListView::~SeriesListView() = default;

ListReveal *SeriesListView::reveal() const { return d->reveal; }
QStringList SeriesListView::rowKeys() const { return {}; }
std::optional<QRect> SeriesListView::rowRect(const QString &) const { return std::nullopt; }
std::optional<QRect> SeriesListView::lensLineRect(const QString &) const { return std::nullopt; }
std::optional<QRect> SeriesListView::rulerMarkRect(const QString &) const { return std::nullopt; }
bool SeriesListView::event(QEvent *event) { return QAbstractScrollArea::event(event); }
bool SeriesListView::viewportEvent(QEvent *event) { return QAbstractScrollArea::viewportEvent(event); }
void SeriesListView::paintEvent(QPaintEvent *event) { QAbstractScrollArea::paintEvent(event); }
void SeriesListView::resizeEvent(QResizeEvent *event) { QAbstractScrollArea::resizeEvent(event); }
void SeriesListView::scrollContentsBy(int dx, int dy) { QAbstractScrollArea::scrollContentsBy(dx, dy); }
void SeriesListView::mousePressEvent(QMouseEvent *event) { QAbstractScrollArea::mousePressEvent(event); }
void SeriesListView::mouseReleaseEvent(QMouseEvent *event) { QAbstractScrollArea::mouseReleaseEvent(event); }
void SeriesListView::mouseMoveEvent(QMouseEvent *event) { QAbstractScrollArea::mouseMoveEvent(event); }
void SeriesListView::leaveEvent(QEvent *event) { QAbstractScrollArea::leaveEvent(event); }
QSize SeriesListView::sizeHint() const { return {520, 640}; }

} // namespace Optarium
