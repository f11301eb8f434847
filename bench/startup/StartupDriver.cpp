/*
 * Runs each probe as a child process and times it from outside. runOnce() notes the start, the
 * child prints its own time at the first frame, and the difference is the start-up time, which
 * works because both read the same system-wide monotonic clock. main() prepares a temporary
 * environment, collects one sample per probe and round, then prints medians and ratios. One failed
 * run ends the program with exit code 1 and no figures.
 */
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <vector>

// Starts the bare program and the application in turn, several times, and prints the median
// time from process start to the first painted frame and the idle resident memory of each.
// The platform is whatever QT_QPA_PLATFORM says (offscreen when unset).
namespace {

long long monotonicNs()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<long long>(now.tv_sec) * 1'000'000'000LL + now.tv_nsec;
}

struct Sample
{
    double ms = 0;
    double cpuMs = 0;
    long long rssKb = 0;
};

// Returns false if the child cannot start, runs longer than 60 seconds or prints no matching line.
// The sample is written only on success, and the child's exit code plays no part.
bool runOnce(const QString &program, const QStringList &arguments, const QProcessEnvironment &env,
             Sample &sample)
{
    QProcess process;
    process.setProcessEnvironment(env);
    process.setProcessChannelMode(QProcess::SeparateChannels);
    // Read before start(), so that creating the process counts towards the start-up time.
    const long long started = monotonicNs();
    process.start(program, arguments);
    if (!process.waitForFinished(60000))
        return false;
    for (const QByteArray &line : process.readAllStandardOutput().split('\n')) {
        const QList<QByteArray> parts = line.trimmed().split(' ');
        // Three names with their values make six parts. Started at 4900000000, the line
        // "first-frame-ns 5000000000 rss-kb 51200 cpu-ns 80000000" gives 100 ms, 51200 KB and 80
        // ms of CPU. Other output is skipped.
        if (parts.size() == 6 && parts[0] == "first-frame-ns") {
            sample.ms = (parts[1].toLongLong() - started) / 1e6;
            sample.rssKb = parts[3].toLongLong();
            sample.cpuMs = parts[5].toLongLong() / 1e6;
            return true;
        }
    }
    return false;
}

// Sorts its own copy, so the caller's samples keep their order. An even count gives the upper
// middle value: 1, 2, 3, 4 has index 2, so 3. The list must not be empty.
template <typename T>
T median(std::vector<T> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    // Text that is not a number reads as 0 and is raised to 1, so median() has at least one value.
    const int rounds = argc > 1 ? std::max(1, atoi(argv[1])) : 7;
    QTemporaryDir home;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    if (!env.contains(QStringLiteral("QT_QPA_PLATFORM")))
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    // A fresh user each time: no stored session, settings or cached catalog.
    env.insert(QStringLiteral("HOME"), home.path());
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), home.filePath(QStringLiteral("config")));
    env.insert(QStringLiteral("XDG_DATA_HOME"), home.filePath(QStringLiteral("data")));
    env.insert(QStringLiteral("XDG_CACHE_HOME"), home.filePath(QStringLiteral("cache")));
    // Its own runtime folder too: a launch never hands over to an Optarium the user runs.
    const QString runtime = home.filePath(QStringLiteral("runtime"));
    QDir().mkpath(runtime);
    // A runtime folder is expected to be open to its owner alone, and Qt warns about wider
    // permissions.
    QFile::setPermissions(runtime, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime);

    // The bare window, the bare window with one label (what showing any text costs: the
    // fonts) and the application, in turn.
    struct Probe
    {
        QString program;
        QStringList arguments;
        std::vector<double> ms;
        std::vector<double> cpuMs;
        std::vector<long long> kb;
    };
    Probe probes[] = {{QStringLiteral(BENCH_BARE), {}, {}, {}, {}},
                      {QStringLiteral(BENCH_BARE), {QStringLiteral("--label")}, {}, {}, {}},
                      {QStringLiteral(BENCH_APP), {}, {}, {}, {}}};
    for (int i = 0; i < rounds; ++i) {
        // Taking turns within a round spreads slow changes in machine load over the probes instead
        // of charging them to one.
        for (Probe &probe : probes) {
            Sample sample;
            if (!runOnce(probe.program, probe.arguments, env, sample)) {
                std::fprintf(stderr, "a probe did not report its first frame\n");
                return 1;
            }
            probe.ms.push_back(sample.ms);
            probe.cpuMs.push_back(sample.cpuMs);
            probe.kb.push_back(sample.rssKb);
        }
    }
    // Each measure gets its own median, so the figures shown for one probe can come from different
    // rounds.
    const double bare = median(probes[0].ms), label = median(probes[1].ms),
                 application = median(probes[2].ms);
    const double bareMb = median(probes[0].kb) / 1024.0, labelMb = median(probes[1].kb) / 1024.0,
                 applicationMb = median(probes[2].kb) / 1024.0;
    std::printf("platform: %s, rounds: %d (medians)\n",
                qPrintable(env.value(QStringLiteral("QT_QPA_PLATFORM"))), rounds);
    std::printf("first frame   bare QMainWindow %7.1f ms   optarium %7.1f ms   ratio %.2f "
                "(target <= 1.5)\n",
                bare, application, application / bare);
    const double bareCpu = median(probes[0].cpuMs), labelCpu = median(probes[1].cpuMs),
                 applicationCpu = median(probes[2].cpuMs);
    std::printf("CPU to frame  bare QMainWindow %7.1f ms   optarium %7.1f ms   ratio %.2f "
                "(the process's CPU time, all threads: what a busy machine cannot inflate)\n",
                bareCpu, applicationCpu, applicationCpu / bareCpu);
    std::printf("idle memory   bare QMainWindow %7.1f MB   optarium %7.1f MB   ratio %.2f "
                "(target <= 2)\n",
                bareMb, applicationMb, applicationMb / bareMb);
    std::printf("reference     bare QMainWindow with one QLabel (the cost of showing text): "
                "first frame %.1f ms, CPU %.1f ms, idle memory %.1f MB; optarium against it: "
                "%.2f, %.2f, %.2f\n",
                label, labelCpu, labelMb, application / label, applicationCpu / labelCpu,
                applicationMb / labelMb);
    return 0;
}
