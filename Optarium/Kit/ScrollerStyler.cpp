#include "Optarium/Kit/ScrollerStyler.h"

#include <QApplication>
#include <QIconEngine>
#include <QPainter>
#include <QPointer>
#include <QStyleFactory>
#include <QWidget>

#include <functional>
#include <optional>

using namespace Qt::Literals::StringLiterals;

namespace Optarium::Kit {

namespace {

// An icon that is made when first drawn or measured. A menu bar builds its overflow button,
// icon included, when it is made, and the style loads that icon from an image file (and
// every image format plugin to read it) before the window's first frame, which never shows it.
class DeferredIconEngine final : public QIconEngine
{
public:
    explicit DeferredIconEngine(std::function<QIcon()> make) : m_make(std::move(make)) {}

    void paint(QPainter *painter, const QRect &rect, QIcon::Mode mode, QIcon::State state) override
    {
        icon().paint(painter, rect, Qt::AlignCenter, mode, state);
    }
    QPixmap pixmap(const QSize &size, QIcon::Mode mode, QIcon::State state) override
    {
        return icon().pixmap(size, mode, state);
    }
    QPixmap scaledPixmap(const QSize &size, QIcon::Mode mode, QIcon::State state,
                         qreal scale) override
    {
        return icon().pixmap(size, scale, mode, state);
    }
    QSize actualSize(const QSize &size, QIcon::Mode mode, QIcon::State state) override
    {
        return icon().actualSize(size, mode, state);
    }
    QList<QSize> availableSizes(QIcon::Mode mode, QIcon::State state) override
    {
        return icon().availableSizes(mode, state);
    }
    bool isNull() override { return icon().isNull(); }
    QString key() const override { return u"deferred"_s; }
    QIconEngine *clone() const override { return new DeferredIconEngine(*this); }

private:
    const QIcon &icon()
    {
        if (!m_icon)
            m_icon = m_make();
        return *m_icon;
    }

    std::function<QIcon()> m_make;
    std::optional<QIcon> m_icon;
};

} // namespace

OverlayScrollerStyle::OverlayScrollerStyle(QStyle *base)
    : QProxyStyle(base ? base : QStyleFactory::create(u"Fusion"_s))
{}

int OverlayScrollerStyle::styleHint(StyleHint hint, const QStyleOption *option,
                                    const QWidget *widget, QStyleHintReturn *returnData) const
{
    if (hint == SH_ScrollBar_Transient)
        return 1;
    return QProxyStyle::styleHint(hint, option, widget, returnData);
}

QIcon OverlayScrollerStyle::standardIcon(StandardPixmap icon, const QStyleOption *option,
                                         const QWidget *widget) const
{
    if (icon != SP_ToolBarHorizontalExtensionButton && icon != SP_ToolBarVerticalExtensionButton)
        return QProxyStyle::standardIcon(icon, option, widget);
    // The option does not outlive this call; the widget may go before the icon is drawn.
    const QPointer<const OverlayScrollerStyle> self(this);
    const QPointer<QWidget> owner(const_cast<QWidget *>(widget));
    return QIcon(new DeferredIconEngine([self, owner, icon] {
        return self ? self->QProxyStyle::standardIcon(icon, nullptr, owner.data()) : QIcon();
    }));
}

void ScrollerStyler::install()
{
    if (isInstalled())
        return;
    QApplication::setStyle(new OverlayScrollerStyle);
}

bool ScrollerStyler::isInstalled()
{
    return qobject_cast<OverlayScrollerStyle *>(QApplication::style()) != nullptr;
}

} // namespace Optarium::Kit
