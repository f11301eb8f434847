#include "Optarium/Browser/BrowserRootView.h"

#include "Optarium/Browser/ChromeIconButton.h"
#include "Optarium/Browser/DataUpdateBanner.h"
#include "Optarium/Browser/InnerCorner.h"
#include "Optarium/Browser/KitLabel.h"
#include "Optarium/Browser/LensDetail/LensDetailView.h"
#include "Optarium/Browser/LensTable/LensTable.h"
#include "Optarium/Browser/OnScreenBrands.h"
#include "Optarium/Browser/SeriesList/SeriesListView.h"
#include "Optarium/Browser/Sidebar/BrandListKeys.h"
#include "Optarium/Browser/Sidebar/BrandSidebar.h"
#include "Optarium/Browser/Sidebar/SearchField.h"
#include "Optarium/Browser/Sidebar/SidebarBehaviour.h"
#include "Optarium/Browser/Sidebar/SidebarPinButton.h"
#include "Optarium/Browser/Sidebar/SidebarRail.h"
#include "Optarium/Browser/Toolbar/AppUpdateButton.h"
#include "Optarium/Browser/Toolbar/WindowToolbar.h"
#include "Optarium/Store/CatalogStore.h"

#include "Optarium/Kit/AccessibleRole.h"
#include "Optarium/Kit/Announcement.h"
#include "Optarium/Kit/Keyboard.h"
#include "Optarium/Kit/Motion.h"
#include "Optarium/Kit/Palette.h"
#include "Optarium/Kit/Spring.h"
#include "Optarium/Kit/Typography.h"
#include "Optarium/Kit/ViewSettings.h"

#include <QApplication>
#include <QBoxLayout>
#include <QImage>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QProgressBar>
#include <QShortcut>
#include <QStackedWidget>
#include <QTimer>

#include <cmath>
#include <vector>

using namespace Qt::Literals::StringLiterals;
using namespace std::chrono_literals;
using Optarium::Kit::Color;

namespace Optarium {

namespace {

const QString viewModeKey = QStringLiteral("viewMode");
const QString sidebarPinnedKey = QStringLiteral("sidebarPinned");
const QString detailWidthKey = QStringLiteral("detailWidth");

// The results column's own background.
class Column final : public QWidget
{
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.fillRect(rect(), Kit::color(Color::Bg));
    }
};

// Holds the update banner over the results, padded 16 at the sides, 14 above and 2 below.
// While the banner comes or goes its height follows `reveal` and the banner slides down
// from (or up under) the top edge while it fades in (or out).
class BannerSlot final : public QWidget
{
public:
    BannerSlot(QWidget *banner, QWidget *parent) : QWidget(parent), m_banner(banner)
    {
        banner->setParent(this);
        QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Fixed);
        policy.setHeightForWidth(true);
        setSizePolicy(policy);
    }

    void setReveal(qreal reveal)
    {
        m_reveal = qBound(0.0, reveal, 1.0);
        // It fades as it slides.
        Kit::setFadeOpacity(m_banner, m_reveal);
        place();
        updateGeometry();
    }
    // Once gone, the banner keeps no fade of its own for the next notice.
    void settle() { Kit::setFadeOpacity(m_banner, 1); }
    qreal reveal() const { return m_reveal; }

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override
    {
        return int(std::round(m_reveal * fullHeight(width)));
    }
    QSize sizeHint() const override { return QSize(400, heightForWidth(width())); }

protected:
    void resizeEvent(QResizeEvent *) override { place(); }

private:
    int bannerHeight(int width) const { return m_banner->heightForWidth(qMax(1, width - 32)); }
    int fullHeight(int width) const { return 14 + bannerHeight(width) + 2; }
    void place()
    {
        const int h = bannerHeight(width());
        const int hidden = int(std::round((1 - m_reveal) * (14 + h)));
        m_banner->setGeometry(16, 14 - hidden, qMax(1, width() - 32), h);
    }

    QWidget *m_banner;
    qreal m_reveal = 0;
};

