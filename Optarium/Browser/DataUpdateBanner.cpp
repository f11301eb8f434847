/*
 * Builds and paints the card that summarises a catalog update. The constructor lays out the fixed
 * parts once: icon, title row, chip row, total and close button. setNotice() then fills them,
 * turning the notice into chip texts and colours through chips() and reusing the chip labels from
 * earlier notices. The small widgets look up their colours while painting, so a palette change
 * needs no rebuilt content.
 */
#include "Optarium/Browser/DataUpdateBanner.h"

#include "Optarium/Browser/KitLabel.h"
#include "Optarium/Kit/AccessibleRole.h"

#include "Optarium/Kit/FlowLayout.h"
#include "Optarium/Kit/IconPressButton.h"
#include "Optarium/Kit/Icons.h"
#include "Optarium/Kit/Painting.h"
#include "Optarium/Kit/Spring.h"
#include "Optarium/Kit/Typography.h"

#include <QBoxLayout>
#include <QEvent>
#include <QLabel>
#include <QPainter>

#include <cmath>

using namespace Qt::Literals::StringLiterals;
using Optarium::Kit::Color;

namespace Optarium {

namespace {

// Text on a tinted and/or outlined rounded rectangle, sized to its text; narrowed, the text
// is elided at its end.
class TagLabel final : public QWidget
{
public:
    TagLabel(QFont font, QMargins padding, qreal radius, QWidget *parent)
        : QWidget(parent), m_font(std::move(font)), m_padding(padding), m_radius(radius)
    {
        // The size hint is the preferred size in both directions, so set() has to call
        // updateGeometry() whenever the text may have changed.
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    }

    // The one colour serves text, fill and outline; the two opacities choose the look. The version
    // badge passes 0 and 0.6 for an outline without a tint, the chips 0.12 and 0 for a tint
    // without an outline.
    void set(const QString &text, Color color, qreal fillOpacity, qreal borderOpacity)
    {
        m_text = text;
        m_color = color;
        m_fillOpacity = fillOpacity;
        m_borderOpacity = borderOpacity;
        Kit::setSpokenName(this, text);
        updateGeometry();
        update();
    }

    QString text() const { return m_text; }

    QSize sizeHint() const override
    {
        // Rounded up to whole pixels so that a fractional text width is not cut: a text 41.2 wide
        // with 7 of padding on both sides asks for 42 + 14 = 56.
        const QFontMetricsF fm(m_font);
        return QSize(int(std::ceil(fm.horizontalAdvance(m_text))) + m_padding.left() +
                         m_padding.right(),
                     int(std::ceil(fm.height())) + m_padding.top() + m_padding.bottom());
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // An opacity of 0 passes an invalid colour, meaning that part is absent, rather than a
        // fully transparent one.
        Kit::paintRoundedBox(p, rect(), m_radius,
                             m_fillOpacity > 0 ? Kit::color(m_color, m_fillOpacity) : QColor(),
                             m_borderOpacity > 0 ? Kit::color(m_color, m_borderOpacity) : QColor());
        p.setFont(m_font);
        p.setPen(Kit::color(m_color));
        // Narrowed by the flow layout to its line, the text keeps its start and ends with an
        // ellipsis. Half a point of slack so a text measured to fit is not elided by rounding.
        const QRectF box = QRectF(rect()).marginsRemoved(m_padding);
        const QString shown =
            QFontMetricsF(m_font).elidedText(m_text, Qt::ElideRight, box.width() + 0.5);
        p.drawText(box, Qt::AlignLeft | Qt::AlignVCenter, shown);
    }

