#pragma once
// The register: the one state object of the checkbook. Three lists with their
// marks, the statement's charges, the balances, the colours, the cursor and
// the check page on screen.

#include "register/colours.h"
#include "register/fixed_text.h"
#include "register/slots.h"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace pelkora {

inline constexpr int kMaxChecks = 200;
inline constexpr int kMaxEntries = 20;
inline constexpr char kCheckMark = static_cast<char>(251);
// Where a run starts: the cursor on the first check's amount (row 4,
// column 25) with F1's scan code as the key last dispatched. The field map
// and the keys above the register check that they name those.
inline constexpr std::int32_t kStartCursorRow = 4;
inline constexpr std::int32_t kStartCursorColumn = 25;
inline constexpr std::uint8_t kStartFunctionKey = 59;
// The digits a closing balance typed on the summary may have, cents
// included: 9,999,999.99 either way, the most a statement's balance may be.
inline constexpr int kClosingBalanceDigits = 9;

struct CheckRecord {
  FixedText<1> mark;
  FixedText<4> number;
  FixedText<9> amount;
  friend bool operator==(const CheckRecord &, const CheckRecord &) = default;
};

struct EntryRecord {
  FixedText<1> mark;
  FixedText<9> amount;
  friend bool operator==(const EntryRecord &, const EntryRecord &) = default;
};

inline bool isMarked(const FixedText<1> &mark) {
  return mark[0] == kCheckMark;
}

// The counts are the only thing saying where a list ends; slots from the count
// on are free and never saved.
struct RegisterData {
  // Slots 0..199 are checks. Slot 200 stands for the spare number field after
  // slot 199: only its number is ever used, so with 200 checks the proposed
  // next number still has a home. Its mark and amount stay never-written.
  Slots<CheckRecord, kMaxChecks + 1> checks{};
  std::int32_t checkCount = 0;
  Slots<EntryRecord, kMaxEntries> atmEntries{};
  std::int32_t atmCount = 0;
  Slots<EntryRecord, kMaxEntries> deposits{};
  std::int32_t depositCount = 0;

  std::int32_t checkPageStart = 0;
  std::int32_t cursorRow = kStartCursorRow;
  std::int32_t cursorColumn = kStartCursorColumn;
  ColourSettings colours{};
  std::uint8_t activeFunctionKey = kStartFunctionKey;

  std::string serviceCharge;
  std::string miscellaneousCharge;
  std::string automaticWithdrawal;
  std::string previousBalance;
  std::string checkbookBalance;
  std::string statementBalance;
  std::string savedNextNumber;
  // The bank's closing balance as typed on the summary from the paper
  // statement, in the display form; empty or blank while none was typed.
  // Not kept in the data files: it belongs to one statement, as the charges;
  // the session keeps it until the save.
  std::string closingBalance;

  std::int32_t markedCheckCount = 0;
  std::int32_t markedAtmCount = 0;
  std::int32_t markedDepositCount = 0;
  std::int32_t chargeCount = 0;
  std::array<std::string, 7> summaryTotals{};

  // Records found in a data file beyond what a list holds, kept as they were
  // read and written back after the list's own entries, so nothing is lost.
  std::vector<std::string> extraCheckLines;
  std::vector<std::string> extraAtmLines;
  std::vector<std::string> extraDepositLines;
};

// The three lists, for what is the same in each of them.
enum class ListId { Checks, Atm, Deposits };

// A list's count, its capacity, and the mark and amount of one of its slots.
std::int32_t &listCount(RegisterData &reg, ListId list);
std::int32_t listCount(const RegisterData &reg, ListId list);
int listCapacity(ListId list);
FixedText<1> &entryMark(RegisterData &reg, ListId list, int slot);
const FixedText<9> &entryAmount(const RegisterData &reg, ListId list, int slot);
// The slots of the ATM list or of the deposit list (the check list has
// records of its own).
using EntryList = Slots<EntryRecord, kMaxEntries>;
EntryList &entryList(RegisterData &reg, ListId list);
const EntryList &entryList(const RegisterData &reg, ListId list);
// The count of marks set in a list, kept as the marks are set and taken away.
std::int32_t &markedCount(RegisterData &reg, ListId list);

// The number field of the slot after the last check: the proposed next number.
FixedText<4> &nextNumberSlot(RegisterData &reg);
const FixedText<4> &nextNumberSlot(const RegisterData &reg);

// The start values every run begins with, before the files are read.
RegisterData startRegister();

} // namespace pelkora
