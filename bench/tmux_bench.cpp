// The real program in tmux, as a user runs it: start-up to the first full
// frame of the title against a shell that prints one line, CPU per cursor
// key, how fast Esc is answered, peak memory over a month of typing, and CPU
// while idle. Every figure is taken from tmux's control mode, which reports
// each byte a pane writes as tmux reads it, and from /proc.

#include "bench_support.h"
#include "month.h"
#include "tmux_control.h"

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <thread>

namespace pelkora::bench {
namespace {

using namespace std::chrono_literals;

const std::vector<std::string> kEnvironment = {"env", "TERM=tmux-256color", "LANG=C.UTF-8",
                                               "LC_ALL=C.UTF-8"};

std::vector<std::string> withEnvironment(std::vector<std::string> argv) {
  argv.insert(argv.begin(), kEnvironment.begin(), kEnvironment.end());
  return argv;
}

// The program measured: this build's, or another build named by
// PELKORA_BENCH_PROGRAM, so two versions can be measured the same way.
std::string programPath() {
  const char *other = std::getenv("PELKORA_BENCH_PROGRAM");
  return other != nullptr && *other != '\0' ? other : PELKORA_BINARY;
}
const std::vector<std::string> kPelkora = withEnvironment({programPath()});
// The yardstick of start-up: a shell that prints one line and waits.
const std::vector<std::string> kShell = withEnvironment({"sh", "-c", "echo READY; exec cat"});

constexpr const char *kFullBlock = "\xe2\x96\x88"; // drawn all over the title

double msBetween(Clock::time_point from, Clock::time_point to) {
  return std::chrono::duration<double, std::milli>(to - from).count();
}

// Skips what the pane still had to say.
void drain(TmuxControl &tmux) {
  while (tmux.nextOutput(30ms)) {
  }
}

// A key, then its output up to a short silence; false when nothing came.
bool pressAndWait(TmuxControl &tmux, const std::string &key) {
  tmux.sendKeys({key});
  return tmux.outputUntilQuiet(500ms, 5ms).has_value();
}

struct Session {
  TmuxControl tmux;
  ScratchDirectory dir{"bench"};
  int pid = 0;
};

// Pelkora (or the build `program` names) started on last month's files,
// past the title, on the main screen.
void startOnMainScreen(Session &s, bool moreAtm = false,
                       const std::vector<std::string> &program = kPelkora) {
  writeLastMonth(s.dir.path());
  if (moreAtm)
    std::ofstream(s.dir.path().string() + "/Atm.dta", std::ios::binary)
        << "\"    60.00\"\r\n\"    40.00\"\r\n\"   100.00\"\r\n\"    20.00\"\r\n";
  s.tmux.respawn(s.dir.path(), program);
  const auto title = s.tmux.outputUntilQuiet(3s, 150ms);
  if (!title || title->bytes.find(kFullBlock) == std::string::npos)
    throw std::runtime_error("the title did not appear");
  s.pid = s.tmux.panePid();
  if (!pressAndWait(s.tmux, "x"))
    throw std::runtime_error("the main screen did not appear");
}

// From the command that starts a program to the last byte of its first
// frame: the output that comes before tmux's pane falls silent. The frame's
// bytes go to `frame` where asked for.
double msToFirstFrame(TmuxControl &tmux, const std::string &dir,
                      const std::vector<std::string> &argv, const std::string &mark,
                      std::string *frame = nullptr) {
  drain(tmux);
  const Clock::time_point start = tmux.respawn(dir, argv);
  const auto burst = tmux.outputUntilQuiet(3s, 150ms);
  if (!burst || burst->bytes.find(mark) == std::string::npos)
    throw std::runtime_error("no first frame from " + argv[kEnvironment.size()]);
  if (frame != nullptr)
    *frame = burst->bytes;
  return msBetween(start, burst->last);
}

// A shell that copies a file to the pane with cat, then waits.
std::vector<std::string> catOf(const std::string &file) {
  return withEnvironment({"sh", "-c", "cat \"$1\"; exec cat", "sh", file});
}

// A second build measured in the same runs, for example the statically
// linked one: PELKORA_BENCH_SECOND_PROGRAM names it.
std::optional<std::vector<std::string>> secondProgram() {
  const char *second = std::getenv("PELKORA_BENCH_SECOND_PROGRAM");
  if (second == nullptr || *second == '\0')
    return std::nullopt;
  return withEnvironment({second});
}

void BM_StartupToTitleInTmux(benchmark::State &state) {
  if (!TmuxControl::available()) {
    state.SkipWithError("tmux is not installed");
    return;
  }
  constexpr int kRuns = 40;
  const auto second = secondProgram();
  std::vector<double> pelkora, shell, difference, frameAlone, other, otherDifference;
  // A program linked as Pelkora is that only shows the title's bytes: what
  // any such program pays, tmux's part and the loader's included.
  std::vector<double> floor, aboveFloor, floorAboveShell;
  try {
    TmuxControl tmux;
    ScratchDirectory dir("bench");
    writeLastMonth(dir.path());
    auto startOnce = [&](const std::vector<std::string> &argv, const std::string &mark) {
      return msToFirstFrame(tmux, dir.path(), argv, mark);
    };
    // What tmux itself takes for the frame's bytes: a shell that copies a
    // file with cat, the frame against the one line READY.
    const std::string frameFile = dir.path().string() + "/.frame",
                      lineFile = dir.path().string() + "/.ready";
    for (auto _ : state) {
      std::string frame; // warms the caches, and gives the frame
      msToFirstFrame(tmux, dir.path(), kPelkora, kFullBlock, &frame);
      if (second)
        startOnce(*second, kFullBlock);
      std::ofstream(frameFile, std::ios::binary) << frame;
      std::ofstream(lineFile, std::ios::binary) << "READY\n";
      startOnce(kShell, "READY");
      const std::vector<std::string> startFloor =
          withEnvironment({PELKORA_START_FLOOR_BINARY, frameFile});
      startOnce(startFloor, kFullBlock);
      for (int i = 0; i < kRuns; ++i) {
        pelkora.push_back(startOnce(kPelkora, kFullBlock));
        floor.push_back(startOnce(startFloor, kFullBlock));
        if (second)
          other.push_back(startOnce(*second, kFullBlock));
        shell.push_back(startOnce(kShell, "READY"));
        difference.push_back(pelkora.back() - shell.back());
        aboveFloor.push_back(pelkora.back() - floor.back());
        floorAboveShell.push_back(floor.back() - shell.back());
        if (second)
          otherDifference.push_back(other.back() - shell.back());
        const double withFrame = startOnce(catOf(frameFile), kFullBlock);
        frameAlone.push_back(withFrame - startOnce(catOf(lineFile), "READY"));
      }
      state.SetIterationTime(median(pelkora) / 1000);
    }
  } catch (const std::exception &e) {
    state.SkipWithError(e.what());
    return;
  }
  state.counters["runs"] = kRuns;
  state.counters["pelkora_ms"] = median(pelkora);
  state.counters["shell_ms"] = median(shell);
  // The median of each run's difference to the shell started right after it.
  state.counters["above_shell_ms"] = median(difference);
  state.counters["tmux_taking_the_frame_ms"] = median(frameAlone);
  state.counters["start_floor_ms"] = median(floor);
  state.counters["start_floor_above_shell_ms"] = median(floorAboveShell);
  state.counters["above_start_floor_ms"] = median(aboveFloor);
  if (second) {
    state.counters["second_ms"] = median(other);
    state.counters["second_above_shell_ms"] = median(otherDifference);
  }
}
BENCHMARK(BM_StartupToTitleInTmux)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

// Whether the size of a first frame matters to tmux: cat copies frames of
// different sizes, each ended by the line READY, against READY alone. The
// full-screen ones enter the alternate screen and clear it first, as the
// program does; their cells are ASCII letters, block characters (three bytes
// each in UTF-8) or the program's own title.
void BM_FrameSizeInTmux(benchmark::State &state) {
  if (!TmuxControl::available()) {
    state.SkipWithError("tmux is not installed");
    return;
  }
  constexpr int kRuns = 30;
  const std::string enter = "\x1b[?1049h\x1b[H\x1b[2J";
  auto fullScreenOf = [&](const std::string &cell) {
    std::string frame = enter;
    for (int row = 1; row <= 25; ++row) {
      frame += "\x1b[" + std::to_string(row) + ";1H";
      for (int column = 0; column < 80; ++column)
        frame += cell;
    }
    return frame;
  };
  struct Probe {
    const char *name;
    std::string bytes;
    std::vector<double> aboveLine;
  };
  std::vector<Probe> probes;
  try {
    TmuxControl tmux;
    ScratchDirectory dir("bench");
    writeLastMonth(dir.path());
    std::string title;
    msToFirstFrame(tmux, dir.path(), kPelkora, kFullBlock, &title);
    probes = {{"alternate_screen_and_a_line", enter, {}},
              {"full_screen_ascii", fullScreenOf("x"), {}},
              {"full_screen_blocks", fullScreenOf(kFullBlock), {}},
              {"the_title", title, {}}};
    const std::string lineFile = dir.path().string() + "/.line";
    std::ofstream(lineFile, std::ios::binary) << "READY\n";
    for (std::size_t i = 0; i < probes.size(); ++i)
      std::ofstream(dir.path().string() + "/.probe" + std::to_string(i), std::ios::binary)
          << probes[i].bytes << "READY\n";
    for (auto _ : state) {
      msToFirstFrame(tmux, dir.path(), catOf(lineFile), "READY");
      for (int run = 0; run < kRuns; ++run)
        for (std::size_t i = 0; i < probes.size(); ++i) {
          const double line = msToFirstFrame(tmux, dir.path(), catOf(lineFile), "READY");
          const double probe =
              msToFirstFrame(tmux, dir.path(),
                             catOf(dir.path().string() + "/.probe" + std::to_string(i)), "READY");
          probes[i].aboveLine.push_back(probe - line);
        }
      state.SetIterationTime(0.001);
    }
  } catch (const std::exception &e) {
    state.SkipWithError(e.what());
    return;
  }
  for (Probe &p : probes) {
    state.counters[std::string(p.name) + "_ms"] = median(p.aboveLine);
    state.counters[std::string(p.name) + "_bytes"] = static_cast<double>(p.bytes.size());
  }
}
BENCHMARK(BM_FrameSizeInTmux)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

// CPU per cursor key: Down and Up between two ATM amounts, the CPU time of
// the process from before the key until its output has gone out and a pause
// has passed (the benchmark's argument, in milliseconds: 1 for keys in quick
// succession, 100 for the pace of typing).
double keyCpuMs(Session &s, const char *key, std::chrono::milliseconds pause) {
  const std::int64_t before = cpuNsOf(s.pid);
  s.tmux.sendKeys({key});
  if (!s.tmux.outputUntilQuiet(500ms, pause))
    throw std::runtime_error(std::string("no answer to ") + key);
  return static_cast<double>(cpuNsOf(s.pid) - before) / 1e6;
}

void cursorKeyCpu(benchmark::State &state, Session &s) {
  constexpr int kRounds = 100;
  const auto pause = std::chrono::milliseconds(state.range(0));
  std::vector<double> cpuMs;
  for (auto _ : state) {
    for (int i = 0; i < kRounds; ++i)
      for (const char *key : {"Down", "Up"})
        cpuMs.push_back(keyCpuMs(s, key, pause));
    state.SetIterationTime(median(cpuMs) / 1000);
  }
  state.counters["keys"] = static_cast<double>(cpuMs.size());
  state.counters["cpu_median_ms"] = median(cpuMs);
}

// The light full-screen programs a key is measured against: each moves its
// cursor between two lines of a text of a hundred, as Pelkora moves it
// between two amounts.
struct Editor {
  const char *name;
  std::vector<std::string> argv;
};
const Editor kEditors[] = {
    {"vim", {"vim", "-u", "NONE", "-i", "NONE", "-N", "-n", "month.txt"}},
    {"nano", {"nano", "--ignorercfiles", "month.txt"}},
};

bool installed(const char *program) {
  return std::system(("command -v " + std::string(program) + " >/dev/null 2>&1").c_str()) == 0;
}

// The editor started in `s` on that text, its cursor on the second line.
void startEditor(Session &s, const Editor &editor) {
  {
    std::ofstream text(s.dir.path().string() + "/month.txt");
    for (int i = 1; i <= 100; ++i)
      text << "check " << i << "  amount " << i * 7 << ".25\n";
  }
  drain(s.tmux);
  s.tmux.respawn(s.dir.path(), withEnvironment(editor.argv));
  // On a busy machine the text can come well after the first bytes.
  if (!s.tmux.outputUntilText("amount", 5s))
    throw std::runtime_error(std::string(editor.name) + " did not start");
  drain(s.tmux);
  s.pid = s.tmux.panePid();
  pressAndWait(s.tmux, "Down");
}

// Pelkora on the ATM list, the cursor on its second amount, as the cursor
// key figures start.
void startOnSecondAtmAmount(Session &s, const std::vector<std::string> &program) {
  startOnMainScreen(s, true, program);
  for (const char *key : {"F2", "Up", "Up"})
    pressAndWait(s.tmux, key);
}

// Pelkora against its floor in the same run: pelkora_key_floor, which reads
// each key from a raw terminal and writes the very bytes Pelkora answered it
// with. Rounds of the two alternate, so both see the same machine; a second
// build named in PELKORA_BENCH_SECOND_PROGRAM, and vim and nano where they
// are installed, take their turns in the same rounds.
void BM_CursorKeyCpuInTmux(benchmark::State &state) {
  if (!TmuxControl::available()) {
    state.SkipWithError("tmux is not installed");
    return;
  }
  constexpr int kRounds = 100;
  const auto pause = std::chrono::milliseconds(state.range(0));
  const auto secondBuild = secondProgram();
  std::vector<double> pelkora, floor, second;
  std::vector<std::pair<std::string, std::vector<double>>> editors;
  try {
    Session s;
    startOnSecondAtmAmount(s, kPelkora);
    std::optional<Session> other;
    if (secondBuild)
      startOnSecondAtmAmount(other.emplace(), *secondBuild);
    std::vector<std::unique_ptr<Session>> editorSessions;
    for (const Editor &editor : kEditors)
      if (installed(editor.name)) {
        startEditor(*editorSessions.emplace_back(std::make_unique<Session>()), editor);
        editors.emplace_back(editor.name, std::vector<double>{});
      }
    // Pelkora's answers once a Down and an Up have settled the colours.
    std::string answer[2];
    for (int round = 0; round < 2; ++round)
      for (int i = 0; i < 2; ++i) {
        s.tmux.sendKeys({i == 0 ? "Down" : "Up"});
        const auto burst = s.tmux.outputUntilQuiet(500ms, 20ms);
        if (!burst)
          throw std::runtime_error("no answer to a cursor key");
        answer[i] = burst->bytes;
      }
    Session f;
    const std::string downFile = f.dir.path().string() + "/down",
                      upFile = f.dir.path().string() + "/up";
    std::ofstream(downFile, std::ios::binary) << answer[0];
    std::ofstream(upFile, std::ios::binary) << answer[1];
    drain(f.tmux);
    f.tmux.respawn(f.dir.path(), withEnvironment({PELKORA_KEY_FLOOR_BINARY, downFile, upFile}));
    if (!f.tmux.outputUntilText("READY", 5s))
      throw std::runtime_error("the floor program did not start");
    drain(f.tmux);
    f.pid = f.tmux.panePid();
    for (auto _ : state) {
      for (int i = 0; i < kRounds; ++i)
        for (const char *key : {"Down", "Up"}) {
          pelkora.push_back(keyCpuMs(s, key, pause));
          floor.push_back(keyCpuMs(f, key, pause));
          if (other)
            second.push_back(keyCpuMs(*other, key, pause));
          for (std::size_t e = 0; e < editors.size(); ++e)
            editors[e].second.push_back(keyCpuMs(*editorSessions[e], key, pause));
        }
      state.SetIterationTime(median(pelkora) / 1000);
    }
    state.counters["answer_bytes"] = static_cast<double>(answer[0].size() + answer[1].size()) / 2;
  } catch (const std::exception &e) {
    state.SkipWithError(e.what());
    return;
  }
  state.counters["keys"] = static_cast<double>(pelkora.size());
  state.counters["cpu_median_ms"] = median(pelkora);
  state.counters["floor_cpu_median_ms"] = median(floor);
  state.counters["times_the_floor"] = median(pelkora) / median(floor);
  if (!second.empty()) {
    state.counters["second_cpu_median_ms"] = median(second);
    state.counters["second_times_the_floor"] = median(second) / median(floor);
  }
  for (const auto &[name, cpuMs] : editors) {
    state.counters[name + "_cpu_median_ms"] = median(cpuMs);
    state.counters[name + "_times_the_floor"] = median(cpuMs) / median(floor);
  }
}
BENCHMARK(BM_CursorKeyCpuInTmux)
    ->Arg(1)
    ->Arg(100)
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond);

// The same measure for vim moving its cursor in a file, as a yardstick of a
// light full-screen program; skipped where vim is not installed.
void BM_CursorKeyCpuInTmuxVimYardstick(benchmark::State &state) {
  if (!TmuxControl::available() || !installed("vim")) {
    state.SkipWithError("tmux or vim is not installed");
    return;
  }
  try {
    Session s;
    startEditor(s, kEditors[0]);
    cursorKeyCpu(state, s);
  } catch (const std::exception &e) {
    state.SkipWithError(e.what());
  }
}
BENCHMARK(BM_CursorKeyCpuInTmuxVimYardstick)
    ->Arg(1)
    ->Arg(100)
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond);

