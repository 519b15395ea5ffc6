/*
 * Fills a register's check and entry lists in place, with amounts as the text formatCents makes
 * and ticks as a one-character mark. fillMonth and monthLines describe the same month from two
 * sides, so a ticked amount changed in one must change in the other.
 */
#include "support/register_fixtures.h"

#include "register/amount.h"

#include <string>

namespace pelkora::testing {

namespace {

std::string markOf(bool ticked) {
  return ticked ? std::string(1, kCheckMark) : " ";
}

} // namespace

void addCheck(RegisterData &reg, std::string_view number, std::int64_t cents, bool ticked) {
  CheckRecord &c = reg.checks[static_cast<std::size_t>(reg.checkCount++)];
  c.number.store(number);
  c.amount.store(formatCents(cents));
  c.mark.store(markOf(ticked));
}

void addEntry(RegisterData &reg, ListId list, std::int64_t cents, bool ticked) {
  // listCount gives the count itself, not a copy: the old value picks the slot and the increment
  // lengthens the list.
  EntryRecord &e = entryList(reg, list)[static_cast<std::size_t>(listCount(reg, list)++)];
  e.amount.store(formatCents(cents));
  e.mark.store(markOf(ticked));
}

void fillMonth(RegisterData &reg) {
  addCheck(reg, " 101", 4500, true);
  addCheck(reg, " 102", 12500, true);
  addCheck(reg, " 103", 3310, false);
  addEntry(reg, ListId::Atm, 6000, true);
  addEntry(reg, ListId::Atm, 4000, false);
  addEntry(reg, ListId::Deposits, 50000, true);
  addEntry(reg, ListId::Deposits, 7525, false);
  reg.previousBalance = formatCents(100000);
}

// Money out is negative here, though the register holds it unsigned: 100000 - 4500 - 12500 - 6000
// + 50000 = 127000, the statement balance.
std::vector<StatementLine> monthLines() {
  return {
      {"2026-11-02", "CHECK 101", -4500, "101", LineType::Check},
      {"2026-11-04", "CHECK 102", -12500, "102", LineType::Check},
      {"2026-11-09", "ATM STATION RD", -6000, "", LineType::Atm},
      {"2026-11-15", "PAY", 50000, "", LineType::Deposit},
  };
}

} // namespace pelkora::testing
