#include "Optarium/Account/TurnstileSection.h"

#include "backend/SessionCoordinator.h"

#include <QPaintEvent>

namespace Optarium::Account {

TurnstileSection::TurnstileSection(LensBackend::SessionCoordinator *coordinator,
                                   LensBackend::TurnstileAction action, QWidget *parent)
    : QWidget(parent),
      m_coordinator(coordinator),
      m_action(action),
      m_timing(LensBackend::TurnstileTiming::live())
{
    setVisible(false);
}

TurnstileSection::~TurnstileSection() = default;

void TurnstileSection::setActive(bool active)
{
    m_active = active;
    setVisible(active);
}

void TurnstileSection::setIdentifier(const QString &identifier)
{
    m_identifier = identifier;
}

void TurnstileSection::setTiming(LensBackend::TurnstileTiming timing)
{
    m_timing = std::move(timing);
}

QSize TurnstileSection::sizeHint() const
{
    return {320, 65};
}

QSize TurnstileSection::minimumSizeHint() const
{
    return {0, 65};
}

void TurnstileSection::reset()
{
    setToken(std::nullopt);
    ++m_resetID;
}

void TurnstileSection::setToken(const std::optional<QString> &token)
{
    if (token == m_token)
        return;
    m_token = token;
    Q_EMIT tokenChanged(m_token);
}

void TurnstileSection::paintEvent(QPaintEvent *event)
{
    QWidget::paintEvent(event);
}

void TurnstileSection::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
}

void TurnstileSection::rebuild() {}

} // namespace Optarium::Account
