#include "Optarium/Browser/LensDetailView.h"

#include "Optarium/Browser/CoalescedCall.h"
#include "Optarium/Browser/KitLabel.h"
#include "Optarium/Store/CatalogStore.h"

#include "Optarium/Kit/CountBox.h"
#include "Optarium/Kit/FlowLayout.h"
#include "Optarium/Kit/Icons.h"
#include "Optarium/Kit/LinkOpener.h"
#include "Optarium/Kit/Painting.h"
#include "Optarium/Kit/Palette.h"
#include "Optarium/Kit/Pill.h"
#include "Optarium/Kit/Spring.h"
#include "Optarium/Kit/Typography.h"
#include "Optarium/Kit/ViewSettings.h"

#include <QAbstractButton>
#include <QBoxLayout>
#include <QEvent>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QTextLayout>
#include <QTimer>

#include <algorithm>
#include <cmath>

using namespace Qt::Literals::StringLiterals;
using Optarium::Kit::Color;
namespace Content = Optarium::LensDetailContent;

namespace Optarium {

namespace {

const QString notPublished = QStringLiteral("Not published");

QFont tracked(QFont font, qreal tracking)
{
    font.setLetterSpacing(QFont::AbsoluteSpacing, tracking);
    return font;
}

KitLabel *sectionTitle(const QString &text, QWidget *parent)
{
    auto *label = new KitLabel(text.toUpper(), Color::Fg3,
                               tracked(Kit::font(11.5, QFont::DemiBold), 0.8), parent);
    label->setAccessibleName(text);
    return label;
}

// Height of `text` wrapped into `width` with `font`.
qreal wrappedHeight(const QString &text, const QFont &font, qreal width)
{
    const QFontMetricsF fm(font);
    const QRectF r = fm.boundingRect(QRectF(0, 0, qMax<qreal>(1, width), 1e6),
                                     Qt::TextWordWrap | Qt::AlignLeft, text);
    return qMax(r.height(), fm.height());
}

// The four stat tiles in adaptive columns of at least 150, 8 apart.
class TileGrid final : public QWidget
{
public:
    explicit TileGrid(QWidget *parent) : QWidget(parent)
    {
        setObjectName(u"detailTiles"_s);
        QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
        policy.setHeightForWidth(true);
        setSizePolicy(policy);
    }

    void set(const QList<Content::Tile> &tiles)
    {
        if (tiles == m_tiles)
            return;
        m_tiles = tiles;
        QStringList spoken;
        for (const auto &tile : tiles)
            spoken.append(tile.label + u": "_s + tile.value);
        setAccessibleName(spoken.join(u", "_s));
        updateGeometry();
        update();
    }
    const QList<Content::Tile> &tiles() const { return m_tiles; }

