#include "core/JsonReader.h"

#include "core/JsonLexer.h"

#include <QByteArrayView>
#include <QHash>
#include <QJsonDocument>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <optional>
#include <vector>

namespace LensCore {

using namespace Qt::Literals::StringLiterals;

namespace {

enum NodeType : quint8 {
    NullNode,
    FalseNode,
    TrueNode,
    NumberNode,
    StringNode,
    ArrayNode,
    ObjectNode
};

// The index: one 32-bit word per value and per key, in document order, holding the offset
// of its first byte, from which its type follows. A container that is not empty has a
// second word after its own: the index after its last descendant (so siblings are found
// without walking the contents), with a flag in the top bit. Contents follow their
// container (an object's as key, value, key, value ...), except numbers, booleans and
// nulls inside arrays: nothing reads them one by one, so they are only validated, and
// the flag marks their array. Scalars are read from the bytes when asked for. At most
// one word per byte of the document; none for a list of numbers.
constexpr quint32 SlowKeys = 0x80000000u;    // object: a key repeats, or one is not plain ASCII
constexpr quint32 BareScalars = 0x80000000u; // array: holds elements left out of the index
constexpr quint32 EndMask = 0x7fffffffu;
// Objects with more keys than this check for repeats by sorting, not pair by pair.
constexpr int linearKeyCheck = 32;

quint8 typeOf(char first)
{
    switch (first) {
    case '{':
        return ObjectNode;
    case '[':
        return ArrayNode;
    case '"':
        return StringNode;
    case 't':
        return TrueNode;
    case 'f':
        return FalseNode;
    case 'n':
        return NullNode;
    default:
        return NumberNode;
    }
}

// Whether the container opening at `open` closes at once, blanks aside.
bool isEmptyContainer(const char *open, const char *end)
{
    const char *p = open + 1;
    JsonLexer::skipSpace(p, end);
    return p < end && (*p == '}' || *p == ']');
}

// Orders plain keys (no escapes, so each ends at its first quote) by their text.
bool keyLess(const char *a, const char *b)
{
    while (*a == *b && *a != '"')
        ++a, ++b;
    const int x = *a == '"' ? -1 : uchar(*a);
    const int y = *b == '"' ? -1 : uchar(*b);
    return x < y;
}

class Parser
{
public:
    Parser(const QByteArray &bytes, std::vector<quint32> &index)
        : m_begin(bytes.constData()), m_p(m_begin), m_end(m_begin + bytes.size()), m_index(index)
    {}

    bool run()
    {
        skipSpace();
        if (!value(0))
            return false;
        skipSpace();
        return m_p == m_end;
    }

private:
    void skipSpace() { JsonLexer::skipSpace(m_p, m_end); }

    quint32 push()
    {
        m_index.push_back(quint32(m_p - m_begin));
        return quint32(m_index.size() - 1);
    }

    // After a member or an element: a comma (more follows) or the closing bracket.
    bool separator(char close, bool &more)
    {
        skipSpace();
        if (m_p == m_end || (*m_p != ',' && *m_p != close))
            return false;
        more = *m_p++ == ',';
        skipSpace();
        return true;
    }

