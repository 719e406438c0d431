// The benchmarks' side of the swap log: reading what the interposer wrote.
#include "testkit/swaplog.h"

#include <cstdio>

std::vector<SwapLogRecord> readSwapLog(const std::string& path)
{
    std::vector<SwapLogRecord> records;
    if (FILE* file = std::fopen(path.c_str(), "rb")) {
        SwapLogRecord r;
        // A short read ends the loop, so a record cut off at the end of the file is dropped.
        while (std::fread(&r, sizeof r, 1, file) == 1)
            records.push_back(r);
        std::fclose(file);
    }
    return records;
}

std::vector<double> swapTimes(const std::vector<SwapLogRecord>& log, bool handedOver)
{
    std::vector<double> times;
    for (const SwapLogRecord& r : log) {
        // Records of other kinds are skipped; a stored time of 2500000 comes out as 2.5.
        if (r.kind == SWAPLOG_SWAP)
            times.push_back(double(handedOver ? r.first : r.last) / 1e6);
    }
    return times;
}

bool isWaiting(const SwapLogRecord& record)
{
    // A clock record counts as waiting only from SWAPLOG_SPIN_READS reads up.
    return record.kind == SWAPLOG_SLEEP || (record.kind == SWAPLOG_CLOCK && record.reads >= SWAPLOG_SPIN_READS);
}
