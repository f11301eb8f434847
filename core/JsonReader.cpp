#include "core/JsonReader.h"

#include "core/JsonLexer.h"

#include <QByteArrayView>
#include <QHash>
#include <QJsonDocument>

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

// Node flags, by node type.
enum : quint8 {
    Escaped = JsonLexer::Escaped,   // string: holds backslash escapes
    NonAscii = JsonLexer::NonAscii, // string: holds UTF-8 beyond ASCII
    WholeInteger = 1,               // number: written without fraction or exponent, fits 64 bits
    SlowKeys = 1,                   // object: a key repeats, or a key is not plain ASCII
};

struct Span
{
    quint32 offset;
    quint32 length;
};

// One value of the document, in document order. Containers are followed by their
// contents (an object by key, value, key, value ...); `end` is the index after the
// value's last node, so siblings are found without walking the contents.
struct Node
{
    quint8 type = NullNode;
    quint8 flags = 0;
    quint32 end = 0;
    union {
        double number;
        qint64 integer;
        Span span; // string: the text between the quotes; container: the whole value
    } v = {};
};
static_assert(sizeof(Node) == 16);

class Parser
{
public:
    Parser(const QByteArray &bytes, std::vector<Node> &nodes)
        : m_begin(bytes.constData()), m_p(m_begin), m_end(m_begin + bytes.size()), m_nodes(nodes)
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

    quint32 push(quint8 type)
    {
        Node node;
        node.type = type;
        node.end = quint32(m_nodes.size() + 1);
        m_nodes.push_back(node);
        return quint32(m_nodes.size() - 1);
    }

