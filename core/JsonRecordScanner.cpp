#include "core/JsonRecordScanner.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <array>
#include <charconv>
#include <cstring>

namespace LensCore {

namespace {

// The same nesting limit as QJsonDocument, and it bounds the recursion.
constexpr int kMaxDepth = 1024;

// Bytes that stand for themselves inside a string: everything but the quote,
// the backslash, control characters and the bytes of multi-byte UTF-8.
constexpr std::array<bool, 256> kPlainStringByte = [] {
    std::array<bool, 256> plain{};
    for (int c = 0x20; c < 0x80; ++c)
        plain[c] = c != '"' && c != '\\';
    return plain;
}();

class Scanner
{
public:
    Scanner(QByteArrayView json) : m_p(json.data()), m_end(json.data() + json.size()) {}

    bool document(const std::vector<QByteArrayView> &names, std::vector<RawJsonRecords> &lists)
    {
        // A UTF-8 byte order mark is allowed before the document, as QJsonDocument allows it.
        if (m_end - m_p >= 3 && std::memcmp(m_p, "\xEF\xBB\xBF", 3) == 0)
            m_p += 3;
        skipSpace();
        if (!at('{'))
            return false;
        const bool ok = object([&](QByteArrayView key) {
            for (std::size_t i = 0; i < names.size(); ++i) {
                if (rawKeyEquals(key, names[i])) {
                    lists[i] = {};
                    skipSpace();
                    return at('[') ? recordArray(lists[i]) : value();
                }
            }
            return value();
        });
        skipSpace();
        return ok && m_p == m_end;
    }

private:
    bool at(char c) const { return m_p < m_end && *m_p == c; }

    void skipSpace()
    {
        while (m_p < m_end && (*m_p == ' ' || *m_p == '\n' || *m_p == '\r' || *m_p == '\t'))
            ++m_p;
    }

    bool value()
    {
        skipSpace();
        if (m_p >= m_end)
            return false;
        switch (*m_p) {
        case '{':
            return object([this](QByteArrayView) { return value(); });
        case '[':
            return array([this] { return value(); });
        case '"':
            return string();
        case 't':
            return literal("true");
        case 'f':
            return literal("false");
        case 'n':
            return literal("null");
        default:
            return number();
        }
    }

    // At '{'. Calls onMember with each key; it must consume the member's value.
    template <typename OnMember>
    bool object(OnMember onMember)
    {
        return container('}', [&] {
            skipSpace();
            const char *keyStart = m_p + 1;
            if (!at('"') || !string())
                return false;
            const QByteArrayView key(keyStart, m_p - 1);
            skipSpace();
            if (!at(':'))
                return false;
            ++m_p;
            return onMember(key);
        });
    }

    // At '['. Calls onElement for each element; it must consume it.
    template <typename OnElement>
    bool array(OnElement onElement)
    {
        return container(']', onElement);
    }

    // At the opening bracket: comma-separated items up to `close`.
    template <typename OnItem>
    bool container(char close, OnItem onItem)
    {
        if (++m_depth > kMaxDepth)
            return false;
        ++m_p;
        skipSpace();
        while (!at(close)) {
            if (!onItem())
                return false;
            skipSpace();
            if (at(','))
                ++m_p;
            else if (!at(close))
                return false;
            else
                break;
            skipSpace();
            if (at(close))
                return false; // trailing comma
        }
        ++m_p;
        --m_depth;
        return true;
    }

    bool recordArray(RawJsonRecords &list)
    {
        return array([&] {
            skipSpace();
            if (!at('{'))
                return value();
            const char *start = m_p;
            const auto first = static_cast<qsizetype>(list.members.size());
            const bool ok = object([&](QByteArrayView key) {
                skipSpace();
                const char *valueStart = m_p;
                if (!value())
                    return false;
                list.members.push_back({key, QByteArrayView(valueStart, m_p)});
                return true;
            });
            if (ok)
                list.records.push_back({QByteArrayView(start, m_p), first,
                                        static_cast<qsizetype>(list.members.size()) - first});
            return ok;
        });
    }

    bool literal(const char *word)
    {
        for (; *word; ++word, ++m_p) {
            if (m_p >= m_end || *m_p != *word)
                return false;
        }
        return true;
    }

    bool digits()
    {
        const char *start = m_p;
        while (m_p < m_end && *m_p >= '0' && *m_p <= '9')
            ++m_p;
        return m_p > start;
    }

