/*
 * Reads the compiled-in JSON into a map and picks text values out of it, with malformed JSON
 * giving an empty map and so fallbacks instead of an error.
 */
#include "Optarium/Shell/InfoDictionary.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>

using namespace Qt::Literals::StringLiterals;

namespace Optarium::Shell {

QVariantMap bundledInfoDictionary()
{
    QFile file(u":/optarium/Info.json"_s);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QJsonDocument::fromJson(file.readAll()).object().toVariantMap();
}

QString infoString(const QVariantMap &info, const char *key, const QString &fallback)
{
    const QVariant value = info.value(QString::fromLatin1(key));
    // The type must match exactly, with no conversion: a JSON number 42 gives the fallback, not
    // "42".
    if (value.metaType() != QMetaType::fromType<QString>())
        return fallback;
    return value.toString();
}

QString appVersionText(const QVariantMap &info)
{
    const QString dash = u"—"_s;
    return u"Version %1 (%2)"_s.arg(infoString(info, shortVersionKey, dash),
                                    infoString(info, buildNumberKey, dash));
}

} // namespace Optarium::Shell
