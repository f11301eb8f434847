/*
 * Stands in for a passkey device in tests: assertion() records the request, waits if its prompt is
 * held, then throws a failure or returns authenticator data signed with the key made in the
 * constructor. The credential ID and the PEM public key are what a server needs to check that
 * signature. The public flags are read while a request runs, so a test sets them before starting
 * it. A zero-delay timer carries both an answer and a cancellation to the waiting coroutine, so a
 * held request needs a running event loop to go on.
 */
#pragma once

#include "Optarium/Platform/PasskeyAuthenticator.h"

#include <QByteArray>
#include <QPointer>
#include <QTimer>

#include <QCoro/QCoroSignal>
#include <QCryptographicHash>
#include <QRandomGenerator>
#include <QString>

#include <openssl/evp.h>
#include <openssl/pem.h>

#include <memory>
#include <optional>

namespace WebFlowTest {

// A passkey authenticator in memory: one P-256 key and credential, user present and
// verified, assertions signed as a FIDO2 device signs them. Can also cancel or fail.
class SoftwareAuthenticator final : public Optarium::Platform::PasskeyAuthenticator
{
public:
    SoftwareAuthenticator()
        : m_key(EVP_PKEY_Q_keygen(nullptr, nullptr, "EC", "P-256"), EVP_PKEY_free)
    {
        m_promptClosed.setSingleShot(true);
        m_credentialID.resize(16);
        // Four 32-bit words fill exactly the 16 bytes sized above; the size and the count have to
        // change together.
        QRandomGenerator::system()->fillRange(reinterpret_cast<quint32 *>(m_credentialID.data()),
                                              4);
    }

    const QByteArray &credentialID() const { return m_credentialID; }
    QString credentialIDText() const
    {
        // Without padding the 16 bytes become 22 characters.
        return QString::fromLatin1(m_credentialID.toBase64(QByteArray::Base64UrlEncoding |
                                                           QByteArray::OmitTrailingEquals));
    }
    QString publicKeyPEM() const
    {
        std::unique_ptr<BIO, decltype(&BIO_free)> bio(BIO_new(BIO_s_mem()), BIO_free);
        PEM_write_bio_PUBKEY(bio.get(), m_key.get());
        // The BIO keeps ownership of the text and data points into it, so the string is copied out
        // before bio goes.
        char *data = nullptr;
        const long size = BIO_get_mem_data(bio.get(), &data);
        return QString::fromLatin1(data, size);
    }

    // What the next request does instead of answering.
    std::optional<Optarium::Platform::PasskeyAuthenticatorError> nextFailure;
    // Wraps the authenticator data in a CBOR byte string, as libfido2 1.12 hands it over.
    bool wrapAuthenticatorData = false;
    QList<Optarium::Platform::PasskeyRequest> requests;
    // While set, each request waits at its prompt until answerPrompt(), or until it is called
    // off, which closes the prompt and fails the request as cancelled.
    bool holdsPrompt = false;
    bool promptOpen() const { return m_promptsOpen > 0; }
    // The timeout comes on a later turn of the event loop. Once it has fired with no request
    // waiting, it does not answer a later one.
    void answerPrompt() { m_promptClosed.start(0); }

    QCoro::Task<Optarium::Platform::PasskeyResponse>
    assertion(QWidget *, Optarium::Platform::PasskeyRequest request,
              std::shared_ptr<Optarium::Platform::PasskeyCancellation> cancellation) override
    {
        using Optarium::Platform::PasskeyAuthenticatorError;
        const PasskeyAuthenticatorError cancelled{QStringLiteral("software"),
                                                  PasskeyAuthenticatorError::cancelledCode,
                                                  QStringLiteral("cancelled")};
        // A request called off beforehand is not recorded and does not use up nextFailure.
        if (cancellation && cancellation->isCancelled())
            throw cancelled;
        requests.append(request);
        if (holdsPrompt) {
            // Shared with the callback, which the cancellation may keep longer than this
            // coroutine's frame lives.
            const auto calledOff = std::make_shared<bool>(false);
            if (cancellation) {
                // The cancellation may also outlive the authenticator and its timer, hence the
                // guarded pointer.
                const QPointer<QTimer> closing = &m_promptClosed;
                cancellation->onCancel([calledOff, closing] {
                    *calledOff = true;
                    if (closing)
                        closing->start(0);
                });
            }
            ++m_promptsOpen;
            // Named: GCC 12 mishandles non-trivial temporaries inside a co_await expression.
            auto closed = qCoro(&m_promptClosed, &QTimer::timeout);
            co_await std::move(closed);
            --m_promptsOpen;
            // An answer and a cancellation end the wait through the same timeout; the flag, set
            // before the timer starts, tells them apart.
            if (*calledOff)
                throw cancelled;
        }
        // Cleared before the throw, so one failure hits one request and the next is answered.
        if (nextFailure) {
            const auto failure = *nextFailure;
            nextFailure.reset();
            throw failure;
        }
        QByteArray authenticatorData =
            QCryptographicHash::hash(request.rpId.toUtf8(), QCryptographicHash::Sha256);
        authenticatorData.append(char(0x05)); // user present, user verified
        // The signature counter, big-endian, is 7 in each assertion. The length is given because
        // the text starts with a zero byte. The data is now 32 + 1 + 4 = 37 bytes.
        authenticatorData.append(QByteArray("\x00\x00\x00\x07", 4));
        // Signed before the wrapping below: the signature covers the raw data followed by the
        // client data hash.
        const QByteArray signature = sign(authenticatorData + request.clientDataHash);
        // 0x58 marks a byte string with a one-byte length, so 37 bytes get the prefix 58 25 and
        // become 39.
        if (wrapAuthenticatorData)
            authenticatorData.prepend(QByteArray("\x58") + char(authenticatorData.size()));
        co_return Optarium::Platform::PasskeyResponse{m_credentialID, authenticatorData, signature,
                                                      std::nullopt};
    }

private:
    QByteArray sign(const QByteArray &message) const
    {
        std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx(EVP_MD_CTX_new(),
                                                                    EVP_MD_CTX_free);
        size_t size = 0;
        EVP_DigestSignInit(ctx.get(), nullptr, EVP_sha256(), nullptr, m_key.get());
        // This call asks for the largest possible size. The next one writes the DER signature,
        // whose length varies, and sets size to the bytes used, to which the buffer is then cut.
        EVP_DigestSign(ctx.get(), nullptr, &size,
                       reinterpret_cast<const unsigned char *>(message.constData()),
                       message.size());
        QByteArray signature(qsizetype(size), Qt::Uninitialized);
        EVP_DigestSign(ctx.get(), reinterpret_cast<unsigned char *>(signature.data()), &size,
                       reinterpret_cast<const unsigned char *>(message.constData()),
                       message.size());
        signature.resize(qsizetype(size));
        return signature;
    }

    std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> m_key;
    QByteArray m_credentialID;
    QTimer m_promptClosed;
    // Goes down when a waiting coroutine resumes, not when answerPrompt() is called, so
    // promptOpen() stays true until then.
    int m_promptsOpen = 0;
};

} // namespace WebFlowTest