// From Esc sent to the first byte of the quit question, which waits out the
// escape delay; a cursor key's answer beside it for comparison.
void BM_EscResponseInTmux(benchmark::State &state) {
  if (!TmuxControl::available()) {
    state.SkipWithError("tmux is not installed");
    return;
  }
  constexpr int kRuns = 20;
  std::vector<double> esc, cursor;
  try {
    Session s;
    startOnMainScreen(s);
    auto answerMs = [&](const std::string &key) {
      const Clock::time_point sent = s.tmux.sendKeys({key});
      const auto first = s.tmux.nextOutput(1s);
      if (!first)
        throw std::runtime_error("no answer to " + key);
      const double ms = msBetween(sent, first->at);
      drain(s.tmux);
      return ms;
    };
    for (auto _ : state) {
      for (int i = 0; i < kRuns; ++i) {
        esc.push_back(answerMs("Escape"));
        answerMs("n");
        cursor.push_back(answerMs("Left"));
        answerMs("Right");
      }
      state.SetIterationTime(median(esc) / 1000);
    }
  } catch (const std::exception &e) {
    state.SkipWithError(e.what());
    return;
  }
  state.counters["esc_ms"] = median(esc);
  state.counters["cursor_key_ms"] = median(cursor);
}
BENCHMARK(BM_EscResponseInTmux)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

