#include "backend/http/ISO8601Date.h"

#include "core/JsonReader.h"

#include <QRegularExpression>

using namespace Qt::Literals::StringLiterals;

namespace LensBackend {

namespace {

// Qt's own ISO reader also takes dates without a time, spaces and other
// variants the backend never sends; only these two forms count.
const QRegularExpression &pattern()
{
    static const QRegularExpression re(
        QStringLiteral("^(\\d{4})-(\\d{2})-(\\d{2})T(\\d{2}):(\\d{2}):(\\d{2})(?:\\.(\\d+))?"
                       "(?:(Z)|([+-])(\\d{2}):?(\\d{2}))\\z"));
    return re;
}

} // namespace

std::optional<QDateTime> parseISO8601Date(const QString &text)
{
    const QRegularExpressionMatch m = pattern().match(text);
    if (!m.hasMatch())
        return std::nullopt;
    auto num = [&m](int i) { return m.capturedView(i).toInt(); };

    const QDate date(num(1), num(2), num(3));
    int msec = 0;
    if (m.hasCaptured(7)) // first with fractional seconds; extra digits are cut to milliseconds
        msec = m.capturedView(7).left(3).toString().leftJustified(3, u'0').toInt();
    const QTime time(num(4), num(5), num(6), msec);
    if (!date.isValid() || !time.isValid())
        return std::nullopt;

    int offsetSeconds = 0;
    if (!m.hasCaptured(8)) {
        const int hours = num(10);
        const int minutes = num(11);
        if (hours > 23 || minutes > 59)
            return std::nullopt;
        offsetSeconds = (hours * 3600 + minutes * 60) * (m.capturedView(9) == u"-" ? -1 : 1);
    }
    const QDateTime local(date, time, Qt::OffsetFromUTC, offsetSeconds);
    if (!local.isValid())
        return std::nullopt;
    return local.toUTC();
}

QDateTime decodeISO8601Date(const LensCore::JsonReader &reader, QLatin1StringView key)
{
    const std::optional<QDateTime> date = parseISO8601Date(reader.text(key));
    if (!date)
        reader.fail(LensCore::JsonDecodeError::Kind::Corrupt, key, u"Not an ISO-8601 date"_s);
    return *date;
}

} // namespace LensBackend
