#pragma once

#include <QChar>
#include <QtGlobal>

#include <array>
#include <charconv>
#include <cstring>
#include <string_view>

// The lexical rules of strict JSON (RFC 8259, UTF-8), shared by the document reader and
// the record scanner so that both accept exactly the same documents. Each function
// starts at `p`, stops at `end`, and on success leaves `p` after what it read; on
// failure `p` is unspecified. Inline: they run for every byte of a large catalog.
namespace LensCore::JsonLexer {

// Deep enough for any real document, shallow enough for any thread's stack.
inline constexpr int maxDepth = 512;

// What a string held, for readers that resolve it later.
enum StringFlags : quint8 {
    Escaped = 1,  // backslash escapes
    NonAscii = 2, // UTF-8 beyond ASCII
};

// Bytes that stand for themselves inside a string: everything but the quote,
// the backslash, control characters and the bytes of multi-byte UTF-8.
inline constexpr std::array<bool, 256> plainStringByte = [] {
    std::array<bool, 256> plain{};
    for (int c = 0x20; c < 0x80; ++c)
        plain[c] = c != '"' && c != '\\';
    return plain;
}();

inline void skipSpace(const char *&p, const char *end)
{
    while (p < end && (*p == ' ' || *p == '\n' || *p == '\r' || *p == '\t'))
        ++p;
}

// At the first letter of "true", "false" or "null".
inline bool literal(const char *&p, const char *end, std::string_view word)
{
    if (end - p < qsizetype(word.size()) || std::memcmp(p, word.data(), word.size()) != 0)
        return false;
    p += word.size();
    return true;
}

inline bool hex4(const char *&p, const char *end, char16_t &out)
{
    if (end - p < 4)
        return false;
    out = 0;
    for (int i = 0; i < 4; ++i) {
        const char c = p[i];
        const int digit = c >= '0' && c <= '9'   ? c - '0'
                          : c >= 'a' && c <= 'f' ? c - 'a' + 10
                          : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                                 : -1;
        if (digit < 0)
            return false;
        out = char16_t(out * 16 + digit);
    }
    p += 4;
    return true;
}

// At a backslash. A \u escape must not leave half of a surrogate pair.
inline bool escape(const char *&p, const char *end)
{
    ++p;
    if (p == end)
        return false;
    switch (*p++) {
    case '"':
    case '\\':
    case '/':
    case 'b':
    case 'f':
    case 'n':
    case 'r':
    case 't':
        return true;
    case 'u':
        break;
    default:
        return false;
    }
    char16_t unit;
    if (!hex4(p, end, unit) || QChar::isLowSurrogate(unit))
        return false;
    if (!QChar::isHighSurrogate(unit))
        return true;
    if (end - p < 2 || p[0] != '\\' || p[1] != 'u')
        return false;
    p += 2;
    return hex4(p, end, unit) && QChar::isLowSurrogate(unit);
}

// At a byte beyond ASCII: one UTF-8 sequence in shortest form, no surrogates, at most
// U+10FFFF.
inline bool utf8(const char *&p, const char *end)
{
    const uchar lead = uchar(*p);
    int length;
    char32_t code;
    if (lead >= 0xc2 && lead <= 0xdf)
        length = 2, code = lead & 0x1fu;
    else if (lead >= 0xe0 && lead <= 0xef)
        length = 3, code = lead & 0x0fu;
    else if (lead >= 0xf0 && lead <= 0xf4)
        length = 4, code = lead & 0x07u;
    else
        return false;
    if (end - p < length)
        return false;
    for (int i = 1; i < length; ++i) {
        const uchar c = uchar(p[i]);
        if ((c & 0xc0) != 0x80)
            return false;
        code = (code << 6) | (c & 0x3fu);
    }
    if (length == 3 && (code < 0x800 || (code >= 0xd800 && code <= 0xdfff)))
        return false;
    if (length == 4 && (code < 0x10000 || code > 0x10ffff))
        return false;
    p += length;
    return true;
}

// At the opening quote; leaves `p` after the closing one.
inline bool string(const char *&p, const char *end, quint8 &flags)
{
    ++p;
    flags = 0;
    for (;;) {
        while (p < end && plainStringByte[uchar(*p)])
            ++p;
        if (p >= end)
            return false;
        const uchar c = uchar(*p);
        if (c == '"') {
            ++p;
            return true;
        }
        if (c == '\\') {
            flags |= Escaped;
            if (!escape(p, end))
                return false;
        } else if (c >= 0x80) {
            flags |= NonAscii;
            if (!utf8(p, end))
                return false;
        } else {
            return false; // a control character
        }
    }
}

inline bool digits(const char *&p, const char *end)
{
    const char *start = p;
    while (p < end && *p >= '0' && *p <= '9')
        ++p;
    return p > start;
}

// The number syntax only; `whole` when written without fraction and exponent.
inline bool number(const char *&p, const char *end, bool &whole)
{
    whole = true;
    if (p < end && *p == '-')
        ++p;
    if (p == end)
        return false;
    if (*p == '0')
        ++p;
    else if (!digits(p, end))
        return false;
    if (p < end && *p == '.') {
        whole = false;
        ++p;
        if (!digits(p, end))
            return false;
    }
    if (p < end && (*p == 'e' || *p == 'E')) {
        whole = false;
        ++p;
        if (p < end && (*p == '+' || *p == '-'))
            ++p;
        if (!digits(p, end))
            return false;
    }
    return true;
}

// Whether a number of valid syntax lies within the range of a double: 1e400 and
// 5e-400 do not, and are refused. Without an exponent only some 300 digits can
// leave the range, so short plain numbers skip the conversion.
inline bool fitsDouble(const char *begin, const char *end)
{
    if (end - begin < 300) {
        const char *p = begin;
        while (p < end && (*p | 0x20) != 'e')
            ++p;
        if (p == end)
            return true;
    }
    double value;
    return std::from_chars(begin, end, value).ec == std::errc();
}

} // namespace LensCore::JsonLexer
