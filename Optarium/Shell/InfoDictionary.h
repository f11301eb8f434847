#pragma once

#include <QString>
#include <QVariantMap>

namespace Optarium::Shell {

// The application's information dictionary, written at build time and compiled in: the
// backend address ("QVBackendBaseURL", absent in a build without one), the versions and the
// update feed address. Empty when the resource is unreadable.
QVariantMap bundledInfoDictionary();

// Keys of the dictionary.
inline constexpr const char *shortVersionKey = "CFBundleShortVersionString";
inline constexpr const char *buildNumberKey = "CFBundleVersion";
inline constexpr const char *updateFeedKey = "QVUpdateFeedURL";

// The text value of `key`, or `fallback` when it is absent or not text.
QString infoString(const QVariantMap &info, const char *key, const QString &fallback);

// "Version <short> (<build>)", "—" standing for each missing value.
QString appVersionText(const QVariantMap &info);

} // namespace Optarium::Shell