    bool number()
    {
        const char *start = m_p;
        if (at('-'))
            ++m_p;
        if (at('0'))
            ++m_p;
        else if (!(m_p < m_end && *m_p >= '1' && *m_p <= '9') || !digits())
            return false;
        const auto integerDigits = m_p - start;
        if (at('.')) {
            ++m_p;
            if (!digits())
                return false;
        }
        bool exponent = false;
        if (at('e') || at('E')) {
            exponent = true;
            ++m_p;
            if (at('+') || at('-'))
                ++m_p;
            if (!digits())
                return false;
        }
        // Only an exponent or a very long number can leave the range of a
        // double; such a number is refused, as QJsonDocument refuses it.
        if (!exponent && integerDigits < 300)
            return true;
        double parsed;
        return std::from_chars(start, m_p, parsed).ec != std::errc::result_out_of_range;
    }

    // At '"'; leaves m_p after the closing quote.
    bool string()
    {
        ++m_p;
        while (true) {
            while (m_p < m_end && kPlainStringByte[static_cast<unsigned char>(*m_p)])
                ++m_p;
            if (m_p >= m_end)
                return false;
            const auto c = static_cast<unsigned char>(*m_p);
            if (c == '"') {
                ++m_p;
                return true;
            }
            if (c < 0x20)
                return false;
            if (!(c == '\\' ? escape() : utf8Sequence()))
                return false;
        }
    }

    bool hex4(char32_t &out)
    {
        out = 0;
        for (int i = 0; i < 4; ++i, ++m_p) {
            if (m_p >= m_end)
                return false;
            const char c = *m_p;
            int digit;
            if (c >= '0' && c <= '9')
                digit = c - '0';
            else if (c >= 'a' && c <= 'f')
                digit = c - 'a' + 10;
            else if (c >= 'A' && c <= 'F')
                digit = c - 'A' + 10;
            else
                return false;
            out = out * 16 + static_cast<char32_t>(digit);
        }
        return true;
    }

    bool escape()
    {
        ++m_p;
        if (m_p >= m_end)
            return false;
        switch (*m_p++) {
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
        char32_t unit;
        if (!hex4(unit))
            return false;
        if (unit >= 0xDC00 && unit <= 0xDFFF)
            return false;
        if (unit < 0xD800 || unit > 0xDBFF)
            return true;
        // A high surrogate must be followed by an escaped low one.
        if (!(m_end - m_p >= 2 && m_p[0] == '\\' && m_p[1] == 'u'))
            return false;
        m_p += 2;
        return hex4(unit) && unit >= 0xDC00 && unit <= 0xDFFF;
    }

    // At a byte >= 0x80: one well-formed UTF-8 sequence (no overlong forms,
    // no surrogates, nothing above U+10FFFF).
    bool utf8Sequence()
    {
        const auto lead = static_cast<unsigned char>(*m_p);
        int length;
        char32_t cp;
        if (lead >= 0xC2 && lead <= 0xDF) {
            length = 2;
            cp = lead & 0x1F;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            length = 3;
            cp = lead & 0x0F;
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            length = 4;
            cp = lead & 0x07;
        } else {
            return false;
        }
        if (m_end - m_p < length)
            return false;
        for (int i = 1; i < length; ++i) {
            const auto c = static_cast<unsigned char>(m_p[i]);
            if ((c & 0xC0) != 0x80)
                return false;
            cp = (cp << 6) | (c & 0x3F);
        }
        if ((length == 3 && (cp < 0x800 || (cp >= 0xD800 && cp <= 0xDFFF))) ||
            (length == 4 && (cp < 0x10000 || cp > 0x10FFFF)))
            return false;
        m_p += length;
        return true;
    }

    const char *m_p;
    const char *m_end;
    int m_depth = 0;
};

} // namespace

std::optional<std::vector<RawJsonRecords>>
scanJsonRecordLists(QByteArrayView json, const std::vector<QByteArrayView> &names)
{
    std::vector<RawJsonRecords> lists(names.size());
    if (!Scanner(json).document(names, lists))
        return std::nullopt;
    return lists;
}

bool rawKeyEquals(QByteArrayView rawKey, QByteArrayView name)
{
    // Keys almost never hold escapes; an escaped key is at least as long as
    // what it spells.
    if (rawKey == name)
        return true;
    if (rawKey.size() <= name.size() ||
        !std::memchr(rawKey.data(), '\\', static_cast<size_t>(rawKey.size())))
        return false;
    const QByteArray quoted = '"' + rawKey.toByteArray() + '"';
    const std::optional<QString> key = rawJsonString(quoted);
    return key && *key == QString::fromUtf8(name);
}

std::optional<QString> rawJsonString(QByteArrayView value)
{
    if (value.size() < 2 || value.front() != '"')
        return std::nullopt;
    const QByteArrayView inner = value.sliced(1, value.size() - 2);
    if (!inner.contains('\\'))
        return QString::fromUtf8(inner);
    // Escapes are rare in keys and names: let Qt resolve them.
    const QJsonDocument wrapped = QJsonDocument::fromJson('[' + value.toByteArray() + ']', nullptr);
    return wrapped.array().at(0).toString();
}

} // namespace LensCore