// Peak resident memory: at the title, then after the month of typing, the
// summary and the help pages. Where the program is linked dynamically the
// resident set counts the pages of the system's libraries that every
// program using them shares; what is the program's own is its private
// memory, and its proportional share (PSS) counts the shared pages divided
// among the processes that map them.
void BM_PeakMemoryInTmux(benchmark::State &state) {
  if (!TmuxControl::available()) {
    state.SkipWithError("tmux is not installed");
    return;
  }
  std::int64_t atTitle = 0, peak = 0, resident = 0, own = 0, proportional = 0;
  try {
    for (auto _ : state) {
      Session s;
      writeLastMonth(s.dir.path());
      s.tmux.respawn(s.dir.path(), kPelkora);
      if (!s.tmux.outputUntilQuiet(3s, 150ms))
        throw std::runtime_error("the title did not appear");
      s.pid = s.tmux.panePid();
      atTitle = statusValueOf(s.pid, "VmHWM");
      pressAndWait(s.tmux, "x");
      for (const Key key : monthOfTyping())
        pressAndWait(s.tmux, tmuxKeyName(key));
      for (const char *key : {"F10", "NPage", "NPage", "Escape"})
        pressAndWait(s.tmux, key);
      peak = statusValueOf(s.pid, "VmHWM");
      resident = statusValueOf(s.pid, "VmRSS");
      own = memoryValueOf(s.pid, "Private_Clean") + memoryValueOf(s.pid, "Private_Dirty");
      proportional = memoryValueOf(s.pid, "Pss");
      if (peak < 0)
        throw std::runtime_error("the program ended during the month");
    }
  } catch (const std::exception &e) {
    state.SkipWithError(e.what());
    return;
  }
  state.counters["peak_at_title_MB"] = static_cast<double>(atTitle) / 1024;
  state.counters["peak_MB"] = static_cast<double>(peak) / 1024;
  state.counters["resident_MB"] = static_cast<double>(resident) / 1024;
  state.counters["private_MB"] = static_cast<double>(own) / 1024;
  state.counters["pss_MB"] = static_cast<double>(proportional) / 1024;
}
BENCHMARK(BM_PeakMemoryInTmux)->Iterations(1)->Unit(benchmark::kMillisecond);

