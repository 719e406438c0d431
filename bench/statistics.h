// The figures the benchmarks print: nearest-rank percentiles of their
// samples, and durations in milliseconds.
#pragma once

#include <chrono>
#include <vector>

using Clock = std::chrono::steady_clock;

// Called by the benchmarks on their samples; 0 for none.
double percentile(std::vector<double> values, double fraction);
double median(const std::vector<double>& values);

// Called by the benchmarks on what they timed.
double milliseconds(Clock::duration d);
