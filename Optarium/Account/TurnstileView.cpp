#include "Optarium/Account/TurnstileView.h"

namespace Optarium::Account {

TurnstileView::TurnstileView(const QUrl &url, const QString &origin, int resetID, QWidget *parent)
    : QWidget(parent), m_url(url), m_origin(origin), m_loadedResetID(resetID)
{
}

TurnstileView::~TurnstileView() = default;

void TurnstileView::update(int resetID)
{
    if (resetID == m_loadedResetID)
        return;
    m_loadedResetID = resetID;
    load();
}

void TurnstileView::load() {}

} // namespace Optarium::Account
