// One full catalog sync over loopback, as the application runs it: manifest, conditional
// download of the gzip artifact, inflate, checks, decode, map and the update notice
// against the previous cache file, then the cache write. The artifact is served from
// memory by a small HTTP server on 127.0.0.1, on a thread of its own; each iteration
// installs the other of two versions, so every sync downloads and diffs.
//
//   bench_catalogsync [--definitions=N] [benchmark flags]
//
// Reports the sync time, the longest stall of the main thread during it (a 1 ms
// heartbeat timer; counter max_stall_ms, and max_stall_cpu_ms the main thread's own CPU
// time in that gap), the main thread's CPU time per sync (main_cpu_ms), the same for an
// artifact at the size limit in each form it can travel in, the plain one in each framing
// (length, chunked, close-delimited) (c_full_sync_at_limit_…),
// and the inflate throughput of Gzip::decompress
// against `gzip -dc` on the same file. The d_ benchmarks measure the peak memory of one
// sync (the process's resident high-water mark, reset before it) as a multiple of the
// inflated artifact: of the generated catalog, and of that catalog padded with a list
// of zeros to the largest artifact accepted, the costliest shape to decode (as the backend
// sends it, and as plain JSON in each framing, which the transport holds whole as it
// arrives; and plain behind a same-origin redirect). They also
// give the peak of the heap in use (heap_peak_x: every malloc of every thread counted,
// free memory that the allocator keeps aside not counted), and the resident peak of the
// first measured sync apart from the later ones (first_peak_x, later_peak_x): the first
// one meets the allocator still shaped by the process's start. The e_ benchmark runs the
// steps of a sync one by one on the generated catalog and gives each one's peak and
// what it leaves behind, on the same scale.

#include "backend/catalog/CatalogRepository.h"
#include "backend/catalog/FileCatalogCache.h"
#include "backend/catalog/LiveCatalogAPI.h"
#include "backend/http/Gzip.h"
#include "backend/http/URLSessionTransport.h"
#include "backend/session/BackendClient.h"
#include "backend/session/InMemorySecureStore.h"
#include "bench/ArtifactGenerator.h"
#include "bench/Heartbeat.h"
#include "core/CatalogMapper.h"
#include "core/DataUpdateNotice.h"
#include "core/PublishedOptariumArtifact.h"
#include "core/Sha256.h"
#include "core/UserDefaults.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QProcess>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <malloc.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <deque>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

// Counts the heap in use by interposing the allocator: every thread's malloc goes
// through here, so a step's peak is exact, whatever the arenas keep aside.
namespace heap {
// Off except in the memory benchmarks, so that the timed ones run at full speed.
std::atomic<bool> counting{false};
std::atomic<qint64> inUse{0};
std::atomic<qint64> peak{0};

void add(void *p)
{
    if (!p || !counting.load(std::memory_order_relaxed))
        return;
    const qint64 now = inUse += qint64(malloc_usable_size(p));
    qint64 seen = peak.load(std::memory_order_relaxed);
    while (now > seen && !peak.compare_exchange_weak(seen, now, std::memory_order_relaxed)) {
    }
}
void remove(void *p)
{
    if (p && counting.load(std::memory_order_relaxed))
        inUse -= qint64(malloc_usable_size(p));
}

// Counts the heap for as long as it lives.
struct Counting
{
    Counting() { counting = true; }
    ~Counting() { counting = false; }
};
// Resets the peak to what is in use now and returns that.
qint64 resetPeak()
{
    const qint64 now = inUse.load();
    peak = now;
    return now;
}
} // namespace heap

extern "C" {
void *__libc_malloc(size_t);
void *__libc_calloc(size_t, size_t);
void *__libc_realloc(void *, size_t);
void *__libc_memalign(size_t, size_t);
void __libc_free(void *);

void *malloc(size_t size)
{
    void *p = __libc_malloc(size);
    heap::add(p);
    return p;
}
void *calloc(size_t n, size_t size)
{
    void *p = __libc_calloc(n, size);
    heap::add(p);
    return p;
}
void *realloc(void *old, size_t size)
{
    heap::remove(old);
    void *p = __libc_realloc(old, size);
    heap::add(p ? p : (size == 0 ? nullptr : old));
    return p;
}
void *memalign(size_t alignment, size_t size)
{
    void *p = __libc_memalign(alignment, size);
    heap::add(p);
    return p;
}
void *aligned_alloc(size_t alignment, size_t size)
{
    return memalign(alignment, size);
}
int posix_memalign(void **out, size_t alignment, size_t size)
{
    void *p = memalign(alignment, size);
    if (!p)
        return ENOMEM;
    *out = p;
    return 0;
}
void free(void *p)
{
    heap::remove(p);
    __libc_free(p);
}
}