    bool value(int depth)
    {
        if (m_p == m_end)
            return false;
        switch (*m_p) {
        case '{':
            return object(depth + 1);
        case '[':
            return array(depth + 1);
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

    bool literal(std::string_view word, bool indexed = true)
    {
        if (indexed)
            push();
        return JsonLexer::literal(m_p, m_end, word);
    }

    bool object(int depth)
    {
        if (depth > JsonLexer::maxDepth)
            return false;
        const quint32 self = push();
        ++m_p;
        skipSpace();
        if (m_p < m_end && *m_p == '}') {
            ++m_p;
            return true;
        }
        m_index.push_back(0);
        quint64 seen = 0;
        int keys = 0;
        bool slow = false;
        bool sortCheck = false;
        for (;;) {
            if (m_p == m_end || *m_p != '"')
                return false;
            const quint32 key = quint32(m_index.size());
            quint8 flags = 0;
            if (!string(&flags))
                return false;
            if (!slow) {
                if (flags != 0)
                    slow = true;
                else if (++keys <= linearKeyCheck)
                    slow = repeatsKey(self, key, seen);
                else
                    sortCheck = true;
            }
            skipSpace();
            if (m_p == m_end || *m_p != ':')
                return false;
            ++m_p;
            skipSpace();
            if (!value(depth))
                return false;
            bool more = false;
            if (!separator('}', more))
                return false;
            if (!more)
                break;
        }
        const quint32 end = quint32(m_index.size());
        if (!slow && sortCheck)
            slow = keysRepeat(self, end);
        m_index[self + 1] = end | (slow ? SlowKeys : 0);
        return true;
    }

    // The index after the value at `node`, while parsing.
    quint32 after(quint32 node) const
    {
        const char *at = m_begin + m_index[node];
        if ((*at == '{' || *at == '[') && !isEmptyContainer(at, m_end))
            return m_index[node + 1] & EndMask;
        return node + 1;
    }

    // Whether the plain key repeats an earlier key of the object. A 64-bit filter keeps
    // the usual case to one test.
    bool repeatsKey(quint32 self, quint32 key, quint64 &seen) const
    {
        const char *text = m_begin + m_index[key] + 1;
        const quint32 length = quint32(m_p - 1 - text);
        const unsigned bit =
            (length * 7u + (length ? uchar(text[0]) + uchar(text[length - 1]) * 3u : 0u)) & 63u;
        if (!(seen & (quint64(1) << bit))) {
            seen |= quint64(1) << bit;
            return false;
        }
        for (quint32 i = self + 2; i < key; i = after(i + 1)) {
            const char *other = m_begin + m_index[i] + 1;
            if (std::memcmp(other, text, length) == 0 && other[length] == '"')
                return true;
        }
        return false;
    }

    // Whether any two plain keys of the object are equal, in n log n.
    bool keysRepeat(quint32 self, quint32 end) const
    {
        std::vector<const char *> keys;
        for (quint32 i = self + 2; i < end; i = after(i + 1))
            keys.push_back(m_begin + m_index[i] + 1);
        std::sort(keys.begin(), keys.end(), keyLess);
        for (size_t i = 1; i < keys.size(); ++i) {
            if (!keyLess(keys[i - 1], keys[i]))
                return true;
        }
        return false;
    }

    bool array(int depth)
    {
        if (depth > JsonLexer::maxDepth)
            return false;
        const quint32 self = push();
        ++m_p;
        skipSpace();
        if (m_p < m_end && *m_p == ']') {
            ++m_p;
            return true;
        }
        m_index.push_back(0);
        bool bare = false;
        for (;;) {
            if (m_p == m_end)
                return false;
            const char c = *m_p;
            if (c == '{' || c == '[' || c == '"') {
                if (!value(depth))
                    return false;
            } else {
                bare = true;
                if (!(c == 't'   ? literal("true", false)
                      : c == 'f' ? literal("false", false)
                      : c == 'n' ? literal("null", false)
                                 : number(false)))
                    return false;
            }
            bool more = false;
            if (!separator(']', more))
                return false;
            if (!more)
                break;
        }
        m_index[self + 1] = quint32(m_index.size()) | (bare ? BareScalars : 0);
        return true;
    }

    bool string(quint8 *keyFlags = nullptr)
    {
        push();
        quint8 flags;
        if (!JsonLexer::string(m_p, m_end, flags))
            return false;
        if (keyFlags)
            *keyFlags = flags;
        return true;
    }

    // A number a double cannot hold (1e400) is refused.
    bool number(bool indexed = true)
    {
        if (indexed)
            push();
        const char *start = m_p;
        bool whole;
        return JsonLexer::number(m_p, m_end, whole) && JsonLexer::fitsDouble(start, m_p);
    }

    const char *m_begin;
    const char *m_p;
    const char *m_end;
    std::vector<quint32> &m_index;
};

JsonDecodeError::Kind mismatchOf(quint8 type)
{
    return type == NullNode ? JsonDecodeError::Kind::Null : JsonDecodeError::Kind::WrongType;
}

// Booleans are two node types.
bool isType(quint8 type, quint8 wanted)
{
    return type == wanted || (wanted == FalseNode && type == TrueNode);
}

const char *kindText(JsonDecodeError::Kind kind)
{
    switch (kind) {
    case JsonDecodeError::Kind::NotJson:
        return "not a JSON document";
    case JsonDecodeError::Kind::Missing:
        return "missing key";
    case JsonDecodeError::Kind::Null:
        return "null value";
    case JsonDecodeError::Kind::WrongType:
        return "wrong type";
    case JsonDecodeError::Kind::Corrupt:
        return "unreadable value";
    }
    return "undecodable";
}

} // namespace

// A string of the document: the text between the quotes, and what it holds.
struct StringSpan
{
    QByteArrayView raw;
    quint8 flags;
};

struct JsonReader::Document
{
    QByteArray bytes;
    std::vector<quint32> index;
    // Texts and text lists read as Repeated, by their bytes in the document.
    mutable QHash<QByteArrayView, QString> sharedTexts;
    mutable QHash<QByteArrayView, QStringList> sharedLists;

