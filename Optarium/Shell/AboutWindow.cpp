#include "Optarium/Shell/AboutWindow.h"

#include "Optarium/Kit/AccessibleRole.h"
#include "Optarium/Kit/Keyboard.h"
#include "Optarium/Kit/Palette.h"
#include "Optarium/Kit/Typography.h"
#include "Optarium/Shell/InfoDictionary.h"

#include <QApplication>
#include <QEvent>
#include <QFontMetricsF>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <limits>

using namespace Qt::Literals::StringLiterals;

namespace Optarium::Shell {

namespace {

const QString kProduct = u"Optarium"_s;
const QString kByline = u"by vantrel"_s;

QFont productFont()
{
    return Kit::monoFont(AboutHeader::titlePixelSize(), QFont::Bold);
}
QFont forFont()
{
    return Kit::font(AboutHeader::titlePixelSize(), QFont::Normal);
}
QFont bylineFont()
{
    return Kit::monoFont(AboutHeader::bylinePixelSize(), QFont::DemiBold);
}
QString forText()
{
    return u" for "_s + platformWord();
}

// The header's lines for an inner width: the title on one line where it fits, else
// "Optarium" over "for <system>".
struct HeaderLines
{
    bool split = false;
    qreal productWidth = 0;
    qreal forWidth = 0; // " for <system>", with its leading space
    qreal forAlone = 0; // "for <system>" on a line of its own
    qreal bylineWidth = 0;
    qreal titleLine = 0; // height of one title line
    qreal baseline = 0;  // of a title line, from its top
    qreal bylineLine = 0;
    qreal bylineAscent = 0;

    qreal height() const { return titleLine * (split ? 2 : 1) + AboutHeader::spacing + bylineLine; }
};

HeaderLines headerLines(qreal width)
{
    const QFontMetricsF product(productFont()), rest(forFont()), byline(bylineFont());
    HeaderLines l;
    l.productWidth = product.horizontalAdvance(kProduct);
    l.forWidth = rest.horizontalAdvance(forText());
    l.forAlone = rest.horizontalAdvance(forText().trimmed());
    l.bylineWidth = byline.horizontalAdvance(kByline);
    l.titleLine = std::max(product.height(), rest.height());
    l.baseline = std::max(product.ascent(), rest.ascent());
    l.bylineLine = byline.height();
    l.bylineAscent = byline.ascent();
    l.split = l.productWidth + l.forWidth > width + 0.5;
    return l;
}

} // namespace

QString platformWord()
{
#if defined(Q_OS_MACOS)
    return u"Mac"_s;
#elif defined(Q_OS_WIN)
    return u"Windows"_s;
#else
    return u"Linux"_s;
#endif
}

AboutHeader::AboutHeader(Qt::Alignment alignment, QWidget *parent)
    : QWidget(parent), m_alignment(alignment & Qt::AlignHorizontal_Mask)
{
    setObjectName(u"about.header"_s);
    setAccessibleName(accessibleText());
    Kit::setAccessibleRole(this, QAccessible::Heading);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

QString AboutHeader::accessibleText()
{
    return u"Optarium for "_s + platformWord() + u", by vantrel"_s;
}

qreal AboutHeader::titlePixelSize()
{
    return Kit::scaledTextSize(titleSize);
}

qreal AboutHeader::bylinePixelSize()
{
    return Kit::scaledTextSize(bylineSize);
}

bool AboutHeader::titleWraps() const
{
    return headerLines(contentsRect().width()).split;
}

QSize AboutHeader::sizeHint() const
{
    const HeaderLines l = headerLines(std::numeric_limits<qreal>::max());
    const QMargins m = contentsMargins();
    return QSizeF(std::max(l.productWidth + l.forWidth, l.bylineWidth), l.height()).toSize() +
           QSize(1 + m.left() + m.right(), 1 + m.top() + m.bottom());
}

QSize AboutHeader::minimumSizeHint() const
{
    // The title may break after "Optarium"; nothing narrower than its longest word.
    HeaderLines l = headerLines(0);
    const QMargins m = contentsMargins();
    return QSizeF(std::max({l.productWidth, l.forAlone, l.bylineWidth}), l.height()).toSize() +
           QSize(1 + m.left() + m.right(), 1 + m.top() + m.bottom());
}

bool AboutHeader::hasHeightForWidth() const
{
    return true;
}

int AboutHeader::heightForWidth(int width) const
{
    const QMargins m = contentsMargins();
    return int(std::ceil(headerLines(width - m.left() - m.right()).height())) + 1 + m.top() +
           m.bottom();
}

void AboutHeader::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::TextAntialiasing);
    const QRectF box = contentsRect();
    const HeaderLines l = headerLines(box.width());

