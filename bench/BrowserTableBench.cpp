// The lens table on the generated 20,000-definition catalog, against one full repaint of the
// same viewport (QWidget::grab) measured in the same run:
//   - a publication (a new query) reaching the painted table;
//   - a header click (sort by each sortable column, then the painted table);
//   - one scroll step (three rows down, then the painted table).
//
//   bench_browsertable [--definitions=N] [--plain-scrollbars] [benchmark flags]
//
// The table wears the application's overlay scroll bars unless --plain-scrollbars asks for
// Fusion's own. Ratios use CPU time. Targets: publication ≤ 3 ×, sort ≤ 3 ×, scroll step
// ≤ 1.5 ×.

#include "Optarium/Browser/LensTable/LensTable.h"
#include "Optarium/Browser/LensTable/LensTableModel.h"
#include "Optarium/Kit/Motion.h"
#include "Optarium/Kit/ScrollerStyler.h"
#include "Optarium/Kit/Theme.h"
#include "Optarium/Kit/ViewSettings.h"
#include "Optarium/Store/CatalogStore.h"
#include "bench/BrowserBenchSupport.h"
#include "core/UserDefaults.h"

#include <QApplication>
#include <QScrollBar>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <memory>
#include <set>

using namespace LensCore;
using namespace Qt::Literals::StringLiterals;
using Optarium::CatalogStore;
using Optarium::LensColumn;
using Optarium::LensTable;
using namespace BenchSupport;

namespace {

struct Fixture
{
    QTemporaryDir dir;
    std::unique_ptr<Optarium::Kit::ViewSettings> settings;
    std::unique_ptr<CatalogStore> store;
    std::unique_ptr<LensTable> table;
    PaintCounter counter;
    QString queries[2];

    explicit Fixture(const CatalogSnapshot &snapshot)
    {
        settings = std::make_unique<Optarium::Kit::ViewSettings>(
            std::make_shared<SettingsUserDefaults>(dir.filePath(u"settings.ini"_s)));
        store = std::make_unique<CatalogStore>(std::chrono::milliseconds(0));
        store->load(snapshot);
        publish();
        table = std::make_unique<LensTable>(store.get(), settings.get());
        table->resize(1100, 900);
        table->show();
        table->viewport()->installEventFilter(&counter);
        settle();
        for (int i = 0; i < 2; ++i) {
            const Lens &lens = *snapshot.lenses.at(snapshot.lenses.size() / 3 * (i + 1));
            queries[i] = lens.brandName().toLower().split(u' ').value(0);
        }
    }

    void publish() const { waitForPublication(*store); }
    void waitForPaint(int before) const { counter.waitForPaint(before); }
};

Fixture *g_fixture = nullptr;

void repaint(benchmark::State &state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(g_fixture->table->viewport()->grab());
}

void publication(benchmark::State &state)
{
    Fixture &f = *g_fixture;
    int turn = 0;
    for (auto _ : state) {
        const int before = f.counter.paints;
        f.store->setQuery(turn == 2 ? QString() : f.queries[turn]);
        turn = (turn + 1) % 3;
        f.publish();
        f.waitForPaint(before);
    }
    state.counters["rows"] = double(f.table->model()->rowCount());
    f.store->setQuery(QString());
    f.publish();
    settle();
}

void headerSort(benchmark::State &state)
{
    Fixture &f = *g_fixture;
    const auto column = LensColumn(state.range(0));
    for (auto _ : state) {
        const int before = f.counter.paints;
        f.table->clickHeader(column);
        f.waitForPaint(before);
    }
    state.counters["rows"] = double(f.table->model()->rowCount());
}

void scrollStep(benchmark::State &state)
{
    BenchSupport::scrollSteps(state, g_fixture->table->verticalScrollBar(),
                              3 * LensTable::rowHeight, g_fixture->counter);
}

// Not the list bench's reporter on purpose: that one keeps the list's own counters, this one
// the medians of repeated runs; the driver around it is Google Benchmark's usual one.
class Reporter final : public benchmark::ConsoleReporter
{
public:
    std::map<std::string, double> times;
    // With --benchmark_repetitions the median stands for the benchmark.
    void ReportRuns(const std::vector<Run> &runs) override
    {
        for (const Run &run : runs) {
            if (run.run_type == Run::RT_Iteration && !medians.count(run.run_name.str()))
                times[run.run_name.str()] = run.GetAdjustedCPUTime();
            else if (run.run_type == Run::RT_Aggregate && run.aggregate_name == "median") {
                times[run.run_name.str()] = run.GetAdjustedCPUTime();
                medians.insert(run.run_name.str());
            }
        }
        ConsoleReporter::ReportRuns(runs);
    }

private:
    std::set<std::string> medians;
};

} // namespace

int main(int argc, char **argv)
{
    Arguments arguments(argc, argv);
    const bool plainScrollBars = arguments.takeFlag("--plain-scrollbars");
    const auto app = makeApplication(arguments);
    if (!plainScrollBars)
        Optarium::Kit::ScrollerStyler::install();
    Optarium::Kit::setAnimationsEnabled(false);

    const CatalogSnapshot snapshot = BenchSupport::snapshot(arguments.options());
    g_fixture = new Fixture(snapshot);

    benchmark::RegisterBenchmark("repaint", repaint)->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark("publication", publication)->Unit(benchmark::kMicrosecond);
    auto *sort = benchmark::RegisterBenchmark("headerSort", headerSort);
    for (int c = 0; c < int(LensColumn::Mount); ++c)
        sort->Arg(c);
    sort->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark("scrollStep", scrollStep)->Unit(benchmark::kMicrosecond);
    benchmark::Initialize(&arguments.argc(), arguments.argv());
    Reporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();

    auto &t = reporter.times;
    const double base = t["repaint"];
    if (base > 0) {
        std::printf("\nagainst one repaint of the table viewport (%.1f us), %s scroll bars:\n",
                    base, plainScrollBars ? "plain" : "overlay");
        std::printf("  publication   %.2f x (target 3)\n", t["publication"] / base);
        double worst = 0;
        for (int c = 0; c < int(LensColumn::Mount); ++c) {
            const double r = t["headerSort/" + std::to_string(c)] / base;
            worst = std::max(worst, r);
            std::printf("  sort column %d %.2f x\n", c, r);
        }
        std::printf("  worst sort    %.2f x (target 3)\n", worst);
        std::printf("  scroll step   %.2f x (target 1.5)\n", t["scrollStep"] / base);
    }
    delete g_fixture;
    return 0;
}
