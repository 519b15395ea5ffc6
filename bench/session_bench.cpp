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

#include <csignal>
#include <cstdlib>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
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

std::vector<std::string> withEnvironment(std::vector<std::string> argv) {
  argv.insert(argv.begin(), kEnvironment.begin(), kEnvironment.end());
  return argv;
}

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

// A program in a pane of its own, measured key by key.
struct Pane {
  TmuxControl tmux;
  ScratchDirectory dir{"bench"};
  int pid = 0;
};

void pressAndWait(Pane &p, const std::string &key) {
  p.tmux.sendKeys({key});
  if (!p.tmux.outputUntilQuiet(500ms, 5ms))
    throw std::runtime_error("no answer to " + key);
}

// The CPU one key takes, from before it until its answer has gone out and
// the pause has passed.
double keyCpuMs(Pane &p, const std::string &key, std::chrono::milliseconds pause) {
  const std::int64_t before = cpuNsOf(p.pid);
  p.tmux.sendKeys({key});
  if (!p.tmux.outputUntilQuiet(500ms, pause))
    throw std::runtime_error("no answer to " + key);
  return static_cast<double>(cpuNsOf(p.pid) - before) / 1e6;
}

// A second build measured in the same rounds, for example one that keeps
// no session: PELKORA_BENCH_SECOND_PROGRAM names it.
std::optional<std::vector<std::string>> secondProgram() {
  const char *second = std::getenv("PELKORA_BENCH_SECOND_PROGRAM");
  if (second == nullptr || *second == '\0')
    return std::nullopt;
  return withEnvironment({second});
}

// Pelkora (or the build `argv` names) on last month's files with four ATM
// withdrawals, on the main screen; `keys` then take it where it is
// measured.
void startPelkora(Pane &p, const std::vector<std::string> &keys,
                  const std::vector<std::string> &argv = program()) {
  writeLastMonth(p.dir.path());
  std::ofstream(p.dir.path().string() + "/Atm.dta", std::ios::binary)
      << "\"    60.00\"\r\n\"    40.00\"\r\n\"   100.00\"\r\n\"    20.00\"\r\n";
  p.tmux.respawn(p.dir.path(), argv);
  if (!p.tmux.outputUntilQuiet(3s, 150ms))
    throw std::runtime_error("the title did not appear");
  p.pid = p.tmux.panePid();
  pressAndWait(p, "x");
  for (const std::string &key : keys)
    pressAndWait(p, key);
}

bool installed(const char *name) {
  return std::system(("command -v " + std::string(name) + " >/dev/null 2>&1").c_str()) == 0;
}

// An editor on a text of a hundred lines, its cursor on the second line,
// ready to take digits where `keys` leave it.
void startEditor(Pane &p, const std::vector<std::string> &argv,
                 const std::vector<std::string> &keys) {
  {
    std::ofstream text(p.dir.path().string() + "/month.txt");
    for (int i = 1; i <= 100; ++i)
      text << "check " << i << "  amount " << i * 7 << ".25\n";
  }
  // On a busy machine an editor's first screen can stay away; it is
  // started once more before the run gives up.
  bool started = false;
  for (int attempt = 0; attempt < 2 && !started; ++attempt) {
    p.tmux.respawn(p.dir.path(), withEnvironment(argv));
    started = p.tmux.outputUntilText("amount", 10s);
  }
  if (!started)
    throw std::runtime_error(argv[0] + " did not start");
  while (p.tmux.nextOutput(30ms)) {
  }
  p.pid = p.tmux.panePid();
  for (const std::string &key : keys)
    pressAndWait(p, key);
}

struct Figures {
  std::vector<double> cursor, digit, enter;
};