    const char *at(quint32 node) const { return bytes.constData() + index[node]; }
    const char *end() const { return bytes.constData() + bytes.size(); }
    quint8 type(quint32 node) const { return typeOf(*at(node)); }

    bool hasContents(quint32 node) const
    {
        const char *p = at(node);
        return (*p == '{' || *p == '[') && !isEmptyContainer(p, end());
    }
    // The index after the value at `node` and all it contains.
    quint32 after(quint32 node) const
    {
        return hasContents(node) ? index[node + 1] & EndMask : node + 1;
    }
    // The first element or key of a container; equal to after(node) when it is empty.
    quint32 firstChild(quint32 node) const { return hasContents(node) ? node + 2 : node + 1; }
    bool slowKeys(quint32 object) const
    {
        return hasContents(object) && (index[object + 1] & SlowKeys);
    }
    bool bareScalars(quint32 array) const
    {
        return hasContents(array) && (index[array + 1] & BareScalars);
    }

    // The parser checked every string, so reading one again cannot fail.
    StringSpan span(quint32 node) const
    {
        const char *p = at(node);
        const char *start = p + 1;
        quint8 flags = 0;
        JsonLexer::string(p, end(), flags);
        return {QByteArrayView(start, p - 1 - start), flags};
    }

    QString decode(StringSpan span) const
    {
        const QByteArrayView text = span.raw;
        if (span.flags == 0)
            return QString::fromLatin1(text);
        if (!(span.flags & JsonLexer::Escaped))
            return QString::fromUtf8(text);
        QString out;
        out.reserve(text.size());
        const char *p = text.data();
        const char *end = p + text.size();
        while (p < end) {
            const char *run = p;
            while (p < end && *p != '\\')
                ++p;
            if (p > run)
                out += QString::fromUtf8(run, p - run);
            if (p == end)
                break;
            ++p; // the parser checked every escape, so the text is complete here
            switch (*p++) {
            case 'b':
                out += u'\b';
                break;
            case 'f':
                out += u'\f';
                break;
            case 'n':
                out += u'\n';
                break;
            case 'r':
                out += u'\r';
                break;
            case 't':
                out += u'\t';
                break;
            case 'u': {
                unsigned unit = 0;
                std::from_chars(p, p + 4, unit, 16);
                out += QChar(char16_t(unit));
                p += 4;
                break;
            }
            default: // '"', '\\', '/'
                out += QLatin1Char(p[-1]);
                break;
            }
        }
        return out;
    }

