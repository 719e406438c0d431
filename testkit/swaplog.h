// The records of the swap log that testkit/swaplog.cpp writes and the
// benchmarks read.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

constexpr uint32_t SWAPLOG_SWAP = 1;  // a frame was handed to the swap at `first`, presented at `last`
constexpr uint32_t SWAPLOG_CLOCK = 2; // the program read millisecond `value` `reads` times, from `first` to `last`
constexpr uint32_t SWAPLOG_SLEEP = 3; // the program slept in clock_nanosleep from `first` to `last`, waking in millisecond `value`

// Times are CLOCK_MONOTONIC nanoseconds. A run of clock reads is cut at
// every swap and every sleep, so that two records in a row can hold the same
// millisecond.
struct SwapLogRecord {
    uint32_t kind;
    uint32_t value;
    int64_t first;
    int64_t last;
    uint64_t reads;
};

// The records written so far (a partly written last record is left out).
std::vector<SwapLogRecord> readSwapLog(const std::string& path);
// The swap times alone, in milliseconds: when each frame was presented, or
// when the program handed it over.
std::vector<double> swapTimes(const std::vector<SwapLogRecord>& log, bool handedOver = false);

// Reads of one millisecond that only a spin makes: the program's frame
// code reads the clock a few times a frame, a wait that sleeps about nine
// times a millisecond.
constexpr uint64_t SWAPLOG_SPIN_READS = 50;

// Whether the record shows the program waiting for time to pass: a sleep,
// or a millisecond read as often as only a spin reads it.
bool isWaiting(const SwapLogRecord& record);
