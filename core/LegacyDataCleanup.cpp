#include "core/LegacyDataCleanup.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

using namespace Qt::Literals::StringLiterals;

namespace LensCore::LegacyDataCleanup {

namespace {

const QString kMarker = u"qv.legacyCleanup.v1"_s;

// Removes one file, never a folder and never through a link that leads out of
// `root`; every failure is ignored.
void removeFileInside(const QString &root, const QString &relativePath)
{
    const QString path = QDir(root).filePath(relativePath);
    const QFileInfo parent(QFileInfo(path).absolutePath());
    const QString canonicalRoot = QFileInfo(root).canonicalFilePath();
    const QString canonicalParent = parent.canonicalFilePath();
    if (canonicalRoot.isEmpty() ||
        (canonicalParent != canonicalRoot && !canonicalParent.startsWith(canonicalRoot + u'/')))
        return;
    QFile::remove(path);
}

} // namespace

QString applicationDataFolder()
{
    const QString data = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    return data.isEmpty() ? QString() : QDir(data).filePath(u"Optarium"_s);
}

void run(UserDefaults &defaults)
{
    if (defaults.boolValue(kMarker))
        return;
    // On the platforms this once ran on, both folders lay inside the
    // application's sandbox; here only the application's own folder is ours.
    if (const QString folder = applicationDataFolder(); !folder.isEmpty()) {
        removeFileInside(folder, u"catalog.enc"_s);
        removeFileInside(folder, u"Documents/catalog.json"_s);
    }
    defaults.remove(u"dataUpdateNotice"_s);
    defaults.setValue(kMarker, true);
}

} // namespace LensCore::LegacyDataCleanup