using namespace LensBackend;
using namespace Qt::Literals::StringLiterals;

namespace {

int g_definitions = 20000;

struct Version
{
    QByteArray json;
    QByteArray gzip;
    QByteArray manifest;
    QByteArray sha256;
};

// The generated catalog; with `padTo`, one more key holding [0,0,...] fills it to that size.
Version makeVersion(int revision, qsizetype padTo = 0)
{
    LensCore::ArtifactGenerator::Options options;
    options.definitions = g_definitions;
    options.revision = revision;
    Version v;
    v.json = LensCore::ArtifactGenerator::json(options);
    if (padTo > 0) {
        v.json.chop(1);
        v.json += R"(,"padding":[0)";
        v.json.reserve(padTo);
        while (v.json.size() + 4 <= padTo)
            v.json += ",0";
        v.json += QByteArray(padTo - v.json.size() - 2, ' ') + "]}";
    }
    v.gzip = LensCore::ArtifactGenerator::gzip(v.json);
    v.sha256 = LensCore::sha256Hex(v.json).toLatin1();
    const auto artifact = LensCore::PublishedOptariumArtifact::decode(v.json);
    v.manifest = QJsonDocument(QJsonObject{{u"registryKey"_s, artifact.registryKey},
                                           {u"version"_s, artifact.version},
                                           {u"schemaVersion"_s, artifact.schemaVersion},
                                           {u"sha256"_s, LensCore::sha256Hex(v.json)},
                                           {u"byteSize"_s, v.json.size()},
                                           {u"publishedAt"_s, u"2025-03-01T10:20:30.123Z"_s},
                                           {u"recordCounts"_s, artifact.counts().toJson()},
                                           {u"artifactPath"_s, u"/artifact/%1"_s.arg(revision)}})
                     .toJson(QJsonDocument::Compact);
    return v;
}

// How the artifact travels: as the backend sends it (a gzip file), its JSON in the content
// coding gzip, or its JSON as it is.
enum class Form { gzipArtifact, contentEncoded, plain };
// How the artifact's end is told: by its Content-Length, by the last chunk of the chunked
// transfer coding (chunks of 16 KiB), or by the server closing the connection.
enum class Framing { length, chunked, close };

QByteArray chunked(const QByteArray &body)
{
    constexpr qsizetype chunk = 16 * 1024;
    QByteArray out;
    out.reserve(body.size() + (body.size() / chunk + 1) * 10 + 5);
    for (qsizetype at = 0; at < body.size(); at += chunk) {
        const qsizetype size = std::min(chunk, body.size() - at);
        out += QByteArray::number(size, 16) + "\r\n";
        out.append(body.constData() + at, size);
        out += "\r\n";
    }
    out += "0\r\n\r\n";
    return out;
}

// Answers the manifest of the published version and either artifact, from memory, on a
// thread of its own, so that serving costs the measured main thread nothing.
class MemoryBackend
{
public:
    MemoryBackend(const Version *v0, const Version *v1, Form form = Form::gzipArtifact,
                  Framing framing = Framing::length)
        : m_versions{v0, v1}, m_form(form), m_framing(framing)
    {
        // Framed once, before anything is measured.
        if (framing == Framing::chunked) {
            for (int i = 0; i < 2; ++i)
                m_chunked[i] = chunked(artifact(*m_versions[i]));
        }
        m_context->moveToThread(&m_thread);
        m_thread.start();
        QMetaObject::invokeMethod(
            m_context,
            [this] {
                auto *server = new QTcpServer(m_context);
                server->listen(QHostAddress::LocalHost, 0);
                m_port = server->serverPort();
                QObject::connect(server, &QTcpServer::newConnection, server,
                                 [this, server] { accept(server); });
            },
            Qt::BlockingQueuedConnection);
    }
    ~MemoryBackend()
    {
        m_context->deleteLater(); // with the server and its sockets, as the thread ends
        m_thread.quit();
        m_thread.wait();
    }

