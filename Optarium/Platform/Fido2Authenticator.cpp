/*
 * Runs a passkey assertion against a security key: a worker thread picks the key, then further
 * workers ask it for signatures while the main thread drives a prompt and waits in a coroutine.
 * DeviceSession is shared by both sides, so a cancel from the prompt or the caller reaches a
 * device that a worker is blocked on. The verification method starts from the key's abilities, and
 * each result code decides whether to finish, ask for the PIN or fail. OpenKey holds the chosen
 * device across these steps and closes it when its last holder goes.
 */
#include "Optarium/Platform/Fido2Authenticator.h"

#include "Optarium/Platform/Fido2Library.h"

#include <QCoreApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPointer>
#include <QPushButton>
#include <QThread>
#include <QVBoxLayout>

#include <QCoro/QCoroSignal>

#include <coroutine>
#include <memory>
#include <mutex>

using namespace Qt::Literals::StringLiterals;

namespace Optarium::Platform {

// A key with both a built-in check and a PIN starts with builtIn; its PIN remains the fallback
// that nextStepAfter can choose.
KeyVerification verificationFor(const KeyAbilities &key)
{
    if (key.builtInVerification)
        return KeyVerification::builtIn;
    if (key.pinSet)
        return KeyVerification::pin;
    return KeyVerification::presence;
}

// With builtIn used and FIDO_ERR_UV_BLOCKED returned, a key with a PIN gives askPin and one
// without gives fail. Once the PIN has been used, only FIDO_ERR_PIN_INVALID leads to another
// round, so the caller's loop cannot keep asking over the other verification errors.
KeyNextStep nextStepAfter(int fidoResult, KeyVerification used, const KeyAbilities &key)
{
    switch (fidoResult) {
    case FIDO_OK:
        return KeyNextStep::done;
    case FIDO_ERR_PIN_INVALID:
        return used == KeyVerification::pin ? KeyNextStep::askPinAgain : KeyNextStep::fail;
    case FIDO_ERR_PIN_REQUIRED:
    case FIDO_ERR_UV_INVALID:
    case FIDO_ERR_UV_BLOCKED:
        // The key wants its user verified and the way tried did not do it: its PIN may.
        return used != KeyVerification::pin && key.pinSet ? KeyNextStep::askPin : KeyNextStep::fail;
    default:
        return KeyNextStep::fail;
    }
}

// Name "ann" with display name "Ann Lee" gives "Ann Lee (ann)"; when both are the same text it
// appears once. With neither, index 1 gives "Passkey 2".
QString accountTitle(const KeyAccount &account, int index)
{
    // Text of nothing but spaces counts as absent, so an account never gets an invisible line. The
    // trimming serves the test only; the text itself is returned unchanged.
    const auto given = [](const std::optional<QString> &text) {
        return text && !text->trimmed().isEmpty() ? std::optional<QString>(*text) : std::nullopt;
    };
    const std::optional<QString> name = given(account.name);
    const std::optional<QString> display = given(account.displayName);
    if (display && name && *display != *name)
        return *display + u" ("_s + *name + u')';
    if (display)
        return *display;
    if (name)
        return *name;
    return u"Passkey %1"_s.arg(index + 1);
}

// With again set, 3 tries give "Wrong PIN. 3 tries left.", 1 gives the warning about the lock, and
// an unknown count leaves the number out. triesLeft is ignored when again is false.
QString pinRequestText(bool again, std::optional<int> triesLeft)
{
    if (!again)
        return u"Enter the PIN of your security key."_s;
    if (!triesLeft)
        return u"Wrong PIN. Try again."_s;
    return *triesLeft == 1 ? u"Wrong PIN. 1 try left before the key locks."_s
                           : u"Wrong PIN. %1 tries left."_s.arg(*triesLeft);
}

namespace {

// Both the capacity of the device list and the count handed back when it is freed; the two must
// agree. Keys beyond the eighth are not considered.
constexpr size_t maxDevices = 8;
constexpr int touchPollMs = 200; // U2F keys must not be polled faster than 5 Hz

PasskeyAuthenticatorError fidoError(const Fido2Functions &fido, int code)
{
    return {u"libfido2"_s, long(code), QString::fromUtf8(fido.strerr(code))};
}

PasskeyAuthenticatorError cancelled()
{
    return {u"libfido2"_s, PasskeyAuthenticatorError::cancelledCode, u"cancelled"_s};
}

// Copies the data, because libfido2 owns the buffer and frees it with the assertion. The length is
// passed along since the data is binary and may contain zero bytes.
QByteArray bytes(const unsigned char *data, size_t size)
{
    return data ? QByteArray(reinterpret_cast<const char *>(data), qsizetype(size)) : QByteArray();
}

// Keeps a missing string apart from an empty one, and copies it out of the assertion's memory.
std::optional<QString> text(const char *value)
{
    return value ? std::optional<QString>(QString::fromUtf8(value)) : std::nullopt;
}

// Accepts null, so an OpenKey without a device needs no check of its own. The pointer is taken by
// value: dev_free clears only this copy, and the caller must not use its own afterwards.
void closeDevice(const Fido2Functions &fido, fido_dev_t *device)
{
    if (!device)
        return;
    fido.dev_close(device);
    fido.dev_free(&device);
}

// What the workers and the prompt share: the devices in use, so Cancel can reach them.
struct DeviceSession
{
    explicit DeviceSession(const Fido2Functions &functions) : fido(functions) {}

