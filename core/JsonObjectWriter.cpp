/*
 * Appends members to one growing buffer, turning keys and values into JSON text through
 * QJsonDocument.
 */
#include "core/JsonObjectWriter.h"

#include <QJsonArray>
#include <QJsonDocument>

namespace LensCore {

namespace {

// QJsonDocument writes only containers: write [value] and drop the brackets.
QByteArray compact(const QJsonValue &value)
{
    const QByteArray array = QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact);
    return array.mid(1, array.size() - 2);
}

} // namespace

JsonObjectWriter &JsonObjectWriter::add(QLatin1StringView key, const QJsonValue &value)
{
    return addRaw(key, compact(value));
}

JsonObjectWriter &JsonObjectWriter::addRaw(QLatin1StringView key, const QByteArray &json)
{
    // Size 1 is just the opening brace, so the first member gets no comma.
    if (m_out.size() > 1)
        m_out += ',';
    // Written as a JSON string, so quotes in the key are escaped.
    m_out += compact(QJsonValue(key));
    m_out += ':';
    m_out += json;
    return *this;
}

} // namespace LensCore