    static int columns(int width) { return qMax(1, (width + 8) / (150 + 8)); }
    static qreal tileHeight()
    {
        return 10 + QFontMetricsF(Kit::font(11.5)).height() + 3 +
               QFontMetricsF(Kit::monoFont(17, QFont::Bold)).height() + 10;
    }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override
    {
        const int cols = columns(width);
        const int rows = int((m_tiles.size() + cols - 1) / cols);
        return int(std::ceil(rows * tileHeight() + (rows - 1) * 8));
    }
    QSize sizeHint() const override { return QSize(320, heightForWidth(320)); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const int cols = columns(width());
        const qreal w = (width() - (cols - 1) * 8.0) / cols;
        const qreal h = tileHeight();
        const QFont labelFont = Kit::font(11.5);
        for (qsizetype i = 0; i < m_tiles.size(); ++i) {
            const auto &tile = m_tiles.at(i);
            const QRectF r((i % cols) * (w + 8), (i / cols) * (h + 8), w, h);
            Kit::paintRoundedBox(p, r, 10, Kit::color(Color::Card), Kit::color(Color::Border));
            const QRectF inner = r.adjusted(12, 10, -12, -10);
            p.setFont(labelFont);
            p.setPen(Kit::color(Kit::specLabelColor(tile.label).value_or(Color::Fg3)));
            const QFontMetricsF lf(labelFont);
            p.drawText(QRectF(inner.left(), inner.top(), inner.width(), lf.height()),
                       Qt::AlignLeft | Qt::AlignVCenter,
                       lf.elidedText(tile.label, Qt::ElideRight, inner.width()));
            // One line; shrinks down to 0.7 of its size before it truncates.
            QFont valueFont = Kit::monoFont(17, QFont::Bold);
            const qreal natural = QFontMetricsF(valueFont).horizontalAdvance(tile.value);
            if (natural > inner.width() && natural > 0)
                valueFont.setPixelSize(
                    qMax(12, int(std::floor(17 * qMax(0.7, inner.width() / natural)))));
            const QFontMetricsF vf(valueFont);
            p.setFont(valueFont);
            p.setPen(Kit::color(Color::Fg));
            p.drawText(QRectF(inner.left(), inner.top() + lf.height() + 3, inner.width(),
                              QFontMetricsF(Kit::monoFont(17, QFont::Bold)).height()),
                       Qt::AlignLeft | Qt::AlignVCenter,
                       vf.elidedText(tile.value, Qt::ElideRight, inner.width()));
        }
    }

private:
    QList<Content::Tile> m_tiles;
};

class SiblingChip final : public QAbstractButton
{
public:
    explicit SiblingChip(QWidget *parent) : QAbstractButton(parent)
    {
        setFocusPolicy(Qt::TabFocus);
        setCursor(Qt::PointingHandCursor);
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    }

    static QFont chipFont() { return Kit::monoFont(13, QFont::Medium); }

    void set(const QString &lensId, const QString &label, bool current)
    {
        m_lensId = lensId;
        m_current = current;
        setObjectName(u"siblingChip:"_s + lensId);
        // Kept apart from the button's text, where an "&" from the catalog would make a
        // keyboard shortcut.
        if (label != m_label) {
            m_label = label;
            setAccessibleName(label);
            updateGeometry();
        }
        setAccessibleDescription(current ? tr("Shown") : QString());
        update();
    }
    const QString &lensId() const { return m_lensId; }
    const QString &label() const { return m_label; }
    bool isCurrent() const { return m_current; }

    QSize sizeHint() const override
    {
        const QFontMetricsF fm(chipFont());
        return QSize(int(std::ceil(fm.horizontalAdvance(m_label))) + 20,
                     int(std::ceil(fm.height())) + 12);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        Kit::paintRoundedBox(p, rect(), 7, Kit::color(m_current ? Color::Sel : Color::Card),
                             m_current ? Kit::color(Color::Indigo, 0.6)
                                       : Kit::color(Color::Border));
        p.setFont(chipFont());
        p.setPen(Kit::color(m_current ? Color::Primary : Color::Fg));
        p.drawText(rect(), Qt::AlignCenter, m_label);
        if (hasFocus())
            Kit::paintRoundedBox(p, rect(), 7, QColor(), Kit::color(Color::Indigo));
    }

private:
    QString m_lensId;
    QString m_label;
    bool m_current = false;
};

// One row of the lens data: the label, and the value (wrapping, right-aligned) or "Not
// published"; a divider under every row but the last.
class SpecRowWidget final : public QWidget
{
public:
    explicit SpecRowWidget(QWidget *parent) : QWidget(parent)
    {
        QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
        policy.setHeightForWidth(true);
        setSizePolicy(policy);
    }

    static QFont labelFont() { return Kit::font(14); }
    static QFont valueFont() { return Kit::monoFont(13); }
    static QFont missingFont()
    {
        QFont f = Kit::font(13);
        f.setItalic(true);
        return f;
    }