    QString base() const { return u"http://127.0.0.1:%1"_s.arg(m_port); }
    std::atomic<int> published{0};
    // When set, an artifact is answered with a redirect to its place under /moved, on the
    // same origin, which the transport follows.
    std::atomic<bool> redirect{false};

private:
    void accept(QTcpServer *server)
    {
        while (QTcpSocket *socket = server->nextPendingConnection()) {
            QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket] {
                const QByteArray head = socket->peek(socket->bytesAvailable());
                if (!head.contains("\r\n\r\n"))
                    return;
                socket->readAll();
                QByteArray target = head.split(' ').value(1);
                if (redirect && target.startsWith("/artifact/")) {
                    socket->write("HTTP/1.1 302 Found\r\nLocation: /moved" + target +
                                  "\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
                    socket->disconnectFromHost();
                    return;
                }
                if (target.startsWith("/moved/"))
                    target = target.mid(6);
                QByteArray body;
                QByteArray headers;
                if (target == "/api/lens-app/catalog/manifest") {
                    body = m_versions[published]->manifest;
                } else {
                    const int index = target.endsWith('1') ? 1 : 0;
                    const Version *v = m_versions[index];
                    body = artifact(*v);
                    if (m_form == Form::contentEncoded)
                        headers += "Content-Encoding: gzip\r\n";
                    headers += "ETag: W/\"" + v->sha256 + "\"\r\n";
                    if (m_framing == Framing::chunked) {
                        headers += "Transfer-Encoding: chunked\r\n";
                        body = m_chunked[index];
                    }
                }
                if (m_framing == Framing::length || !target.startsWith("/artifact/"))
                    headers += "Content-Length: " + QByteArray::number(body.size()) + "\r\n";
                socket->write("HTTP/1.1 200 OK\r\n" + headers + "Connection: close\r\n\r\n");
                socket->write(body);
                socket->disconnectFromHost();
            });
            QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        }
    }

    QByteArray artifact(const Version &v) const { return m_form == Form::plain ? v.json : v.gzip; }

    const Version *m_versions[2];
    Form m_form;
    Framing m_framing;
    QByteArray m_chunked[2];
    QThread m_thread;
    QObject *m_context = new QObject;
    quint16 m_port = 0;
};

// Resident memory from /proc/self/status, in bytes: "VmRSS" now or "VmHWM" the peak.
qint64 residentBytes(const std::string &field)
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind(field + ":", 0) == 0)
            return std::stoll(line.substr(field.size() + 1)) * 1024;
    }
    return -1;
}

template <typename T>
QCoro::Task<> settle(QCoro::Task<T> task, std::optional<T> *out, QEventLoop *loop)
{
    out->emplace(co_await task);
    loop->quit();
}

QCoro::Task<> settleVoid(QCoro::Task<> task, bool *done, QEventLoop *loop)
{
    co_await task;
    *done = true;
    loop->quit();
}

template <typename T>
T run(QCoro::Task<T> task)
{
    std::optional<T> result;
    QEventLoop loop;
    const QCoro::Task<> runner = settle(std::move(task), &result, &loop);
    if (!result)
        loop.exec();
    return std::move(*result);
}

void run(QCoro::Task<> task)
{
    bool done = false;
    QEventLoop loop;
    const QCoro::Task<> runner = settleVoid(std::move(task), &done, &loop);
    if (!done)
        loop.exec();
}

// A repository that syncs from a MemoryBackend serving `previous` and `next`, signed in, with
// its cache and settings in a folder of its own.
struct SyncRig
{
    SyncRig(const Version *previous, const Version *next, Form form = Form::gzipArtifact,
            Framing framing = Framing::length)
        : server(previous, next, form, framing)
    {
        const BackendConfig config = BackendConfig::fromString(server.base());
        auto transport = std::make_shared<URLSessionTransport>(&manager);
        auto session =
            std::make_shared<SessionManager>(config, std::make_shared<InMemorySecureStore>(),
                                             transport, u"bench"_s, LensCore::systemClock);
        run(session->save({{u"a"_s, u"r"_s, std::nullopt}, std::nullopt}));
        const BackendClient client(config, transport, session, u"bench"_s);
        repository = std::make_unique<CatalogRepository>(
            std::make_unique<LiveCatalogAPI>(client),
            std::make_unique<FileCatalogCache>(dir.filePath(u"cache"_s)),
            LensCore::NoticeStore(
                std::make_shared<LensCore::SettingsUserDefaults>(dir.filePath(u"d.ini"_s)),
                u"n"_s));
    }

