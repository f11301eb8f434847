#pragma once

#include "Optarium/Browser/ChromeIconButton.h"

#include <QPointer>

namespace Optarium {

namespace Kit {
class AppUpdater;
}

// The toolbar's update button, shown by its owner while an update waits: a click asks the
// updater to check, which brings up the update window (nothing without a driver). Its help
// names the version when one is known.
class AppUpdateButton final : public ChromeIconButton
{
    Q_OBJECT
public:
    explicit AppUpdateButton(Kit::AppUpdater *updater, QWidget *parent = nullptr);

    static QString helpText(const std::optional<QString> &version);

protected:
    void paintLabel(QPainter &painter, const QRectF &rect) override;

private:
    QPointer<Kit::AppUpdater> m_updater;
};

} // namespace Optarium