    void set(const Content::SpecRow &row, bool last)
    {
        if (row == m_row && last == m_last)
            return;
        m_row = row;
        m_last = last;
        setObjectName(u"specRow:"_s + row.label);
        setAccessibleName(row.label + u": "_s + row.value.value_or(notPublished));
        updateGeometry();
        update();
    }
    const Content::SpecRow &row() const { return m_row; }

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override
    {
        const QRectF value = valueRect(width);
        return int(std::ceil(10 + qMax(QFontMetricsF(labelFont()).height(), value.height()) +
                             10 + (m_last ? 0 : 1)));
    }
    QSize sizeHint() const override { return QSize(300, heightForWidth(300)); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        const QFontMetricsF lf(labelFont());
        p.setFont(labelFont());
        p.setPen(Kit::color(Kit::specLabelColor(m_row.label).value_or(Color::Fg2)));
        p.drawText(QPointF(14, 10 + lf.ascent()), m_row.label);
        const QRectF value = valueRect(width());
        if (m_row.value) {
            p.setFont(valueFont());
            p.setPen(Kit::color(Color::Fg));
            // Aligned with the label's first baseline.
            const qreal shift = lf.ascent() - QFontMetricsF(valueFont()).ascent();
            p.drawText(value.translated(0, shift), Qt::AlignRight | Qt::TextWordWrap,
                       *m_row.value);
        } else {
            p.setFont(missingFont());
            p.setPen(Kit::color(Color::Fg3));
            const qreal shift = lf.ascent() - QFontMetricsF(missingFont()).ascent();
            p.drawText(value.translated(0, shift), Qt::AlignRight, notPublished);
        }
        if (!m_last)
            p.fillRect(QRectF(14, height() - 1, width() - 14, 1), Kit::color(Color::Muted));
    }

private:
    QRectF valueRect(int width) const
    {
        const qreal labelWidth = QFontMetricsF(labelFont()).horizontalAdvance(m_row.label);
        const qreal left = 14 + labelWidth + 12 + 8;
        const qreal available = qMax<qreal>(40, width - 14 - left);
        const QFont font = m_row.value ? valueFont() : missingFont();
        const QString text = m_row.value.value_or(notPublished);
        const qreal natural = QFontMetricsF(font).horizontalAdvance(text);
        const qreal w = qMin(natural + 1, available);
        return QRectF(width - 14 - w, 10, w, wrappedHeight(text, font, w));
    }

    Content::SpecRow m_row;
    bool m_last = false;
};

// The rounded card behind the rows of lens data.
class SpecCard final : public QWidget
{
public:
    explicit SpecCard(QWidget *parent) : QWidget(parent)
    {
        setObjectName(u"specCard"_s);
        auto *column = new QVBoxLayout(this);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(0);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        Kit::paintRoundedBox(p, rect(), 12, Kit::color(Color::Card), Kit::color(Color::Border));
    }
};

class SourceCardButton final : public QAbstractButton
{
public:
    explicit SourceCardButton(QWidget *parent) : QAbstractButton(parent)
    {
        setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
        connect(this, &QAbstractButton::clicked, this, [this] {
            if (m_card.url)
                Kit::openLink(*m_card.url);
        });
    }

    void set(const QString &sourceId, const Content::SourceCard &card)
    {
        setObjectName(u"sourceCard:"_s + sourceId);
        if (card == m_card)
            return;
        m_card = card;
        setAccessibleName(card.title);
        setAccessibleDescription(card.host ? card.subtitle + u", "_s + tr("Open") : card.subtitle);
        setEnabled(card.url.has_value());
        setCursor(card.url ? Qt::PointingHandCursor : Qt::ArrowCursor);
        setFocusPolicy(card.url ? Qt::TabFocus : Qt::NoFocus);
        setToolTip(card.url ? card.url->toDisplayString() : QString());
        update();
    }
    const Content::SourceCard &card() const { return m_card; }

