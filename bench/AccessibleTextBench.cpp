// What a huge range costs the accessibility bridge: Qt 6.4's bridge answers a range's extents
// (GetRangeExtents) by asking the character rectangle of every offset in it, one call each.
// Measures a call for an offset past the end of a line edit's text (what fills such a range),
// one inside it, the range of a whole full field, and the bridge's loop for
// GetRangeExtents(0, 2147483646) on that field, once.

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
QLineEdit *fullField = nullptr;

QAccessibleTextInterface *text(QLineEdit *edit)
{
    return QAccessible::queryAccessibleInterface(edit)->textInterface();
}

// The bridge's loop over [start, end], with the union it builds.
QRect rangeExtents(QAccessibleTextInterface *reading, int start, int end)
{
    QRect rect = reading->characterRect(start);
    for (int i = start + 1; i <= end; i++)
        rect = rect | reading->characterRect(i);
    return rect;
}

// The bridge's loop over a stretch of offsets past the end, with the union it builds.
void characterRectPastTheEnd(benchmark::State &state)
{
    QAccessibleTextInterface *reading = text(field);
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
    QAccessibleTextInterface *reading = text(field);
    const int count = reading->characterCount();
    int offset = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(reading->characterRect(offset));
        offset = (offset + 1) % count;
    }
}
BENCHMARK(characterRectInside);

// GetRangeExtents(0, count) of a field holding as many characters as a line edit takes.
void rangeOfAFullField(benchmark::State &state)
{
    QAccessibleTextInterface *reading = text(fullField);
    const int count = reading->characterCount();
    for (auto _ : state)
        benchmark::DoNotOptimize(rangeExtents(reading, 0, count));
    state.counters["characters"] = count;
}
BENCHMARK(rangeOfAFullField)->Unit(benchmark::kMillisecond);

// GetRangeExtents(0, 2147483646) of that field, as the bridge runs it: once.
void wholeIntRangeOfAFullField(benchmark::State &state)
{
    QAccessibleTextInterface *reading = text(fullField);
    for (auto _ : state)
        benchmark::DoNotOptimize(rangeExtents(reading, 0, INT_MAX - 1));
}
BENCHMARK(wholeIntRangeOfAFullField)->Iterations(1)->Unit(benchmark::kSecond);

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
    // A field as long as a line edit takes, as wide as the account fields, shown at its end.
    QLineEdit full;
    QString filled;
    while (filled.size() < full.maxLength())
        filled += QStringLiteral("first.last-name@example-mail.co.uk ");
    full.setText(filled.left(full.maxLength()));
    full.resize(420, full.sizeHint().height());
    full.show();
    full.repaint();
    fullField = &full;
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
