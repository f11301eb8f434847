// The series list on the generated 20,000-definition catalog (2,000 series), against one
// full repaint of the same viewport (QWidget::grab) measured in the same run:
//   - a publication (a new query) reaching the painted list, end to end and the list's share;
//   - a card opening (open, then the painted list; the close is not timed);
//   - one scroll step (40 points down, then the painted list).
// Also prints the heap the list keeps over the catalog against the snapshot's heap.
//
//   bench_browserlist [--definitions=N] [--shots=DIR] [benchmark flags]
//
// Ratios use CPU time (the wall time of a shared machine includes preemption).
// Targets: publication ≤ 3 ×, card opening ≤ 3 ×, scroll step ≤ 1.5 × the repaint.
// --shots=DIR writes the list with a card open, light and dark, as PNG files.

#include "Optarium/Browser/OnScreenBrands.h"
#include "Optarium/Browser/SeriesList/SeriesListView.h"
#include "Optarium/Kit/Motion.h"
#include "Optarium/Kit/ScrollerStyler.h"
#include "Optarium/Kit/Theme.h"
#include "Optarium/Store/CatalogStore.h"
#include "bench/BrowserBenchSupport.h"
#include "core/CatalogMapper.h"
#include "core/PublishedOptariumArtifact.h"

#include <QApplication>
#include <QDir>
#include <QPixmap>
#include <QScrollBar>

#include <benchmark/benchmark.h>

#include <malloc.h>

#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

using namespace LensCore;
using namespace Qt::Literals::StringLiterals;
using Optarium::CatalogStore;
using Optarium::OnScreenBrands;
using Optarium::SeriesListView;
using namespace BenchSupport;

namespace {

CatalogSnapshot *g_snapshot = nullptr;
size_t g_snapshotHeap = 0;
QString g_queries[2];

struct Fixture
{
    std::unique_ptr<CatalogStore> store;
    std::unique_ptr<OnScreenBrands> onScreen;
    std::unique_ptr<SeriesListView> view;
    PaintCounter counter;

    Fixture()
    {
        store = std::make_unique<CatalogStore>(std::chrono::milliseconds(0));
        onScreen = std::make_unique<OnScreenBrands>();
        store->load(*g_snapshot);
        waitForPublication(*store);
    }

    void createView()
    {
        view = std::make_unique<SeriesListView>(store.get(), onScreen.get(), nullptr);
        view->resize(620, 900);
        view->show();
        view->viewport()->installEventFilter(&counter);
        settle();
    }