    MemoryBackend server;
    QTemporaryDir dir;
    QNetworkAccessManager manager;
    std::unique_ptr<CatalogRepository> repository;
};

// `padTo` 0: the generated catalog; else padded to that size.
void fullSync(benchmark::State &state, Form form, qsizetype padTo, Framing framing)
{
    const Version v0 = makeVersion(0, padTo);
    const Version v1 = makeVersion(1, padTo);
    SyncRig rig(&v0, &v1, form, framing);
    MemoryBackend &server = rig.server;
    CatalogRepository &repository = *rig.repository;

    std::optional<CachedCatalog> current = run(repository.sync(std::nullopt)).catalog;

    BenchSupport::Heartbeat heartbeat;
    // The same heartbeat without a sync: what the machine itself costs.
    {
        QEventLoop idle;
        heartbeat.start();
        QTimer::singleShot(500, &idle, &QEventLoop::quit);
        idle.exec();
        heartbeat.stop();
        state.counters["idle_stall_ms"] = double(heartbeat.longestNs()) / 1e6;
    }
    std::vector<double> stalls;
    qint64 maxStall = 0;
    // The main thread's own CPU time within a gap: the part of a stall that preemption on a
    // busy machine cannot inflate.
    qint64 maxStallCpu = 0;
    qint64 mainCpu = 0;

    bool notices = true;
    for (auto _ : state) {
        server.published = 1 - server.published;
        const qint64 cpuAtStart = BenchSupport::threadCpuNs();
        heartbeat.start();
        const CatalogSyncResult result = run(repository.sync(current));
        heartbeat.stop();
        mainCpu += BenchSupport::threadCpuNs() - cpuAtStart;
        maxStall = std::max(maxStall, heartbeat.longestNs());
        maxStallCpu = std::max(maxStallCpu, heartbeat.longestCpuNs());
        stalls.push_back(double(heartbeat.longestNs()) / 1e6);
        if (result.kind != CatalogSyncResult::Kind::updated) {
            state.SkipWithError("sync did not install the catalog");
            break;
        }
        notices = notices && result.notice.has_value();
        current = result.catalog;
    }
    state.counters["max_stall_ms"] = double(maxStall) / 1e6;
    state.counters["max_stall_cpu_ms"] = double(maxStallCpu) / 1e6;
    state.counters["main_cpu_ms"] =
        double(mainCpu) / 1e6 / double(std::max<qint64>(1, state.iterations()));
    if (!stalls.empty()) {
        std::sort(stalls.begin(), stalls.end());
        state.counters["median_stall_ms"] = stalls[stalls.size() / 2];
    }
    state.counters["notice"] = notices ? 1 : 0;
    state.SetBytesProcessed(state.iterations() * v0.json.size());
}

// One sync from `previous` to `next`, its peak memory above what the process held before.
void syncPeak(benchmark::State &state, const Version &previous, const Version &next,
              Form form = Form::gzipArtifact, Framing framing = Framing::length,
              bool redirect = false)
{
    const heap::Counting counting;
    SyncRig rig(&previous, &next, form, framing);
    MemoryBackend &server = rig.server;
    server.redirect = redirect;
    CatalogRepository &repository = *rig.repository;

    qint64 peak = 0;
    qint64 firstPeak = -1; // the process's first sync after the priming one
    qint64 laterPeak = 0;
    qint64 heapPeak = 0;
    qint64 left = 0; // what the new catalog holds once installed
    qint64 heapLeft = 0;
    for (auto _ : state) {
        state.PauseTiming();
        server.published = 0;
        std::optional<CachedCatalog> current = run(repository.sync(std::nullopt)).catalog;
        server.published = 1;
        malloc_trim(0);
        std::ofstream("/proc/self/clear_refs") << "5"; // resets the high-water mark
        const qint64 before = residentBytes("VmRSS");
        const qint64 heapBefore = heap::resetPeak();
        state.ResumeTiming();
        const CatalogSyncResult result = run(repository.sync(current));
        state.PauseTiming();
        const qint64 thisPeak = residentBytes("VmHWM") - before;
        if (firstPeak < 0)
            firstPeak = thisPeak;
        else
            laterPeak = std::max(laterPeak, thisPeak);
        peak = std::max(peak, thisPeak);
        heapPeak = std::max(heapPeak, heap::peak.load() - heapBefore);
        left = residentBytes("VmRSS") - before;
        heapLeft = heap::inUse.load() - heapBefore;
        if (result.kind != CatalogSyncResult::Kind::updated) {
            state.SkipWithError("sync did not install the catalog");
            break;
        }
        repository.clear();
        state.ResumeTiming();
    }
    state.counters["inflated_MB"] = double(next.json.size()) / 1e6;
    state.counters["peak_MB"] = double(peak) / 1e6;
    state.counters["peak_x_inflated"] = double(peak) / double(next.json.size());
    state.counters["first_peak_x"] = double(firstPeak) / double(next.json.size());
    state.counters["later_peak_x"] = double(laterPeak) / double(next.json.size());
    state.counters["heap_peak_x"] = double(heapPeak) / double(next.json.size());
    state.counters["left_x"] = double(left) / double(next.json.size());
    state.counters["heap_left_x"] = double(heapLeft) / double(next.json.size());
}

