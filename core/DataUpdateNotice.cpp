#include "core/DataUpdateNotice.h"

#include "core/CodePointOrder.h"
#include "core/JsonObjectWriter.h"
#include "core/JsonReader.h"
#include "core/JsonRecordScanner.h"

#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonValue>
#include <QSet>

#include <algorithm>

using namespace Qt::Literals::StringLiterals;

namespace LensCore {

namespace {

const QString kNotes = u"notes"_s;

using Record = RawJsonRecords::Record;

// Stable key -> record; the last element with a key wins.
struct KeyedIndex
{
    const RawJsonRecords &list;
    QHash<QString, const Record *> byKey;
};

// The value of a record's member; the last one when a key repeats, as a JSON
// parser keeps it.
std::optional<QByteArrayView> memberValue(const RawJsonRecords &list, const Record &record,
                                          QByteArrayView name)
{
    for (const RawJsonMember *m = list.end(record); m != list.begin(record);) {
        --m;
        if (rawKeyEquals(m->key, name))
            return m->value;
    }
    return std::nullopt;
}

std::optional<QString> memberText(const RawJsonRecords &list, const Record &record,
                                  QByteArrayView name)
{
    const std::optional<QByteArrayView> value = memberValue(list, record, name);
    return value ? rawJsonString(*value) : std::nullopt;
}

KeyedIndex keyedIndex(const RawJsonRecords &list)
{
    KeyedIndex index{list, {}};
    index.byKey.reserve(static_cast<qsizetype>(list.records.size()));
    for (const Record &record : list.records) {
        if (const auto key = memberText(list, record, "stableKey"))
            index.byKey.insert(*key, &record);
    }
    return index;
}

// Deep equality of parsed JSON, leaving out the "notes" members.
// QJsonValue's own equality is deep and compares numbers by value.
bool parsedEqualWithoutNotes(QByteArrayView aText, QByteArrayView bText)
{
    const QJsonObject a =
        QJsonDocument::fromJson(QByteArray::fromRawData(aText.data(), aText.size())).object();
    const QJsonObject b =
        QJsonDocument::fromJson(QByteArray::fromRawData(bText.data(), bText.size())).object();
    qsizetype compared = 0;
    for (auto it = a.constBegin(); it != a.constEnd(); ++it) {
        const QString key = it.key();
        if (key == kNotes)
            continue;
        const auto other = b.constFind(key);
        if (other == b.constEnd() || other.value() != it.value())
            return false;
        ++compared;
    }
    return compared == b.size() - (b.contains(kNotes) ? 1 : 0);
}

bool isNotes(const RawJsonMember &member)
{
    return rawKeyEquals(member.key, "notes");
}

// Records written the same way, member by member, are equal without parsing
// them; only records that differ in writing are parsed and compared deeply.
bool sameRecord(const KeyedIndex &a, const Record &ra, const KeyedIndex &b, const Record &rb)
{
    if (ra.text == rb.text)
        return true;
    const RawJsonMember *ia = a.list.begin(ra), *ea = a.list.end(ra);
    const RawJsonMember *ib = b.list.begin(rb), *eb = b.list.end(rb);
    while (true) {
        while (ia != ea && isNotes(*ia))
            ++ia;
        while (ib != eb && isNotes(*ib))
            ++ib;
        if (ia == ea && ib == eb)
            return true;
        if (ia == ea || ib == eb || ia->key != ib->key || ia->value != ib->value)
            return parsedEqualWithoutNotes(ra.text, rb.text);
        ++ia;
        ++ib;
    }
}

qint64 countMissing(const KeyedIndex &from, const KeyedIndex &in)
{
    return std::count_if(from.byKey.keyBegin(), from.byKey.keyEnd(),
                         [&](const QString &key) { return !in.byKey.contains(key); });
}

} // namespace

std::optional<DataUpdateNotice> DataUpdateNotice::diff(const QByteArray &oldArtifact,
                                                       const QByteArray &newArtifact,
                                                       const std::optional<QString> &version,
                                                       const std::optional<QString> &asOf)
{
    // A validating scan that keeps the raw records is several times faster
    // than building two QJsonDocuments of a large catalog.
    const std::vector<QByteArrayView> names{"definitions", "series", "manufacturers"};
    const auto oldLists = scanJsonRecordLists(oldArtifact, names);
    if (!oldLists)
        return std::nullopt;
    const auto newLists = scanJsonRecordLists(newArtifact, names);
    if (!newLists)
        return std::nullopt;

    const KeyedIndex oldDefinitions = keyedIndex((*oldLists)[0]);
    const KeyedIndex newDefinitions = keyedIndex((*newLists)[0]);

    DataUpdateNotice notice;
    notice.version = version;
    notice.date = asOf;
    notice.totalLenses = newDefinitions.byKey.size();
    notice.lensesRemoved = countMissing(oldDefinitions, newDefinitions);

    QSet<QString> usedManufacturers;
    for (auto it = newDefinitions.byKey.constBegin(); it != newDefinitions.byKey.constEnd(); ++it) {
        if (const auto used = memberText(newDefinitions.list, **it, "manufacturerStableKey"))
            usedManufacturers.insert(*used);
        const auto old = oldDefinitions.byKey.constFind(it.key());
        if (old == oldDefinitions.byKey.constEnd())
            ++notice.lensesAdded;
        else if (!sameRecord(oldDefinitions, **old, newDefinitions, **it))
            ++notice.lensesChanged;
    }

    const KeyedIndex oldSeries = keyedIndex((*oldLists)[1]);
    const KeyedIndex newSeries = keyedIndex((*newLists)[1]);
    notice.seriesAdded = countMissing(newSeries, oldSeries);
    notice.seriesRemoved = countMissing(oldSeries, newSeries);

    const KeyedIndex oldManufacturers = keyedIndex((*oldLists)[2]);
    const KeyedIndex newManufacturers = keyedIndex((*newLists)[2]);
    for (auto it = newManufacturers.byKey.constBegin(); it != newManufacturers.byKey.constEnd();
         ++it) {
        if (oldManufacturers.byKey.contains(it.key()) || !usedManufacturers.contains(it.key()))
            continue;
        if (const auto name = memberText(newManufacturers.list, **it, "displayName"))
            notice.newBrands.append(*name);
    }
    std::sort(notice.newBrands.begin(), notice.newBrands.end(), codePointLess);

    if (!notice.hasChanges())
        return std::nullopt;
    return notice;
}

QString DataUpdateNotice::shortSummary() const
{
    const auto lenses = [](qint64 n) { return n == 1 ? u" lens"_s : u" lenses"_s; };
    QStringList parts;
    if (version)
        parts.append(*version);
    if (lensesAdded > 0)
        parts.append(u'+' + QString::number(lensesAdded) + lenses(lensesAdded));
    if (seriesAdded > 0)
        parts.append(u'+' + QString::number(seriesAdded) + u" series"_s);
    if (!newBrands.isEmpty())
        parts.append(u'+' + QString::number(newBrands.size()) +
                     (newBrands.size() == 1 ? u" brand"_s : u" brands"_s));
    if (lensesChanged > 0)
        parts.append(QString::number(lensesChanged) + u" updated"_s);
    if (lensesRemoved > 0)
        parts.append(QChar(0x2212) + QString::number(lensesRemoved) + lenses(lensesRemoved));
    return parts.join(u" \u00B7 "_s);
}

bool DataUpdateNotice::hasChanges() const
{
    // A notice read from storage or from the watch may hold any counts: add
    // them without overflowing. The exact sum is sum + carry * 2^64.
    qint64 sum = 0;
    int carry = 0;
    for (const qint64 count : {lensesAdded, lensesRemoved, lensesChanged, seriesAdded,
                               seriesRemoved, qint64(newBrands.size())}) {
        if (__builtin_add_overflow(sum, count, &sum))
            carry += count > 0 ? 1 : -1;
    }
    return carry > 0 || (carry == 0 && sum > 0);
}

QByteArray DataUpdateNotice::toJson() const
{
    JsonObjectWriter writer;
    if (version)
        writer.add("version"_L1, *version);
    if (date)
        writer.add("date"_L1, *date);
    writer.add("lensesAdded"_L1, lensesAdded)
        .add("lensesRemoved"_L1, lensesRemoved)
        .add("lensesChanged"_L1, lensesChanged)
        .add("seriesAdded"_L1, seriesAdded)
        .add("seriesRemoved"_L1, seriesRemoved)
        .add("newBrands"_L1, QJsonArray::fromStringList(newBrands))
        .add("totalLenses"_L1, totalLenses);
    return writer.finish();
}

std::optional<DataUpdateNotice> DataUpdateNotice::fromJson(const QByteArray &json)
{
    try {
        return read(JsonReader::parse(json));
    } catch (const JsonDecodeError &) {
        return std::nullopt;
    }
}

DataUpdateNotice DataUpdateNotice::read(const JsonReader &in)
{
    DataUpdateNotice notice;
    notice.version = in.optText("version"_L1);
    notice.date = in.optText("date"_L1);
    notice.lensesAdded = in.integer("lensesAdded"_L1);
    notice.lensesRemoved = in.integer("lensesRemoved"_L1);
    notice.lensesChanged = in.integer("lensesChanged"_L1);
    notice.seriesAdded = in.integer("seriesAdded"_L1);
    notice.seriesRemoved = in.integer("seriesRemoved"_L1);
    notice.newBrands = in.textList("newBrands"_L1);
    notice.totalLenses = in.integer("totalLenses"_L1);
    return notice;
}

} // namespace LensCore
