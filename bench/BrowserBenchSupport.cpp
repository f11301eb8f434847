/*
 * Drives the Qt event loop by hand so that benchmarks can time what happens on the main thread.
 * The waiting helpers pump events until a condition holds or a deadline passes, and return without
 * reporting which it was. longestStall() runs work under a heartbeat and publishes that heartbeat
 * through a file-level pointer, which stallClockMs() reads to place a moment within the run.
 * makeApplication() has to come first, since the rest needs a running application.
 */
#include "bench/BrowserBenchSupport.h"

#include "Optarium/Kit/Theme.h"
#include "Optarium/Store/CatalogStore.h"
#include "core/CatalogMapper.h"
#include "core/PublishedOptariumArtifact.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QEvent>
#include <QScrollBar>
#include <QStyleFactory>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <cstdio>

using namespace Qt::Literals::StringLiterals;

namespace BenchSupport {

namespace {

// Borrowed from the stack of the running longestStall() and null outside it. One pointer means one
// measurement at a time.
const Heartbeat *g_stallHeartbeat = nullptr;

class TimingApplication final : public QApplication
{
public:
    TimingApplication(int &argc, char **argv, bool trace)
        : QApplication(argc, argv),
          m_trace(trace)
    {
    }

    // Times include events sent from within a handler, so a slow inner event is printed first and
    // counts again in the line of the outer one.
    bool notify(QObject *receiver, QEvent *event) override
    {
        if (!m_trace)
            return QApplication::notify(receiver, event);
        QElapsedTimer t;
        t.start();
        const qint64 cpu = threadCpuNs();
        const int type = event->type();
        const bool result = QApplication::notify(receiver, event);
        const double ms = t.nsecsElapsed() / 1e6;
        if (ms > 4)
            std::printf("    %.1f ms (%.1f ms CPU): event %d to %s \"%s\"\n", ms,
                        (threadCpuNs() - cpu) / 1e6, type, receiver->metaObject()->className(),
                        qPrintable(receiver->objectName()));
        return result;
    }

private:
    bool m_trace;
};

} // namespace

std::unique_ptr<QApplication> makeApplication(Arguments &arguments, bool traceEvents)
{
    // QApplication picks its platform while it is constructed, so the variable must be set before
    // that.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    auto app = std::make_unique<TimingApplication>(arguments.argc(), arguments.argv(), traceEvents);
    QApplication::setStyle(QStyleFactory::create(u"Fusion"_s));
    Optarium::Kit::applyAppearance(Optarium::Kit::Appearance::Light);
    return app;
}

LensCore::CatalogSnapshot snapshot(const LensCore::ArtifactGenerator::Options &options)
{
    return LensCore::CatalogMapper::snapshot(
        LensCore::PublishedOptariumArtifact::decode(LensCore::ArtifactGenerator::json(options)),
        QString());
}

// Read `before` ahead of the change that causes the paint; read afterwards, it may already include
// that paint, and the wait could last the full 10 s.
void PaintCounter::waitForPaint(int before) const
{
    const QDeadlineTimer deadline(10000);
    while (paints == before && !deadline.hasExpired())
        QCoreApplication::processEvents();
}

bool PaintCounter::eventFilter(QObject *, QEvent *event)
{
    if (event->type() == QEvent::Paint)
        ++paints;
    // False lets the event go on to the widget, which still has to paint.
    return false;
}

void waitForPublication(const Optarium::CatalogStore &store)
{
    // The timer is looked up by object name; if none is found, the function returns at once.
    const auto *timer = store.findChild<QTimer *>(u"publishTimer"_s);
    const QDeadlineTimer deadline(10000);
    while (timer && timer->isActive() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}

void scrollSteps(benchmark::State &state, QScrollBar *bar, int step, const PaintCounter &counter)
{
    bar->setValue(0);
    settle();
    for (auto _ : state) {
        const int before = counter.paints;
        const int next = bar->value() + step;
        // With a maximum of 250 and a step of 100 the bar goes 100, 200, 0. The range must be at
        // least one step, or the value stays 0 and no scroll brings the awaited paint.
        bar->setValue(next > bar->maximum() ? 0 : next);
        counter.waitForPaint(before);
    }
}

void settle()
{
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents();
}

void spin(int ms)
{
    const QDeadlineTimer until(ms, Qt::PreciseTimer);
    while (!until.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
}

// Sorts its own copy. An even count gives the upper middle value, so 1, 2, 3, 10 yields 3; an
// empty list yields 0.
double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

double longestStall(const std::function<void()> &work, const std::function<bool()> &done,
                    int settleMs, bool trace, double *longestCpuMs)
{
    Heartbeat heartbeat;
    if (trace)
        heartbeat.onLongGap = [](qint64 gap, qint64 cpu, qint64 end) {
            std::printf("  gap %.1f ms (%.1f ms CPU) ending at %.1f\n", gap / 1e6, cpu / 1e6,
                        end / 1e6);
        };
    g_stallHeartbeat = &heartbeat;
    heartbeat.start();
    // Lets the heartbeat get going, then reset() drops what it saw, so start-up is not taken for a
    // stall.
    spin(50);
    heartbeat.reset();
    work();
    // Starts after work() has returned, so the 30 s cover only the wait for done(). Running out of
    // time still returns the longest gap seen.
    const QDeadlineTimer limit(30000);
    while (!done() && !limit.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
    spin(settleMs);
    heartbeat.stop();
    // Cleared before the local heartbeat goes out of scope, so stallClockMs() cannot read a dead
    // object.
    g_stallHeartbeat = nullptr;
    if (longestCpuMs)
        *longestCpuMs = heartbeat.longestCpuNs() / 1e6;
    return heartbeat.longestNs() / 1e6;
}

double stallClockMs()
{
    return g_stallHeartbeat ? g_stallHeartbeat->elapsedNs() / 1e6 : -1;
}

} // namespace BenchSupport