void syncPeakCatalog(benchmark::State &state)
{
    const Version v0 = makeVersion(0);
    const Version v1 = makeVersion(1);
    syncPeak(state, v0, v1);
}

void syncPeakTinyValues(benchmark::State &state, Form form, Framing framing, bool redirect)
{
    const Version v0 = makeVersion(0);
    const Version padded = makeVersion(1, LiveCatalogAPI::maxArtifactBytes);
    syncPeak(state, v0, padded, form, framing, redirect);
}

// What one step takes at its peak and leaves behind, above what was in use before it,
// as multiples of `scale` bytes: in resident memory (rss_) and in heap handed out
// (heap_, which counts reserved pages never written as well).
template <typename Step>
void measureStep(benchmark::State &state, const std::string &name, double scale, Step step)
{
    malloc_trim(0);
    std::ofstream("/proc/self/clear_refs") << "5";
    const qint64 rssBefore = residentBytes("VmRSS");
    const qint64 before = heap::resetPeak();
    step();
    state.counters[name + "_rss_peak_x"] = double(residentBytes("VmHWM") - rssBefore) / scale;
    state.counters[name + "_heap_peak_x"] = double(heap::peak.load() - before) / scale;
    state.counters[name + "_heap_left_x"] = double(heap::inUse.load() - before) / scale;
}

// The steps of one sync, one at a time, in the order the repository takes them: what
// each costs on its own.
void syncStages(benchmark::State &state)
{
    const heap::Counting counting;
    const Version v0 = makeVersion(0);
    const Version v1 = makeVersion(1);
    const double scale = double(v1.json.size());
    for (auto _ : state) {
        QByteArray bytes;
        measureStep(state, "1_inflate", scale, [&] { bytes = Gzip::decompress(v1.gzip); });
        QByteArray previous;
        measureStep(state, "2_old_bytes", scale,
                    [&] { previous = QByteArray(v0.json.data(), v0.json.size()); });
        measureStep(state, "3_diff", scale, [&] {
            benchmark::DoNotOptimize(LensCore::DataUpdateNotice::diff(previous, bytes, {}, {}));
        });
        previous = QByteArray();
        std::optional<LensCore::PublishedOptariumArtifact> head;
        std::deque<LensCore::PublishedCatalogDefinition> definitions;
        measureStep(state, "4_decode", scale, [&] {
            head = LensCore::PublishedOptariumArtifact::decode(bytes, [&](auto &&d) {
                       definitions.push_back(std::move(d));
                   }).first;
        });
        std::optional<LensCore::CatalogSnapshot> snapshot;
        measureStep(state, "5_map", scale, [&] {
            snapshot = LensCore::CatalogMapper::snapshot(
                *head, qsizetype(definitions.size()),
                [&]() -> std::optional<LensCore::PublishedCatalogDefinition> {
                    if (definitions.empty())
                        return std::nullopt;
                    LensCore::PublishedCatalogDefinition d = std::move(definitions.front());
                    definitions.pop_front();
                    return d;
                },
                u"x"_s);
        });
    }
}

void inflateOurs(benchmark::State &state)
{
    const Version v = makeVersion(0);
    for (auto _ : state)
        benchmark::DoNotOptimize(Gzip::decompress(v.gzip));
    state.SetBytesProcessed(state.iterations() * v.json.size());
}

