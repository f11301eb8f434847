/*
 * Converts the catalog context, the file metadata and the sync request between their structs and
 * the JSON or QVariantMap forms in which they travel. A context is written as JSON and wrapped
 * under key(), while file metadata has both a map form and a JSON form. Readers turn decoding
 * errors and unusable values into WatchSyncError::malformed, so callers meet one kind of failure.
 * Request messages differ: one that is not a sync request reads as absent and throws nothing.
 */
#include "core/WatchCatalogContext.h"

#include "core/JsonObjectWriter.h"
#include "core/JsonReader.h"

#include <QTimeZone>

#include <cmath>

using namespace Qt::Literals::StringLiterals;

namespace LensCore {

namespace {

// 2001-01-01T00:00:00Z in milliseconds since the Unix epoch.
constexpr qint64 kReferenceDateMs = 978307200000;

// Times before 2001 come out negative; 978307201500 ms since the Unix epoch becomes 1.5.
double secondsSinceReferenceDate(const QDateTime &at)
{
    return static_cast<double>(at.toMSecsSinceEpoch() - kReferenceDateMs) / 1000.0;
}

// Rounding absorbs the small error a double may carry, so 1.5 becomes exactly 1500 ms; a bare cast
// would cut the fraction off.
std::optional<QDateTime> fromSecondsSinceReferenceDate(double seconds)
{
    // Beyond about ±285,000 years the milliseconds no longer fit QDateTime.
    const double ms = std::round(seconds * 1000.0);
    // Must come before the cast, since converting NaN, infinity or a too large double to qint64 is
    // undefined. The bound also leaves room to add the reference date without overflow.
    if (!std::isfinite(ms) || std::abs(ms) > 9.0e15)
        return std::nullopt;
    return QDateTime::fromMSecsSinceEpoch(static_cast<qint64>(ms) + kReferenceDateMs,
                                          QTimeZone::utc());
}

// A whole number of an integer kind; Booleans and texts are not numbers here.
std::optional<qint64> variantInteger(const QVariant &value)
{
    switch (value.typeId()) {
    case QMetaType::Int:
    case QMetaType::Long:
    case QMetaType::LongLong:
    case QMetaType::Short:
        return value.toLongLong();
    case QMetaType::UInt:
    case QMetaType::ULong:
    case QMetaType::ULongLong:
    case QMetaType::UShort:
        // Values above the qint64 maximum would wrap to negative numbers in toLongLong(), so they
        // count as absent.
        if (value.toULongLong() > static_cast<qulonglong>(std::numeric_limits<qint64>::max()))
            return std::nullopt;
        return value.toLongLong();
    default:
        return std::nullopt;
    }
}

} // namespace

QString WatchCatalogContext::key()
{
    return u"qv.watch.context.v1"_s;
}

WatchCatalogContext WatchCatalogContext::signedOut(const QDateTime &at)
{
    return {false, std::nullopt, std::nullopt, std::nullopt, at};
}

QByteArray WatchCatalogContext::toJson() const
{
    JsonObjectWriter writer;
    writer.add("signedIn"_L1, signedIn);
    // An absent optional leaves its key out; no null is written.
    if (catalogSha256)
        writer.add("catalogSha256"_L1, *catalogSha256);
    if (catalogVersion)
        writer.add("catalogVersion"_L1, *catalogVersion);
    if (notice)
        writer.addRaw("notice"_L1, notice->toJson());
    writer.add("sentAt"_L1, secondsSinceReferenceDate(sentAt));
    return writer.finish();
}

WatchCatalogContext WatchCatalogContext::fromJson(const QByteArray &json)
{
    try {
        const JsonReader in = JsonReader::parse(json);
        WatchCatalogContext context;
        context.signedIn = in.boolean("signedIn"_L1);
        context.catalogSha256 = in.optText("catalogSha256"_L1);
        context.catalogVersion = in.optInteger("catalogVersion"_L1);
        context.notice = in.optObject("notice"_L1, &DataUpdateNotice::read);
        const std::optional<QDateTime> sentAt =
            fromSecondsSinceReferenceDate(in.number("sentAt"_L1));
        // The number may be well-formed JSON and still name a time out of range, which the parser
        // cannot notice.
        if (!sentAt)
            throw WatchSyncError::malformed();
        context.sentAt = *sentAt;
        return context;
    } catch (const JsonDecodeError &) {
        throw WatchSyncError::malformed();
    }
}

QVariantMap WatchCatalogContext::applicationContext() const
{
    return {{key(), toJson()}};
}

WatchCatalogContext WatchCatalogContext::fromApplicationContext(const QVariantMap &context)
{
    const QVariant entry = context.value(key());
    // A missing key gives an invalid QVariant, so this one test covers both a missing entry and
    // one of another type.
    if (entry.typeId() != QMetaType::QByteArray)
        throw WatchSyncError::malformed();
    return fromJson(entry.toByteArray());
}

QVariantMap WatchCatalogFileMetadata::dictionary() const
{
    return {{u"sha256"_s, sha256}, {u"version"_s, version}, {u"byteSize"_s, byteSize}};
}

WatchCatalogFileMetadata WatchCatalogFileMetadata::fromDictionary(const QVariantMap &dictionary)
{
    const QVariant sha256 = dictionary.value(u"sha256"_s);
    const std::optional<qint64> version = variantInteger(dictionary.value(u"version"_s));
    const std::optional<qint64> byteSize = variantInteger(dictionary.value(u"byteSize"_s));
    // The type is tested because toString() would also turn a number into text.
    if (sha256.typeId() != QMetaType::QString || !version || !byteSize)
        throw WatchSyncError::malformed();
    return {sha256.toString(), *version, *byteSize};
}

QByteArray WatchCatalogFileMetadata::toJson() const
{
    JsonObjectWriter writer;
    writer.add("sha256"_L1, sha256);
    writer.add("version"_L1, version);
    writer.add("byteSize"_L1, byteSize);
    return writer.finish();
}

WatchCatalogFileMetadata WatchCatalogFileMetadata::fromJson(const QByteArray &json)
{
    try {
        const JsonReader in = JsonReader::parse(json);
        return {in.text("sha256"_L1), in.integer("version"_L1), in.integer("byteSize"_L1)};
    } catch (const JsonDecodeError &) {
        throw WatchSyncError::malformed();
    }
}

namespace WatchMessage {

QVariantMap requestSync()
{
    return {{requestKey, QString(requestSyncValue)}};
}

QVariantMap retrySync()
{
    return {{requestKey, QString(requestSyncValue)}, {forceKey, true}};
}

std::optional<WatchCatalogRequest> catalogRequest(const QVariantMap &message)
{
    const QVariant request = message.value(requestKey);
    if (request.typeId() != QMetaType::QString || request.toString() != requestSyncValue)
        return std::nullopt;
    const QVariant force = message.value(forceKey);
    // Only a real Boolean true asks for a retry; a 1 or the text "true" still counts as an
    // automatic request.
    return force.typeId() == QMetaType::Bool && force.toBool() ? WatchCatalogRequest::retry
                                                               : WatchCatalogRequest::automatic;
}

} // namespace WatchMessage

} // namespace LensCore