// A layer that takes no clicks; for a fade it is painted at a fraction of its own opacity.
class FadingLayer : public QWidget
{
public:
    FadingLayer(QWidget *parent, qreal opacity) : QWidget(parent), m_opacity(opacity)
    {
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

    qreal opacity() const { return m_opacity; }
    // Clamped to 0...1; repaints only on a change.
    void setOpacity(qreal opacity)
    {
        opacity = qBound(0.0, opacity, 1.0);
        if (opacity == m_opacity)
            return;
        m_opacity = opacity;
        opacityChanged();
        update();
    }

protected:
    virtual void opacityChanged() {}

private:
    qreal m_opacity;
};

} // namespace

// A hairline in "qvBorder" at 0.55 that takes no clicks.
class BrowserRootView::Rule final : public FadingLayer
{
public:
    explicit Rule(QWidget *parent) : FadingLayer(parent, 1) {}

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setOpacity(opacity());
        p.fillRect(rect(), Kit::color(Color::Border, 0.55));
    }
};

// The slid-over sidebar's trailing hairline and the shadow it casts on the content: black at
// 0.22 from the sidebar's rectangle moved 6 to the right and blurred with radius 18 (a
// Gaussian of that deviation). Only the part right of the sidebar shows, so the widget starts
// on the sidebar's last column (the hairline) and reaches as far as the shadow does.
class BrowserRootView::SidebarEdge final : public FadingLayer
{
public:
    static constexpr qreal shadowOpacity = 0.22;
    static constexpr qreal shadowOffset = 6;
    static constexpr qreal shadowBlur = 18;
    static constexpr int shadowReach = int(shadowOffset + 3 * shadowBlur);

    explicit SidebarEdge(QWidget *parent) : FadingLayer(parent, 0)
    {
        setObjectName(u"sidebarEdge"_s);
        hide();
    }

protected:
    // Hidden while faded out, so that it is not painted at all.
    void opacityChanged() override { setVisible(opacity() > 0); }

    void paintEvent(QPaintEvent *) override
    {
        if (m_shadow.height() != height())
            m_shadow = shadowImage(height());
        QPainter p(this);
        p.setOpacity(opacity());
        p.drawImage(QPoint(1, 0), m_shadow);
        p.fillRect(QRect(0, 0, 1, height()), Kit::color(Color::Border, 0.55));
    }

private:
    static qreal cover(qreal z) { return 0.5 * std::erfc(-z / std::sqrt(2.0)); }

    // The blurred rectangle is the product of two edge profiles: across its trailing edge
    // (6 right of the sidebar's) and along its full height, which fades to half at the top
    // and bottom ends.
    static QImage shadowImage(int height)
    {
        QImage image(shadowReach, qMax(1, height), QImage::Format_ARGB32_Premultiplied);
        std::vector<qreal> across(size_t(image.width()));
        for (int x = 0; x < image.width(); ++x)
            across[size_t(x)] = cover((shadowOffset - (x + 0.5)) / shadowBlur);
        for (int y = 0; y < image.height(); ++y) {
            const qreal along =
                cover((y + 0.5) / shadowBlur) - cover((y + 0.5 - height) / shadowBlur);
            auto *line = reinterpret_cast<QRgb *>(image.scanLine(y));
            for (int x = 0; x < image.width(); ++x)
                line[x] = qRgba(0, 0, 0,
                                int(std::lround(255 * shadowOpacity * across[size_t(x)] * along)));
        }
        return image;
    }

    QImage m_shadow;
};

// The detail pane's resize handle: a transparent 9-wide hit area over the pane's rule.
class BrowserRootView::Handle final : public QWidget
{
public:
    explicit Handle(BrowserRootView *root) : QWidget(root), m_root(root)
    {
        setObjectName(u"detailResizeHandle"_s);
        setAccessibleName(tr("Resize details"));
        setAccessibleDescription(tr("Left and Right arrows widen or narrow the details"));
        // A separator a reader moves: its value is the pane's width, set as a drag sets it.
        Kit::setAccessibleRange(this, QAccessible::Separator,
                                {320, 760, 16,
                                 [root] { return double(root->currentGeometry().detailWidth); },
                                 [root](double width) {
                                     root->beginDrag();
                                     root->dragBy(*root->m_dragStartWidth - width);
                                     root->endDrag();
                                 }});
        setCursor(Qt::SizeHorCursor);
        setFocusPolicy(Qt::TabFocus);
    }

protected:
    // What a drag does, from the keyboard: Left widens the pane, Right narrows it.
    void keyPressEvent(QKeyEvent *event) override
    {
        const int step = event->modifiers() & Qt::ShiftModifier ? 64 : 16;
        if (event->key() == Qt::Key_Left || event->key() == Qt::Key_Right) {
            m_root->beginDrag();
            m_root->dragBy(event->key() == Qt::Key_Left ? -step : step);
            m_root->endDrag();
            return;
        }
        QWidget::keyPressEvent(event);
    }
    void focusInEvent(QFocusEvent *event) override
    {
        update();
        QWidget::focusInEvent(event);
    }
    void focusOutEvent(QFocusEvent *event) override
    {
        update();
        QWidget::focusOutEvent(event);
    }
    void paintEvent(QPaintEvent *) override
    {
        if (!hasFocus())
            return;
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(Kit::color(Color::Indigo, 0.8));
        p.drawRoundedRect(QRectF(width() / 2.0 - 1.5, 0, 3, height()), 1.5, 1.5);
    }