// The keys of typing an amount and the cursor keys, in the same rounds for
// Pelkora, its floor program and the editors: a round is "1", "2" and Enter
// (for Pelkora a check of 0.12 stored, the Enter the committing key the
// session writes), then Down and Up (for Pelkora between two ATM amounts,
// in a pane of its own). The floor program answers Down and Up with the
// bytes Pelkora answered them with; it is the least any program can do for
// a key. The argument is the pause after each key in milliseconds: 100 for
// the pace of typing, 1 for quick succession.
void BM_TypingKeysInTmux(benchmark::State &state) {
  if (!TmuxControl::available()) {
    state.SkipWithError("tmux is not installed");
    return;
  }
  constexpr int kRounds = 60;
  const auto pause = std::chrono::milliseconds(state.range(0));
  Figures pelkora, second;
  std::vector<double> floor;
  std::vector<std::pair<std::string, Figures>> editors;
  const auto secondBuild = secondProgram();
  try {
    Pane typing, moving, floorPane;
    startPelkora(typing, {});
    startPelkora(moving, {"F2", "Up", "Up"});
    std::optional<Pane> secondTyping, secondMoving;
    if (secondBuild) {
      startPelkora(secondTyping.emplace(), {}, *secondBuild);
      startPelkora(secondMoving.emplace(), {"F2", "Up", "Up"}, *secondBuild);
    }
    const struct {
      const char *name;
      std::vector<std::string> argv, keys;
    } kEditors[] = {
        {"vim", {"vim", "-u", "NONE", "-i", "NONE", "-N", "-n", "month.txt"}, {"Down", "i"}},
        {"nano", {"nano", "--ignorercfiles", "month.txt"}, {"Down"}},
    };
    std::vector<std::unique_ptr<Pane>> editorPanes;
    for (const auto &editor : kEditors)
      if (installed(editor.name)) {
        startEditor(*editorPanes.emplace_back(std::make_unique<Pane>()), editor.argv, editor.keys);
        editors.emplace_back(editor.name, Figures{});
      }
    std::string answer[2];
    for (int round = 0; round < 2; ++round)
      for (int i = 0; i < 2; ++i) {
        moving.tmux.sendKeys({i == 0 ? "Down" : "Up"});
        const auto burst = moving.tmux.outputUntilQuiet(500ms, 20ms);
        if (!burst)
          throw std::runtime_error("no answer to a cursor key");
        answer[i] = burst->bytes;
      }
    const std::string downFile = floorPane.dir.path().string() + "/down",
                      upFile = floorPane.dir.path().string() + "/up";
    std::ofstream(downFile, std::ios::binary) << answer[0];
    std::ofstream(upFile, std::ios::binary) << answer[1];
    floorPane.tmux.respawn(floorPane.dir.path(),
                           withEnvironment({PELKORA_KEY_FLOOR_BINARY, downFile, upFile}));
    if (!floorPane.tmux.outputUntilText("READY", 5s))
      throw std::runtime_error("the floor program did not start");
    floorPane.pid = floorPane.tmux.panePid();
    for (auto _ : state) {
      for (int round = 0; round < kRounds; ++round) {
        for (const char *key : {"1", "2", "Enter"}) {
          const bool enter = std::string_view(key) == "Enter";
          (enter ? pelkora.enter : pelkora.digit).push_back(keyCpuMs(typing, key, pause));
          if (secondTyping)
            (enter ? second.enter : second.digit).push_back(keyCpuMs(*secondTyping, key, pause));
          for (std::size_t e = 0; e < editors.size(); ++e)
            (enter ? editors[e].second.enter : editors[e].second.digit)
                .push_back(keyCpuMs(*editorPanes[e], key, pause));
        }
        for (const char *key : {"Down", "Up"}) {
          pelkora.cursor.push_back(keyCpuMs(moving, key, pause));
          if (secondMoving)
            second.cursor.push_back(keyCpuMs(*secondMoving, key, pause));
          floor.push_back(keyCpuMs(floorPane, key, pause));
          for (std::size_t e = 0; e < editors.size(); ++e)
            editors[e].second.cursor.push_back(keyCpuMs(*editorPanes[e], key, pause));
        }
      }
      state.SetIterationTime(median(pelkora.enter) / 1000);
    }
  } catch (const std::exception &e) {
    state.SkipWithError(e.what());
    return;
  }
  const double floorMs = median(floor);
  state.counters["floor_ms"] = floorMs;
  const auto report = [&](const std::string &name, const Figures &f) {
    state.counters[name + "_cursor_ms"] = median(f.cursor);
    state.counters[name + "_digit_ms"] = median(f.digit);
    state.counters[name + "_enter_ms"] = median(f.enter);
    state.counters[name + "_digit_times_floor"] = median(f.digit) / floorMs;
    state.counters[name + "_enter_times_floor"] = median(f.enter) / floorMs;
  };
  report("pelkora", pelkora);
  state.counters["pelkora_enter_times_cursor"] = median(pelkora.enter) / median(pelkora.cursor);
  if (secondBuild) {
    report("second", second);
    state.counters["second_enter_times_cursor"] = median(second.enter) / median(second.cursor);
  }
  for (const auto &[name, figures] : editors)
    report(name, figures);
}
BENCHMARK(BM_TypingKeysInTmux)
    ->Arg(100)
    ->Arg(1)
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond);

