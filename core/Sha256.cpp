#include "core/Sha256.h"

#include <openssl/evp.h>

#include <memory>
#include <stdexcept>

namespace LensCore {

// OpenSSL rather than QCryptographicHash: several times faster on a
// multi-megabyte catalog, where hashing would otherwise cost as much as parsing.
QString sha256Hex(const QByteArray &bytes)
{
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (EVP_Digest(bytes.constData(), static_cast<size_t>(bytes.size()), digest, &length,
                   EVP_sha256(), nullptr) != 1 ||
        length != 32)
        throw std::runtime_error("SHA-256 digest failed");

    static constexpr char hex[] = "0123456789abcdef";
    QString out(64, Qt::Uninitialized);
    QChar *p = out.data();
    for (unsigned int i = 0; i < length; ++i) {
        *p++ = QLatin1Char(hex[digest[i] >> 4]);
        *p++ = QLatin1Char(hex[digest[i] & 0x0f]);
    }
    return out;
}

} // namespace LensCore