    const Fido2Functions &fido;
    // Guards busy and cancelled, which the main thread and a worker both touch.
    std::mutex mutex;
    // Not owned. A device has to be released from here before it is closed, or cancel() could
    // reach a freed handle.
    QList<fido_dev_t *> busy;
    // Goes from false to true once and is not reset; a session serves a single assertion.
    bool cancelled = false;

    // Sets the flag as well as cancelling the busy devices, so that a cancel arriving between two
    // device calls still stops the next use(). The lock is held during dev_cancel, which makes a
    // worker's release() wait until the device is no longer being touched here.
    void cancel()
    {
        const std::lock_guard lock(mutex);
        cancelled = true;
        for (fido_dev_t *device : busy)
            fido.dev_cancel(device);
    }
    bool isCancelled()
    {
        const std::lock_guard lock(mutex);
        return cancelled;
    }
    // False when cancelled already: then the device is not used.
    bool use(fido_dev_t *device)
    {
        // The test and the append share one lock: a concurrent cancel() either finds the device in
        // the list or has already made this call return false.
        const std::lock_guard lock(mutex);
        if (cancelled)
            return false;
        busy.append(device);
        return true;
    }
    // Harmless for a device that is not in the list, as after a refused use().
    void release(fido_dev_t *device)
    {
        const std::lock_guard lock(mutex);
        busy.removeAll(device);
    }
};

// Result of chooseKey: either device is set, or it is null and error says why.
struct KeyChoice
{
    fido_dev_t *device = nullptr; // open; the caller closes it
    bool chosenByTouch = false;
    PasskeyAuthenticatorError error;
};

// Returns an open device or null. The failed handle is freed here, and the libfido2 code is
// dropped, so callers report a code of their own.
fido_dev_t *openDevice(const Fido2Functions &fido, const char *path)
{
    fido_dev_t *device = fido.dev_new();
    if (fido.dev_open(device, path) != FIDO_OK) {
        fido.dev_free(&device);
        return nullptr;
    }
    return device;
}

// Worker: one key plugged in is used as it is; among several, the first one touched.
KeyChoice chooseKey(DeviceSession &session)
{
    const Fido2Functions &fido = session.fido;
    fido.init(0);
    KeyChoice choice;
    fido_dev_info_t *infos = fido.dev_info_new(maxDevices);
    size_t found = 0;
    const int rc = fido.dev_info_manifest(infos, maxDevices, &found);
    // The paths are copied out because the list that holds them is freed before any device is
    // opened.
    QList<QByteArray> paths;
    for (size_t i = 0; rc == FIDO_OK && i < found; ++i)
        paths.append(fido.dev_info_path(fido.dev_info_ptr(infos, i)));
    fido.dev_info_free(&infos, maxDevices);
    if (rc != FIDO_OK) {
        choice.error = fidoError(fido, rc);
        return choice;
    }
    if (paths.isEmpty()) {
        choice.error = {u"libfido2"_s, long(FIDO_ERR_NOTFOUND), u"No security key was found."_s};
        return choice;
    }
    // With a single key no touch is needed to select it. The device is not registered with the
    // session here; getAssertion does that when it starts to use it.
    if (paths.size() == 1) {
        choice.device = openDevice(fido, paths.first().constData());
        if (!choice.device)
            choice.error = fidoError(fido, FIDO_ERR_INTERNAL);
        return choice;
    }

    // Open devices that have been asked for a touch. Each is owned by this function until it is
    // closed or moved into choice.
    QList<fido_dev_t *> waiting;
    for (const QByteArray &path : paths) {
        fido_dev_t *device = openDevice(fido, path.constData());
        if (!device)
            continue;
        // Registered before the touch request, so a cancel can reach the device as soon as it
        // starts waiting. A key that fails to open or to begin is left out, and the others stay in
        // the running.
        if (session.use(device) && fido.dev_get_touch_begin(device) == FIDO_OK) {
            waiting.append(device);
        } else {
            session.release(device);
            closeDevice(fido, device);
        }
    }
    // Ends when a key is touched, when no key is left or when the session is cancelled. Each poll
    // waits up to touchPollMs, so a round over three keys takes about 600 ms at most before the
    // flag is read again.
    while (!choice.device && !waiting.isEmpty() && !session.isCancelled()) {
        // The index advances only past a key that stays in the list. If the second of three keys
        // fails at i = 1, takeAt moves the third to index 1, and the next pass must look there
        // again.
        for (qsizetype i = 0; i < waiting.size() && !choice.device;) {
            int touched = 0;
            if (fido.dev_get_touch_status(waiting[i], &touched, touchPollMs) != FIDO_OK) {
                session.release(waiting[i]);
                closeDevice(fido, waiting.takeAt(i));
                continue;
            }
            if (touched)
                choice.device = waiting.takeAt(i);
            else
                ++i;
        }
    }
    // The keys not chosen still wait for a touch; cancelling ends that request before they are
    // closed.
    for (fido_dev_t *other : std::as_const(waiting)) {
        fido.dev_cancel(other);
        session.release(other);
        closeDevice(fido, other);
    }
    if (choice.device) {
        // Released but left open, since getAssertion registers it again on another worker. A
        // cancel in between is remembered by the session's flag.
        session.release(choice.device);
        choice.chosenByTouch = true;
    } else if (session.isCancelled()) {
        choice.error = cancelled();
    } else {
        choice.error = fidoError(fido, FIDO_ERR_NOTFOUND);
    }
    return choice;
}

// responses and accounts are filled in step, so one index means the same passkey in both.
// triesLeft is set only after a wrong PIN, and only if the key reports the count.
struct AssertionOutcome
{
    int result = FIDO_ERR_INTERNAL;
    bool cancelled = false;
    std::optional<int> triesLeft;
    QList<PasskeyResponse> responses;
    QList<KeyAccount> accounts;
};

// Worker: one assertion request to the chosen key.
AssertionOutcome getAssertion(DeviceSession &session, fido_dev_t *device,
                              const PasskeyRequest &request, KeyVerification verification,
                              const QByteArray &pin)
{
    const Fido2Functions &fido = session.fido;
    AssertionOutcome outcome;
    // Refused when the cancel came before this worker started; the key is then not contacted.
    if (!session.use(device)) {
        outcome.cancelled = true;
        return outcome;
    }
    fido_assert_t *assert = fido.assert_new();
    const QByteArray rp = request.rpId.toUtf8();
    // From here each step runs only if the ones before it succeeded, so rc ends up holding the
    // first error and the key is asked only for a completely prepared assertion.
    int rc = fido.assert_set_rp(assert, rp.constData());
    if (rc == FIDO_OK)
        rc = fido.assert_set_clientdata_hash(
            assert, reinterpret_cast<const unsigned char *>(request.clientDataHash.constData()),
            size_t(request.clientDataHash.size()));
    if (rc == FIDO_OK)
        rc = fido.assert_set_up(assert, FIDO_OPT_TRUE);
    // A PIN verifies by itself; the key's own check is asked for with the uv option.
    if (rc == FIDO_OK && verification == KeyVerification::builtIn)
        rc = fido.assert_set_uv(assert, FIDO_OPT_TRUE);
    // Blocks until the key answers, fails or is cancelled through the session. This is why it runs
    // on a worker with the device registered as busy.
    if (rc == FIDO_OK)
        rc = fido.dev_get_assert(device, assert,
                                 verification == KeyVerification::pin ? pin.constData() : nullptr);
    // The flag is read after the release, so a cancel that interrupted the request is reported as
    // such, whatever error code it produced.
    session.release(device);
    outcome.cancelled = session.isCancelled();
    outcome.result = rc;
    // A successful call without any assertion becomes an error, so a result of FIDO_OK means at
    // least one response and the caller may index the first.
    if (rc == FIDO_OK && fido.assert_count(assert) == 0)
        outcome.result = FIDO_ERR_NO_CREDENTIALS;
    if (outcome.result == FIDO_ERR_PIN_INVALID) {
        int retries = 0;
        if (fido.dev_get_retry_count(device, &retries) == FIDO_OK)
            outcome.triesLeft = retries;
    }
    for (size_t i = 0; outcome.result == FIDO_OK && i < fido.assert_count(assert); ++i) {
        PasskeyResponse response;
        response.credentialID = bytes(fido.assert_id_ptr(assert, i), fido.assert_id_len(assert, i));
        // Wrapped in a CBOR byte string by libfido2 1.12; the flow unwraps it.
        response.authenticatorData =
            bytes(fido.assert_authdata_ptr(assert, i), fido.assert_authdata_len(assert, i));
        response.signature = bytes(fido.assert_sig_ptr(assert, i), fido.assert_sig_len(assert, i));
        // An absent user id leaves userHandle as it was constructed, instead of assigning an empty
        // array to it.
        if (fido.assert_user_id_len(assert, i) > 0)
            response.userHandle =
                bytes(fido.assert_user_id_ptr(assert, i), fido.assert_user_id_len(assert, i));
        outcome.responses.append(std::move(response));
        outcome.accounts.append({text(fido.assert_user_name(assert, i)),
                                 text(fido.assert_user_display_name(assert, i))});
    }
    // Safe only after the loop, whose helpers have copied everything that pointed into the
    // assertion.
    fido.assert_free(&assert);
    return outcome;
}

// Runs `work` on a thread of its own and gives its result back on the main thread.
template <typename Result, typename Work>
QCoro::Task<Result> onWorker(Work work)
{
    // Shared between the thread's function and this coroutine, so the slot the worker writes to
    // exists for as long as either needs it.
    auto result = std::make_shared<Result>();
    std::unique_ptr<QThread> worker(QThread::create([result, work] { *result = work(); }));
    // Started only once the end is listened for, so a quick thread is not missed. The signal's
    // private tag is not taken: a queued call hands it over as a null reference.
    struct ThreadEnd
    {
        QThread *thread;
        bool await_ready() const noexcept { return false; }
        void await_suspend(std::coroutine_handle<> waiter)
        {
            // The application receives the call, so the thread is not freed inside its own event.
            QObject::connect(
                thread, &QThread::finished, QCoreApplication::instance(),
                [waiter] { waiter.resume(); }, Qt::QueuedConnection);
            thread->start();
        }
        void await_resume() const noexcept {}
    };
    co_await ThreadEnd{worker.get()};
    // "finished" comes just before the thread ends; it must have ended before it is freed.
    worker->wait();
    // Read after wait(), when the worker can no longer be writing to it.
    co_return std::move(*result);
}

// Waits for the prompt's answer; none when it was cancelled or went away.
QCoro::Task<QVariant> answerOf(QPointer<Fido2Prompt> prompt)
{
    if (!prompt)
        co_return QVariant();
    const QVariant value = co_await qCoro(prompt.data(), &Fido2Prompt::answered);
    co_return value;
}

// Shared by the coroutine and the work it sends to a thread; the last one to let go closes the
// key. This covers every exit, including the exceptions.
struct OpenKey
{
    const Fido2Functions &fido;
    fido_dev_t *device = nullptr;
    ~OpenKey() { closeDevice(fido, device); }
};

} // namespace

// The parent is the top-level window, so the prompt is destroyed with it and callers must hold the
// prompt through a QPointer.
Fido2Prompt::Fido2Prompt(QWidget *window, std::function<void()> cancelDevice)
    : QDialog(window ? window->window() : nullptr), m_cancelDevice(std::move(cancelDevice))
{
    setWindowModality(Qt::WindowModal);
    setObjectName(u"passkeyPrompt"_s);
    setWindowTitle(u"Sign in with a passkey"_s);
    setMinimumWidth(360);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(16, 16, 16, 16);
    layout->setSpacing(10);
    m_text = new QLabel(this);
    m_text->setObjectName(u"passkeyPrompt.text"_s);
    // Messages are shown literally, with no markup interpreted.
    m_text->setTextFormat(Qt::PlainText);
    m_text->setWordWrap(true);
    layout->addWidget(m_text);
    m_pin = new QLineEdit(this);
    m_pin->setObjectName(u"passkeyPrompt.pin"_s);
    m_pin->setAccessibleName(u"PIN"_s);
    m_pin->setEchoMode(QLineEdit::Password);
    m_pin->hide();
    layout->addWidget(m_pin);
    m_accounts = new QListWidget(this);
    m_accounts->setObjectName(u"passkeyPrompt.accounts"_s);
    m_accounts->setAccessibleName(u"Passkeys"_s);
    m_accounts->setTextElideMode(Qt::ElideMiddle);
    m_accounts->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_accounts->hide();
    layout->addWidget(m_accounts);
    m_buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    m_buttons->button(QDialogButtonBox::Ok)->setObjectName(u"passkeyPrompt.ok"_s);
    m_buttons->button(QDialogButtonBox::Ok)->hide();
    m_buttons->button(QDialogButtonBox::Cancel)->setObjectName(u"passkeyPrompt.cancel"_s);
    layout->addWidget(m_buttons);
    connect(m_buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(m_buttons, &QDialogButtonBox::accepted, this, &Fido2Prompt::answer);
    connect(m_accounts, &QListWidget::itemActivated, this, &Fido2Prompt::answer);
    // The Cancel button, Escape and an outside call to reject() all arrive here. The device is
    // cancelled first, then an invalid answer wakes whoever waits in answerOf.
    connect(this, &QDialog::rejected, this, [this] {
        if (m_cancelDevice)
            m_cancelDevice();
        Q_EMIT answered(QVariant());
    });
    showTouch(touchText());
}

// A finished request also gets here through deleteLater. No device is busy by then, so the cancel
// only sets the session's flag.
Fido2Prompt::~Fido2Prompt()
{
    // Going away with the window cancels whatever waits on the key or on an answer.
    if (m_cancelDevice)
        m_cancelDevice();
    Q_EMIT answered(QVariant());
}

QString Fido2Prompt::touchText()
{
    return u"Touch your security key to sign in."_s;
}

// The base state: askPin and askAccount start from it and show only what they add, so the field of
// an earlier question never stays visible.
void Fido2Prompt::showTouch(const QString &message)
{
    m_asking = Asking::nothing;
    m_text->setText(message);
    m_pin->clear();
    m_pin->hide();
    m_accounts->hide();
    m_buttons->button(QDialogButtonBox::Ok)->hide();
}

void Fido2Prompt::askPin(const QString &message)
{
    showTouch(message);
    m_asking = Asking::pin;
    m_pin->show();
    m_buttons->button(QDialogButtonBox::Ok)->show();
    m_pin->setFocus();
}

// The first row is preselected, so Ok works at once. The row number is the answer, so titles must
// be in the order of the caller's responses.
void Fido2Prompt::askAccount(const QStringList &titles)
{
    showTouch(u"Choose the passkey to sign in with."_s);
    m_asking = Asking::account;
    m_accounts->clear();
    m_accounts->addItems(titles);
    m_accounts->setCurrentRow(0);
    m_accounts->show();
    m_buttons->button(QDialogButtonBox::Ok)->show();
    m_accounts->setFocus();
}

void Fido2Prompt::answer()
{
    // Kept because showTouch below resets m_asking, which in turn makes a second activation of the
    // same question do nothing. An empty PIN is ignored and the question stays open.
    const Asking asked = m_asking;
    if (asked == Asking::nothing || (asked == Asking::pin && m_pin->text().isEmpty()))
        return;
    // Has to be read before showTouch clears the PIN field.
    const QVariant value =
        asked == Asking::pin ? QVariant(m_pin->text()) : QVariant(m_accounts->currentRow());
    // The PIN leaves the field at once; the next request shows the touch line again.
    showTouch(touchText());
    Q_EMIT answered(value);
}

// Runs on the main thread and hands each blocking device call to onWorker. The request and the
// cancellation are taken by value because the coroutine continues after its caller's statement has
// ended. Every failure after the prompt opens dismisses it before throwing.
QCoro::Task<PasskeyResponse>
Fido2Authenticator::assertion(QWidget *window, PasskeyRequest request,
                              std::shared_ptr<PasskeyCancellation> cancellation)
{
    if (cancellation && cancellation->isCancelled())
        throw cancelled();
    // Opened here, on the main thread, before any worker uses it. Without it the request fails
    // as when no key answers; the reason was logged when it was first tried.
    const Fido2Functions *functions = Fido2Library::functions();
    if (!functions)
        throw PasskeyAuthenticatorError{
            u"libfido2"_s, long(FIDO_ERR_INTERNAL),
            u"libfido2 is unavailable: %1"_s.arg(Fido2Library::failure())};
    const Fido2Functions &fido = *functions;
    auto session = std::make_shared<DeviceSession>(fido);
    // The window may delete the prompt during any co_await, hence the QPointer and the null check
    // before each use.
    QPointer<Fido2Prompt> prompt = new Fido2Prompt(window, [session] { session->cancel(); });
    prompt->open();
    // Called off from outside: as Cancel, which also stops the device.
    if (cancellation)
        cancellation->onCancel([prompt, session] {
            if (prompt)
                prompt->reject();
            else
                session->cancel();
        });
    // Hides instead of rejecting, since reject() would signal a cancel. Deletion is deferred
    // because this can run while the prompt's own signal is being handled.
    const auto dismiss = [&prompt] {
        if (prompt) {
            prompt->hide();
            prompt->deleteLater();
        }
    };

    // Named, not temporaries of the co_await: GCC 12 can destroy a temporary lambda of a
    // co_await expression twice, releasing the session it holds once too often.
    const auto choose = [session] { return chooseKey(*session); };
    const KeyChoice choice = co_await onWorker<KeyChoice>(choose);
    // Takes the device over before any check can throw, so a key opened just as the user cancelled
    // is still closed.
    auto key = std::make_shared<OpenKey>(fido, choice.device);
    // Tested before the choice's error, so a cancel is reported as a cancel even if choosing the
    // key also failed.
    if (session->isCancelled()) {
        dismiss();
        throw cancelled();
    }
    if (!key->device) {
        dismiss();
        throw choice.error;
    }
    const KeyAbilities abilities{fido.dev_has_pin(key->device), fido.dev_has_uv(key->device)};
    // Without a PIN prompt the first request goes straight to the key; only KeyVerification::pin
    // makes the loop below ask before its first try.
    KeyVerification verification = verificationFor(abilities);
    if (prompt && choice.chosenByTouch)
        prompt->showTouch(u"Touch the same security key again to sign in."_s);

    QByteArray pin;
    bool askPin = verification == KeyVerification::pin;
    bool again = false;
    std::optional<int> triesLeft;
    AssertionOutcome outcome;
    // One pass per request to the key. A key with a failing fingerprint check and a PIN may go:
    // builtIn, FIDO_ERR_UV_BLOCKED, ask for the PIN, FIDO_ERR_PIN_INVALID, ask again with the
    // tries left, FIDO_OK.
    while (true) {
        if (askPin) {
            if (prompt)
                prompt->askPin(pinRequestText(again, triesLeft));
            const QVariant typed = co_await answerOf(prompt);
            // An invalid value means cancelled or a prompt that is gone; a typed PIN is never
            // empty, because the prompt does not send one.
            if (!typed.isValid()) {
                dismiss();
                throw cancelled();
            }
            pin = typed.toString().toUtf8();
        }
        const auto sign = [session, key, request, verification, pin] {
            return getAssertion(*session, key->device, request, verification, pin);
        };
        outcome = co_await onWorker<AssertionOutcome>(sign);
        pin.fill('\0');
        pin.clear();
        // Comes before the result is judged, since a cancelled request also returns an error code
        // and would otherwise surface as a key failure.
        if (outcome.cancelled || session->isCancelled()) {
            dismiss();
            throw cancelled();
        }
        const KeyNextStep next = nextStepAfter(outcome.result, verification, abilities);
        if (next == KeyNextStep::done)
            break;
        if (next == KeyNextStep::fail) {
            dismiss();
            throw fidoError(fido, outcome.result);
        }
        // Both remaining steps lead to the PIN, and the loop does not go back to the built-in
        // check afterwards.
        verification = KeyVerification::pin;
        askPin = true;
        again = next == KeyNextStep::askPinAgain;
        triesLeft = outcome.triesLeft;
    }

    // A single response is returned without asking; index 0 exists because getAssertion turns an
    // empty result into an error.
    qsizetype chosen = 0;
    if (outcome.responses.size() > 1) {
        QStringList titles;
        for (qsizetype i = 0; i < outcome.accounts.size(); ++i)
            titles.append(accountTitle(outcome.accounts[i], int(i)));
        if (prompt)
            prompt->askAccount(titles);
        const QVariant row = co_await answerOf(prompt);
        // The list reports row -1 when nothing is selected, so the range is checked before the row
        // is used as an index.
        if (!row.isValid() || row.toInt() < 0 || row.toInt() >= outcome.responses.size()) {
            dismiss();
            throw cancelled();
        }
        chosen = row.toInt();
    }
    dismiss();
    co_return outcome.responses[chosen];
}

} // namespace Optarium::Platform