    void changeEvent(QEvent *event) override
    {
        if (event->type() == QEvent::PaletteChange)
            update();
        QWidget::changeEvent(event);
    }

private:
    QFont m_font;
    QMargins m_padding;
    qreal m_radius;
    QString m_text;
    Color m_color = Color::Fg;
    qreal m_fillOpacity = 0;
    qreal m_borderOpacity = 0;
};

// The round close button: "xmark" on a clear circle that fills on hover.
class BannerCloseButton final : public Kit::IconPressButton
{
public:
    explicit BannerCloseButton(QWidget *parent)
        : Kit::IconPressButton(u"xmark"_s, 10, parent),
          m_animation(new Kit::SpringAnimation(Kit::Spring{0.2, 0.85}, this))
    {
        setSymbolWeight(QFont::Bold);
        setFrameSize(QSize(22, 22));
        connect(m_animation, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) {
            m_hover = v.toReal();
            update();
        });
    }

protected:
    void paintLabel(QPainter &painter, const QRectF &rect) override
    {
        // The 1-wide outline is centred on its path, so half a pixel of inset keeps the stroke
        // inside the 22 by 22 frame.
        const QRectF circle = rect.adjusted(0.5, 0.5, -0.5, -0.5);
        painter.setPen(QPen(Kit::color(Color::Border), 1));
        // The test covers values at or below 0 and qMin() those above 1, so the opacity handed to
        // the palette stays within 0..1 even if the spring overshoots.
        painter.setBrush(m_hover > 0 ? QBrush(Kit::color(Color::Muted, qMin<qreal>(1, m_hover)))
                                     : Qt::NoBrush);
        painter.drawEllipse(circle);
        paintSymbol(
            painter, rect,
            Kit::mix(Kit::color(Color::Fg2), Kit::color(Color::Fg), qBound<qreal>(0, m_hover, 1)));
    }
    void enterEvent(QEnterEvent *event) override
    {
        m_animation->animateTo(1.0);
        Kit::IconPressButton::enterEvent(event);
    }
    void leaveEvent(QEvent *event) override
    {
        m_animation->animateTo(0.0);
        Kit::IconPressButton::leaveEvent(event);
    }

private:
    Kit::SpringAnimation *m_animation;
    qreal m_hover = 0;
};

// The symbol in its tinted circle.
class BannerIcon final : public QWidget
{
public:
    explicit BannerIcon(QWidget *parent) : QWidget(parent) { setFixedSize(30, 30); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(Kit::color(Color::Indigo, 0.14));
        p.drawEllipse(QRectF(rect()));
        const qreal side = Kit::symbolSide(14);
        // Centres the symbol in the fixed 30 by 30 circle: a side of 16, for example, leaves 7 on
        // each edge.
        Kit::paintIcon(p, QRectF((30 - side) / 2, (30 - side) / 2, side, side),
                       u"arrow.triangle.2.circlepath"_s, Kit::color(Color::Indigo),
                       QFont::DemiBold);
    }
};

QString lensWord(qint64 n)
{
    return n == 1 ? u"lens"_s : u"lenses"_s;
}

} // namespace

// A count of zero or less adds no chip, so a notice without changes gives an empty list, and
// setNotice() hides the chip row. With US English grouping, 1200 added lenses, 2 added series and
// 5 new brands give "+1,200 lenses", "+2 series", three "new brand: " chips and "+2 more brands".
QList<DataUpdateBanner::Chip> DataUpdateBanner::chips(const LensCore::DataUpdateNotice &n,
                                                      const QLocale &locale)
{
    QList<Chip> out;
    const auto grouped = [&](qint64 v) { return locale.toString(v); };
    if (n.lensesAdded > 0)
        out.append(
            {u"+"_s + grouped(n.lensesAdded) + u' ' + lensWord(n.lensesAdded), Color::Indigo});
    if (n.seriesAdded > 0)
        out.append({u"+"_s + QString::number(n.seriesAdded) + u" series"_s, Color::Indigo});
    // At most three brands are named, in the notice's order; the chip after them counts the rest.
    for (qsizetype i = 0; i < qMin<qsizetype>(3, n.newBrands.size()); ++i)
        out.append({u"new brand: "_s + n.newBrands.at(i), Color::Indigo});
    if (n.newBrands.size() > 3)
        out.append(
            {u"+"_s + QString::number(n.newBrands.size() - 3) + u" more brands"_s, Color::Indigo});
    if (n.lensesChanged > 0)
        out.append({grouped(n.lensesChanged) + u" updated"_s, Color::SphMark});
    // U+2212 is the true minus sign, which matches the plus sign in width better than a hyphen
    // does.
    if (n.lensesRemoved > 0)
        out.append({QChar(0x2212) + grouped(n.lensesRemoved) + u' ' + lensWord(n.lensesRemoved),
                    Color::Fg3});
    if (n.seriesRemoved > 0)
        out.append({QChar(0x2212) + QString::number(n.seriesRemoved) + u" series"_s, Color::Fg3});
    return out;
}

QString DataUpdateBanner::totalText(const LensCore::DataUpdateNotice &notice, const QLocale &locale)
{
    return locale.toString(notice.totalLenses) + u" lenses in the catalog now"_s;
}

