#include "Optarium/Platform/Fido2Authenticator.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QLabel>
#include <QPointer>
#include <QThread>
#include <QVBoxLayout>

#include <QCoro/QCoroSignal>

#include <fido.h>

#include <memory>
#include <mutex>

using namespace Qt::Literals::StringLiterals;

namespace Optarium::Platform {

namespace {

constexpr size_t maxDevices = 8;

// What the worker and the prompt share: the open device, so Cancel can reach it.
struct DeviceRequest
{
    std::mutex mutex;
    fido_dev_t *device = nullptr;
    bool cancelled = false;

    void cancel()
    {
        const std::lock_guard lock(mutex);
        cancelled = true;
        if (device)
            fido_dev_cancel(device);
    }
};

struct Outcome
{
    std::optional<PasskeyResponse> response;
    PasskeyAuthenticatorError error;
};

PasskeyAuthenticatorError fidoError(int code)
{
    return {u"libfido2"_s, long(code), QString::fromUtf8(fido_strerr(code))};
}

QByteArray bytes(const unsigned char *data, size_t size)
{
    return data ? QByteArray(reinterpret_cast<const char *>(data), qsizetype(size)) : QByteArray();
}

// Runs on the worker: finds the first key, asks it for one assertion, closes it.
Outcome getAssertion(const std::shared_ptr<DeviceRequest> &shared, const PasskeyRequest &request)
{
    fido_init(0);
    Outcome outcome;
    fido_dev_info_t *infos = fido_dev_info_new(maxDevices);
    size_t found = 0;
    int rc = fido_dev_info_manifest(infos, maxDevices, &found);
    if (rc != FIDO_OK || found == 0) {
        outcome.error = rc != FIDO_OK ? fidoError(rc)
                                      : PasskeyAuthenticatorError{u"libfido2"_s, long(FIDO_ERR_NOTFOUND),
                                                                  u"No security key was found."_s};
        fido_dev_info_free(&infos, maxDevices);
        return outcome;
    }
    const QByteArray path = fido_dev_info_path(fido_dev_info_ptr(infos, 0));
    fido_dev_info_free(&infos, maxDevices);

    fido_dev_t *device = fido_dev_new();
    rc = fido_dev_open(device, path.constData());
    if (rc != FIDO_OK) {
        fido_dev_free(&device);
        outcome.error = fidoError(rc);
        return outcome;
    }
    {
        const std::lock_guard lock(shared->mutex);
        shared->device = device;
    }

    fido_assert_t *assert = fido_assert_new();
    const QByteArray rp = request.rpId.toUtf8();
    rc = fido_assert_set_rp(assert, rp.constData());
    if (rc == FIDO_OK)
        rc = fido_assert_set_clientdata_hash(
            assert, reinterpret_cast<const unsigned char *>(request.clientDataHash.constData()),
            size_t(request.clientDataHash.size()));
    // User verification "preferred": left to the key; presence is always asked for.
    if (rc == FIDO_OK)
        rc = fido_assert_set_up(assert, FIDO_OPT_TRUE);
    if (rc == FIDO_OK)
        rc = fido_dev_get_assert(device, assert, nullptr);

    bool cancelled = false;
    {
        const std::lock_guard lock(shared->mutex);
        shared->device = nullptr;
        cancelled = shared->cancelled;
    }
    if (cancelled) {
        outcome.error = {u"libfido2"_s, PasskeyAuthenticatorError::cancelledCode, u"cancelled"_s};
    } else if (rc != FIDO_OK || fido_assert_count(assert) == 0) {
        outcome.error = fidoError(rc != FIDO_OK ? rc : FIDO_ERR_NO_CREDENTIALS);
    } else {
        PasskeyResponse response;
        response.credentialID = bytes(fido_assert_id_ptr(assert, 0), fido_assert_id_len(assert, 0));
        // Wrapped in a CBOR byte string by libfido2 1.12; the flow unwraps it.
        response.authenticatorData =
            bytes(fido_assert_authdata_ptr(assert, 0), fido_assert_authdata_len(assert, 0));
        response.signature = bytes(fido_assert_sig_ptr(assert, 0), fido_assert_sig_len(assert, 0));
        if (fido_assert_user_id_len(assert, 0) > 0)
            response.userHandle =
                bytes(fido_assert_user_id_ptr(assert, 0), fido_assert_user_id_len(assert, 0));
        outcome.response = std::move(response);
    }
    fido_assert_free(&assert);
    fido_dev_close(device);
    fido_dev_free(&device);
    return outcome;
}

QDialog *makePrompt(QWidget *window, std::shared_ptr<DeviceRequest> shared)
{
    auto *prompt = new QDialog(window ? window->window() : nullptr);
    prompt->setWindowModality(Qt::WindowModal);
    prompt->setObjectName(u"passkeyPrompt"_s);
    prompt->setWindowTitle(u"Sign in with a passkey"_s);
    auto *layout = new QVBoxLayout(prompt);
    auto *text = new QLabel(u"Touch your security key to sign in."_s, prompt);
    text->setTextFormat(Qt::PlainText);
    layout->addWidget(text);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Cancel, prompt);
    layout->addWidget(buttons);
    QObject::connect(buttons, &QDialogButtonBox::rejected, prompt, &QDialog::reject);
    QObject::connect(prompt, &QDialog::rejected, prompt, [shared] { shared->cancel(); });
    return prompt;
}

} // namespace

QCoro::Task<PasskeyResponse> Fido2Authenticator::assertion(QWidget *window, PasskeyRequest request)
{
    auto shared = std::make_shared<DeviceRequest>();
    auto outcome = std::make_shared<Outcome>();
    QPointer<QDialog> prompt = makePrompt(window, shared);
    prompt->open();

    std::unique_ptr<QThread> worker(QThread::create([shared, outcome, request] {
        *outcome = getAssertion(shared, request);
    }));
    worker->start();
    co_await qCoro(worker.get(), &QThread::finished);
    // "finished" comes just before the thread ends; it must have ended before it is freed.
    worker->wait();
    if (prompt) {
        prompt->hide();
        prompt->deleteLater();
    }
    if (!outcome->response)
        throw outcome->error;
    co_return *outcome->response;
}

} // namespace Optarium::Platform
