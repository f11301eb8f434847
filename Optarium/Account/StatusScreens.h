#pragma once

#include "Optarium/Account/AuthForm.h"

#include <QPointer>

class QLabel;

namespace LensBackend {
class SessionCoordinator;
}

namespace Optarium::Account {

// While start-up decides where the user stands: the lockup over a spinner, centred.
class LaunchView final : public ScreenBackground
{
    Q_OBJECT

public:
    explicit LaunchView(QWidget *parent = nullptr);
};

// A status screen of the catalog: the lockup, an optional spinner, the message (15 points,
// qvFg2, centred, wrapping within 420) and the actions below it.
class CatalogStatus : public ScreenBackground
{
    Q_OBJECT

public:
    static constexpr int maximumWidth = 420;

    CatalogStatus(const QString &message, const QString &identifier, bool showsProgress,
                  QWidget *actions, QWidget *parent = nullptr);

    QLabel *messageLabel() const { return m_message; }

private:
    QLabel *m_message;
};

// "Retry" for the catalog ("catalog.retry"): each click starts its own sync, which outlives
// the screen; never disabled.
QWidget *makeCatalogRetryButton(LensBackend::SessionCoordinator *coordinator,
                                QWidget *parent = nullptr);

class DownloadingCatalogView final : public CatalogStatus
{
    Q_OBJECT

public:
    explicit DownloadingCatalogView(QWidget *parent = nullptr);
};

class NeedsConnectionView final : public CatalogStatus
{
    Q_OBJECT

public:
    NeedsConnectionView(LensBackend::SessionCoordinator *coordinator, QWidget *parent = nullptr);
};

class CatalogFailedView final : public CatalogStatus
{
    Q_OBJECT

public:
    CatalogFailedView(LensBackend::SessionCoordinator *coordinator, QWidget *parent = nullptr);
};

// Shown by the main and settings windows instead of the gate when the build's backend
// address is unusable. Offers nothing.
class MisconfiguredView final : public CatalogStatus
{
    Q_OBJECT

public:
    explicit MisconfiguredView(QWidget *parent = nullptr);
};

} // namespace Optarium::Account
