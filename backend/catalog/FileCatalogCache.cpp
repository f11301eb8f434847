#include "backend/catalog/FileCatalogCache.h"

#include "core/ReplaceFile.h"

#include <QDir>
#include <QFile>

#include <sys/mman.h>

using namespace Qt::Literals::StringLiterals;

namespace LensBackend {

FileCatalogCache::FileCatalogCache(QString directory) : m_directory(std::move(directory)) {}

QString FileCatalogCache::directory(const QString &backendNamespace,
                                    const QString &applicationSupport)
{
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
    QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError)
        throw CatalogCacheError{file.errorString()};
    return bytes;
}

namespace {

// Pages of its own, mapped for one buffer and unmapped with it. The heap would serve a
// catalog-sized buffer from a free hole when it has one, and keep the hole after it.
class PageBuffer
{
public:
    explicit PageBuffer(qint64 size) : m_size(std::size_t(size) + 1)
    {
        void *pages =
            mmap(nullptr, m_size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        m_data = pages == MAP_FAILED ? nullptr : static_cast<char *>(pages);
    }
    ~PageBuffer()
    {
        if (m_data)
            munmap(m_data, m_size);
    }
    PageBuffer(const PageBuffer &) = delete;
    PageBuffer &operator=(const PageBuffer &) = delete;

    // Null when the system refused the pages. One byte more than asked, zero (as
    // QByteArray keeps a zero after its bytes).
    char *data() const { return m_data; }

private:
    std::size_t m_size;
    char *m_data = nullptr;
};

} // namespace

bool FileCatalogCache::withContents(const std::function<void(const QByteArray &)> &use) const
{
    QFile file(filePath());
    if (!file.exists())
        return false;
    if (!file.open(QIODevice::ReadOnly))
        throw CatalogCacheError{file.errorString()};
    const qint64 size = file.size();
    const PageBuffer buffer(size);
    qint64 filled = 0;
    while (buffer.data() && filled < size) {
        const qint64 n = file.read(buffer.data() + filled, size - filled);
        if (n < 0)
            throw CatalogCacheError{file.errorString()};
        if (n == 0)
            break;
        filled += n;
    }
    // No pages, or the file changed size meanwhile: an ordinary read instead.
    if (!buffer.data() || filled != size || !file.atEnd()) {
        file.close();
        return CatalogCacheStore::withContents(use);
    }
    use(QByteArray::fromRawData(buffer.data(), size));
    return true;
}

void FileCatalogCache::write(const QByteArray &data)
{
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
