#pragma once

#include <QElapsedTimer>
#include <QTimer>
#include <QtGlobal>

#include <functional>

namespace BenchSupport {

// CPU time of the calling thread, in ns.
qint64 threadCpuNs();

// A 1 ms timer on the main thread: the longest gap between two beats is the longest the
// thread was kept from its event loop. The CPU time the thread spent within a gap is the
// stall without the preemption of a busy machine.
class Heartbeat final
{
public:
    Heartbeat();

    // Starts beating; the clock and the longest gaps start again from now.
    void start();
    // Stops, counting the gap up to now.
    void stop();
    // Forgets the gaps seen so far; the next one is counted from now.
    void reset();

    qint64 longestNs() const { return m_worst; }
    qint64 longestCpuNs() const { return m_worstCpu; }
    // Nanoseconds since start().
    qint64 elapsedNs() const { return m_clock.nsecsElapsed(); }

    // Called for every gap over `traceOverNs`: its length, the thread's CPU time within it
    // and the time it ended.
    std::function<void(qint64 gapNs, qint64 cpuNs, qint64 endNs)> onLongGap;
    qint64 traceOverNs = 6'000'000;

private:
    void beat();

    QTimer m_timer;
    QElapsedTimer m_clock;
    qint64 m_last = 0;
    qint64 m_lastCpu = 0;
    qint64 m_worst = 0;
    qint64 m_worstCpu = 0;
};

} // namespace BenchSupport
