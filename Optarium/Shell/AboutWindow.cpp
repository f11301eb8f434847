#include "Optarium/Shell/AboutWindow.h"

#include "Optarium/Kit/AccessibleRole.h"
#include "Optarium/Kit/Palette.h"
#include "Optarium/Kit/Typography.h"
#include "Optarium/Shell/InfoDictionary.h"

#include <QApplication>
#include <QEvent>
#include <QFontMetricsF>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

using namespace Qt::Literals::StringLiterals;

namespace Optarium::Shell {

namespace {

const QString kProduct = u"Optarium"_s;
const QString kByline = u"by vantrel"_s;

QFont productFont()
{
    return Kit::monoFont(AboutHeader::titleSize, QFont::Bold);
}
QFont forFont()
{
    return Kit::font(AboutHeader::titleSize, QFont::Normal);
}
QFont bylineFont()
{
    return Kit::monoFont(AboutHeader::bylineSize, QFont::DemiBold);
}
QString forText()
{
    return u" for "_s + platformWord();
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
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

QString AboutHeader::accessibleText()
{
    return u"Optarium for "_s + platformWord() + u", by vantrel"_s;
}

QSize AboutHeader::sizeHint() const
{
    const QFontMetricsF product(productFont()), rest(forFont()), byline(bylineFont());
    const qreal titleWidth = product.horizontalAdvance(kProduct) + rest.horizontalAdvance(forText());
    const qreal width = std::max(titleWidth, byline.horizontalAdvance(kByline));
    const qreal height = std::max(product.height(), rest.height()) + spacing + byline.height();
    return QSizeF(width, height).toSize() + QSize(1, 1);
}

QSize AboutHeader::minimumSizeHint() const
{
    return sizeHint();
}

void AboutHeader::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::TextAntialiasing);
    const QFontMetricsF product(productFont()), rest(forFont()), byline(bylineFont());
    const qreal productWidth = product.horizontalAdvance(kProduct);
    const qreal titleWidth = productWidth + rest.horizontalAdvance(forText());
    const qreal titleHeight = std::max(product.height(), rest.height());
    const qreal baseline = std::max(product.ascent(), rest.ascent());

    auto startFor = [this](qreal lineWidth) {
        if (m_alignment & Qt::AlignHCenter)
            return (width() - lineWidth) / 2;
        if (m_alignment & Qt::AlignRight)
            return width() - lineWidth;
        return 0.0;
    };

    qreal x = startFor(titleWidth);
    painter.setFont(productFont());
    painter.setPen(Kit::color(Kit::Color::Fg));
    painter.drawText(QPointF(x, baseline), kProduct);
    painter.setFont(forFont());
    painter.setPen(Kit::color(Kit::Color::Fg2));
    painter.drawText(QPointF(x + productWidth, baseline), forText());

    painter.setFont(bylineFont());
    painter.drawText(QPointF(startFor(byline.horizontalAdvance(kByline)),
                             titleHeight + spacing + byline.ascent()),
                     kByline);
}

void AboutHeader::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::FontChange) {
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
    setWindowTitle(u"About Optarium"_s);
    // Closing it never ends the application; the main windows decide that.
    setAttribute(Qt::WA_QuitOnClose, false);
    setAutoFillBackground(true);

    m_icon->setFixedSize(96, 96);
    m_icon->setScaledContents(true);
    const QIcon icon = QApplication::windowIcon();
    if (!icon.isNull())
        m_icon->setPixmap(icon.pixmap(96, 96, QIcon::Normal));
    m_icon->setAccessibleName(QString());

    m_version->setObjectName(u"about.version"_s);
    m_version->setTextFormat(Qt::PlainText);
    m_version->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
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
    setFixedHeight(column->sizeHint().height());
}

QString AboutWindow::versionText() const
{
    return m_version->text();
}

void AboutWindow::restyle()
{
    m_version->setFont(Kit::font(11));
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
}

} // namespace Optarium::Shell
