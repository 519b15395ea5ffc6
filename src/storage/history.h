#pragma once
// Reconciled.txt: one readable record for each save at quit and each undo,
// only ever appended to, CR LF lines like the data files.

#include "register/amount.h"
#include "register/register_data.h"

#include <cstdint>
#include <ctime>
#include <optional>
#include <string>
#include <string_view>

namespace pelkora {

// The local date and time now.
std::tm localNow();

// The bank's statement file a save was reconciled against (empty for a
// closing balance given without one), its closing balance and the
// difference from the statement balance, where known.
struct StatementNote {
  std::string file;
  std::optional<std::int64_t> closingBalance;
  std::optional<std::int64_t> difference;
};

// The record of a save at quit: when, the previous balance, the three
// charges, the statement balance just worked out, the statement file with
// the bank's balance when there was one, and a line for each ticked check
// (number and amount), ATM withdrawal and deposit. Ends with a blank line
// that parts it from the next record.
std::string reconcileRecord(const RegisterData &reg, const std::tm &when,
                            const StatementNote *statement = nullptr);

// What a set of the four files holds, as far as an undo shows it.
struct SetSummary {
  std::string statementBalance; // plain, "none" when none was worked out
  int checks = 0;
  int atmEntries = 0;
  int deposits = 0;
};

// The record of an undo: when, and the set taken away and the one put back.
std::string undoRecord(const SetSummary &takenAway, const SetSummary &putBack, const std::tm &when);

// Longest history read back; a longer one is left unread.
inline constexpr std::size_t kMaxHistoryReadBytes = std::size_t{16} << 20;

// The statement balance the history's last record leaves as the next
// previous balance: a save's own, or after an undo that of the set it put
// back. Nothing for a history without records, or one whose last record
// does not say it in the form these records are written in (cut short,
// changed by hand, "none").
std::optional<std::int64_t> lastSavedBalance(std::string_view history);

// Whether the history's last record is an undo's.
bool lastRecordIsUndo(std::string_view history);

} // namespace pelkora