// CPU while the main screen waits ten seconds for a key.
void BM_IdleCpuInTmux(benchmark::State &state) {
  if (!TmuxControl::available()) {
    state.SkipWithError("tmux is not installed");
    return;
  }
  constexpr auto kIdle = 10s;
  double percent = 0, tickPercent = 0, wakeups = 0;
  try {
    for (auto _ : state) {
      Session s;
      startOnMainScreen(s);
      std::this_thread::sleep_for(1s);
      const std::int64_t ns = cpuNsOf(s.pid), ticks = cpuTicksOf(s.pid);
      const std::int64_t switches = statusValueOf(s.pid, "voluntary_ctxt_switches");
      const Clock::time_point from = Clock::now();
      std::this_thread::sleep_for(kIdle);
      const double seconds = std::chrono::duration<double>(Clock::now() - from).count();
      percent = static_cast<double>(cpuNsOf(s.pid) - ns) / 1e9 / seconds * 100;
      tickPercent = static_cast<double>(cpuTicksOf(s.pid) - ticks) /
                    static_cast<double>(::sysconf(_SC_CLK_TCK)) / seconds * 100;
      wakeups =
          static_cast<double>(statusValueOf(s.pid, "voluntary_ctxt_switches") - switches) / seconds;
    }
  } catch (const std::exception &e) {
    state.SkipWithError(e.what());
    return;
  }
  state.counters["idle_cpu_percent"] = percent;
  state.counters["idle_cpu_percent_ticks"] = tickPercent;
  state.counters["wakeups_per_s"] = wakeups;
}
BENCHMARK(BM_IdleCpuInTmux)->Iterations(1)->Unit(benchmark::kSecond);