    QSize sizeHint() const override
    {
        const qreal text = QFontMetricsF(Kit::font(14, QFont::DemiBold)).height() + 2 +
                           QFontMetricsF(Kit::font(12)).height();
        return QSize(300, int(std::ceil(qMax<qreal>(34, text) + 20)));
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF r(rect());
        Kit::paintRoundedBox(p, r, 10, Kit::color(Color::Card), Kit::color(Color::Border));
        const QRectF icon(10, (r.height() - 34) / 2, 34, 34);
        Kit::paintRoundedBox(p, icon, 8, Kit::color(Color::Sel), QColor());
        const qreal side = Kit::symbolSide(15);
        Kit::paintIcon(p, QRectF(icon.center().x() - side / 2, icon.center().y() - side / 2, side,
                                 side),
                       m_card.document ? u"doc.text"_s : u"globe"_s, Kit::color(Color::Indigo));

        qreal right = r.width() - 10;
        if (m_card.host) {
            const QFont openFont = Kit::monoFont(12, QFont::Medium);
            const QFontMetricsF of(openFont);
            const qreal arrow = Kit::symbolSide(12);
            const QString open = tr("Open");
            const qreal w = of.horizontalAdvance(open) + 3 + arrow;
            const qreal x = right - w;
            p.setFont(openFont);
            p.setPen(Kit::color(Color::Indigo));
            p.drawText(QRectF(x, 0, of.horizontalAdvance(open), r.height()),
                       Qt::AlignLeft | Qt::AlignVCenter, open);
            Kit::paintIcon(p, QRectF(right - arrow, (r.height() - arrow) / 2, arrow, arrow),
                           u"arrow.up.right"_s, Kit::color(Color::Indigo), QFont::Medium);
            right = x - 12;
        }
        const qreal left = icon.right() + 12;
        const QFont titleFont = Kit::font(14, QFont::DemiBold);
        const QFont subtitleFont = Kit::font(12);
        const QFontMetricsF tf(titleFont), sf(subtitleFont);
        const qreal top = (r.height() - (tf.height() + 2 + sf.height())) / 2;
        const qreal w = qMax<qreal>(0, right - left);
        p.setFont(titleFont);
        p.setPen(Kit::color(Color::Fg));
        p.drawText(QPointF(left, top + tf.ascent()),
                   tf.elidedText(m_card.title, Qt::ElideRight, w));
        p.setFont(subtitleFont);
        p.setPen(Kit::color(Color::Fg3));
        p.drawText(QPointF(left, top + tf.height() + 2 + sf.ascent()),
                   sf.elidedText(m_card.subtitle, Qt::ElideRight, w));
        if (hasFocus())
            Kit::paintRoundedBox(p, r, 10, QColor(), Kit::color(Color::Indigo));
    }

private:
    Content::SourceCard m_card;
};

// The compact header shown once the page is scrolled down: series name, focal (or name) in
// a count box, aperture, and the optics pill at the trailing end, clear of the close button.
class StickyHeader final : public QWidget
{
public:
    explicit StickyHeader(QWidget *parent) : QWidget(parent)
    {
        setObjectName(u"stickyLensHeader"_s);
    }

    static QFont seriesFont() { return Kit::monoFont(14, QFont::Bold); }
    static QFont apertureFont() { return Kit::monoFont(11.5); }

    void set(const LensCore::Lens &lens)
    {
        m_series = lens.seriesName();
        m_focal = Content::focalOrName(lens);
        m_aperture = lens.apertureText();
        m_pill = Content::pillText(lens);
        m_kind = lens.isAnamorphic() ? Kit::Pill::Kind::Ana : Kit::Pill::Kind::Sph;
        setAccessibleName(Content::title(lens));
        update();
    }

