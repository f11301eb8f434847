// The browser root view on the offscreen platform, printed figures only:
//   - switching the detail pane to a lens with 30 siblings and 10 sources, against one full
//     repaint of the same pane (QWidget::grab) in the same run (target ≤ 3 ×);
//   - the longest main-thread stall seen by a 1 ms heartbeat while a cached start loads the
//     generated 20,000-definition catalog into the store under the shown window, while a
//     five-letter query is typed into the search field, and while a sync installs the next
//     version of the catalog with its update notice (target ≤ 16 ms each). Each stall is also
//     given as the main thread's own CPU time, which a busy machine's preemption leaves out.
//
//   bench_browserroot [--definitions=N] [--trace]

#include "Optarium/Browser/BrowserRootView.h"
#include "Optarium/Browser/LensDetail/LensDetailView.h"
#include "Optarium/Browser/OnScreenBrands.h"
#include "Optarium/Browser/Sidebar/BrandSidebar.h"
#include "Optarium/Browser/Sidebar/SearchField.h"
#include "Optarium/Kit/Motion.h"
#include "Optarium/Kit/Theme.h"
#include "Optarium/Kit/ViewSettings.h"
#include "Optarium/Store/CatalogStore.h"
#include "bench/BrowserBenchSupport.h"
#include "core/DataUpdateNotice.h"
#include "core/UserDefaults.h"
#include "tests/app/store/StoreCatalog.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QPixmap>
#include <QTemporaryDir>
#include <QTimer>

#include <cstdio>
#include <vector>

using namespace Qt::Literals::StringLiterals;
using namespace Optarium;
using namespace BenchSupport;

namespace {

// Set once in main, before makeApplication receives it; afterwards it is only read. It switches on
// the marks, the timed first passes in main and the traced mode of longestStall.
bool g_trace = false;

// Prints a stage of the load with its time on the stall clock, so a long gap can be matched to the
// signals around it. A negative clock reading prints nothing.
void mark(const char *what)
{
    if (g_trace && BenchSupport::stallClockMs() >= 0)
        std::printf("  %s at %.1f\n", what, BenchSupport::stallClockMs());
}

// Two series of 30 lenses with 10 sources each, so every switch re-sets every chip and card.
LensCore::CatalogSnapshot richSeries()
{
    StoreTest::SnapshotBuilder b;
    b.brand(u"m"_s, u"Maker"_s);
    QStringList sources[2];
    for (int s = 0; s < 2; ++s) {
        for (int i = 0; i < 10; ++i)
            sources[s].append(u"src-%1-%2"_s.arg(s).arg(i));
        b.series({.stableKey = u"s%1"_s.arg(s),
                  .manufacturerKey = u"m"_s,
                  .displayName = u"Series %1"_s.arg(s),
                  .lensType = u"prime"_s,
                  .coverage = u"Full Frame"_s,
                  .sourceIds = sources[s]});
        for (int i = 0; i < 30; ++i) {
            // The values step with i so that siblings differ, and the two series never share a
            // focal length: series 0 runs 12, 16 ... 128 mm and series 1 runs 13, 17 ... 129 mm.
            // The apertures differ too, T1.5 against T1.6.
            b.lens({.stableKey = u"l%1-%2"_s.arg(s).arg(i),
                    .manufacturerKey = u"m"_s,
                    .seriesKey = u"s%1"_s.arg(s),
                    .displayName = u"Lens %1"_s.arg(i),
                    .focalLengthMm = 12.0 + 4 * i + s,
                    .apertureUnit = u"T"_s,
                    .apertureStart = 1.5 + 0.1 * s,
                    .mounts = QStringList{u"PL"_s, u"LPL"_s},
                    .minimumFocusM = 0.3 + 0.01 * i,
                    .frontDiameterMm = 95,
                    .weightKg = 1.1 + 0.05 * i,
                    .lengthMm = 110,
                    .irisBlades = 11});
        }
    }
    // The sources are appended to the built snapshot. Their ids must be the ones each series lists
    // in sourceIds, which is why both come from the same string lists.
    LensCore::CatalogSnapshot snapshot = b.build();
    for (int s = 0; s < 2; ++s) {
        for (int i = 0; i < 10; ++i)
            snapshot.sources.append({.sourceId = sources[s].at(i),
                                     .publisher = u"Publisher %1"_s.arg(i),
                                     .type = i % 2 ? u"official_pdf"_s : u"official_web"_s,
                                     .urlOrReference = u"https://www.example%1.org/p"_s.arg(i)});
    }
    return snapshot;
}

// Times 200 switches and, after each one, a second grab of the unchanged pane. Both samples of a
// pair thus show the same lens, and the ratio of their medians is little moved by a few preempted
// steps.
void detailSwitch(Kit::ViewSettings *settings)
{
    CatalogStore store(std::chrono::milliseconds(0));
    store.load(richSeries());
    LensDetailView view(&store, settings, u"l0-0"_s);
    view.resize(420, 900);
    view.show();
    spin(50);
    std::vector<double> switches, repaints;
    for (int i = 0; i < 200; ++i) {
        // Each step crosses to the other series: i = 1 gives l1-7, i = 2 gives l0-14, i = 3 gives
        // l1-21. Step 0 asks for l0-0, the lens the view was created with, which is one sample in
        // 200.
        const QString id = u"l%1-%2"_s.arg(i % 2).arg((i * 7) % 30);
        QElapsedTimer t;
        t.start();
        view.showLens(id);
        // No event loop runs inside the timed span, so posted layout requests are delivered by
        // hand. The grab then paints the new geometry, and the layout's cost counts towards the
        // switch.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        QPixmap shot = view.grab();
        switches.push_back(t.nsecsElapsed() / 1e6);
        t.restart();
        // Nothing has changed since the first grab, so this one costs painting alone and is the
        // base of the ratio.
        QPixmap again = view.grab();
        repaints.push_back(t.nsecsElapsed() / 1e6);
    }
    const double s = median(switches), r = median(repaints);
    std::printf(
        "detail switch (30 siblings, 10 sources): %.3f ms; one repaint of the pane: %.3f ms; "
        "ratio %.2f (target <= 3)\n",
        s, r, s / r);
}

} // namespace

