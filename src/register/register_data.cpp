/*
 * Gives access to the register's parts by list, so that code working on any of the three lists
 * need not name the fields. The look-ups hand out references into the register passed in, apart
 * from the const listCount, which returns a copy. They check no slot number and keep nothing in
 * step: whoever changes a mark or a count through them must adjust what depends on it.
 * startRegister builds the state all this begins from.
 */
#include "register/register_data.h"

namespace pelkora {

// The slot follows checkCount, so a reference taken before the count changes no longer names the
// next number.
FixedText<4> &nextNumberSlot(RegisterData &reg) {
  return reg.checks[reg.checkCount].number;
}

const FixedText<4> &nextNumberSlot(const RegisterData &reg) {
  return reg.checks[reg.checkCount].number;
}

namespace {
// One body for the const and the changing look-up of a count.
template <typename Register> auto &countIn(Register &reg, ListId list) {
  // Register is deduced as const or not, and the returned reference follows it.
  switch (list) {
  case ListId::Checks:
    return reg.checkCount;
  case ListId::Atm:
    return reg.atmCount;
  case ListId::Deposits:
    return reg.depositCount;
  }
  return reg.checkCount;
}
} // namespace

std::int32_t &listCount(RegisterData &reg, ListId list) {
  return countIn(reg, list);
}

std::int32_t listCount(const RegisterData &reg, ListId list) {
  return countIn(reg, list);
}

int listCapacity(ListId list) {
  return list == ListId::Checks ? kMaxChecks : kMaxEntries;
}

FixedText<1> &entryMark(RegisterData &reg, ListId list, int slot) {
  switch (list) {
  case ListId::Checks:
    return reg.checks[slot].mark;
  case ListId::Atm:
    return reg.atmEntries[slot].mark;
  case ListId::Deposits:
    return reg.deposits[slot].mark;
  }
  return reg.checks[slot].mark;
}

const FixedText<9> &entryAmount(const RegisterData &reg, ListId list, int slot) {
  switch (list) {
  case ListId::Checks:
    return reg.checks[slot].amount;
  case ListId::Atm:
    return reg.atmEntries[slot].amount;
  case ListId::Deposits:
    return reg.deposits[slot].amount;
  }
  return reg.checks[slot].amount;
}

EntryList &entryList(RegisterData &reg, ListId list) {
  // Anything but Atm gives the deposits, Checks included, so callers must handle the check list
  // first, as closeGap does.
  return list == ListId::Atm ? reg.atmEntries : reg.deposits;
}

const EntryList &entryList(const RegisterData &reg, ListId list) {
  return list == ListId::Atm ? reg.atmEntries : reg.deposits;
}

std::int32_t &markedCount(RegisterData &reg, ListId list) {
  switch (list) {
  case ListId::Checks:
    return reg.markedCheckCount;
  case ListId::Atm:
    return reg.markedAtmCount;
  case ListId::Deposits:
    return reg.markedDepositCount;
  }
  return reg.markedCheckCount;
}

RegisterData startRegister() {
  RegisterData reg;
  reg.colours = ColourSettings{7, 0, 3, 11};
  reg.cursorRow = kStartCursorRow;
  reg.cursorColumn = kStartCursorColumn;
  // With a count of 0, slot 0 is the next-number slot, so " 100" is the first number proposed.
  reg.checks[0].number.store(" 100");
  reg.checkCount = 0;
  reg.activeFunctionKey = kStartFunctionKey;
  return reg;
}

} // namespace pelkora
