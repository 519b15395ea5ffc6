// Finding what explains a difference on a full register: 200 checks, 20
// ATM withdrawals and 20 deposits, with a difference nothing explains, so
// that every guess is tried on every entry and every pair of entries not
// ticked is added up. Half of each list ticked; none ticked, the most
// pairs; half ticked with a statement file of a line for each ticked
// entry, which is matched with the register again first. And reading the
// balance the last save left from a long history, which the list does
// before it finds the causes.

#include "register/amount.h"
#include "register/month.h"
#include "statement/causes.h"
#include "storage/history.h"

#include <benchmark/benchmark.h>

#include <string>

namespace pelkora::bench {
namespace {

constexpr char kMark = static_cast<char>(251);

// Amounts that no sum of two, swap of digits or factor of ten makes the
// difference below.
std::int64_t checkCents(int i) {
  return 1000 + 37 * i;
}
std::int64_t atmCents(int i) {
  return 2000 * (i + 1);
}
std::int64_t depositCents(int i) {
  return 50000 + 100 * i;
}

RegisterData fullRegister(bool halfTicked) {
  RegisterData reg = startRegister();
  const auto mark = [&](int i) { return std::string(1, halfTicked && i % 2 == 0 ? kMark : ' '); };
  for (int i = 0; i < kMaxChecks; ++i) {
    CheckRecord &c = reg.checks[static_cast<std::size_t>(i)];
    c.number.store(std::to_string(1001 + i));
    c.amount.store(formatCents(checkCents(i)));
    c.mark.store(mark(i));
  }
  reg.checkCount = kMaxChecks;
  for (int i = 0; i < kMaxEntries; ++i) {
    reg.atmEntries[static_cast<std::size_t>(i)].amount.store(formatCents(atmCents(i)));
    reg.atmEntries[static_cast<std::size_t>(i)].mark.store(mark(i));
    reg.deposits[static_cast<std::size_t>(i)].amount.store(formatCents(depositCents(i)));
    reg.deposits[static_cast<std::size_t>(i)].mark.store(mark(i));
  }
  reg.atmCount = kMaxEntries;
  reg.depositCount = kMaxEntries;
  reg.previousBalance = formatCents(5'000'000);
  reg.serviceCharge = formatCents(850);
  return reg;
}

// A line for every ticked entry, as the bank lists them.
Statement statementOf(const RegisterData &reg) {
  Statement st;
  for (int i = 0; i < kMaxChecks; ++i)
    if (isMarked(reg.checks[static_cast<std::size_t>(i)].mark))
      st.lines.push_back(
          {"2026-11-02", "CHECK", -checkCents(i), std::to_string(1001 + i), LineType::Check});
  for (int i = 0; i < kMaxEntries; ++i)
    if (isMarked(reg.atmEntries[static_cast<std::size_t>(i)].mark)) {
      st.lines.push_back({"2026-11-03", "ATM", -atmCents(i), "", LineType::Atm});
      st.lines.push_back({"2026-11-04", "PAY", depositCents(i), "", LineType::Deposit});
    }
  st.lines.push_back({"2026-11-30", "SERVICE CHARGE", -850, "", LineType::ServiceCharge});
  return st;
}

enum class Month { HalfTicked, NoneTicked, WithFile };

void BM_FindCauses(benchmark::State &state, Month month) {
  const RegisterData reg = fullRegister(month != Month::NoneTicked);
  const Statement st = statementOf(reg);
  RegisterData summary = reg;
  computeSummary(summary);
  // Seven cents: no entry, pair, swap or factor of ten comes to it.
  const DifferenceSources sources{amountValue(summary.statementBalance) + 7,
                                  month == Month::WithFile ? &st : nullptr,
                                  std::int64_t{5'000'000}};
  std::size_t found = 0;
  for (auto _ : state) {
    const FoundCauses causes = findCauses(reg, sources);
    found = causes.causes.size();
    benchmark::DoNotOptimize(found);
  }
  if (found != 0)
    state.SkipWithError(("found " + std::to_string(found) + " causes of 0.07").c_str());
  state.counters["lines"] = month == Month::WithFile ? static_cast<double>(st.lines.size()) : 0;
}
BENCHMARK_CAPTURE(BM_FindCauses, half_ticked, Month::HalfTicked)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_FindCauses, none_ticked, Month::NoneTicked)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_FindCauses, with_file, Month::WithFile)->Unit(benchmark::kMicrosecond);

// The balance the last save left, read from ten years of history: 120
// monthly records of a hundred ticked entries each, and an undo at the end.
void BM_LastSavedBalance(benchmark::State &state) {
  RegisterData reg = fullRegister(true);
  computeSummary(reg);
  std::tm when{};
  when.tm_year = 2026 - 1900;
  std::string history;
  for (int month = 0; month < 120; ++month)
    history += reconcileRecord(reg, when);
  history += undoRecord({"1.00", 1, 0, 0},
                        {plainAmount(amountValue(reg.statementBalance)), 2, 0, 0}, when);
  std::optional<std::int64_t> balance;
  for (auto _ : state) {
    balance = lastSavedBalance(history);
    benchmark::DoNotOptimize(balance);
  }
  if (!balance)
    state.SkipWithError("no balance read");
  state.counters["kB"] = static_cast<double>(history.size()) / 1024;
}
BENCHMARK(BM_LastSavedBalance)->Unit(benchmark::kMicrosecond);

} // namespace
} // namespace pelkora::bench