// The disk syncs and the session file's system calls of an evening of
// typing, under strace: two bursts of changes (checks typed, ticks), each
// followed by a pause of three seconds, then the end from outside. Counted
// from the calls strace names with the files they reach: the writes into
// the session file per change, the file's makings (renames), and the syncs
// in each pause.
void BM_SessionCallsInTmux(benchmark::State &state) {
  if (!TmuxControl::available() || !installed("strace")) {
    state.SkipWithError("tmux or strace is not installed");
    return;
  }
  // Two checks and three ticks a burst, the second burst's ticks below the
  // first's.
  const std::vector<std::string> typing = {"1", "2", "5", "Enter", "7", "5", "Enter", "F4"};
  constexpr int kChangesPerBurst = 5;
  std::map<std::string, double> counts;
  try {
    for (auto _ : state) {
      Pane p;
      writeLastMonth(p.dir.path());
      ScratchDirectory logDir("bench");
      const std::string log = logDir.path().string() + "/strace";
      std::vector<std::string> argv = {"strace",
                                       "-f",
                                       "-qq",
                                       "-y",
                                       "-ttt",
                                       "-e",
                                       "trace=openat,unlinkat,renameat,renameat2,write,fsync,"
                                       "fdatasync,close",
                                       "-o",
                                       log};
      argv.push_back(PELKORA_BINARY);
      p.tmux.respawn(p.dir.path(), withEnvironment(argv));
      if (!p.tmux.outputUntilText("P E L K O R A", 5s))
        throw std::runtime_error("the title did not appear");
      while (p.tmux.nextOutput(300ms)) {
      }
      p.tmux.sendKeys({"x"});
      if (!p.tmux.outputUntilText("Checks", 5s))
        throw std::runtime_error("the main screen did not appear");
      while (p.tmux.nextOutput(100ms)) {
      }
      // The moments of the pauses by the system's clock, which strace's
      // times are of.
      std::vector<double> pauses;
      const auto now = [] {
        return std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch())
            .count();
      };
      for (int b = 0; b < 2; ++b) {
        // Back to the check list, where the burst's digits go (on the
        // first burst the cursor is there already and nothing shows).
        p.tmux.sendKeys({"F1"});
        while (p.tmux.nextOutput(50ms)) {
        }
        for (const std::string &key : typing)
          pressAndWait(p, key);
        for (int down = 0; down < 3 * b; ++down)
          pressAndWait(p, "Down");
        for (int tick = 0; tick < 3; ++tick)
          pressAndWait(p, "y");
        pauses.push_back(now());
        std::this_thread::sleep_for(3s);
      }
      const double ended = now();
      ::kill(p.tmux.panePid(), SIGTERM);
      std::this_thread::sleep_for(500ms);
      std::ifstream in(log);
      int writes = 0, makings = 0, syncsInPause[2] = {0, 0}, syncsElsewhere = 0;
      for (std::string line; std::getline(in, line);) {
        const bool session = line.find(".pelkora/session>") != std::string::npos ||
                             line.find(".session.pelkora-new") != std::string::npos;
        const bool folder = line.find(".pelkora>") != std::string::npos;
        if (line.find(" write(") != std::string::npos && session)
          ++writes;
        if (line.find(" renameat") != std::string::npos && session)
          ++makings;
        const bool sync = line.find(" fdatasync(") != std::string::npos ||
                          line.find(" fsync(") != std::string::npos;
        if (!sync || !(session || folder))
          continue;
        const double at = std::stod(line.substr(line.find(' ') + 1));
        int pause = -1;
        for (int b = 0; b < 2; ++b)
          if (at >= pauses[static_cast<std::size_t>(b)] && at < (b == 0 ? pauses[1] - 0.5 : ended))
            pause = b;
        (pause >= 0 ? syncsInPause[pause] : syncsElsewhere) += 1;
      }
      counts["changes"] = 2 * kChangesPerBurst;
      counts["session_writes_after_the_first_change"] = writes - 1;
      counts["file_makings"] = makings;
      counts["syncs_first_pause"] = syncsInPause[0];
      counts["syncs_second_pause"] = syncsInPause[1];
      counts["syncs_while_typing_or_leaving"] = syncsElsewhere;
    }
  } catch (const std::exception &e) {
    state.SkipWithError(e.what());
    return;
  }
  for (const auto &[name, value] : counts)
    state.counters[name] = value;
}
BENCHMARK(BM_SessionCallsInTmux)->Iterations(1)->Unit(benchmark::kSecond);

} // namespace
} // namespace pelkora::bench
