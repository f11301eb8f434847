#pragma once

// Set-up shared by the benchmark programs: the command line that sizes the generated catalog,
// and, for the browser window's benchmarks, the offscreen application, the catalog snapshot,
// paint counting and the 1 ms heartbeat that measures main-thread stalls.

#include "bench/ArtifactGenerator.h"
#include "bench/Heartbeat.h"

#include <QObject>
#include <QString>
#include <QtGlobal>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <vector>

class QApplication;
class QEvent;
class QScrollBar;

namespace benchmark {
class State;
}

namespace LensCore {
struct CatalogSnapshot;
}

namespace Optarium {
class CatalogStore;
}

namespace BenchSupport {

// The program's arguments: "--definitions=N" sizes the catalog (N / 10 series, one brand per
// 20 series, at most 100); the program takes out its own flags; what is left goes to
// QApplication and google benchmark. Header-only, so programs without windows can use it.
class Arguments final
{
public:
    Arguments(int argc, char **argv)
    {
        for (int i = 0; i < argc; ++i) {
            if (std::strncmp(argv[i], "--definitions=", 14) == 0) {
                m_options.definitions = std::max(1, std::atoi(argv[i] + 14));
                m_options.series = std::max(1, m_options.definitions / 10);
                m_options.brands = std::max(1, std::min(100, m_options.series / 20));
            } else {
                m_args.push_back(argv[i]);
            }
        }
        m_argc = int(m_args.size());
        m_args.push_back(nullptr);
    }

    // The value of "--name=value" (empty when absent), taken out of the arguments.
    QString takeValue(const char *name)
    {
        const size_t length = std::strlen(name);
        for (auto it = m_args.begin() + 1; it < m_args.begin() + m_argc; ++it) {
            if (std::strncmp(*it, name, length) == 0 && (*it)[length] == '=') {
                const QString value = QString::fromLocal8Bit(*it + length + 1);
                m_args.erase(it);
                --m_argc;
                return value;
            }
        }
        return {};
    }

    // Whether the bare flag "--name" was given, taken out of the arguments.
    bool takeFlag(const char *name)
    {
        for (auto it = m_args.begin() + 1; it < m_args.begin() + m_argc; ++it) {
            if (std::strcmp(*it, name) == 0) {
                m_args.erase(it);
                --m_argc;
                return true;
            }
        }
        return false;
    }

    const LensCore::ArtifactGenerator::Options &options() const { return m_options; }
    LensCore::ArtifactGenerator::Options &options() { return m_options; }
    // Live as long as the application that is given them.
    int &argc() { return m_argc; }
    char **argv() { return m_args.data(); }

private:
    LensCore::ArtifactGenerator::Options m_options;
    std::vector<char *> m_args;
    int m_argc = 0;
};

// The application on the offscreen platform (unless QT_QPA_PLATFORM names one), styled as the
// program styles it: Fusion with the light palette. With `traceEvents`, every event that keeps
// the main thread longer than 4 ms is printed with its receiver.
std::unique_ptr<QApplication> makeApplication(Arguments &arguments, bool traceEvents = false);

// The generated catalog, decoded and mapped as a cached start does it.
LensCore::CatalogSnapshot snapshot(const LensCore::ArtifactGenerator::Options &options);

// Counts the paints of a widget it filters, so a step can wait until its result is on screen.
class PaintCounter final : public QObject
{
public:
    int paints = 0;

    // Runs the event loop until a paint has been counted since `before` was read (10 s at most).
    void waitForPaint(int before) const;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
};

// Runs the event loop until the store's pending publication has happened (10 s at most).
void waitForPublication(const Optarium::CatalogStore &store);

// One scroll step per iteration: `step` down (back to the top past the end), until `counter`
// has seen the paint. Starts at the top.
void scrollSteps(benchmark::State &state, QScrollBar *bar, int step, const PaintCounter &counter);

// A few turns of the event loop, for posted layout requests and updates.
void settle();

// Runs the event loop for `ms` milliseconds.
void spin(int ms);

double median(std::vector<double> values);

// Runs `work` under a 1 ms heartbeat on the main thread and returns the longest gap between
// two beats, in ms, until `done` holds (then `settleMs` more). With `trace`, prints every gap
// over 6 ms with the time it ended. `longestCpuMs`, when given, receives the most CPU time the
// main thread spent between two beats: the stall without the preemption of a busy machine.
double longestStall(const std::function<void()> &work, const std::function<bool()> &done,
                    int settleMs, bool trace = false, double *longestCpuMs = nullptr);

// Milliseconds since the running stall measurement started; negative outside one.
double stallClockMs();

} // namespace BenchSupport
