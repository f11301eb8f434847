#pragma once

#include <QProxyStyle>

namespace Optarium::Kit {

// Fusion with overlay scroll bars: thin bars that float over the content and fade out when
// idle, in every window, whatever the desktop's own scroll-bar setting.
class OverlayScrollerStyle final : public QProxyStyle
{
    Q_OBJECT
public:
    // Takes ownership of `base`; Fusion when null.
    explicit OverlayScrollerStyle(QStyle *base = nullptr);

    int styleHint(StyleHint hint, const QStyleOption *option = nullptr,
                  const QWidget *widget = nullptr,
                  QStyleHintReturn *returnData = nullptr) const override;
    // The extension arrows every menu bar asks for when it is made are loaded when first drawn.
    QIcon standardIcon(StandardPixmap icon, const QStyleOption *option = nullptr,
                       const QWidget *widget = nullptr) const override;
};

// Installs the overlay scroller style on the application once; scroll areas created before
// or after it pick it up, so no per-window restyling is needed.
class ScrollerStyler final
{
public:
    static void install();
    static bool isInstalled();
};

} // namespace Optarium::Kit