    void mousePressEvent(QMouseEvent *event) override
    {
        if (event->button() != Qt::LeftButton)
            return;
        m_pressX = event->globalPosition().x();
        m_dragging = false;
    }
    void mouseMoveEvent(QMouseEvent *event) override
    {
        if (!m_pressX)
            return;
        const double translation = event->globalPosition().x() - *m_pressX;
        if (!m_dragging && std::abs(translation) < 1)
            return;
        if (!m_dragging) {
            m_dragging = true;
            m_root->beginDrag();
        }
        m_root->dragBy(translation);
    }
    void mouseReleaseEvent(QMouseEvent *) override
    {
        if (m_dragging)
            m_root->endDrag();
        m_pressX.reset();
        m_dragging = false;
    }

private:
    BrowserRootView *m_root;
    std::optional<double> m_pressX;
    bool m_dragging = false;
};

BrowserRootView::Geometry BrowserRootView::geometry(int width, bool sidebarPinned, bool hoverOpen,
                                                    double detailWidth)
{
    Geometry g;
    g.barWidth = sidebarPinned ? sidebarWidth : railWidth;
    g.availableWidth = width - g.barWidth - 2;
    g.detailWidth = int(std::round(
        std::max(std::min(double(g.availableWidth) - 340, usableDetailWidth(detailWidth)), 260.0)));
    g.sidebarVisible = sidebarPinned || hoverOpen;
    return g;
}

double BrowserRootView::usableDetailWidth(double stored)
{
    return std::isfinite(stored) ? stored : defaultDetailWidth;
}

double BrowserRootView::dragWidth(double startWidth, double translation)
{
    return std::min(std::max(startWidth - translation, 320.0), 760.0);
}

