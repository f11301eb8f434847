#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QLatin1StringView>
#include <QList>
#include <QString>
#include <QStringList>
#include <QtGlobal>

#include <exception>
#include <memory>
#include <optional>
#include <type_traits>
#include <utility>

namespace LensCore {

// Why a JSON document was refused, and where: `path` joins the keys from the top of
// the document down to the failing value with "." (an array element contributes its
// index, e.g. "definitions.12.sourceIds"); the top level itself is the empty path.
// For a missing key the path ends with that key.
class JsonDecodeError final : public std::exception
{
public:
    enum class Kind {
        NotJson,   // the bytes are not a JSON document (RFC 8259, UTF-8)
        Missing,   // a required key is missing
        Null,      // a required value is null
        WrongType, // a value has another type than asked for
        Corrupt,   // the value has the right type but is unreadable (e.g. a bad date text)
    };

    JsonDecodeError(Kind kind, QString path, QString description = {});

    Kind kind() const { return m_kind; }
    const QString &path() const { return m_path; }
    // Why the value was refused, when the reader of that value said so (else empty).
    const QString &description() const { return m_description; }
    const char *what() const noexcept override { return m_what.constData(); }

private:
    Kind m_kind;
    QString m_path;
    QString m_description;
    QByteArray m_what;
};

// Strict, typed reading of one JSON object, for decoding documents whose shape is fixed.
//
// A required value that is missing, null or of another type throws JsonDecodeError; an
// optional value that is missing or null is absent, and of another type throws as well.
// Keys that are not asked for are ignored; when a key repeats, its last value counts.
// "integer" is a JSON number with a whole value that fits 64 bits signed, read exactly
// however it is written (5, 5.0, 0.5e1); any other number there is Corrupt. "number" is
// any JSON number as a double.
//
// The reader parses the bytes itself, strictly (RFC 8259: UTF-8 only, no comments or
// trailing commas, nesting up to 512 levels), into a flat index over the bytes: no
// QJsonDocument tree, and a value is converted only when it is read. The index takes at
// most 4 bytes per value and key, and nothing for numbers in lists. Keys
// are found fastest when read in the order the document holds them. Documents of 2 GiB
// and more are refused.
//
// A reader keeps a pointer to the reader it came from, to name paths only when something
// fails: it can be neither copied nor moved and must not outlive its parent. Reading never
// changes the JSON. Thread: one reader tree per thread.
class JsonReader final
{
public:
    // Texts read with `Repeated` share one QString per distinct text in the document:
    // less memory and time for values that recur (keys to other records, kinds, mount
    // names), a little more for values that are mostly unique.
    enum class Texts { Unique, Repeated };

    // Parses a document whose top level must be an object (else WrongType at "").
    static JsonReader parse(const QByteArray &json);
    explicit JsonReader(const QJsonObject &object);
    ~JsonReader();

    JsonReader(const JsonReader &) = delete;
    JsonReader &operator=(const JsonReader &) = delete;

    QString text(QLatin1StringView key, Texts texts = Texts::Unique) const;
    std::optional<QString> optText(QLatin1StringView key, Texts texts = Texts::Unique) const;
    double number(QLatin1StringView key) const;
    std::optional<double> optNumber(QLatin1StringView key) const;
    qint64 integer(QLatin1StringView key) const;
    std::optional<qint64> optInteger(QLatin1StringView key) const;
    bool boolean(QLatin1StringView key) const;
    std::optional<bool> optBoolean(QLatin1StringView key) const;
    QStringList textList(QLatin1StringView key, Texts texts = Texts::Unique) const;
    std::optional<QStringList> optTextList(QLatin1StringView key,
                                           Texts texts = Texts::Unique) const;

    // True when the key holds null; a missing key throws. For values where null has a
    // meaning of its own but the key is still required.
    bool isNull(QLatin1StringView key) const;

