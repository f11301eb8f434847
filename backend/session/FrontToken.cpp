/*
 * Turns a header value into a FrontToken by undoing percent-encoding, decoding base64 in either
 * alphabet and reading two JSON fields. Bad base64 or JSON gives an absent result.
 */
#include "backend/session/FrontToken.h"

#include "core/JsonReader.h"

#include <algorithm>
#include <cmath>

using namespace Qt::Literals::StringLiterals;

namespace LensBackend {

namespace {

bool isHex(char c)
{
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// The percent-decoded text, or the text unchanged when a sequence is invalid.
QByteArray percentDecoded(const QByteArray &text)
{
    for (qsizetype i = 0; i < text.size(); ++i) {
        // A sequence cut short counts as invalid: in "ab%3" the percent sign is at 2 and 2 + 2
        // reaches the size, 4.
        if (text[i] == '%' && (i + 2 >= text.size() || !isHex(text[i + 1]) || !isHex(text[i + 2])))
            return text;
    }
    const QByteArray decoded = QByteArray::fromPercentEncoding(text);
    // Bytes that are not UTF-8 do not survive the round trip, so "%FF" stays as written.
    return QString::fromUtf8(decoded).toUtf8() == decoded ? decoded : text;
}

} // namespace

std::optional<FrontToken> FrontToken::decode(const QString &header)
{
    QByteArray text = percentDecoded(header.toUtf8());
    // Maps the URL-safe alphabet to the standard one, then restores dropped padding: six
    // characters gain two "=".
    text.replace('-', '+').replace('_', '/');
    while (text.size() % 4 != 0)
        text.append('=');
    const QByteArray::FromBase64Result bytes =
        QByteArray::fromBase64Encoding(text, QByteArray::AbortOnBase64DecodingErrors);
    if (!bytes)
        return std::nullopt;
    try {
        const LensCore::JsonReader payload = LensCore::JsonReader::parse(*bytes);
        const QString uid = payload.text("uid"_L1);
        const double ate = payload.number("ate"_L1);
        // Far outside any real expiry; clamped so the conversion stays defined.
        const double ms = std::clamp(ate, -8.64e15, 8.64e15);
        // Rounds down to a whole millisecond, so 1500.9 becomes 1500.
        return FrontToken{uid, QDateTime::fromMSecsSinceEpoch(qint64(std::floor(ms)), Qt::UTC)};
    } catch (const LensCore::JsonDecodeError &) {
        return std::nullopt;
    }
}

} // namespace LensBackend
