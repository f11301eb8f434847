/*
 * Keeps the visible rows with their brands and derives the set of brands from them after each
 * change.
 */
#include "Optarium/Browser/OnScreenBrands.h"

namespace Optarium {

OnScreenBrands::OnScreenBrands(QObject *parent) : QObject(parent) {}

void OnScreenBrands::setRow(const QString &rowKey, const QString &brandKey, bool visible)
{
    if (visible)
        m_rows.insert(rowKey, brandKey);
    else
        m_rows.remove(rowKey);
    recompute();
}

void OnScreenBrands::removeRow(const QString &rowKey)
{
    m_rows.remove(rowKey);
    recompute();
}

void OnScreenBrands::recompute()
{
    QSet<QString> keys;
    keys.reserve(m_rows.size());
    for (const QString &brand : std::as_const(m_rows))
        keys.insert(brand);
    // A brand with two visible rows stays in the set until both are gone, so removing one ends
    // here.
    if (keys == m_keys)
        return;
    m_keys = std::move(keys);
    Q_EMIT keysChanged();
}

} // namespace Optarium
