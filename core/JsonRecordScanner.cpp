/*
 * Walks JSON bytes once with a single cursor and a depth count, building no tree, and hands out
 * views into the caller's buffer. One bracket routine drives objects and arrays alike: it takes a
 * callback per item, and each callback must leave the cursor just behind what it consumed. A false
 * result at any level passes straight up and ends the scan. Record members gather in one reused
 * vector, so a visitor must copy whatever it wants to keep. Key comparison works on raw bytes and
 * resolves escapes only when a plain match fails.
 */
#include "core/JsonRecordScanner.h"

#include "core/JsonLexer.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <cstring>

namespace LensCore {

namespace {

class Scanner
{
public:
    Scanner(QByteArrayView json) : m_p(json.data()), m_end(json.data() + json.size()) {}

    bool document(const std::vector<QByteArrayView> &names, JsonRecordVisitor &visitor)
    {
        // A UTF-8 byte order mark is allowed before the document, as QJsonDocument allows it.
        if (m_end - m_p >= 3 && std::memcmp(m_p, "\xEF\xBB\xBF", 3) == 0)
            m_p += 3;
        skipSpace();
        if (!at('{'))
            return false;
        const bool ok = object([&](QByteArrayView key) {
            // The first matching entry of `names` wins, so a name listed twice reports only its
            // lower index.
            for (std::size_t i = 0; i < names.size(); ++i) {
                if (rawKeyEquals(key, names[i])) {
                    // Announced before the value is examined, so a member holding null or a number
                    // still replaces an earlier list of that name, with no records.
                    visitor.listBegins(i);
                    skipSpace();
                    return at('[') ? recordArray(i, visitor) : value();
                }
            }
            return value();
        });
        skipSpace();
        // Anything but blanks behind the closing brace makes the document invalid, even though its
        // records were already delivered.
        return ok && m_p == m_end;
    }

    // One object and nothing after it, blanks aside.
    bool singleObject(std::vector<RawJsonMember> &out)
    {
        skipSpace();
        if (!at('{') || !members(out))
            return false;
        skipSpace();
        return m_p == m_end;
    }

private:
    bool at(char c) const { return m_p < m_end && *m_p == c; }

    void skipSpace() { JsonLexer::skipSpace(m_p, m_end); }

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
            return JsonLexer::literal(m_p, m_end, "true");
        case 'f':
            return JsonLexer::literal(m_p, m_end, "false");
        case 'n':
            return JsonLexer::literal(m_p, m_end, "null");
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
            // string() has moved past the closing quote, so stepping back one byte leaves just the
            // characters between the quotes.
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
        // Only a properly closed container lowers the depth again; a failing one need not, because
        // the failure ends the whole scan.
        if (++m_depth > JsonLexer::maxDepth)
            return false;
        ++m_p;
        skipSpace();
        // An empty container skips the loop. At the end of input the condition still holds, and
        // the item callback then fails for want of a value.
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
            // In [1,] the comma is consumed and the bracket follows at once, which is refused
            // here; otherwise the loop condition would accept it.
            if (at(close))
                return false; // trailing comma
        }
        ++m_p;
        --m_depth;
        return true;
    }

    bool recordArray(std::size_t list, JsonRecordVisitor &visitor)
    {
        return array([&] {
            skipSpace();
            if (!at('{'))
                return value();
            // Marks the opening brace, so that the record's text spans both of its braces.
            const char *start = m_p;
            if (!members(m_members))
                return false;
            visitor.record(list, {QByteArrayView(start, m_p), m_members.data(),
                                  m_members.data() + m_members.size()});
            return true;
        });
    }

    // At '{': the object, its members kept in `out`.
    bool members(std::vector<RawJsonMember> &out)
    {
        // Cleared but not released, so later records reuse the storage. Nested objects go through
        // value() and never touch this list.
        out.clear();
        return object([&](QByteArrayView key) {
            skipSpace();
            const char *valueStart = m_p;
            if (!value())
                return false;
            out.push_back({key, QByteArrayView(valueStart, m_p)});
            return true;
        });
    }

    bool number()
    {
        // The lexer moves the cursor on, so the start is kept to give the second check the
        // number's whole text.
        const char *start = m_p;
        bool whole;
        return JsonLexer::number(m_p, m_end, whole) && JsonLexer::fitsDouble(start, m_p);
    }

    bool string()
    {
        quint8 flags;
        return JsonLexer::string(m_p, m_end, flags);
    }

    const char *m_p;
    const char *m_end;
    int m_depth = 0;
    std::vector<RawJsonMember> m_members; // of the record being scanned
};

} // namespace

std::optional<QByteArrayView> RawJsonRecord::member(QByteArrayView name) const
{
    // Runs from the back, so for {"a":1,"a":2} the member a yields 2.
    for (const RawJsonMember *m = membersEnd; m != membersBegin;) {
        --m;
        if (rawKeyEquals(m->key, name))
            return m->value;
    }
    return std::nullopt;
}

bool scanJsonRecords(QByteArrayView json, const std::vector<QByteArrayView> &names,
                     JsonRecordVisitor &visitor)
{
    return Scanner(json).document(names, visitor);
}

bool scanJsonObjectMembers(QByteArrayView object, std::vector<RawJsonMember> &out)
{
    return Scanner(object).singleObject(out);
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
    // rawJsonString expects a whole JSON string, so the quotes that the raw key lacks are put
    // back.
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
    // The brackets make the string the sole element of an array, since fromJson parses a document
    // and not a bare string.
    return wrapped.array().at(0).toString();
}

} // namespace LensCore
