#pragma once
// Small helpers the benchmarks share: a scratch directory, medians, and what
// /proc says about a process.

#include <sys/types.h>

#include <cstdint>
#include <string>
#include <vector>

namespace pelkora::bench {

// A fresh directory under the system's temporary directory, removed again.
class ScratchDirectory {
public:
  ScratchDirectory();
  ~ScratchDirectory();
  ScratchDirectory(const ScratchDirectory &) = delete;
  ScratchDirectory &operator=(const ScratchDirectory &) = delete;
  const std::string &path() const { return path_; }

private:
  std::string path_;
};

double median(std::vector<double> values);

// CPU time the process has run, in nanoseconds (/proc/<pid>/schedstat).
std::int64_t cpuNsOf(pid_t pid);
// User and system time in clock ticks (/proc/<pid>/stat).
std::int64_t cpuTicksOf(pid_t pid);
// A "Name:  value kB" line of /proc/<pid>/status, in kB; -1 when missing.
std::int64_t statusValueOf(pid_t pid, const std::string &name);

} // namespace pelkora::bench
