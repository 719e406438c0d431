// The conversion counts subtractions, so its time grows with n itself; the
// calculating screen's 3000 ms hold is meant to hide it.
#include "app/ternary.h"

#include <benchmark/benchmark.h>

namespace {

void noProgress() {}

void convert(benchmark::State& state)
{
    const auto n = int32_t(state.range(0));
    char out[20];
    for (auto _ : state) {
        toTernary(n, out, noProgress);
        benchmark::DoNotOptimize(out);
        benchmark::ClobberMemory();
    }
    // Time per unit of n: flat when the growth is linear.
    state.counters["per_n"] = benchmark::Counter(double(n), benchmark::Counter::kIsIterationInvariantRate |
                                                                  benchmark::Counter::kInvert);
}

BENCHMARK(convert)
    ->Arg(1000)
    ->Arg(10000)
    ->Arg(100000)
    ->Arg(1000000)
    ->Arg(10000000)
    ->Arg(100000000)
    ->Arg(999999999)
    ->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
