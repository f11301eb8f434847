#include "core/ReplaceFile.h"

#include <QFile>
#include <QTemporaryFile>

#include <cerrno>
#include <filesystem>
#include <system_error>

#ifdef Q_OS_UNIX
#include <unistd.h>
#endif

using namespace Qt::Literals::StringLiterals;

namespace LensCore {

namespace {

std::filesystem::path nativePath(const QString &path)
{
    return std::filesystem::path(QFile::encodeName(path).toStdString());
}

} // namespace

std::optional<QString> replaceFile(const QString &path, const QByteArray &data)
{
    // QSaveFile would follow a link at `path` and overwrite the file it points to.
    QTemporaryFile file(path + u".XXXXXX"_s);
    if (!file.open())
        return file.errorString();
    // A short write (a full disk) must fail here, not install a truncated file.
    if (!file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner) ||
        file.write(data) != data.size() || !file.flush())
        return file.errorString();
#ifdef Q_OS_UNIX
    // EINVAL: the file system cannot sync, as for QSaveFile.
    if (::fsync(file.handle()) != 0 && errno != EINVAL)
        return QString::fromStdString(std::error_code(errno, std::generic_category()).message());
#endif
    file.close();
    std::error_code error;
    std::filesystem::rename(nativePath(file.fileName()), nativePath(path), error);
    if (error)
        return QString::fromStdString(error.message());
    file.setAutoRemove(false);
    return std::nullopt;
}

} // namespace LensCore
