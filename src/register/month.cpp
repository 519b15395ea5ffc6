#include "register/month.h"

#include "register/amount.h"
#include "register/check_number.h"

#include <algorithm>
#include <array>
#include <cstdint>

namespace pelkora {

namespace {

// Sum of the amounts of the first `count` entries, and of the marked ones.
template <typename Record>
void addUp(const Record *entries, int count, std::int64_t &all, std::int64_t &marked,
           std::int32_t &markedCount) {
  all = 0;
  marked = 0;
  markedCount = 0;
  for (int i = 0; i < count; ++i) {
    const std::int64_t value = amountValue(entries[i].amount.view());
    all += value;
    if (isMarked(entries[i].mark)) {
      marked += value;
      ++markedCount;
    }
  }
}

// The records of `slots` before `count` that are not ticked, moved to the
// front; the slots after them never written.
template <typename Slots> int keepUnticked(Slots &slots, int count) {
  int kept = 0;
  for (int i = 0; i < count; ++i)
    if (!isMarked(slots[i].mark))
      slots[kept++] = slots[i];
  std::fill(slots.begin() + kept, slots.end(), typename std::decay_t<decltype(*slots.begin())>{});
  return kept;
}

} // namespace

void closeGap(RegisterData &reg, ListId list, int k, bool moveUp) {
  std::int32_t &count = listCount(reg, list);
  const int n = count;
  if (list != ListId::Checks) {
    auto &entries = entryList(reg, list);
    for (int j = k; j < n; ++j)
      entries[j] = j + 1 < kMaxEntries ? entries[j + 1] : kBlankEntry;
    entries[n - 1].mark.store(" ");
    entries[n - 1].amount.store("         ");
    --count;
    return;
  }
  if (moveUp)
    for (int j = k; j < n; ++j)
      reg.checks[j] = reg.checks[j + 1];
  reg.checks[n - 1].mark.store(" ");
  reg.checks[n - 1].amount.store("         ");
  reg.checks[n].number.store("    ");
  --count;
  // A slot never written shows nothing yet reads back as code 0, which no
  // blank test would take for an empty number field.
  if (reg.checks[count].number.neverWritten())
    reg.checks[count].number.store("    ");
}

RegisterData withoutInsertedEntries(const RegisterData &reg,
                                    const std::vector<InsertedEntry> &inserted) {
  RegisterData out = reg;
  // The last remembered first: each removal moves the later slots of its
  // list up, so the entries still to go follow them.
  std::vector<InsertedEntry> pending = inserted;
  while (!pending.empty()) {
    const InsertedEntry entry = pending.back();
    pending.pop_back();
    for (InsertedEntry &e : pending)
      if (e.list == entry.list && e.slot > entry.slot)
        --e.slot;
    closeGap(out, entry.list, entry.slot, true);
  }
  return out;
}

RegisterData withoutTickedEntries(const RegisterData &reg) {
  RegisterData out = reg;
  // A damaged count must not reach past the slots.
  const int checks = std::clamp<int>(reg.checkCount, 0, kMaxChecks);
  const FixedText<4> next = reg.checks[checks].number;
  out.checkCount = keepUnticked(out.checks, checks);
  out.checks[out.checkCount].number = next;
  out.atmCount = keepUnticked(out.atmEntries, std::clamp<int>(reg.atmCount, 0, kMaxEntries));
  out.depositCount = keepUnticked(out.deposits, std::clamp<int>(reg.depositCount, 0, kMaxEntries));
  out.markedCheckCount = 0;
  out.markedAtmCount = 0;
  out.markedDepositCount = 0;
  return out;
}

void computeSummary(RegisterData &reg) {
  // A damaged count must not reach past the slots.
  const int checks = std::clamp<int>(reg.checkCount, 0, kMaxChecks);
  const int atm = std::clamp<int>(reg.atmCount, 0, kMaxEntries);
  const int deposits = std::clamp<int>(reg.depositCount, 0, kMaxEntries);

  // Sums in 64 bits: 200 checks of 99,999.99 already leave the 32-bit range
  // of cents once a large previous balance is added.
  std::array<std::int64_t, 7> totals{};
  addUp(reg.checks.data(), checks, totals[0], totals[3], reg.markedCheckCount);
  addUp(reg.atmEntries.data(), atm, totals[1], totals[4], reg.markedAtmCount);
  addUp(reg.deposits.data(), deposits, totals[2], totals[5], reg.markedDepositCount);

  reg.chargeCount = 0;
  for (const std::string *charge :
       {&reg.serviceCharge, &reg.miscellaneousCharge, &reg.automaticWithdrawal}) {
    const std::int64_t value = amountValue(*charge);
    if (value > 0) {
      ++reg.chargeCount;
      totals[6] += value;
    }
  }

  for (std::size_t i = 0; i < totals.size(); ++i)
    reg.summaryTotals[i] = formatCents(totals[i]);

  const std::int64_t previous = amountValue(reg.previousBalance);
  reg.checkbookBalance = formatCents(previous - totals[0] - totals[1] - totals[6] + totals[2]);
  reg.statementBalance = formatCents(previous - totals[3] - totals[4] - totals[6] + totals[5]);
}

RegisterData prepareMonthSave(const RegisterData &reg, const std::vector<InsertedEntry> &inserted) {
  RegisterData saved = withoutInsertedEntries(reg, inserted);
  carryNextNumber(saved);
  computeSummary(saved);
  return saved;
}

} // namespace pelkora
