/*
 * Paints square icon buttons whose fill and symbol colour follow one spring-driven hover value.
 * Entering or leaving sends the spring toward 1 or 0; its value is stored and triggers a repaint,
 * in which paintLabel() draws the box and then hands the symbol to paintHoverSymbol(). The
 * settings gear overrides that last step to turn the symbol.
 */
#include "Optarium/Browser/ChromeIconButton.h"

#include "Optarium/Kit/Icons.h"
#include "Optarium/Kit/Painting.h"
#include "Optarium/Kit/Palette.h"

#include <QEnterEvent>
#include <QKeySequence>
#include <QPainter>

using namespace Qt::Literals::StringLiterals;

namespace Optarium {

ChromeIconButton::ChromeIconButton(const QString &symbol, qreal symbolPointSize, QSize frame,
                                   qreal radius, qreal hoverResponse, QWidget *parent)
    : Kit::IconPressButton(symbol, symbolPointSize, parent)
    , m_radius(radius)
    , m_hoverAnimation(new Kit::SpringAnimation(Kit::Spring{hoverResponse, 0.85}, this))
{
    setFrameSize(frame);
    setCursor(Qt::ArrowCursor);
    connect(m_hoverAnimation, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) {
        m_hover = v.toReal();
        update();
    });
}

void ChromeIconButton::enterEvent(QEnterEvent *event)
{
    m_hoverAnimation->animateTo(1.0);
    Kit::IconPressButton::enterEvent(event);
}

void ChromeIconButton::leaveEvent(QEvent *event)
{
    m_hoverAnimation->animateTo(0.0);
    Kit::IconPressButton::leaveEvent(event);
}

namespace {

QColor mix(const QColor &a, const QColor &b, qreal t)
{
    // A hover value outside 0..1 yields one of the end colours instead of channels beyond both.
    t = qBound(0.0, t, 1.0);
    return QColor::fromRgbF(float(a.redF() + (b.redF() - a.redF()) * t),
                            float(a.greenF() + (b.greenF() - a.greenF()) * t),
                            float(a.blueF() + (b.blueF() - a.blueF()) * t),
                            float(a.alphaF() + (b.alphaF() - a.alphaF()) * t));
}

} // namespace

void ChromeIconButton::paintLabel(QPainter &painter, const QRectF &rect)
{
    using Kit::Color;
    const QColor fill = mix(Kit::color(Color::Card), Kit::color(Color::Muted), m_hover);
    Kit::paintRoundedBox(painter, rect, m_radius, fill, Kit::color(Color::Border, 0.8));
    paintHoverSymbol(painter, rect, mix(Kit::color(Color::Fg2), Kit::color(Color::Fg), m_hover));
}

void ChromeIconButton::paintHoverSymbol(QPainter &painter, const QRectF &rect, const QColor &color)
{
    paintSymbol(painter, rect, color);
}

SettingsGearButton::SettingsGearButton(QWidget *parent)
    : ChromeIconButton(u"gearshape"_s, 13, QSize(28, 28), 7, 0.25, parent)
{
    setObjectName(u"settingsGearButton"_s);
    setAccessibleName(tr("Settings"));
    // NativeText spells the shortcut as the platform does, such as "Ctrl+,". This is tooltip text;
    // it registers no shortcut.
    setToolTip(tr("Settings (%1)")
                   .arg(QKeySequence(Qt::CTRL | Qt::Key_Comma).toString(QKeySequence::NativeText)));
}

void SettingsGearButton::paintHoverSymbol(QPainter &painter, const QRectF &rect,
                                          const QColor &color)
{
    painter.save();
    // The painter applies these to a point in reverse order: the centre moves to the origin, the
    // turn happens there, then the centre moves back. Without the two translations the symbol
    // would swing around the painter's origin. Halfway through the hover the turn is 15 degrees.
    painter.translate(rect.center());
    painter.rotate(30 * hoverProgress());
    painter.translate(-rect.center());
    paintSymbol(painter, rect, color);
    painter.restore();
}

DetailCloseButton::DetailCloseButton(QWidget *parent)
    : ChromeIconButton(u"xmark"_s, 9, QSize(22, 22), 6, 0.25, parent)
{
    setSymbolWeight(QFont::Bold);
    setObjectName(u"detailCloseButton"_s);
    setAccessibleName(tr("Close details"));
    setToolTip(tr("Close details"));
}

} // namespace Optarium
