#pragma once
// Time and statistics shared by the bench programs.
#include "framework/Win.h"

#include <psapi.h>

#include <algorithm>
#include <cstddef>
#include <vector>

namespace bench {

// Seconds on the performance counter.
inline double Now()
{
    static const double frequency = [] {
        LARGE_INTEGER f;
        ::QueryPerformanceFrequency(&f);
        return static_cast<double>(f.QuadPart);
    }();
    LARGE_INTEGER c;
    ::QueryPerformanceCounter(&c);
    return static_cast<double>(c.QuadPart) / frequency;
}

// The q-quantile (0..1) of the values, nearest rank; 0 when there are none.
inline double Quantile(std::vector<double> values, double q)
{
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    std::size_t rank = static_cast<std::size_t>(q * static_cast<double>(values.size()) + 0.999999);
    rank = std::min(std::max<std::size_t>(rank, 1), values.size());
    return values[rank - 1];
}

// The process's private bytes as the system reports them: its commit charge,
// which Windows reports both as PagefileUsage and as PrivateUsage. Wine 8
// fills only PagefileUsage for another process (PrivateUsage stays 0), and
// fills it from the Linux process: resident anonymous memory plus swapped-out
// pages (RssAnon + VmSwap of /proc/<pid>/status), not committed memory as
// Windows counts it. 0 when the query fails.
inline SIZE_T PrivateBytes(HANDLE process)
{
    PROCESS_MEMORY_COUNTERS counters{};
    counters.cb = sizeof counters;
    if (!::GetProcessMemoryInfo(process, &counters, sizeof counters)) return 0;
    return counters.PagefileUsage;
}

}  // namespace bench
