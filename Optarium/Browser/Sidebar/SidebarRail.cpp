/*
 * Draws a narrow strip with a logo, a rule and a line of store text turned to read downwards.
 * Store signals schedule refresh, which hands text, colour and counts to the label's setContent.
 * The label emits extentChanged when the height it needs may have changed, and the rail answers by
 * laying out its children again. A replaced text is kept as a second run while a spring, reporting
 * through setFade, fades the new one in.
 */
#include "Optarium/Browser/Sidebar/SidebarRail.h"

#include "Optarium/Browser/CoalescedCall.h"
#include "Optarium/Kit/AccessibleRole.h"
#include "Optarium/Kit/Icons.h"
#include "Optarium/Kit/Spring.h"
#include "Optarium/Kit/Typography.h"
#include "Optarium/Store/CatalogStore.h"

#include <QAccessibleWidget>
#include <QFontMetricsF>
#include <QPainter>

#include <algorithm>
#include <cmath>

using namespace Qt::Literals::StringLiterals;
using Optarium::Kit::Color;

namespace Optarium {

namespace {

// Both runLength and paintRun put this before each part, so the measured length matches what is
// drawn.
const QString partGap = u"   "_s;
constexpr int labelWidth = 22;
constexpr int logoTop = 14;
constexpr int logoSide = 22;
constexpr int stackSpacing = 16;

QFont mainFont()
{
    return Kit::monoFont(16, QFont::DemiBold);
}

QFont partFont()
{
    return Kit::monoFont(13, QFont::Medium);
}

// The logo at the rail's top: an image with a name for screen readers.
class RailLogo final : public QWidget
{
    Q_OBJECT
public:
    explicit RailLogo(QWidget *parent) : QWidget(parent)
    {
        // Before the name: naming it while a screen reader listens makes its interface.
        static const bool factoryInstalled = [] {
            QAccessible::installFactory(
                [](const QString &, QObject *object) -> QAccessibleInterface * {
                    // The factory is asked about other objects too; null for those leaves them to
                    // the other factories.
                    if (auto *logo = qobject_cast<RailLogo *>(object))
                        return new QAccessibleWidget(logo, QAccessible::Graphic);
                    return nullptr;
                });
            return true;
        }();
        Q_UNUSED(factoryInstalled);
        setObjectName(u"railLogo"_s);
        setAccessibleName(tr("Optarium by vantrel"));
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setFixedSize(logoSide, logoSide);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        Kit::paintImage(p, QRectF(rect()), u"Logo"_s);
    }
};

} // namespace

VerticalLabel::VerticalLabel(QWidget *parent)
    : QWidget(parent), m_fadeAnimation(new Kit::SpringAnimation(Kit::Spring{0.25, 0.85}, this))
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    m_fadeAnimation->jumpTo(1.0);
    connect(m_fadeAnimation, &QVariantAnimation::valueChanged, this,
            [this](const QVariant &v) { setFade(v.toReal()); });
    // The spring's last value can arrive while it still counts as running, when setFade keeps the
    // old run. By the time finished is emitted it has stopped, so this call is the one that drops
    // it.
    connect(m_fadeAnimation, &QAbstractAnimation::finished, this, [this] { setFade(1); });
}

VerticalLabel::~VerticalLabel() = default;

qreal VerticalLabel::partOpacity(qsizetype index)
{
    // Index 3 would give 0.26, so the floor of 0.35 applies from there on.
    return std::max(0.8 - 0.18 * double(index), 0.35);
}

void VerticalLabel::setContent(const QString &text, Kit::Color color, const QList<Part> &trailing)
{
    if (text == m_text && color == m_color && trailing == m_trailing)
        return;
    // Only a new text animates; the colour and the parts that come with it fade in along.
    // Changes of the parts alone (the counts following a filter) land at once.
    const bool fades = text != m_text && !m_text.isEmpty();
    if (fades) {
        // Jump first, then store the old run: setFade drops m_previous whenever the spring isn't
        // running, so a value reported by the jump could otherwise discard it. A text that changes
        // in mid-fade replaces the old run with the one just fading in.
        m_fadeAnimation->jumpTo(0.0);
        m_previous = Run{m_text, m_color, m_trailing};
        m_fade = 0;
    }
    m_text = text;
    m_color = color;
    m_trailing = trailing;
    QString spoken = text;
    for (const Part &part : trailing)
        spoken += u", "_s + part.text;
    Kit::setSpokenName(this, spoken);
    if (fades)
        m_fadeAnimation->animateTo(1.0);
    updateGeometry();
    update();
    // The rail places the label by hand from extent(), so it has to be told even when no fade
    // starts.
    Q_EMIT extentChanged();
}

void VerticalLabel::setFade(qreal fade)
{
    m_fade = fade;
    // The old run goes once the spring has settled.
    const bool done = m_fadeAnimation->state() != QAbstractAnimation::Running;
    if (done && m_previous) {
        m_fade = 1;
        m_previous.reset();
        Q_EMIT extentChanged();
    }
    update();
}

qreal VerticalLabel::runLength(const Run &run)
{
    qreal width = QFontMetricsF(mainFont()).horizontalAdvance(run.text);
    const QFontMetricsF parts(partFont());
    for (const Part &part : run.trailing)
        width += parts.horizontalAdvance(partGap + part.text);
    return width;
}

qreal VerticalLabel::length() const
{
    return runLength(Run{m_text, m_color, m_trailing});
}

qreal VerticalLabel::extent() const
{
    // A shorter new text must not cut off the longer old one while that is still fading out, so
    // the height shrinks only once m_previous is gone.
    return m_previous ? std::max(length(), runLength(*m_previous)) : length();
}