// The save at quit on last month's files in a directory on disk: with the
// statement ticked (F4 y n y, F5 y, F6 y), and after only looking. Its time
// runs from the Y that confirms the quit to the last byte of the leaving,
// which follows the save. In the same rounds nano saves one file of the
// same size (Ctrl+S, timed to its "Wrote" line), so that both meet the
// same disk at the same moment: the figure that counts is the ratio of the
// two. The flushes are counted in runs of their own under strace (where it
// is installed), so that its cost stays out of the times.
struct QuitRun {
  TmuxControl &tmux;
  bool ticks;

  // Y typed once the quit question is up; the time to the last byte of the
  // leaving.
  double operator()(const std::vector<std::string> &argv, const std::string &dir) const {
    tmux.respawn(dir, argv);
    if (!tmux.outputUntilQuiet(3s, 150ms))
      throw std::runtime_error("the title did not appear");
    pressAndWait(tmux, "x");
    if (ticks)
      for (const char *key : {"F4", "y", "n", "y", "F5", "y", "F6", "y"})
        pressAndWait(tmux, key);
    // Y only once the question is up: a Y within the wait for the rest
    // of a key that begins with Esc would make Alt+Y.
    tmux.sendKeys({"Escape"});
    if (!tmux.outputUntilText("QUIT", 3s))
      throw std::runtime_error("the quit question did not appear");
    drain(tmux);
    const Clock::time_point sent = tmux.sendKeys({"y"});
    const auto left = tmux.outputUntilQuiet(3s, 150ms);
    if (!left)
      throw std::runtime_error("no answer to the quit");
    return msBetween(sent, left->last);
  }
};

