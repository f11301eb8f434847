#include "backend/catalog/LiveCatalogAPI.h"

#include "backend/http/BackendError.h"
#include "backend/http/Gzip.h"
#include "core/JsonReader.h"

#include <QtConcurrent/QtConcurrentRun>

#include <QCoro/QCoroFuture>

#include <charconv>

using namespace Qt::Literals::StringLiterals;
using namespace std::chrono_literals;

namespace LensBackend {

namespace {

std::optional<QString> headerText(const HTTPHeaders &headers, const QByteArray &name)
{
    const std::optional<QByteArray> value = headers.value(name);
    if (!value)
        return std::nullopt;
    return QString::fromLatin1(*value);
}

} // namespace

LiveCatalogAPI::LiveCatalogAPI(BackendClient client) : m_client(std::move(client)) {}

QCoro::Task<LensAppCatalogManifest> LiveCatalogAPI::manifest()
{
    HTTPRequest request;
    request.method = "GET";
    request.url = m_client.routes().url(BackendRoutes::lensAppCatalogManifest);
    request.timeout = 60s;
    // Temporaries inside a co_await expression are not destroyed reliably by GCC 12:
    // every awaited task is a named local.
    QCoro::Task<HTTPResult> sending = m_client.send(std::move(request), AuthorizationMode::session);
    const HTTPResult result = co_await std::move(sending);
    try {
        co_return LensAppCatalogManifest::read(LensCore::JsonReader::parse(result.body));
    } catch (const LensCore::JsonDecodeError &) {
        throw BackendError::decoding(u"manifest"_s);
    }
}

QCoro::Task<CatalogDownload> LiveCatalogAPI::downloadArtifact(QString path,
                                                              std::optional<QString> ifNoneMatch)
{
    const QUrl url = resolveArtifactURL(m_client.config(), path);
    if (url.isEmpty())
        throw BackendError::decoding(u"artifactPath"_s);

    HTTPRequest request;
    request.method = "GET";
    request.url = url;
    request.timeout = 120s;
    // Room for the gzip framing of an artifact that does not compress.
    request.maxBodyBytes = maxArtifactBytes + maxArtifactBytes / 64 + 1024;
    if (ifNoneMatch)
        request.headers.set("If-None-Match", "W/\"" + ifNoneMatch->toUtf8() + '"');
    QCoro::Task<HTTPResult> sending = m_client.send(std::move(request), AuthorizationMode::session);
    const HTTPResult result = co_await std::move(sending);
    if (result.response.status == 304)
        co_return CatalogDownload::notModified();

    QByteArray bytes = result.body;
    if (Gzip::isGzip(bytes)) {
        // Inflating a catalog takes tens of milliseconds: keep it off the main thread.
        struct Inflated
        {
            std::optional<QByteArray> bytes;
            bool tooLarge = false;
        };
        QFuture<Inflated> work = QtConcurrent::run([body = std::move(bytes)]() -> Inflated {
            try {
                return {Gzip::decompress(body, maxArtifactBytes)};
            } catch (GzipError) {
            }
            // The trailer of a cut or broken member is whatever bytes came last: the artifact
            // is too large only when its data inflates past the limit.
            try {
                return {std::nullopt, Gzip::inflatesPast(body, maxArtifactBytes)};
            } catch (GzipError) {
                return {};
            }
        });
        Inflated inflated = co_await work;
        if (inflated.tooLarge)
            throw BackendError::decoding(tooLarge);
        if (!inflated.bytes)
            throw BackendError::decoding(gzipFailure);
        bytes = std::move(*inflated.bytes);
    } else if (bytes.size() > maxArtifactBytes) {
        throw BackendError::decoding(tooLarge);
    }
    // Qt drops a response header whose value is empty before we see it, so an empty
    // checksum or tag header arrives as absent and the manifest digest decides.
    const HTTPHeaders &headers = result.response.headers;
    const std::optional<QByteArray> version = headers.value("X-Optarium-Version");
    co_return CatalogDownload::artifact(std::move(bytes), headerText(headers, "X-Optarium-Sha256"),
                                        headerText(headers, "ETag"),
                                        version ? parseVersionHeader(*version) : std::nullopt);
}

QUrl LiveCatalogAPI::resolveArtifactURL(const BackendConfig &config, const QString &path)
{
    if (!path.startsWith(u'/') || path.startsWith(u"//"))
        return {};
    const QUrl url(config.baseURL.toString(QUrl::FullyEncoded) + path, QUrl::StrictMode);
    if (!url.isValid() || url.host().isEmpty() || url.host().toLower() != config.host)
        return {};
    return url;
}

std::optional<qint64> LiveCatalogAPI::parseVersionHeader(const QByteArray &text)
{
    const char *begin = text.constData();
    const char *end = begin + text.size();
    if (begin != end && *begin == '+') {
        ++begin;
        if (begin == end || *begin == '-')
            return std::nullopt;
    }
    qint64 value = 0;
    const auto [next, error] = std::from_chars(begin, end, value);
    if (error != std::errc() || next != end)
        return std::nullopt;
    return value;
}

} // namespace LensBackend
