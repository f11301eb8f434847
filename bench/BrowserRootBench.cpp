// The browser root view on the offscreen platform, printed figures only:
//   - switching the detail pane to a lens with 30 siblings and 10 sources, against one full
//     repaint of the same pane (QWidget::grab) in the same run (target ≤ 3 ×);
//   - the longest main-thread stall seen by a 1 ms heartbeat while a cached start loads the
//     generated 20,000-definition catalog into the store under the shown window, and while a
//     five-letter query is typed into the search field (target ≤ 16 ms each).
//
//   bench_browserroot [--definitions=N]

#include "Optarium/Browser/BrandSidebar.h"
#include "Optarium/Browser/BrowserRootView.h"
#include "Optarium/Browser/LensDetailView.h"
#include "Optarium/Browser/OnScreenBrands.h"
#include "Optarium/Browser/SearchField.h"
#include "Optarium/Kit/Motion.h"
#include "Optarium/Kit/Theme.h"
#include "Optarium/Kit/ViewSettings.h"
#include "Optarium/Store/CatalogStore.h"
#include "bench/ArtifactGenerator.h"
#include "core/CatalogMapper.h"
#include "core/PublishedOptariumArtifact.h"
#include "core/UserDefaults.h"
#include "tests/app/store/StoreCatalog.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QPixmap>
#include <QStyleFactory>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <functional>
#include <vector>

using namespace Qt::Literals::StringLiterals;
using namespace Optarium;

namespace {

bool g_trace = false;
QElapsedTimer *g_clock = nullptr;

void mark(const char *what)
{
    if (g_trace && g_clock)
        std::printf("  %s at %.1f\n", what, g_clock->nsecsElapsed() / 1e6);
}

// With --trace, names every event that keeps the main thread longer than 4 ms.
class TimingApplication final : public QApplication
{
public:
    using QApplication::QApplication;

    bool notify(QObject *receiver, QEvent *event) override
    {
        if (!g_trace)
            return QApplication::notify(receiver, event);
        QElapsedTimer t;
        t.start();
        const int type = event->type();
        const bool result = QApplication::notify(receiver, event);
        const double ms = t.nsecsElapsed() / 1e6;
        if (ms > 4)
            std::printf("    %.1f ms: event %d to %s \"%s\"\n", ms, type,
                        receiver->metaObject()->className(),
                        qPrintable(receiver->objectName()));
        return result;
    }
};

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

void spin(int ms)
{
    const QDeadlineTimer until(ms, Qt::PreciseTimer);
    while (!until.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
}

// Runs `work` with a 1 ms heartbeat on the main thread; returns the longest gap between two
// beats, in ms, until `done` holds (then `settleMs` more).
double longestStall(const std::function<void()> &work, const std::function<bool()> &done,
                    int settleMs)
{
    QElapsedTimer clock;
    qint64 last = 0;
    qint64 worst = 0;
    QTimer heartbeat;
    heartbeat.setTimerType(Qt::PreciseTimer);
    heartbeat.setInterval(1);
    QObject::connect(&heartbeat, &QTimer::timeout, [&] {
        const qint64 now = clock.nsecsElapsed();
        worst = std::max(worst, now - last);
        if (g_trace && now - last > 6000000)
            std::printf("  gap %.1f ms ending at %.1f\n", (now - last) / 1e6, now / 1e6);
        last = now;
    });
    g_clock = &clock;
    clock.start();
    heartbeat.start();
    spin(50);
    worst = 0;
    last = clock.nsecsElapsed();
    work();
    const QDeadlineTimer limit(30000);
    while (!done() && !limit.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
    spin(settleMs);
    heartbeat.stop();
    return worst / 1e6;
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
        const QString id = u"l%1-%2"_s.arg(i % 2).arg((i * 7) % 30);
        QElapsedTimer t;
        t.start();
        view.showLens(id);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        QPixmap shot = view.grab();
        switches.push_back(t.nsecsElapsed() / 1e6);
        t.restart();
        QPixmap again = view.grab();
        repaints.push_back(t.nsecsElapsed() / 1e6);
    }
    const double s = median(switches), r = median(repaints);
    std::printf("detail switch (30 siblings, 10 sources): %.3f ms; one repaint of the pane: %.3f ms; "
                "ratio %.2f (target <= 3)\n",
                s, r, s / r);
}

} // namespace

int main(int argc, char **argv)
{
    int definitions = 20000;
    for (int i = 1; i < argc; ++i) {
        if (std::strncmp(argv[i], "--definitions=", 14) == 0)
            definitions = std::atoi(argv[i] + 14);
        if (std::strcmp(argv[i], "--trace") == 0)
            g_trace = true;
    }
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    TimingApplication app(argc, argv);
    QApplication::setStyle(QStyleFactory::create(u"Fusion"_s));
    Kit::applyAppearance(Kit::Appearance::Light);
    QTemporaryDir dir;
    Kit::ViewSettings settings(
        std::make_shared<LensCore::SettingsUserDefaults>(dir.filePath(u"settings.ini"_s)));

    detailSwitch(&settings);

    LensCore::ArtifactGenerator::Options options;
    options.definitions = definitions;
    options.series = std::max(1, definitions / 10);
    const LensCore::CatalogSnapshot snapshot = LensCore::CatalogMapper::snapshot(
        LensCore::PublishedOptariumArtifact::decode(LensCore::ArtifactGenerator::json(options)),
        QString());
    std::printf("catalog: %lld definitions\n", qlonglong(snapshot.lenses.size()));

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
    const double idle = longestStall([] {}, [] { return true; }, 500);
    std::printf("heartbeat alone (500 ms): longest gap %.2f ms\n", idle);

    for (const bool background : {true, false}) {
        CatalogStore store;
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
        const double stall = longestStall(
            [&] {
                if (background)
                    store.loadInBackground(snapshot);
                else
                    store.load(snapshot);
            },
            [&] { return store.loaded() && store.visibleRevision() > 0; }, 300);
        std::printf("cached start, %s load into the store under the window: longest stall "
                    "%.2f ms%s\n",
                    background ? "worker" : "main-thread", stall,
                    background ? " (target <= 16)" : " (for comparison)");

        if (!background)
            continue;
        auto *editor = root.sidebar()->searchField()->editor();
        const QString word = u"arvel"_s;
        int typed = 0;
        QTimer keys;
        keys.setInterval(110);
        QObject::connect(&keys, &QTimer::timeout, [&] {
            if (typed < word.size())
                editor->insert(word.mid(typed++, 1));
        });
        const qint64 published = store.visibleRevision();
        const double typing = longestStall([&] { keys.start(); },
                                           [&] {
                                               return typed == word.size() &&
                                                      store.query() == word &&
                                                      store.visibleRevision() > published;
                                           },
                                           300);
        std::printf("typing \"%s\" (one key every 110 ms): longest stall %.2f ms (target <= 16); "
                    "%lld lenses visible\n",
                    qPrintable(word), typing, qlonglong(store.visible().size()));
    }
    return 0;
}