BrowserRootView::BrowserRootView(CatalogStore *store, Kit::ViewSettings *settings,
                                 Kit::AppUpdater *updater, QWidget *parent)
    : QWidget(parent), m_store(store), m_settings(settings), m_updater(updater),
      m_onScreen(new OnScreenBrands(this)),
      m_toolbar(new WindowToolbar(store, settings, updater, this)),
      m_sidebar(new BrandSidebar(store, m_onScreen, this)), m_resultsColumn(new Column(this)),
      m_banner(new DataUpdateBanner), m_bannerHolder(new BannerSlot(m_banner, m_resultsColumn)),
      m_resultStack(new QStackedWidget(m_resultsColumn)), m_loading(new QWidget(m_resultStack)),
      m_seriesList(new SeriesListView(store, m_onScreen, settings, m_resultStack)),
      m_lensTable(new LensTable(store, settings, m_resultStack)),
      m_rail(new SidebarRail(store, this)), m_behaviour(new SidebarBehaviour(settings, this)),
      m_pinButton(new SidebarPinButton), m_corner(new InnerCorner(12, this)),
      m_sidebarEdge(new SidebarEdge(this)), m_sidebarRule(new Rule(this)),
      m_resultsTopRule(new Rule(this)), m_handleRule(new Rule(this)),
      m_detailTopRule(new Rule(this)), m_handle(new Handle(this)), m_detailPane(new Column(this)),
      m_closeButton(new DetailCloseButton(m_detailPane)),
      m_detailAnimation(new Kit::SpringAnimation(Kit::Spring{0.32, 0.85}, this)),
      m_sidebarAnimation(new Kit::SpringAnimation(Kit::Spring{0.28, 0.85}, this)),
      m_bannerAnimation(new Kit::SpringAnimation(Kit::Spring{0.35, 0.85}, this))
{
    setObjectName(u"browserRootView"_s);
    setWindowTitle(tr("Optarium"));

    // The results column: the banner (while there is a notice) over the results.
    m_resultsColumn->setObjectName(u"resultsColumn"_s);
    auto *column = new QVBoxLayout(m_resultsColumn);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    m_bannerHolder->setObjectName(u"bannerHolder"_s);
    column->addWidget(m_bannerHolder);
    column->addWidget(m_resultStack, 1);

    m_loading->setObjectName(u"loadingIndicator"_s);
    m_loading->setAccessibleName(tr("Loading catalog"));
    auto *loading = new QVBoxLayout(m_loading);
    loading->addStretch(1);
    auto *spinner = new QProgressBar(m_loading);
    spinner->setRange(0, 0);
    // Busy, with a value inside its range: a reader is told 0 of 0, not the -1 it starts at.
    spinner->setValue(0);
    spinner->setTextVisible(false);
    spinner->setFixedSize(120, 6);
    spinner->setAccessibleName(tr("Loading catalog"));
    loading->addWidget(spinner, 0, Qt::AlignHCenter);
    loading->addSpacing(8);
    loading->addWidget(new KitLabel(tr("Loading catalog"), Color::Fg2, Kit::font(13), m_loading), 0,
                       Qt::AlignHCenter);
    loading->addStretch(1);
    m_resultStack->addWidget(m_loading);
    m_resultStack->addWidget(m_seriesList);
    m_resultStack->addWidget(m_lensTable);

    m_detailPane->setObjectName(u"detailPane"_s);
    m_detailPane->hide();
    m_handle->hide();
    m_handleRule->hide();
    m_detailTopRule->hide();
    connect(m_closeButton, &QAbstractButton::clicked, this, &BrowserRootView::closeDetail);
    // A key press, not a shortcut, so a screen reader hears it first.
    Kit::onEscape(this, [this] {
        // The slid-open sidebar with the focus in it first: it lies over the rest.
        if (m_behaviour->dismissFromKeyboard())
            return true;
        if (!m_selectedLens)
            return false;
        closeDetail();
        return true;
    });

    // The window chrome and the sidebar's behaviour.
    auto *toolbar = static_cast<WindowToolbar *>(m_toolbar);
    toolbar->setPinButton(m_pinButton);
    if (updater)
        toolbar->setUpdateButton(new AppUpdateButton(updater));
    m_pinButton->setPinned(sidebarPinned());
    connect(m_pinButton, &SidebarPinButton::pinRequested, m_behaviour,
            &SidebarBehaviour::setSidebarPinned);
    connect(m_behaviour, &SidebarBehaviour::pinWantedChanged, m_pinButton,
            &SidebarPinButton::setPinned);
    m_behaviour->setSearchEditor(m_sidebar->searchField()->editor());
    m_behaviour->setSidebar(m_sidebar);
    m_brandKeys = new BrandListKeys(m_sidebar);
    m_lensTable->setTabKeyNavigation(false);
    m_behaviour->setContent(this, toolbarHeight, [this] {
        return m_sidebar->searchField()->frameInWindow().translated(mapFrom(window(), QPoint()));
    });
    connect(m_behaviour, &SidebarBehaviour::presentationChanged, this,
            &BrowserRootView::sidebarPresentationChanged);
    auto *find = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_F), this);
    find->setContext(Qt::WindowShortcut);
    connect(find, &QShortcut::activated, m_behaviour, &SidebarBehaviour::focusSearch);
    connect(m_lensTable, &LensTable::lensChosen, this, &BrowserRootView::selectLens);
    connect(m_lensTable, &LensTable::selectionCleared, this, &BrowserRootView::closeDetail);

    m_sidebar->setSelection(store->brands());
    connect(m_sidebar, &BrandSidebar::selectionChanged, this,
            &BrowserRootView::scheduleBrandCommit);
    connect(m_sidebar, &BrandSidebar::settingsRequested, this, &BrowserRootView::settingsRequested);
    connect(static_cast<SeriesListView *>(m_seriesList), &SeriesListView::lensChosen, this,
            &BrowserRootView::selectLens);
    connect(m_banner, &DataUpdateBanner::closeRequested, this, &BrowserRootView::dismissNotice);
    connect(store, &CatalogStore::loadedChanged, this, &BrowserRootView::updateResults);
    connect(store, &CatalogStore::dataNoticeChanged, this, &BrowserRootView::updateBanner);
    connect(settings, &Kit::ViewSettings::changed, this, &BrowserRootView::settingChanged);
    connect(m_detailAnimation, &QVariantAnimation::valueChanged, this,
            [this](const QVariant &v) { setDetailProgress(v.toReal()); });
    connect(m_detailAnimation, &QAbstractAnimation::finished, this, [this] {
        if (!m_selectedLens)
            setDetailProgress(0);
    });
    // The sidebar's slide and its edge's fade share one spring: x is the offset, y the edge's
    // opacity.
    connect(m_sidebarAnimation, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) {
        const QPointF state = v.toPointF();
        m_sidebarOffset = state.x();
        m_sidebarEdge->setOpacity(state.y());
        relayout();
    });
    m_detailAnimation->jumpTo(0.0);
    m_sidebarAnimation->jumpTo(QPointF(0, 0));
    connect(m_bannerAnimation, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) {
        static_cast<BannerSlot *>(m_bannerHolder)->setReveal(v.toReal());
    });
    connect(m_bannerAnimation, &QAbstractAnimation::finished, this, [this] {
        if (!m_store->dataNotice()) {
            m_bannerHolder->hide();
            static_cast<BannerSlot *>(m_bannerHolder)->settle();
        }
    });

    // Paint order, set once: the columns, their hairlines and corner, the handle, then the
    // sidebar with its edge. (A raise repaints the raised widget, so it stays out of the
    // layout pass.)
    for (QWidget *w :
         std::initializer_list<QWidget *>{m_resultsTopRule, m_corner, m_handleRule, m_detailTopRule,
                                          m_handle, m_sidebar, m_sidebarEdge})
        w->raise();

    updateResults();
    updateBanner();
    relayout();
}