void flushToDisk(const std::string &dir) {
  const int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0 || ::syncfs(fd) != 0)
    throw std::runtime_error("the laid out month could not be flushed");
  ::close(fd);
}

// nano, the yardstick: one file of the size of last month's checks opened,
// one letter typed, then Ctrl+S; the time to its "Wrote" line.
double nanoSaveMs(TmuxControl &tmux, const std::vector<std::string> &nano, const std::string &dir) {
  std::ifstream checks(dir + "/Checks.dta", std::ios::binary);
  std::ofstream(dir + "/letter.txt", std::ios::binary) << checks.rdbuf();
  flushToDisk(dir);
  std::vector<std::string> argv = nano;
  argv.push_back("letter.txt");
  tmux.respawn(dir, argv);
  if (!tmux.outputUntilText("letter.txt", 3s))
    throw std::runtime_error("nano did not start");
  drain(tmux);
  pressAndWait(tmux, "x");
  drain(tmux);
  const Clock::time_point sent = tmux.sendKeys({"C-s"});
  const auto deadline = sent + 3s;
  std::string seen;
  std::optional<Clock::time_point> wrote;
  while (!wrote) {
    const auto output = tmux.nextOutput(
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()));
    if (!output)
      throw std::runtime_error("nano did not say it wrote the file");
    seen += output->bytes;
    if (seen.find("Wrote") != std::string::npos)
      wrote = output->at;
  }
  // nano leaves on its own, the file saved: one killed with its pane would
  // stay behind where a tracer holds it.
  tmux.sendKeys({"C-x"});
  tmux.outputUntilQuiet(1s, 100ms);
  return msBetween(sent, *wrote);
}