// zlib's own command on the same file: the reference for the throughput above.
void inflateGzipDc(benchmark::State &state)
{
    const Version v = makeVersion(0);
    QTemporaryDir dir;
    QFile file(dir.filePath(u"artifact.json.gz"_s));
    file.open(QIODevice::WriteOnly);
    file.write(v.gzip);
    file.close();
    for (auto _ : state) {
        QProcess gzip;
        gzip.setStandardOutputFile(QProcess::nullDevice());
        gzip.start(u"gzip"_s, {u"-dc"_s, file.fileName()});
        gzip.waitForFinished(-1);
    }
    state.SetBytesProcessed(state.iterations() * v.json.size());
}

} // namespace

int main(int argc, char **argv)
{
    for (int i = 1; i < argc; ++i) {
        if (std::strncmp(argv[i], "--definitions=", 14) == 0)
            g_definitions = std::atoi(argv[i] + 14);
    }
    QCoreApplication app(argc, argv);
    benchmark::RegisterBenchmark("a_inflate_Gzip_decompress", inflateOurs)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("b_inflate_gzip_dc", inflateGzipDc)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
    benchmark::RegisterBenchmark("c_full_sync", fullSync, Form::gzipArtifact, 0, Framing::length)
        ->Unit(benchmark::kMillisecond);
    // The largest artifact accepted, in each form it can travel in.
    const qsizetype limit = LiveCatalogAPI::maxArtifactBytes;
    benchmark::RegisterBenchmark("c_full_sync_at_limit_gzip_artifact", fullSync, Form::gzipArtifact,
                                 limit, Framing::length)
        ->Unit(benchmark::kMillisecond)
        ->Iterations(4);
    benchmark::RegisterBenchmark("c_full_sync_at_limit_content_encoded", fullSync,
                                 Form::contentEncoded, limit, Framing::length)
        ->Unit(benchmark::kMillisecond)
        ->Iterations(4);
    // Plain JSON in each framing: the transport takes it as it arrives.
    benchmark::RegisterBenchmark("c_full_sync_at_limit_plain", fullSync, Form::plain, limit,
                                 Framing::length)
        ->Unit(benchmark::kMillisecond)
        ->Iterations(4);
    benchmark::RegisterBenchmark("c_full_sync_at_limit_plain_chunked", fullSync, Form::plain, limit,
                                 Framing::chunked)
        ->Unit(benchmark::kMillisecond)
        ->Iterations(4);
    benchmark::RegisterBenchmark("c_full_sync_at_limit_plain_close_delimited", fullSync,
                                 Form::plain, limit, Framing::close)
        ->Unit(benchmark::kMillisecond)
        ->Iterations(4);
    benchmark::RegisterBenchmark("d_sync_peak_memory_catalog", syncPeakCatalog)
        ->Unit(benchmark::kMillisecond)
        ->Iterations(4);
    benchmark::RegisterBenchmark("d_sync_peak_memory_tiny_values_at_limit", syncPeakTinyValues,
                                 Form::gzipArtifact, Framing::length, false)
        ->Unit(benchmark::kMillisecond)
        ->Iterations(4);
    // The same artifact as plain JSON, in each framing: the transport holds all of it as it
    // arrives.
    benchmark::RegisterBenchmark("d_sync_peak_memory_tiny_values_at_limit_plain",
                                 syncPeakTinyValues, Form::plain, Framing::length, false)
        ->Unit(benchmark::kMillisecond)
        ->Iterations(4);
    benchmark::RegisterBenchmark("d_sync_peak_memory_tiny_values_at_limit_plain_chunked",
                                 syncPeakTinyValues, Form::plain, Framing::chunked, false)
        ->Unit(benchmark::kMillisecond)
        ->Iterations(4);
    benchmark::RegisterBenchmark("d_sync_peak_memory_tiny_values_at_limit_plain_close_delimited",
                                 syncPeakTinyValues, Form::plain, Framing::close, false)
        ->Unit(benchmark::kMillisecond)
        ->Iterations(4);
    // The same behind a redirect, which Qt follows with a request of its own.
    benchmark::RegisterBenchmark("d_sync_peak_memory_tiny_values_at_limit_plain_redirected",
                                 syncPeakTinyValues, Form::plain, Framing::length, true)
        ->Unit(benchmark::kMillisecond)
        ->Iterations(4);
    benchmark::RegisterBenchmark("e_sync_stages_catalog", syncStages)
        ->Unit(benchmark::kMillisecond)
        ->Iterations(1);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
