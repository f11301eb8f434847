#pragma once

#include <QByteArrayView>
#include <QString>

#include <optional>
#include <vector>

namespace LensCore {

// One member of a record as it stands in the document: the key's characters
// between the quotes (escapes not resolved) and the value's whole JSON text.
struct RawJsonMember
{
    QByteArrayView key;
    QByteArrayView value;
};

// The object elements of one top-level array, in document order, with views
// into the scanned bytes (which must outlive them).
struct RawJsonRecords
{
    struct Record
    {
        QByteArrayView text;   // the whole object
        qsizetype firstMember; // index into `members`
        qsizetype memberCount;
    };
    std::vector<Record> records;
    std::vector<RawJsonMember> members;

    const RawJsonMember *begin(const Record &r) const { return members.data() + r.firstMember; }
    const RawJsonMember *end(const Record &r) const { return begin(r) + r.memberCount; }
};

// Validates a whole JSON document (RFC 8259, UTF-8) without building a tree and
// keeps the object elements of the top-level arrays named in `names`; the
// elements of other kinds are validated and skipped. A top-level member that
// is not an array gives an empty list; when a name repeats, the last wins.
// Absent when the bytes are not JSON or the top level is not an object.
// The result holds one list per name, in the order of `names`.
std::optional<std::vector<RawJsonRecords>>
scanJsonRecordLists(QByteArrayView json, const std::vector<QByteArrayView> &names);

// Whether a raw key (as in RawJsonMember::key) names `name`.
bool rawKeyEquals(QByteArrayView rawKey, QByteArrayView name);
// The text of a raw JSON value when it is a string.
std::optional<QString> rawJsonString(QByteArrayView value);

} // namespace LensCore
