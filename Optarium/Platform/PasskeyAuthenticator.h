#pragma once

#include <QByteArray>
#include <QString>

#include <QCoro/QCoroTask>

#include <optional>

class QWidget;

namespace Optarium::Platform {

// One passkey assertion request: the relying party, the SHA-256 of the client data the flow
// built, and user verification preferred. No list of allowed credentials.
struct PasskeyRequest
{
    QString rpId;
    QByteArray clientDataHash;
};

// The authenticator's answer; the authenticator data is raw (not CBOR-wrapped).
struct PasskeyResponse
{
    QByteArray credentialID;
    QByteArray authenticatorData;
    QByteArray signature;
    std::optional<QByteArray> userHandle;
};

// Why an assertion did not come: the user cancelled (code 1001, as the platform numbers it),
// or a failure with its domain, code and reason for the log.
struct PasskeyAuthenticatorError
{
    static constexpr long cancelledCode = 1001;

    QString domain;
    long code = 0;
    QString reason;

    bool isCancellation() const { return code == cancelledCode; }
};

// Asks the user's authenticator for a passkey assertion, presenting any prompt over `window`.
// Throws PasskeyAuthenticatorError. Main thread; the device work runs elsewhere.
class PasskeyAuthenticator
{
public:
    virtual ~PasskeyAuthenticator() = default;
    virtual QCoro::Task<PasskeyResponse> assertion(QWidget *window, PasskeyRequest request) = 0;
};

// The relying party may act for the backend only when it is the backend's host or a parent
// domain of it at a dot ("example.com" for "api.example.com"); compared without case.
bool relyingPartyAllowed(const QString &rpId, const QString &backendHost);

// Authenticator data as some authenticators hand it over: wrapped in one CBOR byte string.
// Gives the content of such a wrapper that spans the whole input, else the input itself when
// it can be raw authenticator data (at least 37 bytes), else none.
std::optional<QByteArray> unwrapAuthenticatorData(const QByteArray &data);

} // namespace Optarium::Platform
