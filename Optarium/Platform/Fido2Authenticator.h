#pragma once

#include "Optarium/Platform/PasskeyAuthenticator.h"

#include <QDialog>
#include <QList>
#include <QString>
#include <QVariant>

#include <functional>
#include <optional>

class QDialogButtonBox;
class QLabel;
class QLineEdit;
class QListWidget;

namespace Optarium::Platform {

// What a security key offers to verify its user.
struct KeyAbilities
{
    bool pinSet = false;              // a PIN is set on the key
    bool builtInVerification = false; // the key checks the user itself (fingerprint)
};

// How one assertion request verifies the user.
enum class KeyVerification { presence, builtIn, pin };

// User verification "preferred": the key's own check first, then its PIN; a touch alone only
// when the key can do neither.
KeyVerification verificationFor(const KeyAbilities &key);

// What follows the key's answer (a libfido2 result code) to a request made with `used`.
enum class KeyNextStep {
    done,        // the assertion is there
    askPin,      // the key insists on verification, or its own check failed: ask for its PIN
    askPinAgain, // the PIN was wrong; tries remain
    fail,
};
KeyNextStep nextStepAfter(int fidoResult, KeyVerification used, const KeyAbilities &key);

// One account a key offers for the relying party, as the chooser lists it.
struct KeyAccount
{
    std::optional<QString> name;
    std::optional<QString> displayName;
};

// The chooser's line for an account: "Display name (name)", else whichever is there, else
// "Passkey 2" after its place in the list (from 0).
QString accountTitle(const KeyAccount &account, int index);

// The prompt's line when a PIN is asked: the first time plain, after a wrong PIN with the
// tries left when the key tells them.
QString pinRequestText(bool again, std::optional<int> triesLeft);

// The window-modal prompt over the sign-in while a key is asked: what to do with the key, the
// PIN field and the list of passkeys when they are asked for, and Cancel, which calls
// `cancelDevice` (so does the prompt going away with its window).
class Fido2Prompt final : public QDialog
{
    Q_OBJECT

public:
    Fido2Prompt(QWidget *window, std::function<void()> cancelDevice);
    ~Fido2Prompt() override;

    static QString touchText();
    void showTouch(const QString &message);
    void askPin(const QString &message);
    void askAccount(const QStringList &titles);

Q_SIGNALS:
    // The PIN typed or the row chosen; invalid when cancelled.
    void answered(const QVariant &value);

private:
    enum class Asking { nothing, pin, account };

    void answer();

    std::function<void()> m_cancelDevice;
    QLabel *m_text;
    QLineEdit *m_pin;
    QListWidget *m_accounts;
    QDialogButtonBox *m_buttons;
    Asking m_asking = Asking::nothing;
};

// Passkey assertions from FIDO2 security keys through libfido2, opened on the first request
// (Fido2Library); without it a request fails as when no key answers. The device work runs on
// worker threads while a window-modal prompt guides the user: with several keys plugged in,
// the first one touched answers; a key with a PIN asks for it (again after a wrong one); a key
// holding several passkeys for the relying party lets the user choose one. Cancel, or the
// request called off, closes the prompt and cancels the device request. Errors carry the
// domain "libfido2", its error code and text; the PIN never leaves the request.
class Fido2Authenticator final : public PasskeyAuthenticator
{
public:
    QCoro::Task<PasskeyResponse>
    assertion(QWidget *window, PasskeyRequest request,
              std::shared_ptr<PasskeyCancellation> cancellation) override;
};

} // namespace Optarium::Platform
