/*
 * Holds one passkey call-off handler until it is needed, checks a relying party id against the
 * backend's host, and strips an optional CBOR byte-string header from authenticator data. These
 * jobs share no state. A cancellation moves one way: once set, it stays set, and a handler
 * registered later runs immediately instead of being stored.
 */
#include "Optarium/Platform/PasskeyAuthenticator.h"

#include <QHostAddress>

#include <utility>

namespace Optarium::Platform {

namespace {

constexpr qsizetype minimumAuthenticatorData = 37; // rp id hash, flags, counter

} // namespace

void PasskeyCancellation::cancel()
{
    if (m_cancelled)
        return;
    // The flag is set and the handler moved out before it runs, so a handler that calls back into
    // this object finds it already cancelled and cannot run twice.
    m_cancelled = true;
    if (const std::function<void()> handler = std::exchange(m_handler, nullptr))
        handler();
}

void PasskeyCancellation::onCancel(std::function<void()> handler)
{
    if (!m_cancelled) {
        // A later registration replaces the earlier handler.
        m_handler = std::move(handler);
        return;
    }
    if (handler)
        handler();
}

bool relyingPartyAllowed(const QString &rpId, const QString &backendHost)
{
    const QString rp = rpId.toLower();
    const QString host = backendHost.toLower();
    if (rp.isEmpty() || host.isEmpty() || rp.startsWith(u'.'))
        return false;
    // An address has no parent domains.
    if (!QHostAddress(host).isNull())
        return host == rp;
    return host == rp || host.endsWith(u'.' + rp);
}

std::optional<QByteArray> unwrapAuthenticatorData(const QByteArray &data)
{
    if (!data.isEmpty()) {
        const auto byte = [&](qsizetype i) { return quint8(data.at(i)); };
        const quint8 head = byte(0);
        if ((head >> 5) == 2) { // major type 2: a byte string
            const quint8 info = head & 0x1f;
            qsizetype headerSize = 1;
            quint64 length = 0;
            bool known = true;
            if (info < 24) {
                length = info;
            } else if (info >= 24 && info <= 27) {
                // The bytes 0x58 0x25 give info 24, one extra byte, headerSize 2 and length 37, so
                // a 39-byte input yields its last 37.
                const qsizetype extra = qsizetype(1) << (info - 24);
                headerSize += extra;
                if (data.size() < headerSize) {
                    known = false;
                } else {
                    for (qsizetype i = 1; i < headerSize; ++i)
                        length = (length << 8) | byte(i);
                }
            } else {
                known = false;
            }
            if (known && quint64(data.size() - headerSize) == length &&
                qsizetype(length) >= minimumAuthenticatorData)
                return data.mid(headerSize);
        }
    }
    // Raw data may also start with a byte in 0x40 to 0x5f, so a header that does not fit still
    // reaches this check.
    if (data.size() >= minimumAuthenticatorData)
        return data;
    return std::nullopt;
}

} // namespace Optarium::Platform
