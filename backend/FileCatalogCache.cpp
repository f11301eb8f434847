/*
 * Keeps one catalog as a single file, artifact.json, in the folder given at construction. Reading,
 * writing and removing all locate it through filePath(), so they agree on the place. A missing
 * file is an ordinary state for read() and remove(), while I/O failures leave as CatalogCacheError
 * carrying the reason.
 */
#include "backend/FileCatalogCache.h"

#include "core/ReplaceFile.h"

#include <QDir>
#include <QFile>

using namespace Qt::Literals::StringLiterals;

namespace LensBackend {

FileCatalogCache::FileCatalogCache(QString directory) : m_directory(std::move(directory)) {}

QString FileCatalogCache::directory(const QString &backendNamespace,
                                    const QString &applicationSupport)
{
    // Colons become underscores: "a:b" gives the folder "Optarium/a_b" under the application
    // support path.
    QString folder = backendNamespace;
    folder.replace(u':', u'_');
    return QDir(applicationSupport).filePath(u"Optarium/"_s + folder);
}

QString FileCatalogCache::filePath() const
{
    return QDir(m_directory).filePath(u"artifact.json"_s);
}

std::optional<QString> FileCatalogCache::fileURL() const
{
    return filePath();
}

std::optional<QByteArray> FileCatalogCache::read() const
{
    QFile file(filePath());
    if (!file.exists())
        return std::nullopt;
    if (!file.open(QIODevice::ReadOnly))
        throw CatalogCacheError{file.errorString()};
    // readAll() can return partial bytes after an error, so the error state is checked before they
    // pass as a whole catalog.
    QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError)
        throw CatalogCacheError{file.errorString()};
    return bytes;
}

void FileCatalogCache::write(const QByteArray &data)
{
    // mkpath() also succeeds when the folder already exists, so repeated writes can run it.
    if (!QDir().mkpath(m_directory))
        throw CatalogCacheError{u"Could not create the folder %1"_s.arg(m_directory)};
    // The catalog is the user's own data: keep it from other local users.
    if (!QFile::setPermissions(m_directory, QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                                QFileDevice::ExeOwner))
        throw CatalogCacheError{u"Could not protect the folder %1"_s.arg(m_directory)};

    if (const std::optional<QString> failure = LensCore::replaceFile(filePath(), data))
        throw CatalogCacheError{*failure};
}

void FileCatalogCache::remove()
{
    QFile file(filePath());
    if (!file.exists())
        return;
    if (!file.remove())
        throw CatalogCacheError{file.errorString()};
}

} // namespace LensBackend
