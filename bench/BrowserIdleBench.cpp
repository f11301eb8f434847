// The signed-in window at rest, printed figures only: the process's CPU time over 10 s in
// which nothing happens after the catalog is shown (target: near zero), with the window
// active and then inactive, and the paints and timer events that came in those seconds
// (target: none), and the resident memory (VmRSS) at the end of each span.
//
//   bench_browseridle [--definitions=N] [--seconds=S]
//   xvfb-run -a bench_browseridle      (QT_QPA_PLATFORM=xcb) for a real display server

#include "Optarium/Browser/BrowserRootView.h"
#include "Optarium/Kit/Keyboard.h"
#include "Optarium/Kit/Motion.h"
#include "Optarium/Kit/ViewSettings.h"
#include "Optarium/Store/CatalogStore.h"
#include "bench/BrowserBenchSupport.h"
#include "core/UserDefaults.h"

#include <QApplication>
#include <QEventLoop>
#include <QFile>
#include <QHash>
#include <QTemporaryDir>
#include <QTimer>

#include <sys/resource.h>

#include <cstdio>

using namespace Qt::Literals::StringLiterals;
using namespace Optarium;

namespace {

// Waits in the event loop as the application does, sleeping until something happens (the
// shared spin() polls, which is work of its own).
void idle(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, Qt::PreciseTimer, &loop, &QEventLoop::quit);
    loop.exec();
}

double processCpuMs()
{
    rusage use{};
    getrusage(RUSAGE_SELF, &use);
    return (use.ru_utime.tv_sec + use.ru_stime.tv_sec) * 1000.0 +
           (use.ru_utime.tv_usec + use.ru_stime.tv_usec) / 1000.0;
}

// VmRSS of /proc/self/status, in MB (-1 where there is none).
double residentMb()
{
    QFile status(u"/proc/self/status"_s);
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toDouble() / 1024.0;
    return -1;
}

class EventCount final : public QObject
{
public:
    QHash<QString, int> paints;
    QHash<QString, int> timers;

protected:
    bool eventFilter(QObject *o, QEvent *e) override
    {
        if (e->type() == QEvent::Paint || e->type() == QEvent::Timer) {
            const QString name =
                QString::fromLatin1(o->metaObject()->className()) + u':' + o->objectName();
            ++(e->type() == QEvent::Paint ? paints : timers)[name];
        }
        return false;
    }
};

void print(const char *what, double cpuMs, double seconds, const EventCount &count)
{
    std::printf("%s: %.1f ms CPU in %.0f s (%.2f %% of one core), resident %.1f MB after\n", what,
                cpuMs, seconds, cpuMs / (seconds * 10.0), residentMb());
    for (const auto *table : {&count.paints, &count.timers}) {
        for (auto it = table->cbegin(); it != table->cend(); ++it)
            std::printf("  %s %s: %d\n", table == &count.paints ? "paint" : "timer",
                        qPrintable(it.key()), it.value());
    }
}

} // namespace

int main(int argc, char **argv)
{
    BenchSupport::Arguments arguments(argc, argv);
    const QString secondsText = arguments.takeValue("--seconds");
    const double seconds = secondsText.isEmpty() ? 10.0 : secondsText.toDouble();
    auto app = BenchSupport::makeApplication(arguments);
    Kit::setAnimationsEnabled(true);
    Kit::installKeyboardHabits();

    QTemporaryDir dir;
    Kit::ViewSettings settings(
        std::make_shared<LensCore::SettingsUserDefaults>(dir.filePath(u"settings.ini"_s)));
    CatalogStore store;
    store.load(BenchSupport::snapshot(arguments.options()));
    BenchSupport::waitForPublication(store);

    BrowserRootView root(&store, &settings, nullptr);
    root.resize(1280, 800);
    root.show();
    QApplication::setActiveWindow(&root);
    // The first appearance settles: the toolbar's delayed passes, springs, the sidebar's rows.
    BenchSupport::spin(2000);

    const auto measure = [&](const char *what) {
        EventCount count;
        app->installEventFilter(&count);
        const double before = processCpuMs();
        idle(int(seconds * 1000));
        const double used = processCpuMs() - before;
        app->removeEventFilter(&count);
        print(what, used, seconds, count);
    };
    measure("idle, active");

    QWidget other;
    other.resize(200, 100);
    other.show();
    QApplication::setActiveWindow(&other);
    BenchSupport::spin(1000);
    measure("idle, inactive");
    return 0;
}