BrowserRootView::~BrowserRootView() = default;

QString BrowserRootView::viewMode() const
{
    return m_settings->string(viewModeKey, u"series"_s);
}

bool BrowserRootView::sidebarPinned() const
{
    return m_settings->boolean(sidebarPinnedKey, true);
}

double BrowserRootView::detailWidth() const
{
    return usableDetailWidth(m_settings->number(detailWidthKey, defaultDetailWidth));
}

BrowserRootView::Geometry BrowserRootView::currentGeometry() const
{
    return geometry(width(), sidebarPinned(), m_behaviour->hoverOpen(), detailWidth());
}

qreal BrowserRootView::sidebarEdgeOpacity() const
{
    return m_sidebarEdge->opacity();
}

qreal BrowserRootView::handleRuleOpacity() const
{
    return m_handleRule->opacity();
}

QWidget *BrowserRootView::results() const
{
    return m_resultStack->currentWidget();
}

void BrowserRootView::selectLens(const QString &lensId)
{
    // The lens the open pane shows already (a second Return, a second click): nothing is
    // shown or announced anew.
    if (m_selectedLens == lensId && m_detail && m_detail->currentId() == lensId)
        return;
    // Told when the pane opens. Arrowing through the table with the pane open picks lens
    // after lens; the row in focus is read then, and a notice before each would drown it.
    const bool opening = !m_selectedLens;
    m_selectedLens = lensId;
    m_lensTable->setSelectedLens(m_selectedLens);
    if (!m_detail) {
        m_detail = new LensDetailView(m_store, m_settings, lensId, m_detailPane);
        auto *layout = new QVBoxLayout(m_detailPane);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(m_detail);
        connect(m_detail, &LensDetailView::navigationTitleChanged, this,
                [this](const QString &title) {
                    setWindowTitle(title.isEmpty() ? tr("Optarium") : title);
                });
        setWindowTitle(m_detail->navigationTitle().isEmpty() ? tr("Optarium")
                                                             : m_detail->navigationTitle());
    } else {
        // A new selection is a fresh pane, also for the lens already shown.
        m_detail->showLens(lensId);
    }
    m_closeButton->raise();
    m_detailPane->show();
    m_handle->show();
    m_handleRule->show();
    m_detailTopRule->show();
    m_detailAnimation->animateTo(1.0);
    relayout();
    // The focus stays where the lens was chosen; a reader hears what appeared beside it.
    if (opening) {
        const QString title = m_detail->navigationTitle();
        Kit::announce(this, title.isEmpty() ? tr("Details shown") : tr("Details of %1").arg(title),
                      m_detailPane);
    }
}

