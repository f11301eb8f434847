// The catalog store on the generated 20,000-definition catalog: loading it, and one
// filter change as the window experiences it, against a plain search loop.
//
//   bench_catalogstore [--definitions=N] [benchmark flags]
//
// Target: filterChange takes at most four times searchBaseline.

#include "Optarium/Store/CatalogStore.h"
#include "bench/ArtifactGenerator.h"
#include "core/CatalogMapper.h"
#include "core/PublishedOptariumArtifact.h"

#include <QCoreApplication>

#include <benchmark/benchmark.h>

#include <cstring>
#include <string>
#include <vector>

using namespace LensCore;
using Optarium::CatalogStore;
using Optarium::Facet;

namespace {

CatalogSnapshot g_snapshot;
// Two two-token queries, alternated so that every assignment is a real change.
QString g_queries[2];

// Words of a lens in the middle of the catalog: a series word and its focal length,
// so the query matches a realistic handful of lenses.
void pickQueries()
{
    for (int i = 0; i < 2; ++i) {
        const Lens &lens = *g_snapshot.lenses.at(g_snapshot.lenses.size() / 3 * (i + 1));
        const QString series = lens.seriesName().toLower().split(u' ').value(0);
        const QString focal = lens.focalText().split(u' ').value(0);
        g_queries[i] = series + u' ' + focal;
    }
}

// (a) The least any search can do: test two tokens against every lens's search text.
void searchBaseline(benchmark::State &state)
{
    const QStringList queries[2] = {g_queries[0].split(u' '), g_queries[1].split(u' ')};
    int turn = 0;
    qint64 hits = 0;
    for (auto _ : state) {
        const QStringList &tokens = queries[turn];
        turn ^= 1;
        hits = 0;
        for (const LensPtr &lens : std::as_const(g_snapshot.lenses)) {
            if (lens->hay().contains(tokens[0]) && lens->hay().contains(tokens[1]))
                ++hits;
        }
        benchmark::DoNotOptimize(hits);
    }
    state.counters["matches"] = double(hits);
}

// (b) One publication's work: assign the query, then read what the window reads.
void filterChange(benchmark::State &state)
{
    CatalogStore store;
    store.load(g_snapshot);
    int turn = 0;
    qsizetype visible = 0;
    for (auto _ : state) {
        store.setQuery(g_queries[turn]);
        turn ^= 1;
        for (const Facet facet : Optarium::allFacets)
            benchmark::DoNotOptimize(store.facetCounts(facet).size());
        visible = store.filtered().size();
        benchmark::DoNotOptimize(store.groups().size());
    }
    state.counters["visible"] = double(visible);
}

// The same without a query: every lens passes, every count is filled.
void filterChangeNoQuery(benchmark::State &state)
{
    CatalogStore store;
    store.load(g_snapshot);
    for (auto _ : state) {
        store.setQuery(QString());
        for (const Facet facet : Optarium::allFacets)
            benchmark::DoNotOptimize(store.facetCounts(facet).size());
        benchmark::DoNotOptimize(store.filtered().size());
        benchmark::DoNotOptimize(store.groups().size());
    }
}

void loadFresh(benchmark::State &state)
{
    for (auto _ : state) {
        CatalogStore store;
        store.load(g_snapshot);
        benchmark::DoNotOptimize(store.revision());
    }
}

// A new version of the same catalog arriving in a store that already holds one.
void reload(benchmark::State &state)
{
    CatalogStore store;
    store.load(g_snapshot);
    for (auto _ : state) {
        store.load(g_snapshot);
        benchmark::DoNotOptimize(store.revision());
    }
}

} // namespace

int main(int argc, char **argv)
{
    ArtifactGenerator::Options options;
    std::vector<char *> args;
    for (int i = 0; i < argc; ++i) {
        constexpr const char flag[] = "--definitions=";
        if (std::strncmp(argv[i], flag, sizeof flag - 1) == 0)
            options.definitions = std::stoi(argv[i] + sizeof flag - 1);
        else
            args.push_back(argv[i]);
    }
    int benchArgc = int(args.size());
    // Timers and the collator want an application object.
    QCoreApplication app(benchArgc, args.data());

    const QByteArray json = ArtifactGenerator::json(options);
    g_snapshot = CatalogMapper::snapshot(PublishedOptariumArtifact::decode(json), QString());
    pickQueries();

    benchmark::RegisterBenchmark("searchBaseline", searchBaseline)->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark("filterChange", filterChange)->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark("filterChangeNoQuery", filterChangeNoQuery)
        ->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark("load", loadFresh)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("reload", reload)->Unit(benchmark::kMillisecond);
    benchmark::AddCustomContext(
        "queries", (g_queries[0] + QStringLiteral(" | ") + g_queries[1]).toStdString());
    benchmark::Initialize(&benchArgc, args.data());
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