// The calls of the flush family one run of `run` makes under strace.
int flushesUnderStrace(const std::function<void(const std::vector<std::string> &)> &run,
                       const std::vector<std::string> &argv) {
  ScratchDirectory logDir("bench");
  const std::string log = logDir.path().string() + "/strace";
  std::vector<std::string> traced = {
      "strace", "-f", "-qq", "-e", "trace=fsync,fdatasync,syncfs,sync", "-o", log};
  traced.insert(traced.end(), argv.begin(), argv.end());
  run(traced);
  std::this_thread::sleep_for(100ms); // strace writes its last lines as the program ends
  std::ifstream in(log);
  int count = 0;
  for (std::string line; std::getline(in, line);)
    count += line.find("sync") != std::string::npos ? 1 : 0;
  return count;
}

// The median and the spread (lowest, highest) of `values`.
void putFigures(benchmark::State &state, const std::string &name, std::vector<double> values) {
  if (values.empty())
    return;
  state.counters[name] = median(values);
  state.counters[name + "_min"] = *std::min_element(values.begin(), values.end());
  state.counters[name + "_max"] = *std::max_element(values.begin(), values.end());
}

void saveAtQuit(benchmark::State &state, bool ticks) {
  if (!TmuxControl::available()) {
    state.SkipWithError("tmux is not installed");
    return;
  }
  constexpr int kRuns = 20;
  const bool strace = std::system("command -v strace >/dev/null 2>&1") == 0;
  const bool haveNano = installed("nano");
  const std::vector<std::string> nano = withEnvironment({"nano", "--ignorercfiles"});
  const auto second = secondProgram();
  std::vector<double> saveMs, secondMs, nanoMs, ratio, secondRatio, fsyncs, secondFsyncs,
      nanoFsyncs;
  try {
    TmuxControl tmux;
    const QuitRun quitOnce{tmux, ticks};
    // The month on disk as a second month finds it (last month's files, the
    // set kept before them, a history), and on disk before the program
    // starts, as a month later it is, so that a flush of the save waits for
    // nothing the benchmark wrote.
    const auto inMonth = [&](const std::vector<std::string> &argv) {
      ScratchDirectory dir("bench");
      writeLastMonth(dir.path());
      std::filesystem::create_directories(dir.path() / ".pelkora/previous");
      writeLastMonth(dir.path().string() + "/.pelkora/previous");
      std::ofstream(dir.path() / "Reconciled.txt", std::ios::binary)
          << "Reconciled 2026-11-30 18:00\r\n  Nothing was ticked\r\n\r\n";
      flushToDisk(dir.path());
      return quitOnce(argv, dir.path());
    };
    const auto nanoOnce = [&](const std::vector<std::string> &argv) {
      ScratchDirectory dir("bench");
      writeLastMonth(dir.path());
      return nanoSaveMs(tmux, argv, dir.path());
    };
    for (auto _ : state) {
      for (int run = 0; run < kRuns; ++run) {
        saveMs.push_back(inMonth(kPelkora));
        if (second)
          secondMs.push_back(inMonth(*second));
        if (!haveNano)
          continue;
        nanoMs.push_back(nanoOnce(nano));
        ratio.push_back(saveMs.back() / nanoMs.back());
        if (second)
          secondRatio.push_back(secondMs.back() / nanoMs.back());
      }
      if (strace)
        for (int run = 0; run < 3; ++run) {
          fsyncs.push_back(
              flushesUnderStrace([&](const auto &argv) { inMonth(argv); }, {programPath()}));
          if (second)
            secondFsyncs.push_back(flushesUnderStrace([&](const auto &argv) { inMonth(argv); },
                                                      {(*second)[kEnvironment.size()]}));
          if (haveNano)
            nanoFsyncs.push_back(flushesUnderStrace([&](const auto &argv) { nanoOnce(argv); },
                                                    {"nano", "--ignorercfiles"}));
        }
      state.SetIterationTime(median(saveMs) / 1000);
    }
  } catch (const std::exception &e) {
    state.SkipWithError(e.what());
    return;
  }
  state.counters["runs"] = kRuns;
  putFigures(state, "quit_ms", saveMs);
  putFigures(state, "second_quit_ms", secondMs);
  putFigures(state, "nano_save_ms", nanoMs);
  putFigures(state, "times_nano", ratio);
  putFigures(state, "second_times_nano", secondRatio);
  if (!fsyncs.empty())
    state.counters["fsyncs"] = median(fsyncs);
  if (!secondFsyncs.empty())
    state.counters["second_fsyncs"] = median(secondFsyncs);
  if (!nanoFsyncs.empty())
    state.counters["nano_fsyncs"] = median(nanoFsyncs);
}

void BM_SaveAtQuitInTmux(benchmark::State &state) {
  saveAtQuit(state, state.range(0) != 0);
}
// 1: the statement ticked; 0: a look-only quit.
BENCHMARK(BM_SaveAtQuitInTmux)
    ->Arg(1)
    ->Arg(0)
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

} // namespace
} // namespace pelkora::bench
