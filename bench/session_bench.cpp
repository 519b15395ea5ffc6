// What keeping the session file costs: each change of the register added
// to the session file, and the flush to disk when the typing pauses, in the
// process; and in tmux, the CPU of a key that changes the register and the
// time until its answer is on screen, and the wake-ups of the program idle
// after typing. Another build (PELKORA_BENCH_PROGRAM)
// measured the same way gives the figures without the session file.

#include "bench_support.h"
#include "month.h"
#include "tmux_control.h"

#include "session/session_keeper.h"
#include "support/temp_dir.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <thread>

namespace pelkora::bench {
namespace {

using namespace std::chrono_literals;

// A register of a busy month: 120 checks, every other one ticked, and full
// ATM and deposit lists.
SessionRegister busyMonth(int variant) {
  RegisterData reg = startRegister();
  for (int i = 0; i < 120; ++i) {
    reg.checks[static_cast<std::size_t>(i)].number.store(" " + std::to_string(100 + i));
    reg.checks[static_cast<std::size_t>(i)].amount.store("    12.50");
    if (i % 2 == 0)
      reg.checks[static_cast<std::size_t>(i)].mark.store(std::string(1, kCheckMark));
  }
  reg.checkCount = 120;
  for (auto &entry : reg.atmEntries)
    entry.amount.store("    40.00");
  reg.atmCount = kMaxEntries;
  for (auto &entry : reg.deposits)
    entry.amount.store(" 1,000.00");
  reg.depositCount = kMaxEntries;
  reg.serviceCharge = variant % 2 == 0 ? "     4.50" : "     5.50";
  return sessionPart(reg);
}

// What every key pays, changed or not: the register's session part taken
// and compared with what the session file holds.
void BM_SessionCheckPerKey(benchmark::State &state) {
  RegisterData reg = registerFromSession(busyMonth(1), startRegister());
  SessionState s;
  beginSession(s, sessionPart(reg));
  for (auto _ : state)
    benchmark::DoNotOptimize(sessionBehind(s, sessionPart(reg)));
}
BENCHMARK(BM_SessionCheckPerKey)->Unit(benchmark::kMicrosecond);

// One change into the session file: the record of what changed (here the
// service charge) added at its end, before the key's answer is shown.
void BM_SessionWritePerChange(benchmark::State &state) {
  ScratchDirectory dir("bench");
  FileOps ops;
  SessionState s;
  beginSession(s, busyMonth(0));
  const SessionPlace at{dir.path(), &ops, std::tm{}, SessionClock::now()};
  keepChange(s, busyMonth(1), {}, at);
  int variant = 0;
  for (auto _ : state) {
    keepChange(s, busyMonth(variant++), {}, at);
    // The flush of a real run comes once in a pause, not here; nor does the
    // file's growth to its bound.
    if (s.length > kSessionCompactBytes) {
      state.PauseTiming();
      flushSession(s, s.written, {}, at);
      state.ResumeTiming();
    }
  }
  state.counters["record_bytes"] =
      static_cast<double>(changeText(busyMonth(0), busyMonth(1), {}, {}).size());
  state.counters["whole_bytes"] = static_cast<double>(sessionText(busyMonth(0), {}, {}).size());
}
BENCHMARK(BM_SessionWritePerChange)->Unit(benchmark::kMicrosecond);

// The flush to disk of the records since the last one, once in a pause.
void BM_SessionFlush(benchmark::State &state) {
  ScratchDirectory dir("bench");
  FileOps ops;
  SessionState s;
  beginSession(s, busyMonth(0));
  const SessionPlace at{dir.path(), &ops, std::tm{}, SessionClock::now()};
  int variant = 0;
  for (auto _ : state) {
    state.PauseTiming();
    keepChange(s, busyMonth(variant++), {}, at);
    state.ResumeTiming();
    flushSession(s, s.written, {}, at);
  }
}
BENCHMARK(BM_SessionFlush)->Unit(benchmark::kMillisecond);

const std::vector<std::string> kEnvironment = {"env", "TERM=tmux-256color", "LANG=C.UTF-8",
                                               "LC_ALL=C.UTF-8"};

std::vector<std::string> program() {
  const char *other = std::getenv("PELKORA_BENCH_PROGRAM");
  std::vector<std::string> argv = kEnvironment;
  argv.emplace_back(other != nullptr && *other != '\0' ? other : PELKORA_BINARY);
  return argv;
}

double msBetween(Clock::time_point from, Clock::time_point to) {
  return std::chrono::duration<double, std::milli>(to - from).count();
}

// The program on last month's files, past the title, on the main screen.
int startOnMainScreen(TmuxControl &tmux, const ScratchDirectory &dir) {
  writeLastMonth(dir.path());
  tmux.respawn(dir.path(), program());
  if (!tmux.outputUntilQuiet(3s, 150ms))
    throw std::runtime_error("the title did not appear");
  const int pid = tmux.panePid();
  tmux.sendKeys({"x"});
  if (!tmux.outputUntilQuiet(500ms, 30ms))
    throw std::runtime_error("the main screen did not appear");
  return pid;
}

// A key that changes the register: on the check list, "1" then Enter adds
// a check of 0.01 each time, and the Enter is measured (its commit is the
// change the session writes): the CPU of the process from before it until
// its answer has gone out and a pause has passed, and the time from the key
// sent to the first byte of its answer. The benchmark's argument is the
// pause in milliseconds: 1 for quick succession, 100 for the pace of typing.
void BM_CommittingKeyInTmux(benchmark::State &state) {
  if (!TmuxControl::available()) {
    state.SkipWithError("tmux is not installed");
    return;
  }
  constexpr int kKeys = 60;
  const auto pause = std::chrono::milliseconds(state.range(0));
  std::vector<double> cpuMs, answerMs;
  try {
    TmuxControl tmux;
    ScratchDirectory dir("bench");
    const int pid = startOnMainScreen(tmux, dir);
    for (auto _ : state) {
      for (int i = 0; i < kKeys; ++i) {
        tmux.sendKeys({"1"});
        if (!tmux.outputUntilQuiet(500ms, pause))
          throw std::runtime_error("no answer to a digit");
        const std::int64_t before = cpuNsOf(pid);
        const Clock::time_point sent = tmux.sendKeys({"Enter"});
        const auto first = tmux.nextOutput(1s);
        if (!first)
          throw std::runtime_error("no answer to Enter");
        answerMs.push_back(msBetween(sent, first->at));
        while (tmux.nextOutput(pause)) {
        }
        cpuMs.push_back(static_cast<double>(cpuNsOf(pid) - before) / 1e6);
      }
      state.SetIterationTime(median(cpuMs) / 1000);
    }
  } catch (const std::exception &e) {
    state.SkipWithError(e.what());
    return;
  }
  state.counters["keys"] = static_cast<double>(cpuMs.size());
  state.counters["cpu_median_ms"] = median(cpuMs);
  state.counters["answer_median_ms"] = median(answerMs);
}
BENCHMARK(BM_CommittingKeyInTmux)
    ->Arg(1)
    ->Arg(100)
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond);

// Wake-ups and CPU while the main screen waits ten seconds for a key, after
// a few changes were typed and their flush is done.
void BM_IdleAfterTypingInTmux(benchmark::State &state) {
  if (!TmuxControl::available()) {
    state.SkipWithError("tmux is not installed");
    return;
  }
  double wakeups = 0, percent = 0;
  try {
    for (auto _ : state) {
      TmuxControl tmux;
      ScratchDirectory dir("bench");
      const int pid = startOnMainScreen(tmux, dir);
      for (const char *key : {"1", "2", "Enter", "F4", "y"}) {
        tmux.sendKeys({key});
        tmux.outputUntilQuiet(500ms, 20ms);
      }
      // Past the flush that follows the last change.
      std::this_thread::sleep_for(kSessionFlushDelay + 1s);
      const std::int64_t ns = cpuNsOf(pid);
      const std::int64_t switches = statusValueOf(pid, "voluntary_ctxt_switches");
      const Clock::time_point from = Clock::now();
      std::this_thread::sleep_for(10s);
      const double seconds = std::chrono::duration<double>(Clock::now() - from).count();
      percent = static_cast<double>(cpuNsOf(pid) - ns) / 1e9 / seconds * 100;
      wakeups =
          static_cast<double>(statusValueOf(pid, "voluntary_ctxt_switches") - switches) / seconds;
    }
  } catch (const std::exception &e) {
    state.SkipWithError(e.what());
    return;
  }
  state.counters["idle_cpu_percent"] = percent;
  state.counters["wakeups_per_s"] = wakeups;
}
BENCHMARK(BM_IdleAfterTypingInTmux)->Iterations(1)->Unit(benchmark::kSecond);

} // namespace
} // namespace pelkora::bench
