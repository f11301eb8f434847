#pragma once

#include <QHash>
#include <QObject>
#include <QSet>
#include <QString>

namespace Optarium {

// Which brands have rows on screen in the series list right now. One per browser window:
// the series list reports its rows, the brand sidebar reads `keys`. Main thread only.
//
// Row keys are the list's ("brand:<key>", the series key, "card:<series key>"); the registry
// only needs them unique. `keysChanged` fires only when the set of brands changes, so a
// scroll that moves rows of brands already on screen notifies nobody.
class OnScreenBrands final : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QSet<QString> keys READ keys NOTIFY keysChanged)

public:
    explicit OnScreenBrands(QObject *parent = nullptr);

    const QSet<QString> &keys() const { return m_keys; }
    // Row key to brand key, one entry per row reported visible.
    const QHash<QString, QString> &rows() const { return m_rows; }

    void setRow(const QString &rowKey, const QString &brandKey, bool visible);
    void removeRow(const QString &rowKey);

Q_SIGNALS:
    void keysChanged();

private:
    void recompute();

    QHash<QString, QString> m_rows;
    QSet<QString> m_keys;
};

} // namespace Optarium
