/*
 * Measures how long the thread is kept from its event loop: each beat compares the elapsed time
 * and the thread's CPU time with the previous beat and keeps the largest differences.
 */
#include "bench/Heartbeat.h"

#include <algorithm>
#include <ctime>

namespace BenchSupport {

qint64 threadCpuNs()
{
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return qint64(ts.tv_sec) * 1'000'000'000 + ts.tv_nsec;
}

Heartbeat::Heartbeat()
{
    m_timer.setTimerType(Qt::PreciseTimer);
    m_timer.setInterval(1);
    QObject::connect(&m_timer, &QTimer::timeout, [this] { beat(); });
}

void Heartbeat::start()
{
    m_clock.start();
    reset();
    m_timer.start();
}

void Heartbeat::stop()
{
    beat();
    m_timer.stop();
}

void Heartbeat::reset()
{
    m_worst = 0;
    m_worstCpu = 0;
    m_last = m_clock.nsecsElapsed();
    m_lastCpu = threadCpuNs();
}

void Heartbeat::beat()
{
    const qint64 now = m_clock.nsecsElapsed();
    const qint64 cpu = threadCpuNs();
    m_worst = std::max(m_worst, now - m_last);
    m_worstCpu = std::max(m_worstCpu, cpu - m_lastCpu);
    if (onLongGap && now - m_last > traceOverNs)
        onLongGap(now - m_last, cpu - m_lastCpu, now);
    // Both take the values read before the callback, so time spent in onLongGap counts towards the
    // next gap.
    m_last = now;
    m_lastCpu = cpu;
}

} // namespace BenchSupport
