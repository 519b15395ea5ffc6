#include "commands/statement_panel_take.h"

#include "register/amount.h"
#include "register/check_number.h"
#include "register/register_data.h"
#include "statement/matcher.h"
#include "statement/statement.h"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>

namespace pelkora {

namespace {

constexpr std::int64_t kLargestEntry = 9'999'999; // 99,999.99, the widest display form
constexpr int kLastCheckNumber = 9999;            // the four characters of the number

std::string fourDigits(int value) {
  const std::string digits = std::to_string(value);
  return std::string(4 - std::min<std::size_t>(4, digits.size()), ' ') + digits;
}

// A ticked check as the next of the list. The proposed next number is the
// user's checkbook, not the bank's order: a check the bank lists out of turn
// (an old one, a number from another book) leaves it where it was. Only the
// check that has that very number uses it up, and the proposal goes on to
// the one after; a register proposing none goes on from the added check
// too. After 9999 the numbering starts again at 1, as for a typed check.
void appendCheck(RegisterData &reg, int number, std::int64_t cents) {
  const FixedText<4> proposed = nextNumberSlot(reg);
  const int proposedValue = checkNumberValue(proposed.view());
  CheckRecord &record = reg.checks[static_cast<std::size_t>(reg.checkCount)];
  record.mark.store(std::string(1, kCheckMark));
  record.number.store(fourDigits(number));
  record.amount.store(formatCents(cents));
  ++reg.checkCount;
  if (proposedValue == 0 || proposedValue == number)
    nextNumberSlot(reg).store(fourDigits(number >= kLastCheckNumber ? 1 : number + 1));
  else
    nextNumberSlot(reg) = proposed;
}

// A ticked ATM withdrawal or deposit as the next of its list.
void appendEntry(RegisterData &reg, ListId list, std::int64_t cents) {
  EntryRecord &record = entryList(reg, list)[static_cast<std::size_t>(listCount(reg, list))];
  record.mark.store(std::string(1, kCheckMark));
  record.amount.store(formatCents(cents));
  ++listCount(reg, list);
}

// The list a line the register lacks goes into as it is matched (a long
// number, a bank's reference, names no check); none for a line of no
// amount or a charge.
std::optional<ListId> listOfLine(const StatementLine &line) {
  switch (lineKind(line)) {
  case LineKind::Check:
    return ListId::Checks;
  case LineKind::Atm:
    return ListId::Atm;
  case LineKind::Deposit:
    return ListId::Deposits;
  case LineKind::Charge:
  case LineKind::Nothing:
    return std::nullopt;
  }
  return std::nullopt;
}

// A debit into F7's miscellaneous charge; false for a total the field
// cannot hold.
bool addToCharges(Context &ctx, std::size_t index) {
  RegisterData &reg = ctx.reg;
  LoadedStatement &st = *ctx.statement;
  const StatementLine &line = st.statement.lines[index];
  const std::int64_t total = amountValue(reg.miscellaneousCharge) - line.cents;
  if (total > kLargestEntry)
    return false;
  reg.miscellaneousCharge = formatCents(total);
  st.result.lines[index] = {Outcome::ChargeAdded};
  st.chargesAdded.push_back(index);
  return true;
}

} // namespace

bool addLine(Context &ctx, std::size_t index) {
  RegisterData &reg = ctx.reg;
  LoadedStatement &st = *ctx.statement;
  const StatementLine &line = st.statement.lines[index];
  const std::int64_t cents = line.cents < 0 ? -line.cents : line.cents;
  const auto list = listOfLine(line);
  if (!list || cents > kLargestEntry)
    return false;
  const int slot = listCount(reg, *list);
  if (slot >= listCapacity(*list))
    return false;
  if (list == ListId::Checks)
    appendCheck(reg, std::stoi(checkDigits(line.checkNumber)), cents);
  else
    appendEntry(reg, *list, cents);
  ++markedCount(reg, *list);
  st.result.lines[index] = {Outcome::Added, *list, slot, 0};
  return true;
}

bool addAsCharge(Context &ctx, std::size_t index) {
  return lineKind(ctx.statement->statement.lines[index]) == LineKind::Atm &&
         addToCharges(ctx, index);
}

bool takeOlderLine(Context &ctx, std::size_t index) {
  LoadedStatement &st = *ctx.statement;
  LineResult &result = st.result.lines[index];
  const bool proposed = result.slot >= 0 && result.slot < listCount(ctx.reg, result.list);
  if (proposed && !isMarked(entryMark(ctx.reg, result.list, result.slot))) {
    entryMark(ctx.reg, result.list, result.slot).store(std::string(1, kCheckMark));
    ++markedCount(ctx.reg, result.list);
    ++st.result.ticked[static_cast<std::size_t>(result.list)];
    result.outcome = Outcome::Ticked;
    return true;
  }
  if (lineKind(st.statement.lines[index]) == LineKind::Charge)
    return st.statement.lines[index].cents < 0 && addToCharges(ctx, index);
  return addLine(ctx, index);
}

} // namespace pelkora