void BrowserRootView::closeDetail()
{
    if (!m_selectedLens)
        return;
    const QString opened = *m_selectedLens;
    Kit::withdrawAnnouncement(m_detailPane);
    // Focus in the pane would fall to the top of the window as the pane hides; it goes back
    // to the lens the pane was opened from.
    const QWidget *focus = QApplication::focusWidget();
    const bool focusInPane = focus && (m_detailPane->isAncestorOf(focus) || focus == m_handle);
    m_selectedLens.reset();
    m_lensTable->setSelectedLens(m_selectedLens);
    if (focusInPane)
        focusLensInResults(opened);
    m_detailAnimation->animateTo(0.0);
    if (m_detailAnimation->state() != QAbstractAnimation::Running)
        setDetailProgress(0);
}

void BrowserRootView::focusLensInResults(const QString &lensId)
{
    QWidget *target = results();
    if (target == m_lensTable) {
        // The table's row for the lens, wherever the order has put it; a row gone leaves the
        // table's own current row.
        if (const int row = m_lensTable->rowOf(lensId); row >= 0) {
            const QModelIndex current = m_lensTable->currentIndex();
            m_lensTable->selectionModel()->setCurrentIndex(
                m_lensTable->model()->index(row, current.isValid() ? current.column() : 0),
                QItemSelectionModel::NoUpdate);
        }
    }
    // The series list stands on the row its keys left, the lens line the pane was opened
    // from, while that is still listed.
    if (Kit::isTabStop(target))
        target->setFocus(Qt::ShortcutFocusReason);
}

void BrowserRootView::setDetailProgress(qreal progress)
{
    m_detailProgress = progress;
    // The pane, its rules and the handle's rule fade as the pane slides.
    Kit::setFadeOpacity(m_detailPane, progress);
    m_handleRule->setOpacity(progress);
    m_detailTopRule->setOpacity(progress);
    if (!m_selectedLens &&
        (progress <= 0 || m_detailAnimation->state() != QAbstractAnimation::Running)) {
        // Closed: the next selection builds a fresh pane.
        m_detailProgress = 0;
        m_detailPane->hide();
        Kit::setFadeOpacity(m_detailPane, 1);
        m_handle->hide();
        m_handleRule->hide();
        m_detailTopRule->hide();
        if (m_detail) {
            m_detail->hide();
            m_detail->deleteLater();
            m_detail = nullptr;
            delete m_detailPane->layout();
        }
        setWindowTitle(tr("Optarium"));
    }
    relayout();
}

void BrowserRootView::dismissNotice()
{
    m_store->setDataNotice(std::nullopt);
    if (const auto &callback = m_store->onDismissNotice())
        callback();
}

const BrowserRootView::OptionalKeySet &BrowserRootView::brandSelection() const
{
    return m_sidebar->selection();
}

bool BrowserRootView::isBrandCommitPending() const
{
    return m_pendingBrandCommits > 0;
}

void BrowserRootView::scheduleBrandCommit(const OptionalKeySet &selection)
{
    // Each change commits in turn, 60 ms after it; the last one wins. The timer dies with
    // the view, so nothing reaches the store after the window content is gone. A sync that
    // lands in between may have dropped a chosen brand: the commit drops it too, as the store
    // and the sidebar did.
    ++m_pendingBrandCommits;
    QTimer::singleShot(std::chrono::milliseconds(brandCommitDelayMs), Qt::PreciseTimer, this,
                       [this, selection] {
                           --m_pendingBrandCommits;
                           m_store->setBrands(m_store->brandsInCatalog(selection));
                           m_store->setExpanded({});
                       });
}

void BrowserRootView::updateResults()
{
    const bool series = viewMode() == u"series"_s;
    m_sidebar->setShowsOnScreen(series);
    if (!m_store->loaded()) {
        m_resultStack->setCurrentWidget(m_loading);
    } else if (series) {
        m_resultStack->setCurrentWidget(m_seriesList);
    } else if (m_resultStack->currentWidget() != m_lensTable) {
        // The table is kept while hidden, but is shown as a new one: in its first order.
        m_lensTable->resetSort();
        m_resultStack->setCurrentWidget(m_lensTable);
    }
}