    auto startFor = [this, &box](qreal lineWidth) {
        if (m_alignment & Qt::AlignHCenter)
            return box.left() + (box.width() - lineWidth) / 2;
        if (m_alignment & Qt::AlignRight)
            return box.right() + 1 - lineWidth;
        return box.left();
    };

    qreal top = box.top();
    painter.setFont(productFont());
    painter.setPen(Kit::color(Kit::Color::Fg));
    if (!l.split) {
        const qreal x = startFor(l.productWidth + l.forWidth);
        painter.drawText(QPointF(x, top + l.baseline), kProduct);
        painter.setFont(forFont());
        painter.setPen(Kit::color(Kit::Color::Fg2));
        painter.drawText(QPointF(x + l.productWidth, top + l.baseline), forText());
    } else {
        painter.drawText(QPointF(startFor(l.productWidth), top + l.baseline), kProduct);
        top += l.titleLine;
        painter.setFont(forFont());
        painter.setPen(Kit::color(Kit::Color::Fg2));
        painter.drawText(QPointF(startFor(l.forAlone), top + l.baseline), forText().trimmed());
    }
    top += l.titleLine + spacing;

    painter.setFont(bylineFont());
    painter.setPen(Kit::color(Kit::Color::Fg2));
    painter.drawText(QPointF(startFor(l.bylineWidth), top + l.bylineAscent), kByline);
}

void AboutHeader::changeEvent(QEvent *event)
{
    // The sizes follow the application font: the user's text size.
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::FontChange ||
        event->type() == QEvent::ApplicationFontChange) {
        updateGeometry();
        update();
    }
    QWidget::changeEvent(event);
}

AboutWindow::AboutWindow(const QVariantMap &info, QWidget *parent)
    : QWidget(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowCloseButtonHint),
      m_icon(new QLabel(this)), m_version(new QLabel(appVersionText(info), this))
{
    setObjectName(u"about.window"_s);
    // A window of its own to a screen reader, not a filler: it holds the focus until Tab
    // reaches the version.
    Kit::setAccessibleRole(this, QAccessible::Dialog);
    setWindowTitle(u"About Optarium"_s);
    // Closing it never ends the application; the main windows decide that.
    setAttribute(Qt::WA_QuitOnClose, false);
    setAutoFillBackground(true);
    Kit::closeWithKeys(this);

    m_icon->setFixedSize(96, 96);
    m_icon->setScaledContents(true);
    const QIcon icon = QApplication::windowIcon();
    if (!icon.isNull())
        m_icon->setPixmap(icon.pixmap(96, 96, QIcon::Normal));
    m_icon->setAccessibleName(QString());

    m_version->setObjectName(u"about.version"_s);
    m_version->setTextFormat(Qt::PlainText);
    m_version->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    // A Tab stop, so the version can be selected and copied without a mouse.
    m_version->setFocusPolicy(Qt::StrongFocus);
    m_version->setAlignment(Qt::AlignHCenter);
    m_version->setWordWrap(true);
    m_version->setAccessibleName(m_version->text());

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(40, 32, 40, 28);
    column->setSpacing(14);
    column->addWidget(m_icon, 0, Qt::AlignHCenter);
    column->addWidget(new AboutHeader(Qt::AlignHCenter, this));
    column->addWidget(m_version);

    restyle();
    setFixedWidth(fixedWidth);
    fitHeight();
}

void AboutWindow::fitHeight()
{
    // Fixed width; as tall as the column at that width (a larger text size wraps the title).
    QLayout *column = layout();
    column->invalidate();
    setFixedHeight(column->hasHeightForWidth() ? column->heightForWidth(fixedWidth)
                                               : column->sizeHint().height());
}

void AboutWindow::showEvent(QShowEvent *event)
{
    // The window holds the focus as it opens, so no caret blinks in the version until Tab
    // puts it there; activation would otherwise hand it to the first Tab stop.
    setFocus(Qt::OtherFocusReason);
    QWidget::showEvent(event);
}

QString AboutWindow::versionText() const
{
    return m_version->text();
}

void AboutWindow::restyle()
{
    m_version->setFont(Kit::font(Kit::scaledTextSize(11)));
    QPalette palette = m_version->palette();
    palette.setColor(QPalette::WindowText, Kit::color(Kit::Color::Fg2));
    // Unchanged palettes are not set again, so this ends the palette-change chain.
    m_version->setPalette(palette);
}

void AboutWindow::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::PaletteChange ||
        event->type() == QEvent::ApplicationPaletteChange)
        restyle();
    QWidget::changeEvent(event);
    if (event->type() == QEvent::FontChange || event->type() == QEvent::ApplicationFontChange) {
        restyle();
        fitHeight();
    }
}

} // namespace Optarium::Shell
