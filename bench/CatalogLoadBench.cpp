// Loading a catalog artifact, on the same bytes: parsing alone, the full load the
// repository performs on a cache file, its parts, and the update notice of a new version.
//
//   bench_catalogload [--definitions=N] [--artifact-dir=DIR] [benchmark flags]
//
// --artifact-dir also writes the generated artifact (inflated and gzip) there.

#include "bench/BrowserBenchSupport.h"
#include "core/CatalogMapper.h"
#include "core/DataUpdateNotice.h"
#include "core/PublishedOptariumArtifact.h"
#include "core/Sha256.h"

#include <QJsonDocument>

#include <benchmark/benchmark.h>
#include <malloc.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

using namespace LensCore;

namespace {

// Both arrays are filled in main before anything is measured and are only read after that, so
// every benchmark works on identical input.
QByteArray g_base;    // the catalog as cached
QByteArray g_revised; // the next version: one definition in a hundred changed

// The digest covers the same bytes that are decoded. The decoded artifact is a temporary that dies
// with the return statement, so only the snapshot reaches the caller, which snapshotHeapBytes
// relies on.
CatalogSnapshot fullLoad(const QByteArray &bytes)
{
    const QString digest = sha256Hex(bytes);
    return CatalogMapper::snapshot(PublishedOptariumArtifact::decode(bytes), digest);
}

// The denominator of the ratios main prints. DoNotOptimize keeps the compiler from dropping the
// unused result, here and in the loops below.
void parseBaseline(benchmark::State &state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(QJsonDocument::fromJson(g_base));
}

void loadFull(benchmark::State &state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(fullLoad(g_base));
}

void loadDigest(benchmark::State &state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(sha256Hex(g_base));
}

void loadDecode(benchmark::State &state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(PublishedOptariumArtifact::decode(g_base));
}

void loadMap(benchmark::State &state)
{
    // Decoded once outside the timed loop, and mapped with an empty digest, so neither decoding
    // nor hashing counts towards the mapping time.
    const PublishedOptariumArtifact artifact = PublishedOptariumArtifact::decode(g_base);
    for (auto _ : state)
        benchmark::DoNotOptimize(CatalogMapper::snapshot(artifact, QString()));
}

void noticeDiff(benchmark::State &state)
{
    // Takes the raw bytes of both versions, so any parsing the diff needs is part of its time.
    for (auto _ : state)
        benchmark::DoNotOptimize(DataUpdateNotice::diff(g_base, g_revised, QStringLiteral("v101"),
                                                        QStringLiteral("2024-12-28")));
}

// Heap bytes the snapshot keeps once the document and the decoded artifact are gone.
size_t snapshotHeapBytes()
{
    malloc_trim(0);
    const size_t before = mallinfo2().uordblks;
    const CatalogSnapshot snapshot = fullLoad(g_base);
    // Read while the snapshot is still alive; it is freed only on return, after both readings.
    const size_t after = mallinfo2().uordblks;
    return after - before;
}

// Prints the table as usual and keeps each benchmark's time (the median when repeated)
// for the ratios.
class RatioReporter final : public benchmark::ConsoleReporter
{
public:
    void ReportRuns(const std::vector<Run> &runs) override
    {
        for (const Run &run : runs) {
            // With repetitions, single runs arrive first and the median later under the same
            // function name, so the median overwrites them. Mean, deviation and other aggregates
            // are skipped.
            if (run.aggregate_name.empty() || run.aggregate_name == "median")
                times[run.run_name.function_name] = run.GetAdjustedRealTime();
        }
        ConsoleReporter::ReportRuns(runs);
    }
    std::map<std::string, double> times;
};

} // namespace

int main(int argc, char **argv)
{
    BenchSupport::Arguments arguments(argc, argv);
    const QString artifactDir = arguments.takeValue("--artifact-dir");
    ArtifactGenerator::Options options = arguments.options();
    benchmark::Initialize(&arguments.argc(), arguments.argv());

    g_base = ArtifactGenerator::json(options);
    // Only the revision differs between the two generations, so g_base has to be generated before
    // this assignment.
    options.revision = 1;
    g_revised = ArtifactGenerator::json(options);
    // Only the size is kept; the compressed buffer is freed before the heap is measured.
    const qsizetype gzipBytes = ArtifactGenerator::gzip(g_base).size();
    if (!artifactDir.isEmpty() && !ArtifactGenerator::write(artifactDir, g_base)) {
        std::fprintf(stderr, "cannot write the artifact to %s\n", qPrintable(artifactDir));
        return 1;
    }

    // Measured before the benchmarks run, so their allocations cannot shape the heap first.
    const size_t heap = snapshotHeapBytes();
    std::printf("artifact: %d definitions, %lld bytes inflated, %lld bytes gzip\n",
                options.definitions, static_cast<long long>(g_base.size()),
                static_cast<long long>(gzipBytes));
    std::printf("snapshot heap: %zu bytes = %.2f x inflated (target <= 2.5)\n\n", heap,
                double(heap) / double(g_base.size()));

    // All share one unit, because the reporter stores times in each benchmark's own unit and the
    // ratios divide them directly.
    benchmark::RegisterBenchmark("a_parse_fromJson", parseBaseline)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("b_full_load", loadFull)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("b1_sha256Hex", loadDigest)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("b2_decode", loadDecode)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("b3_snapshot", loadMap)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("c_notice_diff", noticeDiff)->Unit(benchmark::kMillisecond);

    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();

    const auto &t = reporter.times;
    // Prints nothing if a filter left out either benchmark. For example, 300 ms over a 200 ms
    // parse gives 1.50. A missed target is only visible in the output; the exit code stays 0.
    const auto ratio = [&](const char *name, double target) {
        const auto it = t.find(name);
        const auto base = t.find("a_parse_fromJson");
        if (it != t.end() && base != t.end() && base->second > 0)
            std::printf("%s / a_parse_fromJson = %.2f (target <= %.1f)\n", name,
                        it->second / base->second, target);
    };
    std::printf("\n");
    ratio("b_full_load", 2.0);
    ratio("c_notice_diff", 3.0);
    return 0;
}