DataUpdateBanner::DataUpdateBanner(QWidget *parent)
    : QWidget(parent),
      m_title(new KitLabel(tr("Catalog updated"), Color::Fg, Kit::font(13, QFont::DemiBold), this)),
      m_versionBadge(
          new TagLabel(Kit::monoFont(11, QFont::DemiBold), QMargins(6, 1, 6, 1), 4, this)),
      m_date(new KitLabel(QString(), Color::Fg3, Kit::monoFont(11), this)),
      m_chips(new QWidget(this)),
      m_total(new KitLabel(QString(), Color::Fg3, Kit::monoFont(11), this))
{
    setObjectName(u"dataUpdateBanner"_s);
    setAccessibleName(tr("Catalog updated"));
    m_date->setObjectName(u"bannerDate"_s);
    m_total->setObjectName(u"bannerTotal"_s);
    m_versionBadge->setObjectName(u"bannerVersion"_s);
    // Stays hidden until setNotice() brings a version, as an empty badge would still take up its
    // padding and spacing.
    m_versionBadge->hide();

    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(12, 12, 12, 12);
    row->setSpacing(12);
    row->addWidget(new BannerIcon(this), 0, Qt::AlignTop);

    auto *column = new QVBoxLayout;
    column->setSpacing(7);
    auto *titleRow = new QHBoxLayout;
    titleRow->setSpacing(8);
    titleRow->addWidget(m_title);
    titleRow->addWidget(m_versionBadge);
    titleRow->addWidget(m_date);
    titleRow->addStretch(1);
    column->addLayout(titleRow);
    m_chips->setObjectName(u"bannerChips"_s);
    // Constructed with m_chips as its parent, the flow layout becomes that widget's layout; the
    // next line and setNotice() reach it through layout().
    new Kit::FlowLayout(6, m_chips);
    m_chips->layout()->setContentsMargins(0, 0, 0, 0);
    column->addWidget(m_chips);
    column->addWidget(m_total);
    row->addLayout(column, 1);
    row->addSpacing(8);

    auto *close = new BannerCloseButton(this);
    close->setObjectName(u"bannerCloseButton"_s);
    close->setAccessibleName(tr("Close"));
    close->setToolTip(tr("Close"));
    // The click is just passed on: the banner neither hides itself nor clears its notice.
    connect(close, &QAbstractButton::clicked, this, &DataUpdateBanner::closeRequested);
    row->addWidget(close, 0, Qt::AlignTop);
}

// May be called repeatedly; what an earlier notice showed is either overwritten or hidden.
void DataUpdateBanner::setNotice(const LensCore::DataUpdateNotice &notice)
{
    m_notice = notice;
    // The member is a plain QWidget pointer because TagLabel is local to this source file. The
    // cast holds as long as the constructor creates the badge as a TagLabel.
    auto *badge = static_cast<TagLabel *>(m_versionBadge);
    badge->setVisible(notice.version.has_value());
    if (notice.version)
        badge->set(*notice.version, Color::Indigo, 0, 0.6);
    m_date->setVisible(notice.date.has_value());
    m_date->setText(notice.date.value_or(QString()));

    const QList<Chip> list = chips(notice);
    auto *flow = m_chips->layout();
    // The pool of labels grows to the longest list so far and never shrinks. After a notice with 4
    // chips, one with 2 creates nothing, rewrites the first two labels and hides the other two.
    while (m_chipLabels.size() < list.size()) {
        auto *label =
            new TagLabel(Kit::monoFont(11, QFont::Medium), QMargins(7, 3, 7, 3), 5, m_chips);
        flow->addWidget(label);
        m_chipLabels.append(label);
    }
    for (qsizetype i = 0; i < m_chipLabels.size(); ++i) {
        // Valid because the loop above appends nothing but TagLabels to m_chipLabels.
        auto *label = static_cast<TagLabel *>(m_chipLabels.at(i));
        // Also needed for new labels: a child added to a parent that is already visible stays
        // hidden until it is shown explicitly.
        label->setVisible(i < list.size());
        if (i < list.size())
            label->set(list.at(i).text, list.at(i).color, 0.12, 0);
    }
    // The column layout skips a hidden widget along with its spacing, so an empty chip row leaves
    // no gap above the total.
    m_chips->setVisible(!list.isEmpty());
    m_total->setText(totalText(notice));
    // Tells the layout around the banner to ask for its size again, since other chips can change
    // the height.
    updateGeometry();
}

int DataUpdateBanner::heightForWidth(int width) const
{
    // The height depends on the width because the chips wrap: a narrower banner may need more chip
    // lines.
    return layout()->heightForWidth(width);
}

QSize DataUpdateBanner::sizeHint() const
{
    return layout()->sizeHint();
}

void DataUpdateBanner::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    Kit::paintRoundedBox(p, rect(), 10, Kit::color(Color::Card), Kit::color(Color::Border, 0.8));
}

void DataUpdateBanner::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::PaletteChange)
        update();
    QWidget::changeEvent(event);
}

} // namespace Optarium