    QSize sizeHint() const override
    {
        const qreal content = std::max({QFontMetricsF(seriesFont()).height(),
                                    qreal(Kit::CountBox::sizeFor(m_focal).height()),
                                    qreal(Kit::Pill::sizeFor(m_pill, false).height())});
        return QSize(300, int(std::ceil(9 + content + 9 + 1)));
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.fillRect(rect(), Kit::color(Color::Bg));
        const qreal rowHeight = height() - 1;
        const qreal mid = rowHeight / 2;
        const QSizeF pill = Kit::Pill::sizeFor(m_pill, false);
        const qreal pillX = width() - 50 - pill.width();
        Kit::Pill::paint(p, QRectF(QPointF(pillX, mid - pill.height() / 2), pill), m_pill, m_kind,
                         false);

        // The series name gives way first.
        const QSizeF box = Kit::CountBox::sizeFor(m_focal);
        const QFontMetricsF sf(seriesFont()), af(apertureFont());
        const qreal apertureWidth = m_aperture.isEmpty() ? 0 : 8 + af.horizontalAdvance(m_aperture);
        const qreal room = pillX - 4 - 16 - 8 - box.width() - apertureWidth;
        const QString series = sf.elidedText(m_series, Qt::ElideRight, qMax<qreal>(0, room));
        qreal x = 16;
        p.setFont(seriesFont());
        p.setPen(Kit::color(Color::Fg));
        p.drawText(QRectF(x, 0, sf.horizontalAdvance(series) + 1, rowHeight),
                   Qt::AlignLeft | Qt::AlignVCenter, series);
        x += sf.horizontalAdvance(series) + 8;
        Kit::CountBox::paint(p, QRectF(QPointF(x, mid - box.height() / 2), box), m_focal);
        x += box.width();
        if (!m_aperture.isEmpty()) {
            p.setFont(apertureFont());
            p.setPen(Kit::color(Color::Fg3));
            p.drawText(QRectF(x + 8, 0, af.horizontalAdvance(m_aperture) + 1, rowHeight),
                       Qt::AlignLeft | Qt::AlignVCenter, m_aperture);
        }
        p.fillRect(QRectF(0, height() - 1, width(), 1), Kit::color(Color::Border, 0.55));
    }

private:
    QString m_series;
    QString m_focal;
    QString m_aperture;
    QString m_pill;
    Kit::Pill::Kind m_kind = Kit::Pill::Kind::Sph;
};

// "Lens not found".
class NotFound final : public QWidget
{
public:
    explicit NotFound(QWidget *parent) : QWidget(parent)
    {
        setObjectName(u"lensNotFound"_s);
        setAccessibleName(tr("Lens not found"));
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const qreal side = 40;
        const QFont font = Kit::font(17, QFont::Bold);
        const qreal textHeight = QFontMetricsF(font).height();
        const qreal top = (height() - side - 12 - textHeight) / 2;
        Kit::paintIcon(p, QRectF((width() - side) / 2, top, side, side),
                       u"camera.metering.unknown"_s, Kit::color(Color::Fg3));
        p.setFont(font);
        p.setPen(Kit::color(Color::Fg2));
        p.drawText(QRectF(0, top + side + 12, width(), textHeight), Qt::AlignCenter,
                   tr("Lens not found"));
    }
};

} // namespace

struct LensDetailView::Private
{
    QWidget *page = nullptr;
    KitLabel *brand = nullptr;
    KitLabel *title = nullptr;
    KitLabel *variant = nullptr;
    TileGrid *tiles = nullptr;
    QWidget *siblingBlock = nullptr;
    QWidget *siblingFlow = nullptr;
    QList<SiblingChip *> chips;
    QList<SpecRowWidget *> specRows;
    QWidget *sourceBlock = nullptr;
    QVBoxLayout *sourceList = nullptr;
    QList<SourceCardButton *> sources;
    StickyHeader *sticky = nullptr;
    NotFound *notFound = nullptr;
    Kit::EaseAnimation *stickyAnimation = nullptr;
    qreal stickyProgress = 0;
    std::unique_ptr<CoalescedCall> renderCall;
};

LensDetailView::LensDetailView(CatalogStore *store, Kit::ViewSettings *settings,
                               const QString &lensId, QWidget *parent)
    : QWidget(parent)
    , d(std::make_unique<Private>())
    , m_store(store)
    , m_settings(settings)
    , m_currentId(lensId)
    , m_scroll(new QScrollArea(this))
{
    setObjectName(u"lensDetailView"_s);
    d->renderCall = std::make_unique<CoalescedCall>(this, [this] { render(); });
    m_scroll->setObjectName(u"detailScroll"_s);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setWidgetResizable(true);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->viewport()->setAutoFillBackground(false);

    auto *page = new QWidget;
    d->page = page;
    page->setObjectName(u"detailPage"_s);
    auto *column = new QVBoxLayout(page);
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(18);

    auto *header = new QVBoxLayout;
    header->setSpacing(4);
    d->brand = new KitLabel(QString(), Color::Indigo, tracked(Kit::font(12, QFont::DemiBold), 0.8),
                            page);
    d->brand->setObjectName(u"detailBrand"_s);
    d->title = new KitLabel(QString(), Color::Fg, Kit::monoFont(24, QFont::Bold), page);
    d->title->setObjectName(u"detailTitle"_s);
    d->title->setWordWrap(true);
    d->variant = new KitLabel(QString(), Color::Fg2, Kit::font(14), page);
    d->variant->setObjectName(u"detailVariant"_s);
    d->variant->setWordWrap(true);
    header->addWidget(d->brand);
    header->addWidget(d->title);
    header->addWidget(d->variant);
    column->addLayout(header);

    d->tiles = new TileGrid(page);
    column->addWidget(d->tiles);

    const auto block = [&](const QString &title, const QString &name) {
        auto *w = new QWidget(page);
        w->setObjectName(name);
        auto *l = new QVBoxLayout(w);
        l->setContentsMargins(0, 0, 0, 0);
        // The section title sits 8 closer to what follows than the column spacing.
        l->setSpacing(10);
        l->addWidget(sectionTitle(title, w));
        column->addWidget(w);
        return std::pair(w, l);
    };
    auto [siblings, siblingLayout] = block(tr("In this series"), u"siblingSection"_s);
    d->siblingBlock = siblings;
    d->siblingFlow = new QWidget(siblings);
    d->siblingFlow->setObjectName(u"siblingChips"_s);
    auto *flow = new Kit::FlowLayout(6, d->siblingFlow);
    flow->setContentsMargins(0, 0, 0, 0);
    siblingLayout->addWidget(d->siblingFlow);

    auto [specs, specLayout] = block(tr("Specifications"), u"specSection"_s);
    auto *card = new SpecCard(specs);
    for (int i = 0; i < 15; ++i) {
        auto *row = new SpecRowWidget(card);
        d->specRows.append(row);
        card->layout()->addWidget(row);
    }
    specLayout->addWidget(card);

    auto [sources, sourceLayout] = block(tr("Sources"), u"sourceSection"_s);
    d->sourceBlock = sources;
    d->sourceList = new QVBoxLayout;
    d->sourceList->setSpacing(8);
    sourceLayout->addLayout(d->sourceList);
    column->addStretch(1);

    m_scroll->setWidget(page);
    page->setAutoFillBackground(false);

    d->notFound = new NotFound(this);
    d->notFound->hide();
    d->sticky = new StickyHeader(this);
    d->sticky->hide();
    d->stickyAnimation = new Kit::EaseAnimation(180, this);
    d->stickyAnimation->jumpTo(0.0);
    connect(d->stickyAnimation, &QVariantAnimation::valueChanged, this,
            [this](const QVariant &v) {
                d->stickyProgress = v.toReal();
                placeSticky();
            });

    connect(m_scroll->verticalScrollBar(), &QScrollBar::valueChanged, this,
            &LensDetailView::updateScrolled);
    connect(store, &CatalogStore::byIDChanged, this, &LensDetailView::scheduleRender);
    connect(store, &CatalogStore::bySeriesChanged, this, &LensDetailView::scheduleRender);
    connect(store, &CatalogStore::sourcesChanged, this, &LensDetailView::scheduleRender);
    if (settings) {
        connect(settings, &Kit::ViewSettings::changed, this, [this](const QString &key) {
            if (key == u"unitDist"_s || key == u"unitWeight"_s || key == u"unitDim"_s)
                render();
        });
    }
    render();
}

LensDetailView::~LensDetailView() = default;

Content::Units LensDetailView::units() const
{
    Content::Units units;
    if (m_settings) {
        units.dist = m_settings->string(u"unitDist"_s, units.dist);
        units.weight = m_settings->string(u"unitWeight"_s, units.weight);
        units.dim = m_settings->string(u"unitDim"_s, units.dim);
    }
    return units;
}

void LensDetailView::showLens(const QString &lensId)
{
    m_currentId = lensId;
    render();
    m_scroll->verticalScrollBar()->setValue(0);
    m_scrolled = false;
    d->stickyAnimation->jumpTo(0.0);
    d->stickyProgress = 0;
    placeSticky();
}

void LensDetailView::setCurrentId(const QString &lensId)
{
    m_currentId = lensId;
    render();
}

void LensDetailView::scheduleRender()
{
    d->renderCall->schedule();
}

void LensDetailView::render()
{
    d->renderCall->cancel();
    const LensCore::LensPtr lens = m_store->byID().value(m_currentId);
    m_scroll->setVisible(bool(lens));
    d->notFound->setVisible(!lens);
    if (!lens) {
        d->sticky->hide();
        if (!m_title.isEmpty()) {
            m_title.clear();
            Q_EMIT navigationTitleChanged(m_title);
        }
        return;
    }
    const LensCore::Lens &l = *lens;
    const Content::Units u = units();

    d->brand->setText(l.brandName().toUpper());
    d->brand->setAccessibleName(l.brandName());
    d->title->setText(Content::title(l));
    const QString variant = l.d().variant.value_or(QString());
    d->variant->setText(variant);
    d->variant->setVisible(!variant.isEmpty());
    d->tiles->set(Content::tiles(l, u));

    const CatalogStore::LensList siblings =
        m_store->bySeries().value(l.d().seriesKey, CatalogStore::LensList{lens});
    d->siblingBlock->setVisible(siblings.size() >= 2);
    if (siblings.size() >= 2) {
        while (d->chips.size() < siblings.size()) {
            auto *chip = new SiblingChip(d->siblingFlow);
            d->siblingFlow->layout()->addWidget(chip);
            connect(chip, &QAbstractButton::clicked, this,
                    [this, chip] { setCurrentId(chip->lensId()); });
            d->chips.append(chip);
        }
        for (qsizetype i = 0; i < d->chips.size(); ++i) {
            SiblingChip *chip = d->chips.at(i);
            const bool used = i < siblings.size();
            if (used) {
                const LensCore::Lens &s = *siblings.at(i);
                chip->set(s.id(), Content::siblingText(s), s.id() == l.id());
            }
            chip->setVisible(used);
        }
    }

    const QList<Content::SpecRow> rows = Content::specRows(l, u);
    for (qsizetype i = 0; i < rows.size() && i < d->specRows.size(); ++i)
        d->specRows.at(i)->set(rows.at(i), i + 1 == rows.size());

    const QStringList ids = Content::sourceIds(l);
    d->sourceBlock->setVisible(!ids.isEmpty());
    qsizetype used = 0;
    for (const QString &id : ids) {
        const auto source = m_store->sources().constFind(id);
        if (source == m_store->sources().cend())
            continue;
        if (used == d->sources.size()) {
            auto *button = new SourceCardButton(d->sourceBlock);
            d->sourceList->addWidget(button);
            d->sources.append(button);
        }
        SourceCardButton *button = d->sources.at(used++);
        button->set(id, Content::sourceCard(*source));
        button->show();
    }
    for (qsizetype i = used; i < d->sources.size(); ++i)
        d->sources.at(i)->hide();

    d->sticky->set(l);
    placeSticky();
    const QString title = Content::title(l);
    if (title != m_title) {
        m_title = title;
        Q_EMIT navigationTitleChanged(m_title);
    }
}

void LensDetailView::updateScrolled()
{
    const bool scrolled = m_scroll->verticalScrollBar()->value() > stickyThreshold;
    if (scrolled == m_scrolled)
        return;
    m_scrolled = scrolled;
    d->stickyAnimation->animateTo(scrolled ? 1.0 : 0.0);
}

void LensDetailView::placeSticky()
{
    const bool found = m_store->byID().contains(m_currentId);
    const int h = d->sticky->sizeHint().height();
    d->sticky->setVisible(found && d->stickyProgress > 0.001);
    d->sticky->setGeometry(0, int(std::round(-h * (1 - d->stickyProgress))), width(), h);
    d->sticky->raise();
}

void LensDetailView::resizeEvent(QResizeEvent *event)
{
    m_scroll->setGeometry(rect());
    d->notFound->setGeometry(rect());
    placeSticky();
    QWidget::resizeEvent(event);
}

void LensDetailView::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.fillRect(rect(), Kit::color(Color::Bg));
}

} // namespace Optarium