void BrowserRootView::updateBanner()
{
    const auto &notice = m_store->dataNotice();
    auto *slot = static_cast<BannerSlot *>(m_bannerHolder);
    // A leaving banner keeps showing its last notice while it slides away.
    if (notice) {
        m_banner->setNotice(*notice);
        m_bannerHolder->show();
    }
    const qreal target = notice ? 1.0 : 0.0;
    if (!isVisible() || !Kit::animationsEnabled()) {
        m_bannerAnimation->jumpTo(target);
        slot->setReveal(target);
        m_bannerHolder->setVisible(notice.has_value());
        slot->settle();
    } else {
        m_bannerAnimation->animateTo(target);
    }
}

void BrowserRootView::settingChanged(const QString &key)
{
    if (key == viewModeKey)
        updateResults();
    else if (key == sidebarPinnedKey)
        m_pinButton->setPinned(m_behaviour->sidebarPinWanted());
    else if (key == detailWidthKey)
        relayout();
}

void BrowserRootView::beginDrag()
{
    m_dragStartWidth = m_settings->number(detailWidthKey, defaultDetailWidth);
    if (!std::isfinite(*m_dragStartWidth))
        m_dragStartWidth = defaultDetailWidth;
}

void BrowserRootView::dragBy(double translation)
{
    if (!m_dragStartWidth)
        beginDrag();
    m_settings->setValue(detailWidthKey, dragWidth(*m_dragStartWidth, translation));
}

void BrowserRootView::endDrag()
{
    m_dragStartWidth.reset();
}

void BrowserRootView::showEvent(QShowEvent *event)
{
    if (!m_appeared) {
        // Each appearance starts pinned, whatever was stored.
        m_appeared = true;
        m_behaviour->adoptWindowSize(width());
        m_sidebarAnimation->jumpTo(QPointF(0, 0));
        m_sidebarOffset = 0;
        m_sidebarEdge->setOpacity(0);
    }
    // The mouse-down monitor sees this window's clicks only.
    m_behaviour->watchWindow(window()->windowHandle());
    relayout();
    QWidget::showEvent(event);
    // The window opens with the focus on itself, not on a control: a key pressed before the
    // user went anywhere (Space, Return) does nothing, and the first Tab reaches the first
    // control. The search field takes focus only when asked.
    const QWidget *focus = window()->focusWidget();
    if (!focus || (focus != this && !isAncestorOf(focus)))
        setFocus(Qt::OtherFocusReason);
}

QList<QWidget *> BrowserRootView::tabChain() const
{
    // Reading order: the sidebar top to bottom, the toolbar leading to trailing, the
    // results, the detail pane. The brand list and the pane's sibling chips are one stop each;
    // arrows move within them.
    QList<QWidget *> chain;
    if (m_sidebar->isVisible())
        chain += m_brandKeys->collapse(Kit::tabStops(m_sidebar));
    chain += Kit::tabStops(m_toolbar, true);
    chain += Kit::tabStops(m_resultsColumn);
    if (m_selectedLens) {
        if (Kit::isTabStop(m_handle))
            chain.append(m_handle);
        // The close button, then the pane's own order.
        for (QWidget *w : Kit::tabStops(m_detailPane)) {
            if (!m_detail || !m_detail->isAncestorOf(w))
                chain.append(w);
        }
        if (m_detail)
            chain += m_detail->tabStops();
    }
    return chain;
}

bool BrowserRootView::focusNextPrevChild(bool next)
{
    const QList<QWidget *> chain = tabChain();
    QWidget *focus = QApplication::focusWidget();
    // The stop holding the focus: the focus widget or the nearest ancestor that is a stop (a
    // brand row stands for the whole list).
    qsizetype at = -1;
    for (QWidget *w = focus; w && w != this && at < 0; w = w->parentWidget()) {
        at = chain.indexOf(w);
        if (at < 0 && m_brandKeys->isMember(w))
            at = chain.indexOf(m_brandKeys->tabStop());
    }
    if (chain.isEmpty() || (at < 0 && focus != this))
        return QWidget::focusNextPrevChild(next);
    const qsizetype n = chain.size();
    // From the window itself: Tab to the first stop, Shift+Tab to the last.
    QWidget *target =
        at < 0 ? (next ? chain.first() : chain.last()) : chain.at((at + (next ? 1 : n - 1)) % n);
    target->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
    return true;
}

