#include "bench/BrowserBenchSupport.h"

#include "Optarium/Kit/Theme.h"
#include "Optarium/Store/CatalogStore.h"
#include "core/CatalogMapper.h"
#include "core/PublishedOptariumArtifact.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QEvent>
#include <QStyleFactory>
#include <QTimer>

#include <cstdio>
#include <ctime>

using namespace Qt::Literals::StringLiterals;

namespace BenchSupport {

namespace {

QElapsedTimer *g_stallClock = nullptr;

class TimingApplication final : public QApplication
{
public:
    TimingApplication(int &argc, char **argv, bool trace)
        : QApplication(argc, argv),
          m_trace(trace)
    {
    }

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
    return false;
}

void waitForPublication(const Optarium::CatalogStore &store)
{
    const auto *timer = store.findChild<QTimer *>(u"publishTimer"_s);
    const QDeadlineTimer deadline(10000);
    while (timer && timer->isActive() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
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

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

qint64 threadCpuNs()
{
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return qint64(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

double longestStall(const std::function<void()> &work, const std::function<bool()> &done,
                    int settleMs, bool trace, double *longestCpuMs)
{
    QElapsedTimer clock;
    qint64 last = 0;
    qint64 worst = 0;
    qint64 lastCpu = 0;
    qint64 worstCpu = 0;
    QTimer heartbeat;
    heartbeat.setTimerType(Qt::PreciseTimer);
    heartbeat.setInterval(1);
    QObject::connect(&heartbeat, &QTimer::timeout, [&] {
        const qint64 now = clock.nsecsElapsed();
        const qint64 cpu = threadCpuNs();
        worst = std::max(worst, now - last);
        worstCpu = std::max(worstCpu, cpu - lastCpu);
        if (trace && now - last > 6000000)
            std::printf("  gap %.1f ms (%.1f ms CPU) ending at %.1f\n", (now - last) / 1e6,
                        (cpu - lastCpu) / 1e6, now / 1e6);
        last = now;
        lastCpu = cpu;
    });
    g_stallClock = &clock;
    clock.start();
    heartbeat.start();
    spin(50);
    worst = 0;
    worstCpu = 0;
    last = clock.nsecsElapsed();
    lastCpu = threadCpuNs();
    work();
    const QDeadlineTimer limit(30000);
    while (!done() && !limit.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
    spin(settleMs);
    heartbeat.stop();
    g_stallClock = nullptr;
    if (longestCpuMs)
        *longestCpuMs = worstCpu / 1e6;
    return worst / 1e6;
}

double stallClockMs()
{
    return g_stallClock ? g_stallClock->nsecsElapsed() / 1e6 : -1;
}

} // namespace BenchSupport
