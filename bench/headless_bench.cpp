// Key processing without a terminal: the recorded month replayed through the
// main key loop on the memory backend, which keeps the model as presented.

#include "month.h"

#include "screen/console.h"
#include "screen/memory_backend.h"
#include "shell/key_loop.h"

#include <benchmark/benchmark.h>

namespace pelkora::bench {
namespace {

void BM_MonthOfTypingHeadless(benchmark::State &state) {
  const std::vector<Key> keys = monthOfTyping();
  MemoryBackend backend;
  Console console(backend);
  Context ctx(console);
  for (auto _ : state) {
    state.PauseTiming();
    startLastMonth(ctx);
    backend.keys.assign(keys.begin(), keys.end());
    backend.tones.clear();
    state.ResumeTiming();
    try {
      mainKeyLoop(ctx);
    } catch (const ScriptEnded &) {
    }
    state.PauseTiming();
    if (const std::string problem = monthResultProblem(ctx.reg); !problem.empty()) {
      state.SkipWithError(("the month did not go as typed: " + problem).c_str());
      break;
    }
    state.ResumeTiming();
  }
  const auto total = static_cast<double>(state.iterations()) * static_cast<double>(keys.size());
  state.SetItemsProcessed(static_cast<std::int64_t>(total));
  state.counters["keys"] = static_cast<double>(keys.size());
  // Seconds per key; shown in the unit the report picks.
  state.counters["per_key"] =
      benchmark::Counter(total, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_MonthOfTypingHeadless)->Unit(benchmark::kMicrosecond);

} // namespace
} // namespace pelkora::bench