    // The object under a key, read by `read(const JsonReader &)`; its result is returned.
    template <typename F>
    auto object(QLatin1StringView key, F &&read) const
    {
        const JsonReader child(m_doc, require(key, ObjectType), this, key);
        return std::forward<F>(read)(child);
    }
    template <typename F>
    auto optObject(QLatin1StringView key, F &&read) const
        -> std::optional<std::invoke_result_t<F, const JsonReader &>>
    {
        const quint32 node = optional(key, ObjectType);
        if (node == npos)
            return std::nullopt;
        const JsonReader child(m_doc, node, this, key);
        return std::forward<F>(read)(child);
    }

    // A list of objects, each read by `read(const JsonReader &)`, in document order.
    template <typename F>
    auto objectList(QLatin1StringView key, F &&read) const
    {
        return readObjects(require(key, ArrayType), key, read);
    }
    template <typename F>
    auto optObjectList(QLatin1StringView key, F &&read) const
        -> std::optional<QList<std::invoke_result_t<F &, const JsonReader &>>>
    {
        const quint32 node = optional(key, ArrayType);
        if (node == npos)
            return std::nullopt;
        return readObjects(node, key, read);
    }

    // The same list read one object at a time without keeping the results, for lists too
    // large to hold twice; returns the number of objects.
    template <typename F>
    qsizetype forEachObject(QLatin1StringView key, F &&read) const
    {
        return eachObject(require(key, ArrayType), key, read);
    }

    // Refuses the value under `key` (e.g. a text that is not a date); never returns.
    [[noreturn]] void fail(JsonDecodeError::Kind kind, QLatin1StringView key,
                           QString description = {}) const;
    // The path of this object, or of its key `key` when one is given.
    QString path(QLatin1StringView key = {}) const;

private:
    struct Document;
    static constexpr quint32 npos = 0xffffffffu;
    static constexpr quint8 ObjectType = 6;
    static constexpr quint8 ArrayType = 5;

    static std::unique_ptr<Document> parseDocument(const QByteArray &json);
    explicit JsonReader(std::unique_ptr<Document> owned);
    JsonReader(const Document *doc, quint32 node, const JsonReader *parent, QLatin1StringView key,
               qsizetype index = -1);

    // The value node under the key, present with the given type; throws otherwise.
    quint32 require(QLatin1StringView key, quint8 type) const;
    // The value node with the given type, or npos when missing or null.
    quint32 optional(QLatin1StringView key, quint8 type) const;
    quint32 find(QLatin1StringView key) const;
    QStringList texts(quint32 array, QLatin1StringView key, Texts texts) const;
    qsizetype elementCount(quint32 array) const;
    quint32 firstElement(quint32 array) const;
    quint32 nextSibling(quint32 node) const;
    // Throws at the first element of the array that is not of the type, when some element
    // is left out of the index.
    void requireElements(quint32 array, QLatin1StringView key, quint8 type) const;
    // Throws unless the array element is an object.
    void requireObjectAt(quint32 element, QLatin1StringView key, qsizetype index) const;
    [[noreturn]] void failAt(JsonDecodeError::Kind kind, QLatin1StringView key, qsizetype index,
                             QString description = {}) const;

    template <typename F>
    qsizetype eachObject(quint32 array, QLatin1StringView key, F &&read) const
    {
        requireElements(array, key, ObjectType);
        const qsizetype n = elementCount(array);
        quint32 element = firstElement(array);
        for (qsizetype i = 0; i < n; ++i, element = nextSibling(element)) {
            requireObjectAt(element, key, i);
            const JsonReader child(m_doc, element, this, key, i);
            read(child);
        }
        return n;
    }

    template <typename F>
    auto readObjects(quint32 array, QLatin1StringView key, F &read) const
    {
        QList<std::invoke_result_t<F &, const JsonReader &>> out;
        out.reserve(elementCount(array));
        eachObject(array, key, [&](const JsonReader &child) { out.push_back(read(child)); });
        return out;
    }

    std::unique_ptr<Document> m_owned; // only the top-level reader owns the document
    const Document *m_doc = nullptr;
    quint32 m_node = 0;
    mutable quint32 m_cursor = 0; // where the next key lookup starts
    const JsonReader *m_parent = nullptr;
    QLatin1StringView m_key; // this object's key in the parent
    qsizetype m_index = -1;  // and its position when the parent holds a list there
};

} // namespace LensCore