    // Until the list has painted since `before` was read (its relayout is a zero timer, its
    // paint a posted update request; either may already have run).
    void waitForPaint(int before) const { counter.waitForPaint(before); }
};

Fixture *g_fixture = nullptr;

void pickQueries()
{
    for (int i = 0; i < 2; ++i) {
        const Lens &lens = *g_snapshot->lenses.at(g_snapshot->lenses.size() / 3 * (i + 1));
        g_queries[i] = lens.seriesName().toLower().split(u' ').value(0);
    }
}

void repaint(benchmark::State &state)
{
    QWidget *viewport = g_fixture->view->viewport();
    for (auto _ : state)
        benchmark::DoNotOptimize(viewport->grab());
}

// The same viewport painted and handed to the platform, as an update does it.
void repaintOnScreen(benchmark::State &state)
{
    QWidget *viewport = g_fixture->view->viewport();
    for (auto _ : state)
        viewport->repaint();
}

// The same query changes on a store without a list: the store's own part of a publication.
void publicationStoreOnly(benchmark::State &state)
{
    CatalogStore store(std::chrono::milliseconds(0));
    store.load(*g_snapshot);
    waitForPublication(store);
    int turn = 0;
    for (auto _ : state) {
        store.setQuery(g_queries[turn]);
        turn ^= 1;
        waitForPublication(store);
    }
}

void publication(benchmark::State &state)
{
    Fixture &f = *g_fixture;
    int turn = 0;
    // The list's share: from the store's announcement to the painted list, main-thread CPU.
    qint64 announced = 0;
    qint64 listNs = 0;
    qint64 grabNs = 0;
    const auto connection = QObject::connect(f.store.get(), &CatalogStore::visibleGroupsChanged,
                                             [&] { announced = threadCpuNs(); });
    for (auto _ : state) {
        const int before = f.counter.paints;
        f.store->setQuery(g_queries[turn]);
        turn ^= 1;
        waitForPublication(*f.store);
        f.waitForPaint(before);
        listNs += threadCpuNs() - announced;
        // The same repaint taken right there, with the caches as the step left them.
        state.PauseTiming();
        const qint64 start = threadCpuNs();
        benchmark::DoNotOptimize(f.view->viewport()->grab());
        grabNs += threadCpuNs() - start;
        state.ResumeTiming();
    }
    QObject::disconnect(connection);
    state.counters["rows"] = double(f.view->rowKeys().size());
    state.counters["list_us"] = double(listNs) / 1000.0 / double(state.iterations());
    state.counters["grab_us"] = double(grabNs) / 1000.0 / double(state.iterations());
    f.store->setQuery(QString());
    waitForPublication(*f.store);
    settle();
}

// The list's own part: the published values announced again, relaid out and painted.
void publicationListOnly(benchmark::State &state)
{
    Fixture &f = *g_fixture;
    f.store->setQuery(state.range(0) ? QString() : g_queries[0]);
    waitForPublication(*f.store);
    settle();
    for (auto _ : state) {
        const int before = f.counter.paints;
        Q_EMIT f.store->visibleChanged();
        Q_EMIT f.store->visibleGroupsChanged();
        f.waitForPaint(before);
    }
    state.counters["rows"] = double(f.view->rowKeys().size());
    f.store->setQuery(QString());
    waitForPublication(*f.store);
    settle();
}

// All 20,000 lenses back after a narrow query, and narrow again: the largest relayouts.
void publicationAllAndBack(benchmark::State &state)
{
    Fixture &f = *g_fixture;
    int turn = 0;
    for (auto _ : state) {
        const int before = f.counter.paints;
        f.store->setQuery(turn ? QString() : g_queries[0]);
        turn ^= 1;
        waitForPublication(*f.store);
        f.waitForPaint(before);
    }
    f.store->setQuery(QString());
    waitForPublication(*f.store);
    settle();
}

// The first series row on screen, opened and closed.
void cardOpening(benchmark::State &state)
{
    Fixture &f = *g_fixture;
    f.view->verticalScrollBar()->setValue(0);
    settle();
    QString key;
    for (const QString &k : f.view->rowKeys()) {
        if (!k.contains(u':') && k != u"bars"_s) {
            key = k;
            break;
        }
    }
    for (auto _ : state) {
        const int before = f.counter.paints;
        f.store->toggleExpanded(key);
        f.waitForPaint(before);
        state.PauseTiming();
        const int opened = f.counter.paints;
        f.store->toggleExpanded(key);
        f.waitForPaint(opened);
        f.view->verticalScrollBar()->setValue(0);
        settle();
        state.ResumeTiming();
    }
}

void scrollStep(benchmark::State &state)
{
    BenchSupport::scrollSteps(state, g_fixture->view->verticalScrollBar(), 40, g_fixture->counter);
}

class Reporter final : public benchmark::ConsoleReporter
{
public:
    std::map<std::string, double> times;
    double listShare = 0;
    double grabInPlace = 0;

