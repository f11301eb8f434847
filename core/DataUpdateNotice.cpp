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
#include <deque>
#include <vector>

using namespace Qt::Literals::StringLiterals;

namespace LensCore {

namespace {

const QString kNotes = u"notes"_s;

// A keyed record: its whole text, and the raw value of the one member the diff reads
// from it (a definition's manufacturer key, a manufacturer's display name).
struct Entry
{
    QByteArrayView text;
    std::optional<QByteArrayView> member;
};

// Stable key -> record, for the definitions, series and manufacturers of one document.
// Keys and records are views into the document, so a large catalog costs a few
// dozen bytes per record here, whatever its records hold.
class KeyedIndexes final : public JsonRecordVisitor
{
public:
    enum List : std::size_t { Definitions, Series, Manufacturers };
    static inline const std::vector<QByteArrayView> names{"definitions", "series", "manufacturers"};

    QHash<QByteArrayView, Entry> lists[3];

    void listBegins(std::size_t list) override { lists[list].clear(); }

    void record(std::size_t list, const RawJsonRecord &record) override
    {
        const std::optional<QByteArrayView> stableKey = record.member("stableKey");
        const std::optional<QByteArrayView> key = stableKey ? textKey(*stableKey) : std::nullopt;
        if (!key)
            return;
        Entry entry{record.text, std::nullopt};
        if (list == Definitions)
            entry.member = record.member("manufacturerStableKey");
        else if (list == Manufacturers)
            entry.member = record.member("displayName");
        lists[list].insert(*key, entry); // the last element with a key wins
    }

    // A JSON text value as bytes that are equal exactly when the texts are: the bytes
    // between the quotes when there is no escape (the scan has checked they are UTF-8),
    // else the text decoded to UTF-8 (the scan refuses lone surrogates, so every text
    // has a UTF-8 spelling).
    std::optional<QByteArrayView> textKey(QByteArrayView value)
    {
        if (value.size() < 2 || value.front() != '"')
            return std::nullopt;
        const QByteArrayView inner = value.sliced(1, value.size() - 2);
        if (!inner.contains('\\'))
            return inner;
        const std::optional<QString> text = rawJsonString(value);
        if (!text)
            return std::nullopt;
        m_decoded.push_back(text->toUtf8());
        return QByteArrayView(m_decoded.back());
    }

private:
    std::deque<QByteArray> m_decoded; // keys spelled with escapes; never moved
};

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
bool sameRecord(QByteArrayView a, QByteArrayView b)
{
    if (a == b)
        return true;
    thread_local std::vector<RawJsonMember> ma;
    thread_local std::vector<RawJsonMember> mb;
    if (!scanJsonObjectMembers(a, ma) || !scanJsonObjectMembers(b, mb))
        return parsedEqualWithoutNotes(a, b);
    auto ia = ma.cbegin(), ea = ma.cend();
    auto ib = mb.cbegin(), eb = mb.cend();
    while (true) {
        while (ia != ea && isNotes(*ia))
            ++ia;
        while (ib != eb && isNotes(*ib))
            ++ib;
        if (ia == ea && ib == eb)
            return true;
        if (ia == ea || ib == eb || ia->key != ib->key || ia->value != ib->value)
            return parsedEqualWithoutNotes(a, b);
        ++ia;
        ++ib;
    }
}

qint64 countMissing(const QHash<QByteArrayView, Entry> &from,
                    const QHash<QByteArrayView, Entry> &in)
{
    return std::count_if(from.keyBegin(), from.keyEnd(),
                         [&](QByteArrayView key) { return !in.contains(key); });
}

} // namespace

std::optional<DataUpdateNotice> DataUpdateNotice::diff(const QByteArray &oldArtifact,
                                                       const QByteArray &newArtifact,
                                                       const std::optional<QString> &version,
                                                       const std::optional<QString> &asOf)
{
    // A validating scan that keeps only a view of each keyed record takes far less
    // time and memory than two QJsonDocuments of a large catalog; only records whose
    // texts differ are looked at again.
    KeyedIndexes before;
    if (!scanJsonRecords(oldArtifact, KeyedIndexes::names, before))
        return std::nullopt;
    KeyedIndexes after;
    if (!scanJsonRecords(newArtifact, KeyedIndexes::names, after))
        return std::nullopt;

    const auto &oldDefinitions = before.lists[KeyedIndexes::Definitions];
    const auto &newDefinitions = after.lists[KeyedIndexes::Definitions];
    DataUpdateNotice notice;
    notice.version = version;
    notice.date = asOf;
    notice.totalLenses = newDefinitions.size();
    notice.lensesRemoved = countMissing(oldDefinitions, newDefinitions);

    QSet<QByteArrayView> usedManufacturers;
    for (auto it = newDefinitions.constBegin(); it != newDefinitions.constEnd(); ++it) {
        if (it->member) {
            if (const auto used = after.textKey(*it->member))
                usedManufacturers.insert(*used);
        }
        const auto old = oldDefinitions.constFind(it.key());
        if (old == oldDefinitions.constEnd())
            ++notice.lensesAdded;
        else if (!sameRecord(old->text, it->text))
            ++notice.lensesChanged;
    }

    const auto &oldSeries = before.lists[KeyedIndexes::Series];
    const auto &newSeries = after.lists[KeyedIndexes::Series];
    notice.seriesAdded = countMissing(newSeries, oldSeries);
    notice.seriesRemoved = countMissing(oldSeries, newSeries);

    const auto &oldManufacturers = before.lists[KeyedIndexes::Manufacturers];
    const auto &newManufacturers = after.lists[KeyedIndexes::Manufacturers];
    for (auto it = newManufacturers.constBegin(); it != newManufacturers.constEnd(); ++it) {
        if (oldManufacturers.contains(it.key()) || !usedManufacturers.contains(it.key()))
            continue;
        if (const auto name = it->member ? rawJsonString(*it->member) : std::nullopt)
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
