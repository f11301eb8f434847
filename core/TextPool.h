#pragma once

#include <QSet>
#include <QString>
#include <QStringList>

namespace LensCore {

// Hands out one implicitly shared copy per distinct text or text list, so that values
// that thousands of lenses repeat (titles, focal and aperture texts, mount groups) are
// stored once. Meant to live for one mapping; the copies it returns outlive it.
// Not thread-safe.
class TextPool final
{
public:
    QString text(const QString &value);
    QStringList list(const QStringList &value);

private:
    QSet<QString> m_texts;
    QSet<QStringList> m_lists;
};

} // namespace LensCore