    void ReportRuns(const std::vector<Run> &runs) override
    {
        for (const Run &run : runs) {
            if (run.counters.count("list_us")) {
                listShare = run.counters.at("list_us");
                grabInPlace = run.counters.at("grab_us");
            }
            // The machine is shared: CPU time, not wall time, is what the steps cost.
            times[run.benchmark_name()] = run.GetAdjustedCPUTime();
        }
        ConsoleReporter::ReportRuns(runs);
    }
};

// Heap the list adds: a list over the whole catalog, scrolled end to end so every cache fills.
size_t listHeap()
{
    malloc_trim(0);
    const size_t before = mallinfo2().uordblks;
    g_fixture->createView();
    {
        auto *view = g_fixture->view.get();
        QScrollBar *bar = view->verticalScrollBar();
        for (int y = 0; y <= bar->maximum(); y += view->viewport()->height())
            bar->setValue(y), QCoreApplication::processEvents();
        bar->setValue(0);
        QCoreApplication::processEvents();
    }
    const size_t after = mallinfo2().uordblks;
    return after > before ? after - before : 0;
}

void writeShots(const QString &dir)
{
    Fixture &f = *g_fixture;
    QDir().mkpath(dir);
    const QStringList keys = f.view->rowKeys();
    f.store->setExpanded({keys.value(3)});
    waitForPublication(*f.store);
    settle();
    for (const auto appearance :
         {Optarium::Kit::Appearance::Light, Optarium::Kit::Appearance::Dark}) {
        Optarium::Kit::applyAppearance(appearance);
        settle();
        const QString name =
            appearance == Optarium::Kit::Appearance::Light ? u"light"_s : u"dark"_s;
        f.view->grab().save(dir + u"/series-list-20000-"_s + name + u".png"_s);
    }
    Optarium::Kit::applyAppearance(Optarium::Kit::Appearance::Light);
    f.store->setExpanded({});
    waitForPublication(*f.store);
    settle();
}

} // namespace

int main(int argc, char **argv)
{
    Arguments arguments(argc, argv);
    const QString shots = arguments.takeValue("--shots");
    const ArtifactGenerator::Options options = arguments.options();
    const auto app = makeApplication(arguments);
    // The window's scroll bars, as the application installs them.
    Optarium::Kit::ScrollerStyler::install();
    Optarium::Kit::applyAppearance(Optarium::Kit::Appearance::Light);
    // One relayout and one paint per step; the springs would spread it over frames.
    Optarium::Kit::setAnimationsEnabled(false);

    const QByteArray json = ArtifactGenerator::json(options);
    {
        const auto artifact = PublishedOptariumArtifact::decode(json);
        malloc_trim(0);
        const size_t before = mallinfo2().uordblks;
        g_snapshot = new CatalogSnapshot(CatalogMapper::snapshot(artifact, QString()));
        g_snapshotHeap = mallinfo2().uordblks - before;
    }
    pickQueries();
    g_fixture = new Fixture;
    const size_t heap = listHeap();
    if (!shots.isEmpty())
        writeShots(shots);

    benchmark::RegisterBenchmark("repaint", repaint)->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark("repaintOnScreen", repaintOnScreen)->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark("publicationStoreOnly", publicationStoreOnly)
        ->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark("publication", publication)->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark("publicationListOnly", publicationListOnly)
        ->Arg(0)
        ->Arg(1)
        ->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark("publicationAllAndBack", publicationAllAndBack)
        ->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark("cardOpening", cardOpening)->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark("scrollStep", scrollStep)->Unit(benchmark::kMicrosecond);
    benchmark::AddCustomContext("queries", (g_queries[0] + u" | "_s + g_queries[1]).toStdString());
    benchmark::Initialize(&arguments.argc(), arguments.argv());
    Reporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();

    auto &t = reporter.times;
    const double base = t["repaint"];
    if (base > 0) {
        std::printf("\nAgainst one repaint of the list viewport (%.0f us):\n", base);
        const auto ratio = [&](const char *name, double v) {
            std::printf("  %-34s %6.2f x\n", name, v / base);
        };
        ratio("publication (end to end)", t["publication"]);
        ratio("publication (list's share)", reporter.listShare);
        if (reporter.grabInPlace > 0)
            std::printf("  %-34s %6.2f x (against a grab taken right after it, %.0f us)\n",
                        "publication (list's share)", reporter.listShare / reporter.grabInPlace,
                        reporter.grabInPlace);
        ratio("list relayout, query results", t["publicationListOnly/0"]);
        ratio("list relayout, whole catalog", t["publicationListOnly/1"]);
        ratio("publication all and back", t["publicationAllAndBack"]);
        ratio("card opening", t["cardOpening"]);
        ratio("scroll step", t["scrollStep"]);
        ratio("(repaint handed to the platform)", t["repaintOnScreen"]);
    }
    std::printf("Heap: snapshot %.1f MB, list over it %.2f MB (%.3f x)\n", g_snapshotHeap / 1e6,
                heap / 1e6, g_snapshotHeap ? double(heap) / double(g_snapshotHeap) : 0.0);
    delete g_fixture;
    delete g_snapshot;
    return 0;
}
