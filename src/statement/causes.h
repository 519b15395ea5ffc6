#pragma once
// What may explain a difference between the bank's closing balance and the
// statement balance: the few well-known slips, looked for by arithmetic over
// the register, the statement file's lines where there is one and the
// balance the last save left. Nothing here changes the register.
//
// The difference is the bank's closing balance less the statement balance
// (so positive when the bank has more). Each cause says how much of it it
// accounts for: the change in the difference once it is put right would be
// minus that amount.

#include "register/register_data.h"
#include "statement/matcher.h"
#include "statement/statement.h"

#include <cstdint>
#include <optional>
#include <vector>

namespace pelkora {

// The kinds of cause, most likely first. The first four are facts the file
// or the history shows, and so are the next two where a file shows them;
// the others are guesses that fit the amount.
enum class CauseKind {
  LineDiffers,     // a line of the file and the check it names differ in amount
  LineMissing,     // a line of the file the register lacks
  ServiceCharge,   // the file's charges are not the Other panel's service charge
  PreviousBalance, // not the statement balance the last save left
  NotTicked,       // an entry not ticked, of the difference
  TickedNotListed, // a ticked entry of the difference, on no line of the file
  WrongList,       // a deposit typed as an ATM withdrawal or the reverse
  Transposed,      // two neighbouring digits swapped
  Scaled,          // typed ten or a hundred times too large or too small
  TwoNotTicked,    // two entries not ticked, together the difference
};

// What a cause names: an entry of a list, a value of the Other panel, or a
// line of the statement file.
struct CausePlace {
  enum class Kind {
    Entry,
    ServiceCharge,
    MiscellaneousCharge,
    AutomaticWithdrawal,
    PreviousBalance,
    Line
  };
  Kind kind = Kind::Entry;
  ListId list = ListId::Checks; // Entry
  int slot = 0;                 // Entry: its slot; Line: the line's index
  friend bool operator==(const CausePlace &, const CausePlace &) = default;
};

struct Cause {
  CauseKind kind;
  CausePlace place;
  // The second entry of TwoNotTicked.
  std::optional<CausePlace> other;
  // The part of the difference it accounts for.
  std::int64_t accounts = 0;
  // What the amount would be put right (Transposed, Scaled), what the file
  // says (LineDiffers: the line's amount, as money out; ServiceCharge: its
  // charges) or what the last save left (PreviousBalance).
  std::int64_t rightAmount = 0;
  friend bool operator==(const Cause &, const Cause &) = default;
};

// Fewer are shown: past these, none of them is likely any more.
inline constexpr std::size_t kMostCauses = 40;

struct FoundCauses {
  std::int64_t difference = 0;
  // Those that account for all of the difference first, by kind, then the
  // facts that account for part of it; in each kind by list and slot.
  std::vector<Cause> causes;
  bool more = false; // some were left out past kMostCauses
  // The pairs of TwoNotTicked not among the causes: past kMostCauses, or of
  // an entry in two listed already.
  std::size_t pairsLeftOut = 0;
};

// What the causes are looked for in besides the register: the bank's closing
// balance, the statement file when one is loaded, and the statement balance
// the last save left (from the history; none when it cannot be read).
struct DifferenceSources {
  std::int64_t closingBalance = 0;
  const Statement *statement = nullptr;
  std::optional<std::int64_t> lastSavedBalance;
  // Lines of the file put into the Other panel's miscellaneous charge,
  // which no list holds: the register has them there.
  std::vector<std::size_t> linesInCharges = {};
  // How each line stands with the lines reconciled before (matcher.h): one
  // reconciled before explains nothing, its amount counted in an earlier
  // month; an older one is matched as the panel matches it.
  std::vector<Standing> standing = {};
};

// The causes for the register as it stands (its summary need not be worked
// out). None when there is no difference.
FoundCauses findCauses(const RegisterData &reg, const DifferenceSources &sources);

} // namespace pelkora
