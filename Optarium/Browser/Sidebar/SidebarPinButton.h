#pragma once

#include "Optarium/Browser/ChromeIconButton.h"

namespace Optarium {

// The toolbar's sidebar button: a click asks for the opposite of `pinned` (pinRequested);
// the owner decides and reports back with setPinned. Only the texts follow the state.
class SidebarPinButton final : public ChromeIconButton
{
    Q_OBJECT
public:
    explicit SidebarPinButton(QWidget *parent = nullptr);

    bool pinned() const { return m_pinned; }
    void setPinned(bool pinned);

Q_SIGNALS:
    void pinRequested(bool pinned);

private:
    bool m_pinned = true;
};

} // namespace Optarium
