// The browser window's toolbar on the offscreen platform, printed figures only:
//   - a click on an option of an open facet panel until the panel's counts are repainted,
//     against the store's own filter change with its count pass (target ≤ 2 ×);
//   - the longest main-thread stall seen by a 1 ms heartbeat while the window is dragged from
//     1320 to 900 wide, one step a frame (target ≤ 16 ms).
//
//   bench_browsertoolbar [--definitions=N] [--trace]

#include "Optarium/Browser/BrowserRootView.h"
#include "Optarium/Browser/Toolbar/FacetMenu.h"
#include "Optarium/Browser/Toolbar/PopoverFrame.h"
#include "Optarium/Browser/Toolbar/WindowToolbar.h"
#include "Optarium/Kit/Theme.h"
#include "Optarium/Kit/ViewSettings.h"
#include "Optarium/Store/CatalogStore.h"
#include "bench/BrowserBenchSupport.h"
#include "core/UserDefaults.h"

#include <QAbstractButton>
#include <QApplication>
#include <QElapsedTimer>
#include <QPixmap>
#include <QTemporaryDir>
#include <QTimer>

#include <cstdio>
#include <vector>

using namespace Qt::Literals::StringLiterals;
using namespace Optarium;
using namespace BenchSupport;

int main(int argc, char **argv)
{
    Arguments arguments(argc, argv);
    const auto app = makeApplication(arguments, arguments.takeFlag("--trace"));
    QTemporaryDir dir;
    Kit::ViewSettings settings(
        std::make_shared<LensCore::SettingsUserDefaults>(dir.filePath(u"settings.ini"_s)));

    const LensCore::CatalogSnapshot snapshot = BenchSupport::snapshot(arguments.options());
    std::printf("catalog: %lld definitions\n", qlonglong(snapshot.lenses.size()));

    CatalogStore store;
    store.load(snapshot);
    BrowserRootView root(&store, &settings, nullptr);
    root.resize(1320, 900);
    root.show();
    spin(300);
    auto *toolbar = static_cast<WindowToolbar *>(root.toolbar());

    // A facet click in the open Mount panel, until its counts are on screen.
    FacetMenu *mount = toolbar->facetMenu(Facet::mount);
    mount->setOpen(true);
    spin(100);
    FacetPanel *panel = mount->panel();
    const QString key = store.mountKeys().value(1);
    QAbstractButton *row = panel->row(key);
    std::vector<double> clicks, changes;
    for (int i = 0; i < 60; ++i) {
        QElapsedTimer t;
        t.start();
        row->click();
        mount->popover()->repaint();
        clicks.push_back(t.nsecsElapsed() / 1e6);
        spin(5);

        CatalogStore::KeySet keys = store.mounts();
        if (!keys.remove(key))
            keys.insert(key);
        t.restart();
        store.setMounts(keys);
        store.facetCounts(Facet::mount);
        changes.push_back(t.nsecsElapsed() / 1e6);
        spin(5);
    }
    const double c = median(clicks), s = median(changes);
    std::printf("facet click to repainted panel counts: %.3f ms; the store's own filter change "
                "with its count pass: %.3f ms; ratio %.2f (target <= 2)\n",
                c, s, s > 0 ? c / s : 0.0);
    mount->setOpen(false);
    store.setMounts({});
    spin(200);

    double idleCpu = 0;
    const double idle = longestStall([] {}, [] { return true; }, 300, false, &idleCpu);
    std::printf("heartbeat alone (300 ms): longest gap %.2f ms, %.2f ms of it main-thread CPU\n",
                idle, idleCpu);

    // What one step of the drag costs the toolbar itself, against a full repaint of the window.
    std::vector<double> relayouts, barPaints, windowPaints;
    for (int i = 0; i < 30; ++i) {
        QElapsedTimer t;
        t.start();
        toolbar->resize(1320 - 10 * (i % 2 + 1), WindowToolbar::toolbarHeight);
        relayouts.push_back(t.nsecsElapsed() / 1e6);
        t.restart();
        QPixmap bar = toolbar->grab();
        barPaints.push_back(t.nsecsElapsed() / 1e6);
        t.restart();
        QPixmap window = root.grab();
        windowPaints.push_back(t.nsecsElapsed() / 1e6);
    }
    toolbar->resize(1320, WindowToolbar::toolbarHeight);
    std::printf("toolbar relayout %.3f ms, toolbar repaint %.3f ms, full window repaint %.3f ms "
                "(medians)\n",
                median(relayouts), median(barPaints), median(windowPaints));

    // Dragging the window narrower one step a frame.
    int width = 1320;
    QTimer drag;
    drag.setTimerType(Qt::PreciseTimer);
    drag.setInterval(16);
    QObject::connect(&drag, &QTimer::timeout, [&] {
        width = std::max(900, width - 10);
        root.resize(width, 900);
        if (width == 900)
            drag.stop();
    });
    double stallCpu = 0;
    const double stall = longestStall([&] { drag.start(); }, [&] { return !drag.isActive(); }, 300,
                                      false, &stallCpu);
    std::printf("drag from 1320 to 900 wide (10 per frame): longest stall %.2f ms, %.2f ms of it "
                "main-thread CPU (target <= 16); chip row %d wide\n",
                stall, stallCpu, toolbar->chipRow()->width());

    // The same drag over a window that holds only the toolbar: its own share of the stall.
    QWidget alone;
    WindowToolbar bar(&store, &settings, nullptr, &alone);
    alone.resize(1320, 200);
    bar.resize(1320, WindowToolbar::toolbarHeight);
    alone.show();
    spin(100);
    width = 1320;
    QObject::disconnect(&drag, nullptr, nullptr, nullptr);
    QObject::connect(&drag, &QTimer::timeout, [&] {
        width = std::max(900, width - 10);
        alone.resize(width, 200);
        bar.resize(width, WindowToolbar::toolbarHeight);
        if (width == 900)
            drag.stop();
    });
    double barStallCpu = 0;
    const double barStall = longestStall([&] { drag.start(); }, [&] { return !drag.isActive(); },
                                         300, false, &barStallCpu);
    std::printf("the same drag with the toolbar alone: longest stall %.2f ms, %.2f ms of it "
                "main-thread CPU\n",
                barStall, barStallCpu);
    return 0;
}
