#pragma once

#include <QByteArray>
#include <QString>

#include <QCoro/QCoroTask>

#include <functional>
#include <memory>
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

// Lets whoever asked for an assertion call it off: the authenticator closes its prompt, stops
// the device and fails the request as a cancellation. Main thread.
class PasskeyCancellation final
{
public:
    bool isCancelled() const { return m_cancelled; }
    // Runs the handler set, once.
    void cancel();
    // What calls the request off; run at once when it is called off already.
    void onCancel(std::function<void()> handler);

private:
    bool m_cancelled = false;
    std::function<void()> m_handler;
};

// Asks the user's authenticator for a passkey assertion, presenting any prompt over `window`
// until the request ends or `cancellation` calls it off; one called off before opens none.
// Throws PasskeyAuthenticatorError. Main thread; the device work runs elsewhere.
class PasskeyAuthenticator
{
public:
    virtual ~PasskeyAuthenticator() = default;
    virtual QCoro::Task<PasskeyResponse>
    assertion(QWidget *window, PasskeyRequest request,
              std::shared_ptr<PasskeyCancellation> cancellation) = 0;
};

// The relying party may act for the backend only when it is the backend's host or a parent
// domain of it at a dot ("example.com" for "api.example.com"); compared without case.
bool relyingPartyAllowed(const QString &rpId, const QString &backendHost);

// Authenticator data as some authenticators hand it over: wrapped in one CBOR byte string.
// Gives the content of such a wrapper that spans the whole input, else the input itself when
// it can be raw authenticator data (at least 37 bytes), else none.
std::optional<QByteArray> unwrapAuthenticatorData(const QByteArray &data);

} // namespace Optarium::Platform