void BrowserRootView::hideEvent(QHideEvent *event)
{
    m_behaviour->watchWindow(nullptr);
    QWidget::hideEvent(event);
}

void BrowserRootView::sidebarPresentationChanged(bool animated)
{
    // Focus inside a sidebar that goes away moves to the control that brings it back, not to
    // wherever Qt's creation order leads once the sidebar is hidden.
    if (const QWidget *focus = QApplication::focusWidget();
        !m_behaviour->sidebarVisible() && focus && m_sidebar->isAncestorOf(focus))
        m_pinButton->setFocus(Qt::OtherFocusReason);
    // Pinned, the sidebar is a column: no shadow, and the row's rule stands for its edge.
    const QPointF target(m_behaviour->sidebarVisible() ? 0.0 : -double(sidebarWidth + 30),
                         m_behaviour->sidebarPinned() ? 0.0 : 1.0);
    if (animated && isVisible() && Kit::animationsEnabled()) {
        m_sidebarAnimation->animateTo(target);
    } else {
        m_sidebarAnimation->jumpTo(target);
        m_sidebarOffset = target.x();
        m_sidebarEdge->setOpacity(target.y());
    }
    relayout();
}

void BrowserRootView::resizeEvent(QResizeEvent *event)
{
    if (m_appeared && event->oldSize().width() >= 0)
        m_behaviour->windowWidthChanged(event->oldSize().width(), event->size().width());
    relayout();
    QWidget::resizeEvent(event);
}

void BrowserRootView::relayout()
{
    const Geometry g = currentGeometry();
    const int w = width();
    const int top = toolbarHeight;
    const int h = qMax(0, height() - top);
    m_toolbar->setGeometry(0, 0, w, top);

    const qreal p = qMax<qreal>(0, m_detailProgress);
    const int detailSpan = int(std::round(p * (g.detailWidth + 1)));
    const int resultsX = g.barWidth + 1;
    const int resultsWidth = qMax(0, w - resultsX - detailSpan);
    m_sidebarRule->setGeometry(g.barWidth, top, 1, h);
    m_resultsColumn->setGeometry(resultsX, top, resultsWidth, h);
    m_resultsTopRule->setGeometry(resultsX, top, resultsWidth, 1);
    m_corner->move(resultsX - 1, top);

    const int handleX = resultsX + resultsWidth;
    m_handleRule->setGeometry(handleX, top, 1, h);
    m_handle->setGeometry(handleX - 4, top, 9, h);
    m_detailPane->setGeometry(handleX + 1, top, g.detailWidth, h);
    m_detailTopRule->setGeometry(handleX + 1, top, g.detailWidth, 1);
    const QSize close = m_closeButton->sizeHint();
    m_closeButton->setGeometry(g.detailWidth - 16 - close.width(), 8, close.width(),
                               close.height());

    m_rail->setGeometry(0, top, railWidth, h);
    m_rail->setVisible(!sidebarPinned());
    const int sidebarX = int(std::round(m_sidebarOffset));
    m_sidebar->setGeometry(sidebarX, top, sidebarWidth, h);
    // Slid away, it is gone for Tab and screen readers too; it comes back as it slides in.
    m_sidebar->setVisible(sidebarX + sidebarWidth > 0);
    m_sidebarEdge->setGeometry(sidebarX + sidebarWidth - 1, top, 1 + SidebarEdge::shadowReach, h);
    m_sidebar->setAttribute(Qt::WA_TransparentForMouseEvents, !g.sidebarVisible);

    // Children that move or resize repaint what they cover and uncover; the view's own
    // fills lie under them, so nothing else needs painting here.
}

void BrowserRootView::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.fillRect(rect(), Kit::color(Color::Bg));
    const Geometry g = currentGeometry();
    // The toolbar and the sidebar's column (or the rail) share the popover colour.
    p.fillRect(QRect(0, 0, width(), toolbarHeight), Kit::color(Color::Pop));
    p.fillRect(QRect(0, toolbarHeight, g.barWidth, height() - toolbarHeight),
               Kit::color(Color::Pop));
}

} // namespace Optarium
