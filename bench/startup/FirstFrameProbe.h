#pragma once

#include <QCoreApplication>
#include <QFile>
#include <QTimer>

#include <cstdio>
#include <ctime>

// What a start-up probe reports to the driver on stdout, one line:
// "first-frame-ns <CLOCK_MONOTONIC at the first frame> rss-kb <resident memory when idle>
// cpu-ns <the process's CPU time, every thread, up to the first frame>".
namespace FirstFrameProbe {

inline long long monotonicNs()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<long long>(now.tv_sec) * 1'000'000'000LL + now.tv_nsec;
}

inline long long processCpuNs()
{
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return static_cast<long long>(now.tv_sec) * 1'000'000'000LL + now.tv_nsec;
}

inline long long residentKb()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toLongLong();
    return -1;
}

// Call at the first frame: notes the time, idles two seconds, reports and quits.
inline void firstFrame()
{
    const long long at = monotonicNs();
    const long long cpu = processCpuNs();
    QTimer::singleShot(2000, qApp, [at, cpu] {
        std::printf("first-frame-ns %lld rss-kb %lld cpu-ns %lld\n", at, residentKb(), cpu);
        std::fflush(stdout);
        QCoreApplication::exit(0);
    });
}

} // namespace FirstFrameProbe
