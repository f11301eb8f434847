// What a huge range costs the accessibility bridge: Qt 6.4's bridge answers a range's extents
// (GetRangeExtents) by asking the character rectangle of every offset in it, one call each.
// Measures a call for an offset past the end of a line edit's text (what fills such a range)
// and one inside it, and prints what 2^31 of the first cost.

#include "Optarium/Kit/AccessibleGuard.h"

#include <benchmark/benchmark.h>

#include <QAccessible>
#include <QApplication>
#include <QLineEdit>

#include <climits>
#include <cstdio>
#include <cstdlib>

namespace {

QLineEdit *field = nullptr;

QAccessibleTextInterface *text()
{
    return QAccessible::queryAccessibleInterface(field)->textInterface();
}

// The bridge's loop over a stretch of offsets past the end, with the union it builds.
void characterRectPastTheEnd(benchmark::State &state)
{
    QAccessibleTextInterface *reading = text();
    int offset = reading->characterCount() + 1;
    QRect all;
    for (auto _ : state) {
        all = all | reading->characterRect(offset);
        offset = offset == INT_MAX ? reading->characterCount() + 1 : offset + 1;
    }
    benchmark::DoNotOptimize(all);
    state.counters["seconds for 2^31"] =
        benchmark::Counter(1.0 / double(1u << 31), benchmark::Counter::kIsIterationInvariantRate |
                                                       benchmark::Counter::kInvert);
}
BENCHMARK(characterRectPastTheEnd);

// A character inside the text, laid out as the field lays it out.
void characterRectInside(benchmark::State &state)
{
    QAccessibleTextInterface *reading = text();
    const int count = reading->characterCount();
    int offset = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(reading->characterRect(offset));
        offset = (offset + 1) % count;
    }
}
BENCHMARK(characterRectInside);

} // namespace

int main(int argc, char **argv)
{
    if (!std::getenv("QT_QPA_PLATFORM"))
        ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QApplication app(argc, argv);
    Optarium::Kit::installAccessibleGuard();
    QLineEdit edit;
    edit.setText(QStringLiteral("first.last-name@example-mail.co.uk"));
    edit.show();
    field = &edit;
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
