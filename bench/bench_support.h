#pragma once
// Small helpers the benchmarks share: medians, and what
// /proc says about a process.

#include "support/temp_dir.h"

#include <sys/types.h>

#include <cstdint>
#include <string>
#include <vector>

namespace pelkora::bench {

// The scratch directory of a benchmark run.
using ScratchDirectory = support::TempDir;

double median(std::vector<double> values);

// CPU time the process has run, in nanoseconds (/proc/<pid>/schedstat).
std::int64_t cpuNsOf(pid_t pid);
// User and system time in clock ticks (/proc/<pid>/stat).
std::int64_t cpuTicksOf(pid_t pid);
// A "Name:  value kB" line of /proc/<pid>/status, in kB; -1 when missing.
std::int64_t statusValueOf(pid_t pid, const std::string &name);
// A figure of /proc/<pid>/smaps_rollup in kB (Pss, Private_Clean...); -1
// where there is none.
std::int64_t memoryValueOf(pid_t pid, const std::string &name);

} // namespace pelkora::bench
