#include <QCoreApplication>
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
    long long rssKb = 0;
};

bool runOnce(const QString &program, const QProcessEnvironment &env, Sample &sample)
{
    QProcess process;
    process.setProcessEnvironment(env);
    process.setProcessChannelMode(QProcess::SeparateChannels);
    const long long started = monotonicNs();
    process.start(program, {});
    if (!process.waitForFinished(60000))
        return false;
    for (const QByteArray &line : process.readAllStandardOutput().split('\n')) {
        const QList<QByteArray> parts = line.trimmed().split(' ');
        if (parts.size() == 4 && parts[0] == "first-frame-ns") {
            sample.ms = (parts[1].toLongLong() - started) / 1e6;
            sample.rssKb = parts[3].toLongLong();
            return true;
        }
    }
    return false;
}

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

    std::vector<double> bareMs, appMs;
    std::vector<long long> bareKb, appKb;
    for (int i = 0; i < rounds; ++i) {
        Sample bare, application;
        if (!runOnce(QStringLiteral(BENCH_BARE), env, bare) ||
            !runOnce(QStringLiteral(BENCH_APP), env, application)) {
            std::fprintf(stderr, "a probe did not report its first frame\n");
            return 1;
        }
        bareMs.push_back(bare.ms);
        appMs.push_back(application.ms);
        bareKb.push_back(bare.rssKb);
        appKb.push_back(application.rssKb);
    }
    const double bare = median(bareMs), application = median(appMs);
    std::printf("platform: %s, rounds: %d (medians)\n",
                qPrintable(env.value(QStringLiteral("QT_QPA_PLATFORM"))), rounds);
    std::printf("first frame   bare QMainWindow %7.1f ms   optarium %7.1f ms   ratio %.2f "
                "(target <= 1.5)\n",
                bare, application, application / bare);
    std::printf("idle memory   bare QMainWindow %7.1f MB   optarium %7.1f MB\n",
                median(bareKb) / 1024.0, median(appKb) / 1024.0);
    return 0;
}