    void finish(quint32 self, const char *open, quint8 flags)
    {
        Node &node = m_nodes[self];
        node.end = quint32(m_nodes.size());
        node.flags = flags;
        node.v.span = {quint32(open - m_begin), quint32(m_p - open)};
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
            return literal("true", TrueNode);
        case 'f':
            return literal("false", FalseNode);
        case 'n':
            return literal("null", NullNode);
        default:
            return number();
        }
    }

    bool literal(std::string_view word, quint8 type)
    {
        if (!JsonLexer::literal(m_p, m_end, word))
            return false;
        push(type);
        return true;
    }

    bool object(int depth)
    {
        if (depth > JsonLexer::maxDepth)
            return false;
        const char *open = m_p++;
        const quint32 self = push(ObjectNode);
        quint64 seen = 0;
        bool slow = false;
        skipSpace();
        if (m_p < m_end && *m_p == '}') {
            ++m_p;
            finish(self, open, 0);
            return true;
        }
        for (;;) {
            if (m_p == m_end || *m_p != '"')
                return false;
            const quint32 key = quint32(m_nodes.size());
            if (!string())
                return false;
            slow = slow || repeatsKey(self, key, seen);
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
        finish(self, open, slow ? SlowKeys : 0);
        return true;
    }

    // Whether the object's lookups must take the slow path: the key is not plain ASCII
    // or repeats an earlier key. A 64-bit filter keeps the usual case to one test.
    bool repeatsKey(quint32 self, quint32 key, quint64 &seen) const
    {
        const Node &k = m_nodes[key];
        if (k.flags != 0)
            return true;
        const char *text = m_begin + k.v.span.offset;
        const quint32 length = k.v.span.length;
        const unsigned bit =
            (length * 7u + (length ? uchar(text[0]) + uchar(text[length - 1]) * 3u : 0u)) & 63u;
        if (!(seen & (quint64(1) << bit))) {
            seen |= quint64(1) << bit;
            return false;
        }
        for (quint32 i = self + 1; i < key; i = m_nodes[i + 1].end) {
            const Span other = m_nodes[i].v.span;
            if (other.length == length && std::memcmp(m_begin + other.offset, text, length) == 0)
                return true;
        }
        return false;
    }

    bool array(int depth)
    {
        if (depth > JsonLexer::maxDepth)
            return false;
        const char *open = m_p++;
        const quint32 self = push(ArrayNode);
        skipSpace();
        if (m_p < m_end && *m_p == ']') {
            ++m_p;
            finish(self, open, 0);
            return true;
        }
        for (;;) {
            if (!value(depth))
                return false;
            bool more = false;
            if (!separator(']', more))
                return false;
            if (!more)
                break;
        }
        finish(self, open, 0);
        return true;
    }

    bool string()
    {
        const quint32 self = push(StringNode);
        const char *start = m_p + 1;
        quint8 flags;
        if (!JsonLexer::string(m_p, m_end, flags))
            return false;
        Node &node = m_nodes[self];
        node.flags = flags;
        node.v.span = {quint32(start - m_begin), quint32(m_p - 1 - start)};
        return true;
    }

    // A number a double cannot hold (1e400) is refused. A whole number that fits 64 bits
    // is kept exactly, however it is written (5, 5.0, 0.5e1).
    bool number()
    {
        const quint32 self = push(NumberNode);
        const char *start = m_p;
        bool whole;
        if (!JsonLexer::number(m_p, m_end, whole))
            return false;
        Node &node = m_nodes[self];
        if (whole) {
            qint64 integer;
            if (std::from_chars(start, m_p, integer).ec == std::errc()) {
                node.flags = WholeInteger;
                node.v.integer = integer;
                return true;
            }
        }
        double number;
        if (std::from_chars(start, m_p, number).ec != std::errc())
            return false;
        // Only a double with a whole value within 64 bits can stand for such an integer;
        // the text then decides, as the double may have rounded a fraction away.
        if (std::trunc(number) == number && std::abs(number) <= 9223372036854775808.0) {
            if (const std::optional<qint64> integer = exactInteger(start, m_p)) {
                node.flags = WholeInteger;
                node.v.integer = *integer;
                return true;
            }
        }
        node.v.number = number;
        return true;
    }

    // The value of a number of valid syntax when it is a whole number that fits 64 bits
    // signed, read from its decimal digits.
    static std::optional<qint64> exactInteger(const char *p, const char *end)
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

    const char *m_begin;
    const char *m_p;
    const char *m_end;
    std::vector<Node> &m_nodes;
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

struct JsonReader::Document
{
    QByteArray bytes;
    std::vector<Node> nodes;
    // Texts and text lists read as Repeated, by their bytes in the document.
    mutable QHash<QByteArrayView, QString> sharedTexts;
    mutable QHash<QByteArrayView, QStringList> sharedLists;

    QByteArrayView raw(const Node &node) const
    {
        return QByteArrayView(bytes.constData() + node.v.span.offset, node.v.span.length);
    }

    QString decode(const Node &node) const
    {
        const QByteArrayView text = raw(node);
        if (node.flags == 0)
            return QString::fromLatin1(text);
        if (!(node.flags & Escaped))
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

    QString text(quint32 index, Texts texts) const
    {
        const Node &node = nodes[index];
        if (texts == Texts::Unique)
            return decode(node);
        const QByteArrayView key = raw(node);
        auto it = sharedTexts.constFind(key);
        if (it == sharedTexts.cend())
            it = sharedTexts.insert(key, decode(node));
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
    const quint8 type = m_doc->nodes.front().type;
    if (type != ObjectNode)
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
    doc->nodes.reserve(size_t(json.size() / 8 + 1));
    if (json.size() >= qsizetype(0xffffffffu) || !Parser(json, doc->nodes).run())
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
    const Node *nodes = m_doc->nodes.data();
    const Node &object = nodes[m_node];
    const quint32 first = m_node + 1;
    const quint32 end = object.end;
    const char *bytes = m_doc->bytes.constData();

    if (object.flags & SlowKeys) {
        quint32 found = npos;
        for (quint32 k = first; k < end; k = nodes[k + 1].end) {
            const Node &name = nodes[k];
            if (name.flags == 0 ? m_doc->raw(name) == QByteArrayView(key.data(), key.size())
                                : m_doc->decode(name) == key)
                found = k + 1; // the last of repeated keys counts
        }
        return found;
    }

    const auto matches = [&](quint32 k) {
        const Span name = nodes[k].v.span;
        return name.length == quint32(key.size()) &&
               std::memcmp(bytes + name.offset, key.data(), name.length) == 0;
    };
    const quint32 start = m_cursor > first ? m_cursor : first;
    for (quint32 k = start; k < end; k = nodes[k + 1].end) {
        if (matches(k)) {
            m_cursor = nodes[k + 1].end;
            return k + 1;
        }
    }
    for (quint32 k = first; k < start; k = nodes[k + 1].end) {
        if (matches(k)) {
            m_cursor = nodes[k + 1].end;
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
    const quint8 actual = m_doc->nodes[node].type;
    if (!isType(actual, type))
        failAt(mismatchOf(actual), key, -1);
    return node;
}

quint32 JsonReader::optional(QLatin1StringView key, quint8 type) const
{
    const quint32 node = find(key);
    if (node == npos)
        return npos;
    const quint8 actual = m_doc->nodes[node].type;
    if (isType(actual, type))
        return node;
    if (actual != NullNode)
        failAt(JsonDecodeError::Kind::WrongType, key, -1);
    return npos;
}

qsizetype JsonReader::elementCount(quint32 array) const
{
    const Node *nodes = m_doc->nodes.data();
    qsizetype n = 0;
    for (quint32 i = array + 1; i < nodes[array].end; i = nodes[i].end)
        ++n;
    return n;
}

quint32 JsonReader::nextSibling(quint32 node) const
{
    return m_doc->nodes[node].end;
}

void JsonReader::requireObjectAt(quint32 element, QLatin1StringView key, qsizetype index) const
{
    const quint8 type = m_doc->nodes[element].type;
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

double numberOf(const Node &node)
{
    return node.flags & WholeInteger ? double(node.v.integer) : node.v.number;
}

// The parser keeps every whole number that fits 64 bits as an integer, whatever its
// spelling; any other number cannot be read as one.
std::optional<qint64> integerOf(const Node &node)
{
    if (node.flags & WholeInteger)
        return node.v.integer;
    return std::nullopt;
}

} // namespace

double JsonReader::number(QLatin1StringView key) const
{
    return numberOf(m_doc->nodes[require(key, NumberNode)]);
}

std::optional<double> JsonReader::optNumber(QLatin1StringView key) const
{
    const quint32 node = optional(key, NumberNode);
    if (node == npos)
        return std::nullopt;
    return numberOf(m_doc->nodes[node]);
}

qint64 JsonReader::integer(QLatin1StringView key) const
{
    const std::optional<qint64> n = integerOf(m_doc->nodes[require(key, NumberNode)]);
    if (!n)
        failAt(JsonDecodeError::Kind::Corrupt, key, -1);
    return *n;
}

std::optional<qint64> JsonReader::optInteger(QLatin1StringView key) const
{
    const quint32 node = optional(key, NumberNode);
    if (node == npos)
        return std::nullopt;
    const std::optional<qint64> n = integerOf(m_doc->nodes[node]);
    if (!n)
        failAt(JsonDecodeError::Kind::Corrupt, key, -1);
    return n;
}

bool JsonReader::boolean(QLatin1StringView key) const
{
    return m_doc->nodes[require(key, FalseNode)].type == TrueNode;
}

std::optional<bool> JsonReader::optBoolean(QLatin1StringView key) const
{
    const quint32 node = optional(key, FalseNode);
    if (node == npos)
        return std::nullopt;
    return m_doc->nodes[node].type == TrueNode;
}

QStringList JsonReader::texts(quint32 array, QLatin1StringView key, Texts texts) const
{
    const Node *nodes = m_doc->nodes.data();
    QByteArrayView whole;
    if (texts == Texts::Repeated) {
        whole = m_doc->raw(nodes[array]);
        const auto it = m_doc->sharedLists.constFind(whole);
        if (it != m_doc->sharedLists.cend())
            return *it;
    }
    QStringList out;
    out.reserve(elementCount(array));
    qsizetype i = 0;
    for (quint32 e = array + 1; e < nodes[array].end; e = nodes[e].end, ++i) {
        if (nodes[e].type != StringNode)
            failAt(mismatchOf(nodes[e].type), key, i);
        out.push_back(m_doc->text(e, texts));
    }
    if (texts == Texts::Repeated)
        m_doc->sharedLists.insert(whole, out);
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
    return m_doc->nodes[node].type == NullNode;
}

} // namespace LensCore
