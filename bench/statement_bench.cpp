// Matching a long statement with a full register: 500 lines against 200
// checks, 20 ATM withdrawals and 20 deposits. Every check is on the
// statement by number (a tenth of them a cent off), every withdrawal and
// deposit by amount, and the rest are lines the register lacks or charges,
// the slowest kind, since each is compared with every entry of its side.

#include "register/amount.h"
#include "statement/matcher.h"

#include <benchmark/benchmark.h>

#include <string>

namespace pelkora::bench {
namespace {

RegisterData fullRegister() {
  RegisterData reg = startRegister();
  for (int i = 0; i < kMaxChecks; ++i) {
    const std::string number = std::to_string(1001 + i);
    reg.checks[static_cast<std::size_t>(i)].number.store(number);
    reg.checks[static_cast<std::size_t>(i)].amount.store(formatCents(1000 + 37 * i));
  }
  reg.checkCount = kMaxChecks;
  for (int i = 0; i < kMaxEntries; ++i) {
    reg.atmEntries[static_cast<std::size_t>(i)].amount.store(formatCents(2000 * (i + 1)));
    reg.deposits[static_cast<std::size_t>(i)].amount.store(formatCents(50000 + 100 * i));
  }
  reg.atmCount = kMaxEntries;
  reg.depositCount = kMaxEntries;
  return reg;
}

Statement longStatement() {
  Statement st;
  for (int i = 0; i < kMaxChecks; ++i)
    st.lines.push_back({"2026-11-02", "CHECK", -(1000 + 37 * i + (i % 10 == 0 ? 1 : 0)),
                        std::to_string(1001 + i), LineType::Check});
  for (int i = 0; i < kMaxEntries; ++i) {
    st.lines.push_back({"2026-11-03", "ATM", -2000 * (i + 1), "", LineType::Atm});
    st.lines.push_back({"2026-11-04", "PAY", 50000 + 100 * i, "", LineType::Deposit});
  }
  for (int i = 0; st.lines.size() < 490; ++i)
    st.lines.push_back({"2026-11-05", "CARD", i % 3 == 0 ? 777 + i : -(333 + i), "",
                        LineType::Other});
  while (st.lines.size() < 500)
    st.lines.push_back({"2026-11-30", "FEE", -250, "", LineType::Fee});
  return st;
}

void BM_MatchStatement500(benchmark::State &state) {
  const RegisterData reg = fullRegister();
  const Statement st = longStatement();
  int ticked = 0;
  for (auto _ : state) {
    const Reconciliation r = matchStatement(st, reg);
    ticked = r.ticked[0] + r.ticked[1] + r.ticked[2];
    benchmark::DoNotOptimize(ticked);
  }
  if (ticked != 180 + 2 * kMaxEntries)
    state.SkipWithError(("the statement matched " + std::to_string(ticked) + " entries").c_str());
  state.counters["lines"] = static_cast<double>(st.lines.size());
  state.counters["ticked"] = ticked;
}
BENCHMARK(BM_MatchStatement500)->Unit(benchmark::kMicrosecond);

} // namespace
} // namespace pelkora::bench