QSize VerticalLabel::sizeHint() const
{
    return QSize(labelWidth, int(std::ceil(extent())));
}

void VerticalLabel::paintRun(QPainter &p, const Run &run, qreal centreX)
{
    const qreal length = runLength(run);
    const QFontMetricsF main(mainFont());
    p.save();
    // Turned a quarter clockwise about its centre: the run's start is at the top.
    p.translate(centreX, length / 2.0);
    // After the turn, local x runs down the widget. For a run 200 long the origin sits at y = 100,
    // so drawing from x = -100 starts at y = 0 and ends at y = 200, whatever the widget's height.
    p.rotate(90);
    // Centres the main font's height on the turned axis: with ascent 16 and descent 4 the baseline
    // is 6, and the text spans -10 to 10. The smaller parts share this baseline.
    const qreal baseline = (main.ascent() - main.descent()) / 2.0;
    qreal x = -length / 2.0;
    p.setFont(mainFont());
    p.setPen(Kit::color(run.color));
    p.drawText(QPointF(x, baseline), run.text);
    x += main.horizontalAdvance(run.text);
    const QFontMetricsF parts(partFont());
    p.setFont(partFont());
    for (qsizetype i = 0; i < run.trailing.size(); ++i) {
        const QString text = partGap + run.trailing.at(i).text;
        p.setPen(Kit::color(run.trailing.at(i).color, partOpacity(i)));
        p.drawText(QPointF(x, baseline), text);
        x += parts.horizontalAdvance(text);
    }
    p.restore();
}

void VerticalLabel::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::TextAntialiasing);
    // The spring is underdamped and may overshoot 1, so the value is clamped here; m_fade itself
    // keeps the raw value.
    const qreal fade = qBound(0.0, m_fade, 1.0);
    if (m_previous && fade < 1) {
        p.setOpacity(1 - fade);
        paintRun(p, *m_previous, width() / 2.0);
    }
    p.setOpacity(fade);
    paintRun(p, Run{m_text, m_color, m_trailing}, width() / 2.0);
}

SidebarRail::SidebarRail(CatalogStore *store, QWidget *parent)
    : QWidget(parent), m_store(store), m_logo(new RailLogo(this)), m_label(new VerticalLabel(this)),
      m_refresh(std::make_unique<CoalescedCall>(this, [this] { refresh(); }))
{
    setObjectName(u"sidebarRail"_s);
    m_label->setObjectName(u"railLabel"_s);
    // Connected before the first refresh below, so the label's initial content is already laid out
    // through it.
    connect(m_label, &VerticalLabel::extentChanged, this, [this] { resizeEvent(nullptr); });
    const auto schedule = [this] { m_refresh->schedule(); };
    connect(store, &CatalogStore::brandsChanged, this, schedule);
    connect(store, &CatalogStore::revisionChanged, this, schedule);
    connect(store, &CatalogStore::lensesChanged, this, schedule);
    refresh();
}

SidebarRail::~SidebarRail() = default;

QList<VerticalLabel::Part>
SidebarRail::seriesCountsSummary(const QList<LensCore::BrandGroup> &groups, const QString &brandKey)
{
    const auto group =
        std::find_if(groups.cbegin(), groups.cend(),
                     [&](const LensCore::BrandGroup &g) { return g.id == brandKey; });
    if (group == groups.cend())
        return {};
    const qsizetype total = group->series.size();
    const qsizetype anamorphic = std::count_if(group->series.cbegin(), group->series.cend(),
                                               [](const auto &s) { return s.isAnamorphic(); });
    const qsizetype spherical = total - anamorphic;
    // Five series, two of them anamorphic, give "5 series", "3 spherical" and "2 anamorphic". A
    // kind with no series gets no part, but the total is listed even at zero.
    QList<VerticalLabel::Part> parts{{QString::number(total) + u" series"_s, Color::Fg2}};
    if (spherical >= 1)
        parts.append({QString::number(spherical) + u" spherical"_s, Color::Sph});
    if (anamorphic >= 1)
        parts.append({QString::number(anamorphic) + u" anamorphic"_s, Color::Ana});
    return parts;
}

void SidebarRail::refresh()
{
    // The store is read in full right here, so a refresh still pending has nothing to add.
    m_refresh->cancel();
    const auto single = m_store->singleBrandKey();
    m_label->setContent(m_store->brandSummary(), m_store->brands() ? Color::Fg : Color::Fg2,
                        single ? seriesCountsSummary(m_store->groups(), *single)
                               : QList<VerticalLabel::Part>());
}

// The event is never read, which is what lets the extentChanged handler pass null.
void SidebarRail::resizeEvent(QResizeEvent *)
{
    m_logo->move((width() - logoSide) / 2, logoTop);
    // 14 + 22 + 16 + 1 + 16 = 69: the logo, then the one-pixel rule with equal space above and
    // below. paintEvent draws the rule from the same constants, so the two must change together.
    const int top = logoTop + logoSide + stackSpacing + 1 + stackSpacing;
    const int length = int(std::ceil(m_label->extent()));
    // In a rail 300 high a label needing 250 gets the 231 left below 69; in one shorter than 69 it
    // gets 0 rather than a negative height.
    m_label->setGeometry((width() - labelWidth) / 2, top, labelWidth,
                         qMin(length, qMax(0, height() - top)));
}

void SidebarRail::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.fillRect(rect(), Kit::color(Color::Pop));
    const qreal cx = width() / 2.0;
    // The rule lies at y = 52, 22 wide and centred, as wide as the logo above it.
    p.fillRect(QRectF(cx - 11, logoTop + logoSide + stackSpacing, 22, 1),
               Kit::color(Color::Border, 0.7));
}

} // namespace Optarium

#include "SidebarRail.moc"
