#pragma once

#include <QDateTime>
#include <QString>

#include <QLatin1StringView>

#include <optional>

namespace LensCore {
class JsonReader;
}

namespace LensBackend {

// The backend's date text: an ISO-8601 date and time with a "T", a time-zone
// designator ("Z", +hhmm or +hh:mm) and optionally fractional seconds. Date-only
// text, lower-case separators and out-of-range fields give no date.
std::optional<QDateTime> parseISO8601Date(const QString &text);

// The date rule of the backend's JSON: the text under `key`, read by
// parseISO8601Date. Another JSON type fails as a wrong type; text in neither
// form fails as an unreadable value (Kind::Corrupt) whose description is
// "Not an ISO-8601 date".
QDateTime decodeISO8601Date(const LensCore::JsonReader &reader, QLatin1StringView key);

} // namespace LensBackend
