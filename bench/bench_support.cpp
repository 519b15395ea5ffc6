/*
 * Takes the middle of a set of samples and reads a process's CPU and memory figures from /proc.
 * Each reader opens its file afresh on every call, so the process must still exist then. The two
 * lookups by name share one line search.
 */
#include "bench_support.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace pelkora::bench {

// Sorts its own copy, so the caller's order survives; {10, 1, 3, 2} gives (2 + 3) / 2 = 2.5.
double median(std::vector<double> values) {
  if (values.empty())
    return 0;
  std::sort(values.begin(), values.end());
  const std::size_t mid = values.size() / 2;
  return values.size() % 2 != 0 ? values[mid] : (values[mid - 1] + values[mid]) / 2;
}

std::int64_t cpuNsOf(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/schedstat");
  // Stays -1 when the file cannot be opened or is empty.
  std::int64_t ns = -1;
  in >> ns;
  return ns;
}

std::int64_t cpuTicksOf(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // The command name in parentheses may hold spaces; fields count from after it.
  const std::size_t close = text.rfind(')');
  if (close == std::string::npos)
    return -1;
  // Skips ") ", so the first word read is field 3.
  std::istringstream fields(text.substr(close + 2));
  std::string field;
  std::int64_t utime = 0, stime = 0;
  // state is field 3; utime and stime are fields 14 and 15.
  for (int i = 3; i <= 15 && fields >> field; ++i) {
    if (i == 14)
      utime = std::atoll(field.c_str());
    if (i == 15)
      stime = std::atoll(field.c_str());
  }
  return utime + stime;
}

namespace {

// The colon keeps "Pss" from matching "Pss_Anon:"; atoll then skips the blanks and stops before
// "kB".
std::int64_t procValueOf(pid_t pid, const char *file, const std::string &name) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/" + file);
  std::string line;
  while (std::getline(in, line))
    if (line.starts_with(name + ":"))
      return std::atoll(line.c_str() + name.size() + 1);
  return -1;
}

} // namespace

std::int64_t statusValueOf(pid_t pid, const std::string &name) {
  return procValueOf(pid, "status", name);
}

std::int64_t memoryValueOf(pid_t pid, const std::string &name) {
  return procValueOf(pid, "smaps_rollup", name);
}

} // namespace pelkora::bench
