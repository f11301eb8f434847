#pragma once

#include "Optarium/Platform/PasskeyAuthenticator.h"

namespace Optarium::Platform {

// Passkey assertions from a FIDO2 security key through libfido2. The device work runs on a
// worker thread while a window-modal prompt asks the user to touch the key; its Cancel
// cancels the device request. Errors carry the domain "libfido2", its error code and text.
class Fido2Authenticator final : public PasskeyAuthenticator
{
public:
    QCoro::Task<PasskeyResponse> assertion(QWidget *window, PasskeyRequest request) override;
};

} // namespace Optarium::Platform
