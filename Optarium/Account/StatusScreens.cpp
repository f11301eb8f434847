/*
 * Builds the screens that stand in while start-up or the lens catalog is not ready. The catalog
 * screens differ only in the text, object name, spinner flag and actions they hand to
 * CatalogStatus, whose constructor lays them out from top to bottom. A retry click runs from the
 * button into a coroutine on the session coordinator. Nothing here reacts to its outcome, so
 * moving on to another screen is left to the code that shows these views.
 */
#include "Optarium/Account/StatusScreens.h"

#include "Optarium/Account/AccountStyle.h"
#include "Optarium/Account/BusySpinner.h"
#include "Optarium/Kit/Lockup.h"
#include "Optarium/Kit/QVButton.h"
#include "Optarium/Kit/Typography.h"
#include "backend/coordinator/SessionCoordinator.h"

#include <QLabel>
#include <QVBoxLayout>

namespace Optarium::Account {

namespace {

// The guarded pointer is taken by value, so the coroutine keeps its own copy after the click
// handler has returned. Nobody awaits the returned task, which is why exceptions have to end here.
QCoro::Task<> retryCatalog(QPointer<LensBackend::SessionCoordinator> coordinator)
{
    try {
        if (coordinator)
            co_await coordinator->retryCatalog();
    } catch (...) {
        // The coordinator turns its failures into states; nothing is left to show here.
    }
}

} // namespace

QWidget *makeCatalogRetryButton(LensBackend::SessionCoordinator *coordinator, QWidget *parent)
{
    auto *button = new Kit::QVButton(CatalogStatus::tr("Retry"), parent);
    button->setObjectName(QStringLiteral("catalog.retry"));
    button->setAccessibleName(CatalogStatus::tr("Retry"));
    // The button is the context object, so the connection ends with it. The lambda holds a guarded
    // pointer instead of a raw one because the coordinator may be deleted while the button still
    // exists.
    QObject::connect(button, &QPushButton::clicked, button,
                     [target = QPointer(coordinator)] { retryCatalog(target); });
    return button;
}

LaunchView::LaunchView(QWidget *parent) : ScreenBackground(parent)
{
    QVBoxLayout *column = centredColumn(this, 0, 0, 18);
    column->addWidget(new Kit::Lockup(this), 0, Qt::AlignHCenter);
    column->addWidget(new BusySpinner(BusySpinner::regularSize, Kit::Color::Fg2, this), 0,
                      Qt::AlignHCenter);
}

CatalogStatus::CatalogStatus(const QString &message, const QString &identifier,
                             bool showsProgress, QWidget *actions, QWidget *parent)
    : ScreenBackground(parent)
{
    QVBoxLayout *column = centredColumn(this, maximumWidth, 24, 16);
    column->addWidget(new Kit::Lockup(this), 0, Qt::AlignHCenter);
    if (showsProgress)
        column->addWidget(new BusySpinner(BusySpinner::regularSize, Kit::Color::Fg2, this), 0,
                          Qt::AlignHCenter);
    m_message = makeLabel(message, Kit::font(15), Kit::Color::Fg2, this);
    m_message->setObjectName(identifier);
    m_message->setAlignment(Qt::AlignHCenter);
    m_message->setWordWrap(true);
    column->addWidget(m_message);
    // Null means a screen without actions; the column then ends with the message.
    if (actions)
        column->addWidget(actions, 0, Qt::AlignHCenter);
}

DownloadingCatalogView::DownloadingCatalogView(QWidget *parent)
    : CatalogStatus(tr("Downloading the lens catalog\u2026"), QStringLiteral("catalog.downloading"),
                    true, nullptr, parent)
{
}

// The button is made before the base constructor runs, when this screen cannot yet serve as a
// parent. It therefore starts without one and gets its owner when CatalogStatus adds it to the
// column.
NeedsConnectionView::NeedsConnectionView(LensBackend::SessionCoordinator *coordinator,
                                         QWidget *parent)
    : CatalogStatus(tr("Connect to the internet to download the lens catalog."),
                    QStringLiteral("catalog.needsConnection"), false,
                    makeCatalogRetryButton(coordinator), parent)
{
}

CatalogFailedView::CatalogFailedView(LensBackend::SessionCoordinator *coordinator,
                                     QWidget *parent)
    : CatalogStatus(tr("The lens catalog could not be loaded."), QStringLiteral("catalog.failed"),
                    false, makeCatalogRetryButton(coordinator), parent)
{
}

MisconfiguredView::MisconfiguredView(QWidget *parent)
    : CatalogStatus(tr("This build has no valid backend configured."),
                    QStringLiteral("config.misconfigured"), false, nullptr, parent)
{
}

} // namespace Optarium::Account
