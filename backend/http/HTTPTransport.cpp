/*
 * Searches and edits a header list by linear scans that ignore case; fields left alone keep their
 * order.
 */
#include "backend/http/HTTPTransport.h"

namespace LensBackend {

std::optional<QByteArray> HTTPHeaders::value(const QByteArray &name) const
{
    // Of several fields with this name, the first wins.
    for (const Field &field : m_fields) {
        if (field.first.compare(name, Qt::CaseInsensitive) == 0)
            return field.second;
    }
    return std::nullopt;
}

void HTTPHeaders::set(const QByteArray &name, const QByteArray &value)
{
    // A replaced field moves to the end.
    remove(name);
    m_fields.append({name, value});
}

void HTTPHeaders::remove(const QByteArray &name)
{
    m_fields.removeIf(
        [&](const Field &field) { return field.first.compare(name, Qt::CaseInsensitive) == 0; });
}

} // namespace LensBackend
