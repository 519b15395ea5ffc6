// The cost of a key in a real terminal: the bytes the terminal backend writes
// for typical keys, against the cells that changed and the bytes of a plain
// repaint of them, and the CPU time each key takes in the process. The
// reported time is that CPU time per measured key.

#include "bench_support.h"
#include "month.h"
#include "pty_terminal.h"

#include <benchmark/benchmark.h>

#include <fstream>
#include <string>
#include <vector>

namespace pelkora::bench {
namespace {

// The keys as xterm and tmux send them with the keypad in application mode.
namespace bytes {
constexpr const char *F1 = "\x1bOP", *F2 = "\x1bOQ", *F4 = "\x1bOS", *F9 = "\x1b[20~";
constexpr const char *Up = "\x1bOA", *Down = "\x1bOB", *Esc = "\x1b", *CtrlF1 = "\x1b[1;5P";
} // namespace bytes

struct Step {
  const char *bytes;
  bool measured;
};

struct KeyCase {
  // Keys from the main screen to where the case starts.
  std::vector<const char *> setup;
  // One round, repeated; it leaves the screen as it found it (Ctrl+F1 aside,
  // whose every press changes the whole screen anyway).
  std::vector<Step> round;
};

// A digit: the five digits of 125.00 typed into the first empty check slot,
// then F4 and F1 to come back to a fresh field without storing the amount.
const KeyCase kDigit = {{},
                        {{"1", true},
                         {"2", true},
                         {"5", true},
                         {"0", true},
                         {"0", true},
                         {bytes::F4, false},
                         {bytes::F1, false}}};
// Down and Up between two ATM amounts that hold values.
const KeyCase kCursor = {{bytes::F2, bytes::Up, bytes::Up},
                         {{bytes::Down, true}, {bytes::Up, true}}};
// The summary opened, then closed.
const KeyCase kSummary = {{}, {{bytes::F9, true}, {bytes::Esc, false}}};
const KeyCase kCloseSummary = {{}, {{bytes::F9, false}, {bytes::Esc, true}}};
// The background stepped: every cell of the screen changes colour.
const KeyCase kColour = {{}, {{bytes::CtrlF1, true}}};

void BM_KeyInTerminal(benchmark::State &state, const KeyCase &keyCase, const char *term) {
  ScratchDirectory dir("bench");
  writeLastMonth(dir.path());
  // Four ATM withdrawals, so Down goes from one amount to another.
  std::ofstream(dir.path().string() + "/Atm.dta", std::ios::binary)
      << "\"    60.00\"\r\n\"    40.00\"\r\n\"   100.00\"\r\n\"    20.00\"\r\n";

  std::vector<double> cpuNs;
  double bytesSum = 0, cellsSum = 0, repaintSum = 0;
  try {
    PtyTerminal terminal(dir.path(), term);
    const KeyCost mainScreen = terminal.press(" "); // leaves the title
    for (const char *key : keyCase.setup)
      terminal.press(key);
    for (auto _ : state) {
      double roundCpu = 0;
      for (const Step &step : keyCase.round) {
        const KeyCost cost = terminal.press(step.bytes);
        if (!step.measured)
          continue;
        cpuNs.push_back(static_cast<double>(cost.cpuNs));
        roundCpu += static_cast<double>(cost.cpuNs);
        bytesSum += static_cast<double>(cost.bytes);
        cellsSum += cost.cellsChanged;
        repaintSum += static_cast<double>(cost.repaintBytes);
      }
      state.SetIterationTime(roundCpu / 1e9);
    }
    state.counters["main_screen_bytes"] = static_cast<double>(mainScreen.bytes);
  } catch (const std::exception &e) {
    state.SkipWithError(e.what());
    return;
  }
  const double keys = static_cast<double>(cpuNs.size());
  state.counters["bytes_per_key"] = bytesSum / keys;
  state.counters["cells_changed"] = cellsSum / keys;
  state.counters["repaint_bytes"] = repaintSum / keys;
  state.counters["bytes_vs_repaint"] = repaintSum > 0 ? bytesSum / repaintSum : 0;
  state.counters["cpu_median_us"] = median(cpuNs) / 1000;
  state.SetLabel(term);
}

// Measured keys: 200 digits, 200 cursor keys, 30 of each panel key, 50
// colour steps.
BENCHMARK_CAPTURE(BM_KeyInTerminal, digit, kDigit, "xterm-256color")
    ->Iterations(40)
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_KeyInTerminal, down_up, kCursor, "xterm-256color")
    ->Iterations(100)
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_KeyInTerminal, f9, kSummary, "xterm-256color")
    ->Iterations(30)
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_KeyInTerminal, esc, kCloseSummary, "xterm-256color")
    ->Iterations(30)
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_KeyInTerminal, ctrl_f1, kColour, "xterm-256color")
    ->Iterations(50)
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_KeyInTerminal, digit_tmux, kDigit, "tmux-256color")
    ->Iterations(40)
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_KeyInTerminal, down_up_tmux, kCursor, "tmux-256color")
    ->Iterations(100)
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond);

} // namespace
} // namespace pelkora::bench