int main(int argc, char **argv)
{
    Arguments arguments(argc, argv);
    g_trace = arguments.takeFlag("--trace");
    const auto app = makeApplication(arguments, g_trace);
    // The settings live in a temporary directory that is removed at exit, so a run starts without
    // stored values. The directory is declared first and therefore outlives the settings object.
    QTemporaryDir dir;
    Kit::ViewSettings settings(
        std::make_shared<LensCore::SettingsUserDefaults>(dir.filePath(u"settings.ini"_s)));

    detailSwitch(&settings);

    // Both versions and their notice are prepared before the heartbeat runs, so generating and
    // comparing them adds nothing to the stalls.
    const LensCore::CatalogSnapshot snapshot = BenchSupport::snapshot(arguments.options());
    // The next version, as a sync hands it over: one definition in a hundred changed.
    LensCore::ArtifactGenerator::Options next = arguments.options();
    next.revision = 1;
    const LensCore::CatalogSnapshot revised = BenchSupport::snapshot(next);
    const std::optional<LensCore::DataUpdateNotice> notice = LensCore::DataUpdateNotice::diff(
        LensCore::ArtifactGenerator::json(arguments.options()),
        LensCore::ArtifactGenerator::json(next), revised.catalogVersion, revised.asOf);
    std::printf("catalog: %lld definitions\n", qlonglong(snapshot.lenses.size()));

    // A breakdown on a store of its own, apart from the measured ones. The timer restarts before
    // each step, and the sidebar's resize and show fall before a restart, so they are left out of
    // its paint time.
    if (g_trace) {
        CatalogStore store;
        store.load(snapshot);
        QElapsedTimer t;
        t.start();
        store.facetCounts(Facet::brand);
        std::printf("  first pass %.2f ms\n", t.nsecsElapsed() / 1e6);
        t.restart();
        store.groups();
        std::printf("  groups %.2f ms\n", t.nsecsElapsed() / 1e6);
        OnScreenBrands onScreen;
        t.restart();
        BrandSidebar sidebar(&store, &onScreen);
        std::printf("  sidebar %.2f ms\n", t.nsecsElapsed() / 1e6);
        sidebar.resize(236, 900);
        sidebar.show();
        t.restart();
        QPixmap p = sidebar.grab();
        std::printf("  sidebar paint %.2f ms\n", t.nsecsElapsed() / 1e6);
        t.restart();
        p = sidebar.grab();
        std::printf("  sidebar second paint %.2f ms\n", t.nsecsElapsed() / 1e6);

        t.restart();
        store.setQuery(u"a"_s);
        store.facetCounts(Facet::brand);
        std::printf("  pass with a query %.2f ms\n", t.nsecsElapsed() / 1e6);
        t.restart();
        sidebar.setSelection(std::nullopt);
        std::printf("  sidebar refresh %.2f ms\n", t.nsecsElapsed() / 1e6);
    }
    // The same heartbeat with nothing to do shows the gaps the machine causes by itself, for
    // reading the later stalls against.
    const double idle = longestStall([] {}, [] { return true; }, 500, g_trace);
    std::printf("heartbeat alone (500 ms): longest gap %.2f ms\n", idle);

    // The worker load comes first and carries the target; the main-thread load is there for
    // comparison. Each pass has a new store and window, and the window is declared after the store
    // so that it is destroyed first.
    for (const bool background : {true, false}) {
        CatalogStore store;
        // Directly connected slots run in the order of connection. These three are connected
        // before the window exists and so run ahead of its views; those connected after it run
        // behind the slots its constructor connected. The gap between the two visibleChanged marks
        // is therefore mostly the views' work.
        QObject::connect(&store, &CatalogStore::manufacturersChanged,
                         [] { mark("manufacturersChanged (before the views)"); });
        QObject::connect(&store, &CatalogStore::brandListChanged,
                         [] { mark("brandListChanged (before the views)"); });
        QObject::connect(&store, &CatalogStore::visibleChanged,
                         [] { mark("visibleChanged (before the views)"); });
        BrowserRootView root(&store, &settings, nullptr);
        root.resize(1440, 900);
        root.show();
        spin(100);
        QObject::connect(&store, &CatalogStore::lensesChanged, [] { mark("lensesChanged"); });
        QObject::connect(&store, &CatalogStore::loadedChanged, [] { mark("loadedChanged"); });
        QObject::connect(&store, &CatalogStore::visibleChanged, [] { mark("visibleChanged"); });
        QObject::connect(&store, &CatalogStore::visibleRevisionChanged,
                         [] { mark("visibleRevisionChanged (after the list)"); });
        double cpu = 0;
        // The load counts as finished once the store is loaded and a first visible result is
        // published.
        const double stall = longestStall(
            [&] {
                if (background)
                    store.loadInBackground(snapshot);
                else
                    store.load(snapshot);
            },
            [&] { return store.loaded() && store.visibleRevision() > 0; }, 300, g_trace, &cpu);
        std::printf("cached start, %s load into the store under the window: longest stall "
                    "%.2f ms, %.2f ms CPU%s\n",
                    background ? "worker" : "main-thread", stall, cpu,
                    background ? " (target <= 16)" : " (for comparison)");

        if (!background)
            continue;
        auto *editor = root.sidebar()->searchField()->editor();
        const QString word = u"arvel"_s;
        int typed = 0;
        QTimer keys;
        keys.setInterval(110);
        // The post-increment takes one letter per tick, from mid(0, 1) to mid(4, 1). The timer
        // keeps running through the later steps, but typed stays at 5, so it cannot refill the
        // field after it is cleared.
        QObject::connect(&keys, &QTimer::timeout, [&] {
            if (typed < word.size())
                editor->insert(word.mid(typed++, 1));
        });
        // Read before the first key, so that a result published while typing counts as newer.
        const qint64 published = store.visibleRevision();
        const double typing = longestStall([&] { keys.start(); },
                                           [&] {
                                               // Typing ends when all letters are in, the store has
                                               // taken the whole word and a newer result is out.
                                               // Without the revision check the wait could end
                                               // before the last search is published.
                                               return typed == word.size() &&
                                                      store.query() == word &&
                                                      store.visibleRevision() > published;
                                           },
                                           300, g_trace, &cpu);
        std::printf("typing \"%s\" (one key every 110 ms): longest stall %.2f ms, %.2f ms CPU "
                    "(target <= 16); %lld lenses visible\n",
                    qPrintable(word), typing, cpu, qlonglong(store.visible().size()));

        // A sync installs the next version under the whole catalog listed, as the
        // application does it: the snapshot on a worker, then the notice for the banner.
        const qint64 searched = store.visibleRevision();
        // The revision is read before clearing so that a quick publication is not missed. The loop
        // polls until the query is empty and a new result is out, and gives up after 10 s so that
        // the run cannot hang.
        editor->clear();
        const QDeadlineTimer cleared(10000);
        while ((!store.query().isEmpty() || store.visibleRevision() == searched) &&
               !cleared.hasExpired())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        // Lets the full list finish its relayout and painting, which would otherwise be counted as
        // part of the sync.
        spin(300);
        const qint64 before = store.visibleRevision();
        const double install = longestStall(
            [&] {
                // The notice is set right after the load is started, without waiting for it, so
                // the banner's work falls within the same measured span.
                store.loadInBackground(revised);
                store.setDataNotice(notice);
            },
            [&] { return !store.loading() && store.visibleRevision() > before; }, 300, g_trace,
            &cpu);
        std::printf("sync installing %s: longest stall %.2f ms, %.2f ms CPU (target <= 16); "
                    "%lld lenses visible\n",
                    qPrintable(revised.catalogVersion), install, cpu,
                    qlonglong(store.visible().size()));
    }
    return 0;
}
