#pragma once

#include <QByteArray>
#include <QJsonValue>
#include <QLatin1StringView>

namespace LensCore {

// Writes one compact JSON object with its members in the order they are
// added; QJsonObject would sort them by name.
class JsonObjectWriter final
{
public:
    JsonObjectWriter &add(QLatin1StringView key, const QJsonValue &value);
    // `json` must already be one compact JSON value.
    JsonObjectWriter &addRaw(QLatin1StringView key, const QByteArray &json);
    QByteArray finish() const { return m_out + '}'; }

private:
    QByteArray m_out = QByteArray(1, '{');
};

} // namespace LensCore
