// Start-up on a bare pseudo-terminal, without tmux: Pelkora on last month's
// files beside the programs its start is weighed against, each started on a
// fresh terminal of 80x25 in every round, the programs of a round in a fresh
// random order (in a fixed order each would always follow the same one, and
// that alone moved the figures by a twentieth of a millisecond). A start is
// timed from the spawn to the last byte of the first frame (the output
// before the terminal falls silent); then, while the program waits for a
// key, its CPU time, its page faults and its memory are read from /proc.

#include "bench_support.h"
#include "month.h"

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <random>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

extern char **environ;

namespace pelkora::bench {
namespace {

using Clock = std::chrono::steady_clock;

// The frame is over once the terminal has been silent this long.
constexpr int kQuietMs = 10;

struct Start {
  double ms = 0;
  double cpuMs = 0;
  double minorFaults = 0;
  double privateKb = 0; // Private_Clean + Private_Dirty, the kernel's own count
  double ownKb = 0;     // dirty pages and the program's own resident code
  std::string frame;
};

struct Contender {
  std::string name;
  std::vector<std::string> argv;
  std::size_t frameBytes = 0; // of the first start: a later one waits for as many
  std::vector<Start> starts = {};
};

double msSince(Clock::time_point from) {
  return std::chrono::duration<double, std::milli>(Clock::now() - from).count();
}

// The environment of every start: this one with the terminal and the
// character set named.
std::vector<std::string> environment() {
  std::vector<std::string> env;
  for (char **e = environ; *e != nullptr; ++e) {
    const std::string entry = *e;
    if (!entry.starts_with("TERM=") && !entry.starts_with("LANG=") && !entry.starts_with("LC_ALL="))
      env.push_back(entry);
  }
  env.insert(env.end(), {"TERM=xterm-256color", "LANG=C.UTF-8", "LC_ALL=C.UTF-8"});
  return env;
}

std::vector<char *> pointers(std::vector<std::string> &strings) {
  std::vector<char *> p;
  for (std::string &s : strings)
    p.push_back(s.data());
  p.push_back(nullptr);
  return p;
}

// Minor faults: field 10 of /proc/<pid>/stat.
double minorFaultsOf(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const std::size_t close = text.rfind(')');
  if (close == std::string::npos)
    return -1;
  std::istringstream fields(text.substr(close + 2));
  std::string field;
  for (int i = 3; i <= 10 && fields >> field; ++i)
    if (i == 10)
      return std::atof(field.c_str());
  return -1;
}

// What no other process can share: the dirty pages, and the resident pages
// of the program's own file. Private_Clean counts a page of a library as
// the program's only while no other process has it mapped, which depends
// on whatever else runs on the machine.
double ownKbOf(pid_t pid) {
  const std::string proc = "/proc/" + std::to_string(pid);
  std::error_code error;
  const std::string exe = std::filesystem::read_symlink(proc + "/exe", error).string();
  std::ifstream in(proc + "/smaps");
  std::string line, mapping;
  double own = 0;
  while (std::getline(in, line)) {
    if (!line.empty() && std::isxdigit(static_cast<unsigned char>(line[0])) &&
        line.find('-') < line.find(' ')) {
      const std::size_t slash = line.find('/');
      mapping = slash == std::string::npos ? "" : line.substr(slash);
      continue;
    }
    long kb = 0;
    if (std::sscanf(line.c_str(), "Private_Dirty: %ld", &kb) == 1 ||
        std::sscanf(line.c_str(), "Shared_Dirty: %ld", &kb) == 1)
      own += static_cast<double>(kb);
    else if (!exe.empty() && mapping == exe &&
             std::sscanf(line.c_str(), "Private_Clean: %ld", &kb) == 1)
      own += static_cast<double>(kb);
    else if (!exe.empty() && mapping == exe &&
             std::sscanf(line.c_str(), "Shared_Clean: %ld", &kb) == 1)
      own += static_cast<double>(kb);
  }
  return own;
}

// Spawns `argv` on a new terminal in `dir`, as its session leader with the
// terminal as its controlling one, and waits for its first frame.
Start startOnce(const Contender &who, const std::string &dir, std::vector<std::string> env) {
  const int master = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (master < 0 || ::grantpt(master) != 0 || ::unlockpt(master) != 0)
    throw std::runtime_error("no pseudo-terminal");
  const winsize size{25, 80, 0, 0};
  ::ioctl(master, TIOCSWINSZ, &size);
  const std::string slave = ::ptsname(master);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // Opened by the new session's leader, the terminal becomes its own.
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, slave.c_str(), O_RDWR, 0);
  posix_spawn_file_actions_adddup2(&actions, STDIN_FILENO, STDOUT_FILENO);
  posix_spawn_file_actions_adddup2(&actions, STDIN_FILENO, STDERR_FILENO);
  posix_spawn_file_actions_addchdir_np(&actions, dir.c_str());
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  sigset_t none, all;
  sigemptyset(&none);
  sigfillset(&all);
  posix_spawnattr_setsigmask(&attributes, &none);
  posix_spawnattr_setsigdefault(&attributes, &all);
  posix_spawnattr_setflags(&attributes,
                           POSIX_SPAWN_SETSID | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
  std::vector<std::string> args = who.argv;
  std::vector<char *> argp = pointers(args), envp = pointers(env);

  const Clock::time_point begun = Clock::now();
  pid_t pid = -1;
  const int spawned =
      ::posix_spawnp(&pid, argp[0], &actions, &attributes, argp.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attributes);
  if (spawned != 0) {
    ::close(master);
    throw std::runtime_error("cannot start " + who.argv[0]);
  }

  Start start;
  double last = -1;
  char buffer[65536];
  pollfd wait{master, POLLIN, 0};
  for (int timeout = 3000;;) {
    if (::poll(&wait, 1, timeout) <= 0)
      break;
    const ssize_t n = ::read(master, buffer, sizeof buffer);
    if (n <= 0)
      break;
    start.frame.append(buffer, static_cast<std::size_t>(n));
    last = msSince(begun);
    // A start that paused within its frame on a busy machine is waited for.
    timeout = start.frame.size() < who.frameBytes ? 3000 : kQuietMs;
  }
  start.ms = last;
  start.cpuMs = static_cast<double>(cpuNsOf(pid)) / 1e6;
  start.minorFaults = minorFaultsOf(pid);
  start.privateKb = static_cast<double>(memoryValueOf(pid, "Private_Clean") +
                                        memoryValueOf(pid, "Private_Dirty"));
  start.ownKb = ownKbOf(pid);
  ::kill(pid, SIGKILL);
  int status = 0;
  ::waitpid(pid, &status, 0);
  ::close(master);
  if (last < 0 || start.privateKb < 0)
    throw std::runtime_error(who.name + " showed no frame, or ended before it was measured");
  return start;
}

std::vector<double> column(const Contender &c, double Start::*field) {
  std::vector<double> values;
  for (const Start &s : c.starts)
    values.push_back(s.*field);
  return values;
}

// The median of the rounds' ratios of `field`, `c` to `base`.
double medianRatio(const Contender &c, const Contender &base, double Start::*field) {
  std::vector<double> ratios;
  for (std::size_t i = 0; i < c.starts.size(); ++i)
    ratios.push_back(c.starts[i].*field / base.starts[i].*field);
  return median(ratios);
}

// The rounds' differences of `field`, `c` less `base`: the median, and the
// first and third quartiles that show their spread.
struct Spread {
  double q1, median, q3;
};
Spread differences(const Contender &c, const Contender &base, double Start::*field) {
  std::vector<double> d;
  for (std::size_t i = 0; i < c.starts.size(); ++i)
    d.push_back(c.starts[i].*field - base.starts[i].*field);
  std::sort(d.begin(), d.end());
  return {d[d.size() / 4], median(d), d[d.size() * 3 / 4]};
}

bool installed(const char *program) {
  return std::system((std::string("command -v ") + program + " >/dev/null 2>&1").c_str()) == 0;
}

// The programs of every round: the shell that prints one line (the
// yardstick), Pelkora, the floor program linked as Pelkora is that shows
// Pelkora's title (what any such program pays: the C++ runtime, terminfo),
// nano and vim without their settings files where installed, and a second
// build of Pelkora where PELKORA_BENCH_SECOND_PROGRAM names one.
std::vector<Contender> contenders(const std::string &frameFile) {
  std::vector<Contender> list = {
      {"shell", {"sh", "-c", "echo READY; exec cat"}},
      {"pelkora", {PELKORA_BINARY}},
      {"floor", {PELKORA_START_FLOOR_BINARY, frameFile}},
  };
  if (const char *other = std::getenv("PELKORA_BENCH_PROGRAM"); other && *other)
    list[1].argv = {other};
  if (installed("nano"))
    list.push_back({"nano", {"nano", "-I"}});
  if (installed("vim"))
    list.push_back({"vim", {"vim", "-u", "NONE"}});
  if (const char *second = std::getenv("PELKORA_BENCH_SECOND_PROGRAM"); second && *second)
    list.push_back({"second", {second}});
  return list;
}

void BM_StartupOnPty(benchmark::State &state) {
  const auto rounds = static_cast<int>(state.range(0));
  ScratchDirectory dir("bench");
  writeLastMonth(dir.path());
  const std::string frameFile = dir.path().string() + "/.frame";
  const std::vector<std::string> env = environment();
  std::vector<Contender> all;
  try {
    for (auto _ : state) {
      // Pelkora's title first, for the floor to show.
      Contender pelkora = contenders(frameFile)[1];
      std::ofstream(frameFile, std::ios::binary) << startOnce(pelkora, dir.path(), env).frame;
      all = contenders(frameFile);
      // One start each warms the caches and gives the size of the frame.
      for (Contender &c : all)
        c.frameBytes = startOnce(c, dir.path(), env).frame.size();
      std::mt19937 random(12345);
      std::vector<std::size_t> order(all.size());
      for (int round = 0; round < rounds; ++round) {
        for (std::size_t i = 0; i < order.size(); ++i)
          order[i] = i;
        std::shuffle(order.begin(), order.end(), random);
        for (const std::size_t i : order)
          all[i].starts.push_back(startOnce(all[i], dir.path(), env));
      }
      state.SetIterationTime(median(column(all[1], &Start::ms)) / 1000);
    }
  } catch (const std::exception &e) {
    state.SkipWithError(e.what());
    return;
  }
  const Contender &shell = all[0], &pelkora = all[1];
  state.counters["rounds"] = rounds;
  state.counters["shell_ms"] = median(column(shell, &Start::ms));
  for (const Contender &c : all) {
    state.counters[c.name + "_ms"] = median(column(c, &Start::ms));
    state.counters[c.name + "_cpu_ms"] = median(column(c, &Start::cpuMs));
    state.counters[c.name + "_faults"] = median(column(c, &Start::minorFaults));
    state.counters[c.name + "_private_kB"] = median(column(c, &Start::privateKb));
    state.counters[c.name + "_own_kB"] = median(column(c, &Start::ownKb));
    if (&c == &shell)
      continue;
    state.counters[c.name + "_times_shell"] = medianRatio(c, shell, &Start::ms);
    if (&c == &pelkora)
      continue;
    const Spread cpu = differences(pelkora, c, &Start::cpuMs);
    state.counters["pelkora_less_" + c.name + "_cpu_ms"] = cpu.median;
    state.counters["pelkora_less_" + c.name + "_cpu_q1"] = cpu.q1;
    state.counters["pelkora_less_" + c.name + "_cpu_q3"] = cpu.q3;
  }
}
BENCHMARK(BM_StartupOnPty)->Arg(300)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace
} // namespace pelkora::bench