    QString text(quint32 node, Texts texts) const
    {
        const StringSpan string = span(node);
        if (texts == Texts::Unique)
            return decode(string);
        auto it = sharedTexts.constFind(string.raw);
        if (it == sharedTexts.cend())
            it = sharedTexts.insert(string.raw, decode(string));
        return *it;
    }
};

JsonDecodeError::JsonDecodeError(Kind kind, QString path, QString description)
    : m_kind(kind), m_path(std::move(path)), m_description(std::move(description)),
      m_what(QByteArray(kindText(kind)) + (m_path.isEmpty() ? QByteArray() : " at ") +
             m_path.toUtf8() +
             (m_description.isEmpty() ? QByteArray() : ": " + m_description.toUtf8()))
{}

JsonReader::JsonReader(std::unique_ptr<Document> owned)
    : m_owned(std::move(owned)), m_doc(m_owned.get())
{
    if (m_doc->type(0) != ObjectNode)
        throw JsonDecodeError(JsonDecodeError::Kind::WrongType, QString());
}

JsonReader::JsonReader(const Document *doc, quint32 node, const JsonReader *parent,
                       QLatin1StringView key, qsizetype index)
    : m_doc(doc), m_node(node), m_parent(parent), m_key(key), m_index(index)
{}

JsonReader::~JsonReader() = default;

std::unique_ptr<JsonReader::Document> JsonReader::parseDocument(const QByteArray &json)
{
    auto doc = std::make_unique<JsonReader::Document>();
    doc->bytes = json;
    // Offsets are 32-bit; every node takes at least one byte, so indexes fit too.
    // At most one word per byte: reserved whole, so the index never moves while it grows,
    // and only the words written take memory. Offsets and ends fit 31 bits.
    if (json.size() >= qsizetype(EndMask))
        throw JsonDecodeError(JsonDecodeError::Kind::NotJson, QString());
    doc->index.reserve(size_t(json.size()) + 1);
    if (!Parser(json, doc->index).run())
        throw JsonDecodeError(JsonDecodeError::Kind::NotJson, QString());
    return doc;
}

JsonReader JsonReader::parse(const QByteArray &json)
{
    return JsonReader(parseDocument(json));
}

JsonReader::JsonReader(const QJsonObject &object)
    : JsonReader(parseDocument(QJsonDocument(object).toJson(QJsonDocument::Compact)))
{}

QString JsonReader::path(QLatin1StringView key) const
{
    QString out = m_parent ? m_parent->path(m_key) : QString();
    if (m_index >= 0)
        out += u'.' + QString::number(m_index);
    if (!key.isNull()) {
        if (!out.isEmpty())
            out += u'.';
        out += key;
    }
    return out;
}

void JsonReader::failAt(JsonDecodeError::Kind kind, QLatin1StringView key, qsizetype index,
                        QString description) const
{
    QString where = path(key);
    if (index >= 0)
        where += u'.' + QString::number(index);
    throw JsonDecodeError(kind, std::move(where), std::move(description));
}

void JsonReader::fail(JsonDecodeError::Kind kind, QLatin1StringView key, QString description) const
{
    failAt(kind, key, -1, std::move(description));
}

// Documents of one shape list their keys in one order, so the search starts after the
// key found last and usually stops at once.
quint32 JsonReader::find(QLatin1StringView key) const
{
    const Document &doc = *m_doc;
    const quint32 first = doc.firstChild(m_node);
    const quint32 end = doc.after(m_node);
    const QByteArrayView wanted(key.data(), key.size());

    if (doc.slowKeys(m_node)) {
        quint32 found = npos;
        for (quint32 k = first; k < end; k = doc.after(k + 1)) {
            const StringSpan name = doc.span(k);
            if (name.flags == 0 ? name.raw == wanted : doc.decode(name) == key)
                found = k + 1; // the last of repeated keys counts
        }
        return found;
    }

    // Keys here are plain ASCII without escapes, so each ends at its first quote.
    const char *bytesEnd = doc.end();
    const auto matches = [&](quint32 k) {
        const char *name = doc.at(k) + 1;
        return bytesEnd - name > wanted.size() && std::memcmp(name, key.data(), key.size()) == 0 &&
               name[key.size()] == '"';
    };
    const quint32 start = m_cursor > first ? m_cursor : first;
    for (quint32 k = start; k < end; k = doc.after(k + 1)) {
        if (matches(k)) {
            m_cursor = doc.after(k + 1);
            return k + 1;
        }
    }
    for (quint32 k = first; k < start; k = doc.after(k + 1)) {
        if (matches(k)) {
            m_cursor = doc.after(k + 1);
            return k + 1;
        }
    }
    return npos;
}

quint32 JsonReader::require(QLatin1StringView key, quint8 type) const
{
    const quint32 node = find(key);
    if (node == npos)
        failAt(JsonDecodeError::Kind::Missing, key, -1);
    const quint8 actual = m_doc->type(node);
    if (!isType(actual, type))
        failAt(mismatchOf(actual), key, -1);
    return node;
}

quint32 JsonReader::optional(QLatin1StringView key, quint8 type) const
{
    const quint32 node = find(key);
    if (node == npos)
        return npos;
    const quint8 actual = m_doc->type(node);
    if (isType(actual, type))
        return node;
    if (actual != NullNode)
        failAt(JsonDecodeError::Kind::WrongType, key, -1);
    return npos;
}

qsizetype JsonReader::elementCount(quint32 array) const
{
    qsizetype n = 0;
    const quint32 end = m_doc->after(array);
    for (quint32 i = m_doc->firstChild(array); i < end; i = m_doc->after(i))
        ++n;
    return n;
}

quint32 JsonReader::firstElement(quint32 array) const
{
    return m_doc->firstChild(array);
}

quint32 JsonReader::nextSibling(quint32 node) const
{
    return m_doc->after(node);
}

namespace {

// Moves past the object, array or string at `p`, in a document already checked.
void skipValue(const char *&p, const char *end)
{
    int depth = 0;
    do {
        const char c = *p;
        if (c == '"') {
            quint8 flags;
            JsonLexer::string(p, end, flags);
            continue;
        }
        if (c == '{' || c == '[')
            ++depth;
        else if (c == '}' || c == ']')
            --depth;
        ++p;
    } while (depth > 0 && p < end);
}

} // namespace

void JsonReader::requireElements(quint32 array, QLatin1StringView key, quint8 type) const
{
    if (!m_doc->bareScalars(array))
        return;
    // Such an array holds an element of another type: find the first, by its position.
    const char *end = m_doc->end();
    const char *p = m_doc->at(array) + 1;
    for (qsizetype i = 0; p < end; ++i) {
        JsonLexer::skipSpace(p, end);
        const quint8 actual = typeOf(*p);
        if (actual != type)
            failAt(mismatchOf(actual), key, i);
        skipValue(p, end);
        JsonLexer::skipSpace(p, end);
        ++p; // the comma
    }
}

void JsonReader::requireObjectAt(quint32 element, QLatin1StringView key, qsizetype index) const
{
    const quint8 type = m_doc->type(element);
    if (type != ObjectNode)
        failAt(mismatchOf(type), key, index);
}

QString JsonReader::text(QLatin1StringView key, Texts texts) const
{
    return m_doc->text(require(key, StringNode), texts);
}

std::optional<QString> JsonReader::optText(QLatin1StringView key, Texts texts) const
{
    const quint32 node = optional(key, StringNode);
    if (node == npos)
        return std::nullopt;
    return m_doc->text(node, texts);
}

namespace {

// The number at `p`, as written: a whole number that fits 64 bits exactly, else a double.
struct Number
{
    std::optional<qint64> whole;
    double value = 0;
    const char *begin = nullptr;
    const char *end = nullptr;
};

// The value of a number of valid syntax when it is a whole number that fits 64 bits
// signed, read from its decimal digits.
std::optional<qint64> exactInteger(const char *p, const char *end)
{
    const bool negative = *p == '-';
    p += negative;
    const char *digits = p;
    qint64 count = 0;             // digits so far
    qint64 point = -1;            // digits before the point
    qint64 first = -1, last = -1; // first and last digit that is not 0
    for (; p < end && *p != 'e' && *p != 'E'; ++p) {
        if (*p == '.') {
            point = count;
            continue;
        }
        if (*p != '0') {
            if (first < 0)
                first = count;
            last = count;
        }
        ++count;
    }
    if (point < 0)
        point = count;
    qint64 exponent = 0;
    if (p < end) {
        ++p;
        const bool down = *p == '-';
        if (*p == '+' || *p == '-')
            ++p;
        for (; p < end; ++p)
            exponent = std::min<qint64>(exponent * 10 + (*p - '0'), 1'000'000'000'000);
        if (down)
            exponent = -exponent;
    }
    if (first < 0)
        return 0;
    // Digits first..last, times ten to this power, make the value.
    const qint64 scale = exponent + point - 1 - last;
    if (scale < 0 || last - first + 1 + scale > 19)
        return std::nullopt;
    quint64 value = 0;
    qint64 index = 0;
    for (const char *q = digits; index <= last; ++q) {
        if (*q == '.')
            continue;
        if (index >= first)
            value = value * 10 + quint64(*q - '0');
        ++index;
    }
    for (qint64 i = 0; i < scale; ++i)
        value *= 10;
    const quint64 limit = quint64(std::numeric_limits<qint64>::max()) + (negative ? 1 : 0);
    if (value > limit)
        return std::nullopt;
    return negative ? qint64(0 - value) : qint64(value);
}


Number numberAt(const char *p, const char *end)
{
    const char *start = p;
    bool whole = false;
    JsonLexer::number(p, end, whole);
    Number n;
    n.begin = start;
    n.end = p;
    if (whole) {
        qint64 integer;
        if (std::from_chars(start, p, integer).ec == std::errc()) {
            n.whole = integer;
            n.value = double(integer);
            return n;
        }
    }
    std::from_chars(start, p, n.value);
    return n;
}

// A whole number that fits 64 bits, however it was written (5, 5.0, 0.5e1); any other
// number cannot be read as one.
std::optional<qint64> integerOf(const Number &n)
{
    if (n.whole)
        return n.whole;
    const double d = n.value;
    // Only a double with a whole value within 64 bits can stand for such an integer; the
    // text then decides, as the double may have rounded a fraction away.
    if (std::trunc(d) == d && std::abs(d) <= 9223372036854775808.0)
        return exactInteger(n.begin, n.end);
    return std::nullopt;
}

} // namespace

double JsonReader::number(QLatin1StringView key) const
{
    return numberAt(m_doc->at(require(key, NumberNode)), m_doc->end()).value;
}

std::optional<double> JsonReader::optNumber(QLatin1StringView key) const
{
    const quint32 node = optional(key, NumberNode);
    if (node == npos)
        return std::nullopt;
    return numberAt(m_doc->at(node), m_doc->end()).value;
}

qint64 JsonReader::integer(QLatin1StringView key) const
{
    const std::optional<qint64> n =
        integerOf(numberAt(m_doc->at(require(key, NumberNode)), m_doc->end()));
    if (!n)
        failAt(JsonDecodeError::Kind::Corrupt, key, -1);
    return *n;
}

std::optional<qint64> JsonReader::optInteger(QLatin1StringView key) const
{
    const quint32 node = optional(key, NumberNode);
    if (node == npos)
        return std::nullopt;
    const std::optional<qint64> n = integerOf(numberAt(m_doc->at(node), m_doc->end()));
    if (!n)
        failAt(JsonDecodeError::Kind::Corrupt, key, -1);
    return n;
}

bool JsonReader::boolean(QLatin1StringView key) const
{
    return m_doc->type(require(key, FalseNode)) == TrueNode;
}

std::optional<bool> JsonReader::optBoolean(QLatin1StringView key) const
{
    const quint32 node = optional(key, FalseNode);
    if (node == npos)
        return std::nullopt;
    return m_doc->type(node) == TrueNode;
}

QStringList JsonReader::texts(quint32 array, QLatin1StringView key, Texts texts) const
{
    requireElements(array, key, StringNode);
    const Document &doc = *m_doc;
    const quint32 end = doc.after(array);
    qsizetype count = 0;
    const char *close = doc.at(array) + 1; // after the last element: then only blanks and "]"
    for (quint32 e = doc.firstChild(array); e < end; e = doc.after(e), ++count) {
        if (doc.type(e) != StringNode)
            failAt(mismatchOf(doc.type(e)), key, count);
        close = doc.span(e).raw.end() + 1;
    }
    JsonLexer::skipSpace(close, doc.end());
    const char *open = doc.at(array);
    const QByteArrayView whole(open, close + 1 - open);
    if (texts == Texts::Repeated) {
        const auto it = doc.sharedLists.constFind(whole);
        if (it != doc.sharedLists.cend())
            return *it;
    }
    QStringList out;
    out.reserve(count);
    for (quint32 e = doc.firstChild(array); e < end; e = doc.after(e))
        out.push_back(doc.text(e, texts));
    if (texts == Texts::Repeated)
        doc.sharedLists.insert(whole, out);
    return out;
}

QStringList JsonReader::textList(QLatin1StringView key, Texts texts) const
{
    return this->texts(require(key, ArrayType), key, texts);
}

std::optional<QStringList> JsonReader::optTextList(QLatin1StringView key, Texts texts) const
{
    const quint32 node = optional(key, ArrayType);
    if (node == npos)
        return std::nullopt;
    return this->texts(node, key, texts);
}

bool JsonReader::isNull(QLatin1StringView key) const
{
    const quint32 node = find(key);
    if (node == npos)
        failAt(JsonDecodeError::Kind::Missing, key, -1);
    return m_doc->type(node) == NullNode;
}

} // namespace LensCore
