#pragma once

#include <QByteArrayView>
#include <QString>

#include <cstddef>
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

// One object element of a top-level array: its whole text and its members, as views
// into the scanned bytes (valid only during the call that hands them over).
struct RawJsonRecord
{
    QByteArrayView text;
    const RawJsonMember *membersBegin;
    const RawJsonMember *membersEnd;

    // The value of the member `name`; the last one when a key repeats, as a JSON
    // parser keeps it.
    std::optional<QByteArrayView> member(QByteArrayView name) const;
};

// Receives the records of the scanned lists as the scan meets them.
class JsonRecordVisitor
{
public:
    virtual ~JsonRecordVisitor() = default;
    // The top-level member of list `list` begins; when a name repeats, the later member
    // replaces what the earlier one gave.
    virtual void listBegins(std::size_t list) = 0;
    virtual void record(std::size_t list, const RawJsonRecord &record) = 0;
};

// Validates a whole JSON document (RFC 8259, UTF-8) without building a tree and hands
// the object elements of the top-level arrays named in `names` to `visitor`, one at a
// time, in document order; the elements of other kinds are validated and skipped. A
// top-level member that is not an array gives no records. Only one record's members
// are held at a time. False when the bytes are not JSON or the top level is not an
// object; the visitor may then have seen records of the part before the fault.
bool scanJsonRecords(QByteArrayView json, const std::vector<QByteArrayView> &names,
                     JsonRecordVisitor &visitor);

// The members of one record text as handed to a visitor, into `out` (cleared first).
// False when the text is not one JSON object.
bool scanJsonObjectMembers(QByteArrayView object, std::vector<RawJsonMember> &out);

// Whether a raw key (as in RawJsonMember::key) names `name`.
bool rawKeyEquals(QByteArrayView rawKey, QByteArrayView name);
// The text of a raw JSON value when it is a string.
std::optional<QString> rawJsonString(QByteArrayView value);

} // namespace LensCore
